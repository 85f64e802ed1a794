#include "sfm/program_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace calvora {

namespace {

std::mutex g_mutex;
std::vector<pid_t> g_started;  // under g_mutex

int ReapLocked() {
  std::vector<pid_t> running;
  for (const pid_t pid : g_started) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) running.push_back(pid);
  }
  g_started = std::move(running);
  return static_cast<int>(g_started.size());
}

}  // namespace

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < parameters.size()) {
    while (i < parameters.size() && (parameters[i] == ' ' || parameters[i] == '\t')) ++i;
    if (i >= parameters.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < parameters.size(); ++i) {
      const char c = parameters[i];
      if (c == '"') {
        if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
          word += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        word += c;
      }
    }
    out.push_back(std::move(word));
  }
  return out;
}

int StartProgram(const std::string& file, const std::string& parameters) {
  if (file.empty()) {
    errno = ENOENT;
    return 0;
  }
  std::vector<std::string> args = {file};
  for (std::string& word : SplitParameters(parameters)) args.push_back(std::move(word));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The host's sockets and files are none of the program's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::lock_guard<std::mutex> guard(g_mutex);
  ReapLocked();
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    return 0;
  }
  g_started.push_back(pid);
  return 1;
}

int ReapStartedPrograms() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return ReapLocked();
}

}  // namespace calvora
