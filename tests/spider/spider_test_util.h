#pragma once
// What the crawl tests share: a settings store with a log folder for the
// whole test program (the log is made once per process), the fixture site
// served by lighttpd, and a spider run on a definition written by the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/lighttpd.h"
#include "common/loopback_http.h"
#include "common/scoped_env.h"
#include "common/temp_folder.h"
#include "platform/settings_store.h"
#include "spider/vorn_spider.h"

namespace spider_test {

inline constexpr char kLogKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log";

// The folder of the process's settings store and log ("<folder>/log").
inline const std::string& TestSettingsFolder() {
  static const std::string folder = [] {
    const std::string dir = vorn_test::MakeTempFolder("spider-settings-store");
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    std::filesystem::create_directories(dir + "/log");
    vorn::platform::SettingsStore store(dir + "/registry.reg");
    store.SetValue(kLogKey, "LogFilePath", vorn::platform::SettingsValue::String(dir + "/log"));
    store.SetValue(kLogKey, "Level", vorn::platform::SettingsValue::Dword(1));
    return dir;
  }();
  return folder;
}

// The log of one log source name.
inline std::string LogText(const std::string& source) {
  return vorn_test::ReadFile(TestSettingsFolder() + "/log/" + source + ".txt");
}

// A log source name of the running test.
inline std::string TestSource(const std::string& suffix = "") {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "_" + info->name() + suffix;
}

inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A socket listening on a free port of the IPv6 loopback address ::1; -1
// when there is none here. The port goes to `port`.
inline int ListenIpv6Loopback(int backlog, uint16_t* port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in6 where{};
  where.sin6_family = AF_INET6;
  where.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof where;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(where.sin6_port);
  return fd;
}

// A stand-in web site on a loopback port (of ::1 with `ipv6`): each
// connection gets the bytes `answer(path, n)` gives for the n-th request (1
// for the first) of the path, and is closed. Counts the requests of each
// path. After `answerLimit` answers (0: no limit) the site goes away: its
// listening socket is shut, so that further connections are refused.
// Two answers are faults of the connection: kNoAnswer keeps it open and
// silent until the site ends; one that begins with kResetAfter sends the
// rest and then resets the connection.
class StandInSite {
 public:
  using Answer = std::function<std::string(const std::string& path, int n)>;
  static constexpr char kNoAnswer[] = "\x01no answer";
  static constexpr char kResetAfter[] = "\x01reset after:";
  explicit StandInSite(Answer answer, int answerLimit = 0, bool ipv6 = false)
      : m_answer(std::move(answer)), m_answerLimit(answerLimit) {
    m_fd = ipv6 ? ListenIpv6Loopback(64, &m_port) : vorn_test::ListenLoopback(64, &m_port);
    if (m_fd >= 0) m_thread = std::thread([this] { Serve(); });
  }
  bool Started() const { return m_fd >= 0; }
  ~StandInSite() {
    m_stop.store(true);
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    for (const int silent : m_silent) ::close(silent);
  }
  uint16_t Port() const { return m_port; }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests[path];
  }
  int MostRequests() {
    std::lock_guard<std::mutex> guard(m_lock);
    int most = 0;
    for (const auto& [path, n] : m_requests) most = std::max(most, n);
    return most;
  }

 private:
  void Serve() {
    int answered = 0;
    while (!m_stop.load()) {
      const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const std::string path = vorn_test::ReadRequestTarget(client);
      int n = 0;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        n = ++m_requests[path];
      }
      std::string answer = m_answer(path, n);
      if (answer == kNoAnswer) {
        m_silent.push_back(client);
        continue;
      }
      const bool reset = answer.starts_with(kResetAfter);
      if (reset) answer.erase(0, sizeof kResetAfter - 1);
      size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t written = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) break;
        sent += static_cast<size_t>(written);
      }
      if (reset) {
        const linger now = {1, 0};  // a close that resets
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      }
      ::close(client);
      if (m_answerLimit != 0 && ++answered >= m_answerLimit) {
        ::shutdown(m_fd, SHUT_RDWR);
        return;
      }
    }
  }

  Answer m_answer;
  const int m_answerLimit;
  std::mutex m_lock;
  std::map<std::string, int> m_requests;
  std::vector<int> m_silent;  // connections never answered
  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The fixture site (tests/spider/fixtures/site) on a loopback port: CGI
// scripts under /cgi/, a Basic-auth area /secret/ (user "reader",
// password "open sesame").
class FixtureSite {
 public:
  static constexpr char kUser[] = "reader";
  static constexpr char kPassword[] = "open sesame";

  bool Start() {
    if (m_folder.Path().empty()) return false;
    const std::string root = std::string(VORN_SOURCE_DIR) + "/tests/spider/fixtures/site";
    vorn_test::WriteFile(m_folder.File("users"), std::string(kUser) + ":" + kPassword + "\n");
    const std::string settings =
        "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_cgi\")\n"
        "server.document-root = \"" + root + "\"\n"
        "index-file.names = (\"index.html\")\n"
        "auth.backend = \"plain\"\n"
        "auth.backend.plain.userfile = \"" + m_folder.File("users") + "\"\n"
        "auth.require = (\"/secret/\" => (\"method\" => \"basic\", \"realm\" => \"fixture\", "
        "\"require\" => \"valid-user\"))\n"
        "$HTTP[\"url\"] =~ \"^/cgi/\" { cgi.assign = (\".cgi\" => \"/bin/sh\") }\n"
        "mimetype.assign = (\".html\" => \"text/html\", \".gif\" => \"image/gif\", \".txt\" => \"text/plain\")\n";
    return m_server.Start(m_folder.Path(), settings, "/robots.txt");
  }
  const std::string& Problem() const { return m_server.Problem(); }
  std::string Url(const std::string& path = "/") const { return m_server.Url() + path; }
  uint16_t Port() const { return m_server.Port(); }

 private:
  vorn_test::TempFolder m_folder{"spider-site"};
  vorn_test::LighttpdServer m_server;
};

// A suite over the fixture site served by lighttpd on loopback: the site is
// started once for the suite (its tests are skipped, with the reason, when
// it cannot start), and each test gets a scratch folder and spider minutes
// of one second.
class FixtureSiteTest : public ::testing::Test {
 protected:
  explicit FixtureSiteTest(const char* folder) : m_folder(folder) {}

  static void SetUpTestSuite() {
    TestSettingsFolder();
    s_site = std::make_unique<FixtureSite>();
    if (!s_site->Start()) {
      s_problem = s_site->Problem();
      s_site.reset();
    }
  }
  static void TearDownTestSuite() { s_site.reset(); }

  void SetUp() override {
    if (!s_site) GTEST_SKIP() << s_problem;
    ASSERT_FALSE(m_folder.Path().empty());
  }

  static inline std::unique_ptr<FixtureSite> s_site;
  static inline std::string s_problem;
  vorn_test::TempFolder m_folder;
  vorn_test::ScopedEnv m_minute{"VORN_SPIDER_MINUTE_SECONDS", "1"};
};

}  // namespace spider_test
