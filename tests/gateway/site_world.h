#pragma once
// A whole local search site in a temporary folder, as scripts/demo.sh sets it
// up: a settings store, a project over a folder of HTML pages (written by the
// vornproject tool), the search server tarvind and lighttpd with the gateway
// programs in its CGI root, all on free loopback ports. Used by the
// end-to-end test and the gateway benchmark.
//
// Needs from the build's bin folder: tarvind, libindex.so, libSorvel.so,
// vornproject, Gallun, OrvexGetFrame; from the source tree: data/demo and
// data/templates; on the machine: lighttpd.
#include "common/pgdoc.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings_store.h"

extern char** environ;

namespace site_world {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A port that was free a moment ago on the loopback address.
inline uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    socklen_t length = sizeof where;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) == 0) port = ntohs(where.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// One exchange on a loopback port: the bytes go out, the write side is shut,
// and everything is read until the peer closes (at most `limit` in all).
inline std::string Exchange(uint16_t port, const std::string& request,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(limit.count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  where.sin_port = htons(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

struct HttpAnswer {
  int status = 0;  // 0 when no answer arrived
  std::string headers;
  std::string body;
};

// HTTP/1.0 (one request per connection, never chunked).
inline HttpAnswer Http(uint16_t port, const std::string& method, const std::string& target,
                       const std::string& body = {}) {
  std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n";
  }
  request += "\r\n" + body;
  const std::string raw = Exchange(port, request);
  HttpAnswer answer;
  const size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos || raw.size() < 12) return answer;
  answer.status = std::atoi(raw.c_str() + 9);
  answer.headers = raw.substr(0, end);
  answer.body = raw.substr(end + 4);
  return answer;
}
inline HttpAnswer HttpGet(uint16_t port, const std::string& target) { return Http(port, "GET", target); }
inline HttpAnswer HttpPost(uint16_t port, const std::string& target, const std::string& body) {
  return Http(port, "POST", target, body);
}

// Form encoding of one value.
inline std::string FormEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~' || c == '*') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}
inline std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(name) + "=" + FormEncode(value);
  }
  return body;
}

// The folder of the PostgreSQL manual's pages: VORN_PGDOC_DIR, else the cache
// of scripts/fetch-pgdoc.sh (fetched when missing). Empty, with the reason,
// when there is none.
inline std::string FindManual(std::string& reason) {
  return vorn_test::FindPgdoc(reason);
}

// lighttpd's path; empty when it is not installed.
inline std::string FindLighttpd() {
  for (const char* path : {"/usr/sbin/lighttpd", "/usr/bin/lighttpd", "/usr/local/sbin/lighttpd"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// A child process with its output in a file.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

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

// Runs a program to its end; its exit status and standard output.
inline int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                   std::string* output = nullptr) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/site-tool-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return -1;
  ::close(fd);
  int status = -1;
  {
    Child child;
    if (child.Start(argv, extraEnvironment, pattern) && WaitFor([&] { return !child.Running(); }, std::chrono::seconds(60)))
      status = child.Status();
  }
  if (output != nullptr) *output = ReadFile(pattern);
  ::unlink(pattern.c_str());
  return status;
}

inline constexpr char kServerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";

class SiteWorld {
 public:
  // Sets the site up over the documents folder and starts both servers.
  // Ready() tells whether the project became searchable; Problem() why not.
  SiteWorld(const std::string& dir, const std::string& docs, const std::string& project)
      : m_dir(dir), m_project(project), m_store(dir + "/registry.reg") {
    m_ready = Setup(docs);
  }
  ~SiteWorld() {
    m_lighttpd.Stop();
    m_tarvind.Stop();
  }
  SiteWorld(const SiteWorld&) = delete;
  SiteWorld& operator=(const SiteWorld&) = delete;

  bool Ready() const { return m_ready; }
  const std::string& Problem() const { return m_problem; }
  uint16_t HttpPort() const { return m_httpPort; }
  uint16_t QueryPort() const { return m_queryPort; }
  const std::string& Project() const { return m_project; }
  const std::string& Dir() const { return m_dir; }
  std::string Logs() const {
    return "--- tarvind.txt\n" + ReadFile(m_dir + "/log/tarvind.txt") + "--- tarvind.out\n" +
           ReadFile(m_dir + "/log/tarvind.out") + "--- lighttpd\n" + ReadFile(m_dir + "/log/lighttpd.out") +
           ReadFile(m_dir + "/log/lighttpd-error.log");
  }

  // A search of one text in field f000 through the gateway (form fields as
  // the demo's search form sends them).
  HttpAnswer Search(const std::string& text, int titleCount = 10, int listType = 1) const {
    return HttpPost(m_httpPort, "/cgi-bin/Gallun.exe",
                    FormBody({{"qtype", "1"}, {"dbid", m_project}, {"resNo", "0"}, {"pageNo", "0"},
                              {"maxfieldno", "0"}, {"f000", text}, {"listType", std::to_string(listType)},
                              {"titleCount", std::to_string(titleCount)}}));
  }

 private:
  void SetText(const std::string& name, const std::string& value, const std::string& key = kServerKey) {
    m_store.SetValue(key, name, vorn::platform::SettingsValue::String(value));
  }
  void SetNumber(const std::string& name, uint32_t value, const std::string& key = kServerKey) {
    m_store.SetValue(key, name, vorn::platform::SettingsValue::Dword(value));
  }

  bool Fail(const std::string& problem) {
    m_problem = problem + "\n" + Logs();
    return false;
  }

  bool Setup(const std::string& docs) {
    namespace fs = std::filesystem;
    const std::string bin = VORN_BIN_DIR;
    const std::string source = VORN_SOURCE_DIR;
    const std::string lighttpd = FindLighttpd();
    if (lighttpd.empty()) return Fail("lighttpd is not installed");
    for (const char* folder : {"db", "tmp", "html", "cgi-bin", "log"}) fs::create_directories(m_dir + "/" + folder);
    std::error_code error;
    fs::create_directory_symlink(docs, m_dir + "/html/docs", error);
    fs::create_symlink(bin + "/Gallun", m_dir + "/cgi-bin/Gallun.exe", error);
    fs::create_symlink(bin + "/OrvexGetFrame", m_dir + "/cgi-bin/OrvexGetFrame.exe", error);

    m_httpPort = FreeLoopbackPort();
    m_queryPort = FreeLoopbackPort();
    const uint16_t adminPort = FreeLoopbackPort();
    SetText("hostname", "127.0.0.1");
    SetText("ListenAddress", "127.0.0.1");
    SetNumber("QueryPort", m_queryPort);
    SetNumber("AdminPort", adminPort);
    SetNumber("ShowDebugMessages", 0);
    SetText("DBRoot", m_dir + "/db");
    SetText("TmpRoot", m_dir + "/tmp");
    SetText("HTMLRoot", m_dir + "/html");
    SetText("CGIRoot", "/cgi-bin");
    const std::string log = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log";
    SetText("LogFilePath", m_dir + "/log", log);
    SetNumber("Level", 1, log);
    const std::string html = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Divezov Uzoro\\HTML";
    SetText("Path", bin + "/libSorvel.so", html);
    SetText("Filters", "*.html;*.htm", html);

    const std::vector<std::string> env = {"VORN_REGISTRY=" + m_store.Path()};
    const std::string projectDir = m_dir + "/db/" + m_project;
    std::string cfg;
    const int created = RunTool({bin + "/vornproject", "create", projectDir, m_project, docs, "--url", "/docs",
                                 "--toolbar", "/toolbar.html", "--toolbar-size", "40"},
                                env, &cfg);
    while (!cfg.empty() && (cfg.back() == '\n' || cfg.back() == '\r')) cfg.pop_back();
    if (created != 0 || !fs::exists(cfg)) return Fail("vornproject create failed: " + cfg);
    for (const auto& entry : fs::directory_iterator(source + "/data/templates")) {
      fs::copy_file(entry.path(), projectDir + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing, error);
    }
    if (RunTool({bin + "/vornproject", "startup", "*" + cfg}, env) != 0) return Fail("vornproject startup failed");

    const auto fill = [&](std::string text) {
      const std::vector<std::pair<std::string, std::string>> values = {
          {"@PROJECT@", m_project},  {"@GATEWAY@", "/cgi-bin/Gallun.exe"}, {"@TITLE@", "the test collection"},
          {"@HTTP_PORT@", std::to_string(m_httpPort)}, {"@HTML_ROOT@", m_dir + "/html"},
          {"@CGI_ROOT@", m_dir + "/cgi-bin"}, {"@LOG_DIR@", m_dir + "/log"}, {"@REGISTRY@", m_store.Path()}};
      for (const auto& [from, to] : values) text = ReplaceAll(text, from, to);
      return text;
    };
    WriteFile(m_dir + "/html/search.html", fill(ReadFile(source + "/data/demo/search.html")));
    WriteFile(m_dir + "/html/toolbar.html", ReadFile(source + "/data/demo/toolbar.html"));
    WriteFile(m_dir + "/lighttpd.conf", fill(ReadFile(source + "/data/demo/lighttpd.conf.in")));

    if (!m_tarvind.Start({bin + "/tarvind"}, {env[0], "VORN_TICK_SECONDS=1"}, m_dir + "/log/tarvind.out"))
      return Fail("tarvind did not start");
    if (!m_lighttpd.Start({lighttpd, "-D", "-f", m_dir + "/lighttpd.conf"}, {}, m_dir + "/log/lighttpd.out"))
      return Fail("lighttpd did not start");
    const std::string loaded = "Project '" + m_project + "' was successfully loaded";
    const bool up = WaitFor(
        [&] {
          return ReadFile(m_dir + "/log/tarvind.txt").find(loaded) != std::string::npos || !m_tarvind.Running() ||
                 !m_lighttpd.Running();
        },
        std::chrono::minutes(10));
    if (!up || !m_tarvind.Running()) return Fail("the project did not become searchable");
    if (!WaitFor([&] { return HttpGet(m_httpPort, "/search.html").status == 200 || !m_lighttpd.Running(); },
                 std::chrono::seconds(30)) ||
        !m_lighttpd.Running())
      return Fail("lighttpd does not answer");
    return true;
  }

  std::string m_dir;
  std::string m_project;
  vorn::platform::SettingsStore m_store;
  uint16_t m_httpPort = 0;
  uint16_t m_queryPort = 0;
  Child m_tarvind;
  Child m_lighttpd;
  bool m_ready = false;
  std::string m_problem;
};

}  // namespace site_world
