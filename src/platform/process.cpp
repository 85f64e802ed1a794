/*
 * Starts child programs through one shared spawn step and then collects them in one of two ways.
 * The path that does not wait records the child's ID in a mutex-guarded set and leaves it to a
 * detached thread, which blocks in waitpid and then takes the ID out; the running query only looks
 * into that set. The waiting path collects its child in the calling thread and never touches the
 * set.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include "platform/error_text.h"

extern char** environ;

namespace vorn::platform {
namespace {

// The programs StartProgram started that have not ended yet; each one's
// waiting thread takes it out.
std::mutex g_runningMutex;
std::set<pid_t>& Running() {
  static auto* running = new std::set<pid_t>;  // never destroyed: waiters may outlive static teardown
  return *running;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // argv points into the strings of words, so words must be complete before the pointers are taken
  // and must live until the spawn call returns.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The child starts with no signal blocked and default dispositions, even
  // though the server blocks its ending signals in every thread.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The mask and the default set take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The caller's sockets and files are none of the program's business.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t child = -1;
  const bool searchPath = program.find('/') == std::string::npos;
  const int failed = searchPath ? posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ)
                                : posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    if (error != nullptr) *error = "cannot start '" + program + "': " + ErrorText(failed);
    // posix_spawn returns its error number instead of setting errno; errno is set last because the
    // calls above may change it.
    errno = failed;
    return -1;
  }
  return child;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
  const pid_t child = Spawn(program, arguments, error);
  if (child > 0) {
    {
      std::lock_guard<std::mutex> guard(g_runningMutex);
      // Entered before the thread starts, so that the thread's erase cannot come before this
      // insert.
      Running().insert(child);
    }
    std::thread([child] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      std::lock_guard<std::mutex> guard(g_runningMutex);
      Running().erase(child);
    }).detach();
  }
  return child;
}

bool IsProgramRunning(pid_t child) {
  std::lock_guard<std::mutex> guard(g_runningMutex);
  return Running().count(child) != 0;
}

// Signal 0 sends nothing and only checks that the process exists. A child that has exited but is
// not yet collected still exists, so it gives false.
bool HasProcessEnded(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
  const pid_t child = Spawn(program, arguments, error);
  if (child < 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(child, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != child) {
    if (error != nullptr) *error = "cannot wait for '" + program + "': " + LastErrorText();
    return -1;
  }
  // Without WUNTRACED, waitpid reports only ended children, so one that did not exit normally was
  // ended by a signal.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (error != nullptr) *error = "'" + program + "' was ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

}  // namespace vorn::platform
