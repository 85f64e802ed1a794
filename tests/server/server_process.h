#pragma once
// The real search server in a test: a settings store and folders of its
// own in a temporary folder, free loopback ports, the program started as a
// child process, and a client of the query port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback_http.h"
#include "platform/settings_store.h"
#include "server_test_util.h"
#include "support/util/registry.h"

extern char** environ;

namespace server_test {

using vorn_test::FreeLoopbackPort;

// One connection to a query port: the request lines go out, then the whole
// answer is read until the server closes. `endInput` also ends the
// client's side after the lines (as a client that has nothing more to say).
// With a `source` (a loopback address 127.x.y.z), the connection comes
// from there.
inline std::string AskFrom(const std::string& source, uint16_t port, const std::vector<std::string>& lines,
                           bool endInput = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "<no socket>";
  timeval limit{};
  limit.tv_sec = 120;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // The port is chosen at the connect, as for an unbound socket: a port
  // chosen at the bind must be free of every other connection on the
  // address, and parallel tests can hold them all.
  const int late = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
  if (!source.empty() && (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
                          ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)) {
    ::close(fd);
    return "<no source address>";
  }
  const sockaddr_in where = vorn_test::LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return "<no connection>";
  }
  std::string request;
  for (const std::string& line : lines) request += line + "\n";
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t put = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<size_t>(put);
  }
  if (endInput) ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return answer;
}
inline std::string Ask(uint16_t port, const std::vector<std::string>& lines, bool endInput = false) {
  return AskFrom(std::string(), port, lines, endInput);
}

// A client that sends its request's lines (each with its line feed) and
// reads the answer later: the connected socket (its reads time out after
// two minutes), or -1.
inline int SendWithoutReading(uint16_t port, const std::vector<std::string>& lines) {
  const int fd = vorn_test::ConnectLoopback(port);
  if (fd < 0) return -1;
  timeval limit{};
  limit.tv_sec = 120;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request;
  for (const std::string& line : lines) request += line + "\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

// Reads the answer on `fd` to its end, handing on each piece, and closes
// the socket.
inline void ReadToEnd(int fd, const std::function<void(const char* bytes, size_t size)>& piece) {
  char buffer[65536];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) piece(buffer, static_cast<size_t>(got));
  ::close(fd);
}

// A connected client that says nothing (it holds a query thread).
inline int ConnectSilently(uint16_t port) { return vorn_test::ConnectLoopback(port); }

// How often a text occurs in another.
inline int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The last line that the server logs at start-up.
inline constexpr char kLastStartupLine[] = " for administration.";

// The server's world: <dir>/registry.reg, <dir>/log, <dir>/tmp.
class ServerWorld {
 public:
  // With `configure`, writes the settings: free loopback ports, the folders,
  // the log (level 1) and the HTML handler.
  explicit ServerWorld(const std::string& dir, bool configure = true) : m_dir(dir), m_store(dir + "/registry.reg") {
    if (!configure) return;
    std::filesystem::create_directories(dir + "/log");
    std::filesystem::create_directories(dir + "/tmp");
    m_queryPort = FreeLoopbackPort();
    m_adminPort = FreeLoopbackPort();
    SetNumber("Orvex Server", "QueryPort", m_queryPort);
    SetNumber("Orvex Server", "AdminPort", m_adminPort);
    SetText("Orvex Server", "TmpRoot", dir + "/tmp");
    SetText("Orvex Server", "ListenAddress", "127.0.0.1");
    SetText("Orvex Info\\Log", "LogFilePath", dir + "/log");
    SetNumber("Orvex Info\\Log", "Level", 1);
    SetText("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
    SetText("Divezov Uzoro\\HTML", "Filters", "*.html");
  }
  ~ServerWorld() { Kill(); }

  void SetText(const std::string& key, const std::string& name, const std::string& value) {
    m_store.SetValue(vorn::VornKeyPath(key), name, vorn::platform::SettingsValue::String(value));
  }
  void SetNumber(const std::string& key, const std::string& name, uint32_t value) {
    m_store.SetValue(vorn::VornKeyPath(key), name, vorn::platform::SettingsValue::Dword(value));
  }
  // The start-up list of projects.
  void SetStartupList(const std::vector<std::string>& entries) {
    m_store.Update([&](vorn::platform::SettingsTree& tree) {
      const std::string key = vorn::VornKeyPath("Orvex Server\\Databases");
      tree.DeleteKey(key);
      tree.CreateKey(key);
      for (size_t i = 0; i < entries.size(); ++i) {
        tree.SetValue(key, "Name" + std::to_string(i + 1), vorn::platform::SettingsValue::String(entries[i]));
      }
      return true;
    });
  }
  std::vector<std::string> GetStartupList() const {
    vorn::platform::SettingsTree tree;
    m_store.Read(tree);
    std::vector<vorn::platform::NamedSettingsValue> values;
    tree.ListValues(vorn::VornKeyPath("Orvex Server\\Databases"), values);
    std::vector<std::string> entries;
    for (const auto& value : values) entries.push_back(value.value.data);
    return entries;
  }

  // Starts tarvind (the tick every second); false when it could not start.
  bool Start(const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> variables;
    for (char** item = environ; *item != nullptr; ++item) {
      const std::string variable = *item;
      // The test's own settings; and no display or service manager unless
      // the test names one: the server runs headless by default.
      bool dropped = false;
      for (const char* name : {"VORN_REGISTRY=", "VORN_TICK_SECONDS=", "DISPLAY=", "WAYLAND_DISPLAY=",
                               "QT_QPA_PLATFORM=", "NOTIFY_SOCKET="})
        dropped = dropped || variable.rfind(name, 0) == 0;
      if (dropped) continue;
      variables.push_back(variable);
    }
    variables.push_back("VORN_REGISTRY=" + m_dir + "/registry.reg");
    variables.push_back("VORN_TICK_SECONDS=1");
    for (const std::string& variable : extraEnvironment) variables.push_back(variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int upBefore = Occurrences(ServerLog(), kLastStartupLine);
    const std::string program = std::string(VORN_BIN_DIR) + "/tarvind";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = m_dir + "/tarvind.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      m_pid = -1;
      return false;
    }
    // Up once the last line of start-up is in the log again (or the program
    // has ended).
    return WaitFor([&] { return Occurrences(ServerLog(), kLastStartupLine) > upBefore || HasEnded(); }) &&
           !HasEnded();
  }

  // SIGTERM and the exit status (-1 when it did not end in time).
  int Stop() {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, SIGTERM);
    return Reap(vorn_test::kWaitBound);
  }
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    Reap(vorn_test::kWaitBound);
  }
  // The exit status once the program has ended on its own.
  int Reap(std::chrono::milliseconds limit) {
    int status = -1;
    const bool ended = WaitFor(
        [&] {
          if (m_pid <= 0) return true;
          const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
          return got == m_pid;
        },
        limit);
    if (!ended) return -1;
    m_pid = -1;
    m_ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool HasEnded() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    return false;
  }
  int ExitStatus() const { return m_exitStatus; }

  std::string Ask(const std::vector<std::string>& lines, bool endInput = false) const {
    return server_test::Ask(m_queryPort, lines, endInput);
  }

  std::string ServerLog() const { return ReadFile(m_dir + "/log/tarvind.txt"); }
  std::string ProjectLog(const std::string& project) const { return ReadFile(m_dir + "/log/" + project + ".txt"); }
  const std::string& Dir() const { return m_dir; }
  uint16_t QueryPort() const { return m_queryPort; }
  uint16_t AdminPort() const { return m_adminPort; }
  pid_t Pid() const { return m_pid; }
  // Processor time the server has used so far, in clock ticks.
  long CpuTicks() const {
    std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    return ticks;
  }
  // How many descriptors the running server holds open.
  size_t OpenDescriptors() const {
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
      ++count;
    return count;
  }

 private:
  std::string m_dir;
  vorn::platform::SettingsStore m_store;
  uint16_t m_queryPort = 0;
  uint16_t m_adminPort = 0;
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_exitStatus = -1;
};

}  // namespace server_test
