#pragma once
// Child processes of tests and benchmarks (servers, tools), with their
// output in a file, and bounded waiting.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/wait.h"

extern char** environ;

namespace vorn_test {

// A child process with its output in a file.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Runs argv[0] (a path) with this process's environment, each of
  // extraEnvironment ("NAME=value") replacing or adding a variable;
  // standard input from /dev/null, both outputs appended to outputPath.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
             const std::string& outputPath) {
    std::vector<std::string> variables;
    for (char** item = environ; *item != nullptr; ++item) {
      const std::string variable = *item;
      bool replaced = false;
      for (const std::string& extra : extraEnvironment) {
        if (variable.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
      }
      if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = ::posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) m_pid = -1;
    return m_pid > 0;
  }
  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // The exit status once it has ended; -1 before.
  int Status() const { return m_status; }
  // SIGTERM, then SIGKILL when it has not ended within a minute.
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    if (!WaitFor([&] { return !Running(); }, std::chrono::seconds(60)) && m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
};

// Runs a program to its end (at most `limit`); its exit status (-1 when
// it could not run or did not end) and its output.
inline int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                   std::string* output = nullptr,
                   std::chrono::seconds limit = std::chrono::duration_cast<std::chrono::seconds>(kWaitBound)) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tool-output-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return -1;
  ::close(fd);
  int status = -1;
  {
    Child child;
    if (child.Start(argv, extraEnvironment, pattern) && WaitFor([&] { return !child.Running(); }, limit))
      status = child.Status();
  }
  if (output != nullptr) {
    std::ifstream in(pattern, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  ::unlink(pattern.c_str());
  return status;
}

}  // namespace vorn_test
