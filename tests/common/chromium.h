#pragma once
// Headless Chromium for the browser checks of generated pages: find it, run
// it on one URL (with its own profile, bounded in time), and read what the
// page logged to its console. Chromium (Debian's "chromium") is installed by
// scripts/setup.sh.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"

extern char** environ;

namespace vorn_test {

// The first "chromium" on PATH; empty when there is none.
inline std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && ::access((folder + "/chromium").c_str(), X_OK) == 0) return folder + "/chromium";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// One headless Chromium run: its exit status, what it wrote to standard
// output, and its log.
struct BrowserRun {
  int status = -1;
  std::string output;
  std::string log;
};

// Runs Chromium on the URL with the extra switches (e.g. "--dump-dom",
// "--screenshot=<file>", both in one run), its profile and output files
// under `work`; killed after two minutes.
inline BrowserRun RunChromium(const std::string& chromium, const std::string& work,
                              const std::vector<std::string>& extra, const std::string& url) {
  static int runs = 0;
  const std::string profile = work + "/profile-" + std::to_string(++runs);
  std::filesystem::create_directories(profile);
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--window-size=1200,900"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = work + "/chromium-" + std::to_string(runs) + ".out";
  const std::string err = work + "/chromium-" + std::to_string(runs) + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its helpers end with it
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  BrowserRun run;
  const int failed = posix_spawn(&pid, chromium.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return run;
  int status = 0;
  bool ended = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(-pid, SIGKILL);  // helpers left behind, or the browser itself when it hung
  if (!ended) ::waitpid(pid, &status, 0);
  run.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadFile(out);
  run.log = ReadFile(err);
  return run;
}

// What the page logged to the console (every line of it is a failure).
inline std::vector<std::string> ConsoleLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace vorn_test
