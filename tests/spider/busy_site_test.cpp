// A site that answers "busy" (503, 429, 502, 504): the spider asks again
// after a pause (the answer's Retry-After, else a back-off), a bounded
// number of times, then counts the page as lost to the site; a folder
// listing that is busy for its first requests is walked whole; a stop
// during a pause ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/wait.h"
#include "spider/busy_retry.h"
#include "spider_test_util.h"

namespace {

using spider_test::Count;

std::string HtmlAnswer(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body; }

std::string BusyAnswer(int status, const std::string& retryAfter) {
  return "HTTP/1.0 " + std::to_string(status) + " Busy\r\nContent-Type: text/html\r\n" +
         (retryAfter.empty() ? "" : "Retry-After: " + retryAfter + "\r\n") + "\r\nbusy";
}

using BusySite = spider_test::StandInSite;

class BusySiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spider_test::TestSettingsFolder();
    ASSERT_FALSE(m_folder.Path().empty());
  }
  // Loads a definition of the site's root with `global` lines, as the
  // test's log source.
  bool Load(const BusySite& site, const std::string& global = "Quit On Error=NO\n") {
    m_url = "http://127.0.0.1:" + std::to_string(site.Port());
    vorn_test::WriteFile(m_folder.File("site.spd"), "[Global]\nBase Directory=" + m_folder.File("download") +
                                                        "\nTargets=1\n" + global +
                                                        "[Target1]\nRoot URL=" + m_url + "/\n");
    const bool loaded = m_spider.LoadSettings(m_folder.File("site.spd"));
    m_spider.m_logSource = spider_test::TestSource();
    return loaded;
  }
  std::string Log() const { return spider_test::LogText(spider_test::TestSource()); }

  vorn_test::TempFolder m_folder{"spider-busy"};
  vorn::spider::VornSpider m_spider;
  std::string m_url;
};

// Ten folder listings busy for their first two requests (with and without
// Retry-After), each holding a page only the listing links to; thirty pages
// of which every fifth stays busy (503, 429, 502, 504 in turn).
TEST_F(BusySiteTest, BusyListingsAreWalkedWholeAndPagesBusyToTheEndAreCountedAsLost) {
  const int busyStatuses[] = {503, 429, 502, 504};
  BusySite site([&](const std::string& path, int n) {
    if (path == "/") {
      std::string links;
      for (int i = 0; i < 10; ++i) links += "<a href=/dir" + std::to_string(i) + "/>";
      for (int i = 0; i < 30; ++i) links += "<a href=/p" + std::to_string(i) + ".html>";
      return HtmlAnswer(links);
    }
    if (path.starts_with("/dir") && path.ends_with("/")) {
      const int i = std::atoi(path.c_str() + 4);
      if (n <= 2) return BusyAnswer(503, i % 2 == 0 ? "1" : "");
      return HtmlAnswer("<a href=only.html>only in folder " + std::to_string(i) + "</a>");
    }
    if (path.starts_with("/dir") && path.ends_with("/only.html")) return HtmlAnswer("only " + path);
    if (path.starts_with("/p")) {
      const int i = std::atoi(path.c_str() + 2);
      if (i % 5 == 0) return BusyAnswer(busyStatuses[(i / 5) % 4], "1");
      return HtmlAnswer("page " + std::to_string(i));
    }
    return std::string("HTTP/1.0 404 Not Found\r\n\r\n");
  });
  ASSERT_NE(site.Port(), 0);
  ASSERT_TRUE(Load(site));
  // The root, 10 listings and their pages, 24 of the 30 pages.
  EXPECT_EQ(m_spider.Run(), 45) << Log().substr(0, 4000);
  const std::string log = Log();
  for (int i = 0; i < 10; ++i) {
    const std::string dir = "/dir" + std::to_string(i) + "/";
    EXPECT_EQ(site.Requests(dir), 3) << dir;
    EXPECT_EQ(site.Requests(dir + "only.html"), 1) << dir;
  }
  EXPECT_EQ(Count(log, m_url + "/dir1/ answered HTTP error 503; trying again in 1 s."), 1) << log.substr(0, 4000);
  EXPECT_EQ(Count(log, m_url + "/dir1/ answered HTTP error 503; trying again in 2 s."), 1);
  EXPECT_EQ(Count(log, m_url + "/dir0/ answered HTTP error 503; trying again in 1 s."), 2);
  // A page busy to the end is asked for once and after each pause, no more,
  // and reported once, as the error it is.
  for (int i = 0; i < 30; i += 5) {
    const std::string page = "/p" + std::to_string(i) + ".html";
    EXPECT_EQ(site.Requests(page), 1 + vorn::spider::kBusyRetries) << page;
    EXPECT_EQ(Count(log, "Cannot open " + m_url + page + ": HTTP error "), 1) << page;
  }
  EXPECT_EQ(site.MostRequests(), 1 + vorn::spider::kBusyRetries);
  const CSpiderTally losses = m_spider.GetTally();
  EXPECT_EQ(losses.lost, 6);
  EXPECT_EQ(losses.tried, 51);
  // Each busy answer counted under its own status (p0 and p20 answered
  // 503, p5 and p25 429, p10 502, p15 504), the most first.
  EXPECT_EQ(losses.causes, "HTTP error 429: 2; HTTP error 503: 2; HTTP error 502: 1; HTTP error 504: 1");
  EXPECT_EQ(m_spider.GetFailureReason(), "");
  EXPECT_EQ(Count(log, "Warning: 6 of the 51 pages tried could not be fetched (" + losses.causes + ").\n"), 1)
      << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

// A site busy for every page is a lost site: the run fails with the cause.
TEST_F(BusySiteTest, ASiteBusyForEveryPageFailsTheRun) {
  BusySite site([](const std::string& path, int) {
    if (path == "/") {
      std::string links;
      for (int i = 0; i < 12; ++i) links += "<a href=/p" + std::to_string(i) + ".html>";
      return HtmlAnswer(links);
    }
    return BusyAnswer(503, "1");
  });
  ASSERT_NE(site.Port(), 0);
  ASSERT_TRUE(Load(site, "Quit On Error=NO\n[Internet Options]\nRetries=3\n"));
  EXPECT_EQ(m_spider.Run(), 0);
  EXPECT_NE(m_spider.GetFailureReason().find("could not be reached for 12 of the 13 pages tried (HTTP error 503"),
            std::string::npos)
      << m_spider.GetFailureReason();
  // Retries counts failed attempts; busy answers have their own bound.
  EXPECT_EQ(site.MostRequests(), 1 + vorn::spider::kBusyRetries);
}

// A busy answer that passes is no error: Quit On Error does not stop the
// crawl at it.
TEST_F(BusySiteTest, ABusyAnswerThatPassesIsNoErrorForQuitOnError) {
  BusySite site([](const std::string& path, int n) {
    if (path == "/") return n == 1 ? BusyAnswer(503, "1") : HtmlAnswer("<a href=/a.html>a</a>");
    return HtmlAnswer("page a");
  });
  ASSERT_NE(site.Port(), 0);
  ASSERT_TRUE(Load(site, "Quit On Error=YES\n"));
  EXPECT_EQ(m_spider.Run(), 2) << Log();
  EXPECT_EQ(m_spider.GetTally().lost, 0);
}

// A stop while a download waits for a busy site ends the wait at once: the
// page is not asked for again, and a stop is no loss of the site.
TEST_F(BusySiteTest, AStopDuringAPauseEndsIt) {
  BusySite site([](const std::string& path, int) {
    return path == "/" ? BusyAnswer(503, "3600") : std::string("HTTP/1.0 404 Not Found\r\n\r\n");
  });
  ASSERT_NE(site.Port(), 0);
  ASSERT_TRUE(Load(site));
  std::atomic<bool> done{false};
  std::thread run([&] {
    m_spider.Run();
    done.store(true);
  });
  const bool waiting = vorn_test::WaitFor([&] { return Log().find("trying again in 30 s.") != std::string::npos; });
  m_spider.Abort();
  EXPECT_TRUE(vorn_test::WaitFor([&] { return done.load(); }));
  run.join();
  EXPECT_TRUE(waiting) << Log();
  EXPECT_EQ(site.Requests("/"), 1);
  EXPECT_EQ(m_spider.GetTally().lost, 0);
}

}  // namespace
