// A site whose Starting URL is an IPv6 address (http://[::1]:port/), as the
// definition rule takes it: the spider fetches it, reads its robots.txt,
// keeps the pages under the address's folder and maps them back to it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "common/loopback_http.h"
#include "spider_test_util.h"
#include "support/project/ini_worker.h"
#include "support/project/path_to_url.h"

namespace ipv6_site {
namespace {

namespace fs = std::filesystem;
using spider_test::Count;

// A site on the IPv6 loopback address: each connection gets the answer
// stored for its path (404 for any other) and is closed. Counts the
// requests of each path.
class Ipv6Site {
 public:
  explicit Ipv6Site(std::map<std::string, std::string> answers) : m_answers(std::move(answers)) {
    m_fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 where{};
    where.sin6_family = AF_INET6;
    where.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof where;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(m_fd, 64) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
      if (m_fd >= 0) ::close(m_fd);
      m_fd = -1;
      return;
    }
    m_port = ntohs(where.sin6_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~Ipv6Site() {
    if (m_fd < 0) return;
    m_stop.store(true);
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
  }
  bool Started() const { return m_fd >= 0; }
  std::string Url(const std::string& path = "/") const { return "http://[::1]:" + std::to_string(m_port) + path; }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests[path];
  }

 private:
  void Serve() {
    while (!m_stop.load()) {
      const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const std::string path = vorn_test::ReadRequestTarget(client);
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_requests[path];
      }
      const auto it = m_answers.find(path);
      const std::string answer = it != m_answers.end() ? it->second : "HTTP/1.0 404 Not Found\r\n\r\n";
      size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t written = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) break;
        sent += static_cast<size_t>(written);
      }
      ::close(client);
    }
  }

  const std::map<std::string, std::string> m_answers;
  std::mutex m_lock;
  std::map<std::string, int> m_requests;
  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

std::string Page(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>" + body + "</body></html>";
}

TEST(Ipv6SiteTest, AnIpv6StartingUrlIsCrawledUnderItsRobotsRules) {
  spider_test::TestSettingsFolder();
  Ipv6Site site({
      {"/robots.txt", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                      "User-agent : OrvexSpider/1.0\r\nDisallow : /private/\r\n"},
      {"/", Page("<a href=\"a.html\">a</a> <a href=\"/private/x.html\">x</a> <a href=\"sub/b.html\">b</a>")},
      {"/a.html", Page("alpha <a href=\"/\">home</a>")},
      {"/sub/b.html", Page("beta")},
      {"/private/x.html", Page("kept out")},
  });
  if (!site.Started()) GTEST_SKIP() << "no IPv6 loopback address here";

  vorn_test::TempFolder folder("spider-ipv6");
  const std::string base = folder.File("download");
  vorn_test::WriteFile(folder.File("site.spd"), "[Global]\nBase Directory=" + base +
                                                    "\nQuit On Error=NO\nTargets=1\n[Netiquette]\nRobots.txt=YES\n"
                                                    "[Target1]\nRoot URL=" + site.Url() + "\nSubtree Only=YES\n");
  vorn::spider::VornSpider spider;
  ASSERT_EQ(spider.LoadSettings(folder.File("site.spd")), 1);
  spider.m_logSource = spider_test::TestSource();
  const int files = spider.Run();
  const std::string log = spider_test::LogText(spider_test::TestSource());
  EXPECT_EQ(files, 3) << log;
  EXPECT_EQ(site.Requests("/private/x.html"), 0) << log;
  EXPECT_EQ(Count(log, "URL disallowed by \"robots.txt\": " + site.Url("/private/x.html")), 1) << log;
  EXPECT_EQ(site.Requests("/robots.txt"), 1);

  // The files lie under the host's folder and read back as their addresses.
  const std::string cfg = folder.File("project.cfg");
  vorn_test::WriteFile(cfg, "[General]\nName=x\n");
  ASSERT_EQ(spider.SavePath2URL(cfg), 1);
  INIWorker ini(cfg, 0);
  VornPath2URL map;
  map.Load(ini, 0);
  map.Prepare();
  for (const std::string path : {"/a.html", "/sub/b.html"}) {
    const std::string file = base + "/[::1]" + path;
    ASSERT_TRUE(fs::exists(file)) << file << "\n" << log;
    EXPECT_EQ(map.TranslatePath(file), site.Url(path));
  }
  EXPECT_FALSE(fs::exists(base + "/[::1]/private/x.html"));
}

}  // namespace
}  // namespace ipv6_site
