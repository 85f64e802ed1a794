// A site whose Starting URL is an IPv6 address (http://[::1]:port/), as the
// definition rule takes it: the spider fetches it, reads its robots.txt,
// keeps the pages under the address's folder and maps them back to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "spider_test_util.h"
#include "support/project/ini_worker.h"
#include "support/project/path_to_url.h"

namespace ipv6_site {
namespace {

namespace fs = std::filesystem;
using spider_test::Count;

// A site on the IPv6 loopback address: each path gets the answer stored
// for it (404 for any other).
class Ipv6Site {
 public:
  explicit Ipv6Site(std::map<std::string, std::string> answers)
      : m_answers(std::move(answers)),
        m_site(
            [this](const std::string& path, int) {
              const auto it = m_answers.find(path);
              return it != m_answers.end() ? it->second : std::string("HTTP/1.0 404 Not Found\r\n\r\n");
            },
            0, true) {}
  bool Started() const { return m_site.Started(); }
  std::string Url(const std::string& path = "/") const {
    return "http://[::1]:" + std::to_string(m_site.Port()) + path;
  }
  int Requests(const std::string& path) { return m_site.Requests(path); }

 private:
  const std::map<std::string, std::string> m_answers;
  spider_test::StandInSite m_site;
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
