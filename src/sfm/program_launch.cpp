/*
 * Splits a parameter text into arguments, starts the program and keeps its process id so that
 * running programs can be counted. The list of ids is shared by every caller, so both public calls
 * take the mutex before they touch it.
 */
#include "sfm/program_launch.h"

#include <cerrno>
#include <mutex>

#include "platform/process.h"

namespace vorn::calvora {

namespace {

std::mutex g_mutex;
std::vector<pid_t> g_started;  // under g_mutex

// Forgets the programs that have ended (the platform collects them).
int ReapLocked() {
  std::vector<pid_t> running;
  for (const pid_t pid : g_started)
    if (vorn::platform::IsProgramRunning(pid)) running.push_back(pid);
  g_started = std::move(running);
  return static_cast<int>(g_started.size());
}

}  // namespace

// An unclosed quote runs to the end of the text, and "" on its own gives an empty argument. For
// example, a "b ""c"" d" gives the two arguments a and b "c" d.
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
    // The platform is not called here, so the reason has to be set by hand.
    errno = ENOENT;
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  ReapLocked();
  const pid_t pid = vorn::platform::StartProgram(file, SplitParameters(parameters));
  if (pid < 0) return 0;  // errno says why
  g_started.push_back(pid);
  return 1;
}

int ReapStartedPrograms() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return ReapLocked();
}

}  // namespace vorn::calvora
