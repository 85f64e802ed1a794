#pragma once
// Helpers of the gateway tests: a settings store in a temporary folder, a
// stand-in query port on loopback that records each request and answers
// with canned bytes, and a runner that starts a CGI program with a given
// environment and standard input, as a web server does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback_http.h"
#include "common/temp_folder.h"
#include "common/wait.h"
#include "platform/settings_store.h"

namespace gateway_test {

using vorn_test::MakeTempFolder;

inline constexpr char kServerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";
inline constexpr char kMessagesKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Messages";

// A settings store of its own, removed with its folder.
class TempSettings {
 public:
  TempSettings() : m_folder(MakeTempFolder("gateway-settings")), m_store(m_folder + "/registry.reg") {}
  ~TempSettings() { std::filesystem::remove_all(m_folder); }
  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  // The three values the gateway needs.
  void SetServer(const std::string& host, uint32_t port, uint32_t debug = 0) {
    Set(kServerKey, "hostname", vorn::platform::SettingsValue::String(host));
    Set(kServerKey, "QueryPort", vorn::platform::SettingsValue::Dword(port));
    Set(kServerKey, "ShowDebugMessages", vorn::platform::SettingsValue::Dword(debug));
  }
  void Set(const std::string& key, const std::string& name, vorn::platform::SettingsValue value) {
    m_store.SetValue(key, name, std::move(value));
  }
  void Delete(const std::string& key, const std::string& name) {
    m_store.Update([&](vorn::platform::SettingsTree& tree) { return tree.DeleteValue(key, name); });
  }
  const std::string& Path() const { return m_store.Path(); }
  const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
  vorn::platform::SettingsStore m_store;
};

// A stand-in query port: accepts connections one after another, reads each
// request until the client shuts its side (a hung client: until the wait
// bound has passed), records it, sends the answer and closes.
class FakeQueryPort {
 public:
  explicit FakeQueryPort(std::string answer) : m_answer(std::move(answer)) {
    m_listener = vorn_test::ListenLoopback(8, &m_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~FakeQueryPort() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }
  FakeQueryPort(const FakeQueryPort&) = delete;
  FakeQueryPort& operator=(const FakeQueryPort&) = delete;

  uint16_t Port() const { return m_port; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
  }
  // The only request; empty when there were none or several.
  std::string Request() {
    const std::vector<std::string> all = Requests();
    return all.size() == 1 ? all[0] : std::string();
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd waiter{m_listener, POLLIN, 0};
      if (::poll(&waiter, 1, 20) != 1) continue;
      const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      const auto bound = std::chrono::steady_clock::now() + vorn_test::kWaitBound;
      while (!m_stop && std::chrono::steady_clock::now() < bound) {
        pollfd reader{fd, POLLIN, 0};
        if (::poll(&reader, 1, 50) != 1) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(request);
      }
      size_t sent = 0;
      while (sent < m_answer.size()) {
        const ssize_t n = ::send(fd, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }

  std::string m_answer;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// A loopback port that nothing listens on (bound, then closed at once).
inline uint16_t UnusedPort() { return vorn_test::FreeLoopbackPort(); }

struct CgiResult {
  int status = -1;
  std::string output;
};

// Runs the program with exactly the given environment ("NAME=value") and
// the input on its standard input; returns what it wrote to standard
// output. Sanitizer settings of the test run are passed on.
inline CgiResult RunCgi(const std::string& program, std::vector<std::string> environment,
                        const std::string& input = {}) {
  // A program that ends before reading its input must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
    if (const char* value = std::getenv(keep)) environment.push_back(std::string(keep) + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int in[2], out[2];
  CgiResult result;
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return result;
  }
  // The program may stop reading before the input ends: write beside it.
  std::thread writer([fd = in[1], &input] {
    size_t sent = 0;
    while (sent < input.size()) {
      const ssize_t n = ::write(fd, input.data() + sent, input.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  writer.join();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string GallunPath() { return std::string(VORN_BIN_DIR) + "/Gallun"; }
inline std::string FramePath() { return std::string(VORN_BIN_DIR) + "/OrvexGetFrame"; }

}  // namespace gateway_test
