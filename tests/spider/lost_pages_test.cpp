// Every page a crawl tried and did not get is counted under its cause,
// whatever the cause; pages the site removed (404, 410) are counted apart;
// a page's time limit is a loss, a stop is not; links out of the crawl's
// bounds are logged once per address.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/wait.h"
#include "spider_test_util.h"

namespace lost_pages_test {

using spider_test::Count;
using spider_test::StandInSite;

constexpr int kPages = 20;

std::string Page(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body; }

std::string Status(int status, const std::string& headers = "") {
  return "HTTP/1.0 " + std::to_string(status) + " X\r\n" + headers + "Content-Type: text/html\r\n\r\nno page";
}

class LostPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spider_test::TestSettingsFolder();
    ASSERT_FALSE(m_folder.Path().empty());
  }
  // A spider over the site's root with `global` lines, logging as `source`.
  std::unique_ptr<vorn::spider::VornSpider> Spider(const StandInSite& site, const std::string& source,
                                                   const std::string& global = "") {
    const std::string url = "http://127.0.0.1:" + std::to_string(site.Port());
    vorn_test::WriteFile(m_folder.File("site.spd"), "[Global]\nBase Directory=" + m_folder.File("download/" + source) +
                                                        "\nQuit On Error=NO\nTargets=1\n" + global +
                                                        "[Target1]\nRoot URL=" + url + "/docs/\nSubtree Only=YES\n");
    auto spider = std::make_unique<vorn::spider::VornSpider>();
    EXPECT_TRUE(spider->LoadSettings(m_folder.File("site.spd")));
    spider->m_logSource = source;
    return spider;
  }

  vorn_test::TempFolder m_folder{"spider-lost-pages"};
  vorn_test::ScopedEnv m_minute{"VORN_SPIDER_MINUTE_SECONDS", "1"};
};

// The fault of each row on pages 3 and 13 of twenty (a tenth): what is
// counted as lost, under which cause, and what is removed.
TEST_F(LostPagesTest, EachCauseIsCountedAndNamed) {
  struct Row {
    const char* name;
    std::function<std::string(int page, const std::string& path)> fault;
    int tried, lost, removed;
    std::string causes;
    int files;
  };
  const std::string gzipJunk =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\nthis is no gzip at all";
  const Row rows[] = {
      {"500", [](int, const std::string&) { return Status(500); }, 21, 2, 0, "500 Internal server error: 2", 19},
      {"403", [](int, const std::string&) { return Status(403); }, 21, 2, 0, "403 Forbidden: 2", 19},
      {"401", [](int, const std::string&) { return Status(401); }, 21, 2, 0, "401 Access denied: 2", 19},
      {"400", [](int, const std::string&) { return Status(400); }, 21, 2, 0, "HTTP error 400: 2", 19},
      {"501", [](int, const std::string&) { return Status(501); }, 21, 2, 0, "HTTP error 501: 2", 19},
      {"204", [](int, const std::string&) { return Status(204); }, 21, 2, 0, "HTTP error 204: 2", 19},
      {"404 is removed", [](int, const std::string&) { return Status(404); }, 21, 0, 2, "", 19},
      {"410 is removed", [](int, const std::string&) { return Status(410); }, 21, 0, 2, "", 19},
      {"no answer in the page's time limit", [](int, const std::string&) { return std::string(StandInSite::kNoAnswer); }, 21, 2,
       0, "timed out: 2", 19},
      {"a body cut short",
       [](int, const std::string&) {
         return std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\ncut");
       },
       21, 2, 0, "answer cut short: 2", 19},
      {"a reset",
       [](int, const std::string&) { return std::string(StandInSite::kResetAfter) + "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n"; },
       21, 2, 0, "connection reset: 2", 19},
      {"nothing answered", [](int, const std::string&) { return std::string(); }, 21, 2, 0, "nothing answered: 2", 19},
      {"not decodable", [&](int, const std::string&) { return gzipJunk; }, 21, 2, 0, "content not decodable: 2", 19},
      {"no HTTP", [](int, const std::string&) { return std::string("\x01\x02 junk\r\n\r\n"); }, 21, 2, 0, "no HTTP answer: 2", 19},
      // p3 -> p3.html?again -> p3: both addresses are lost.
      {"a redirect loop",
       [](int page, const std::string&) {
         return Status(302, "Location: /docs/p" + std::to_string(page) + ".html?again\r\n");
       },
       23, 4, 0, "redirect loop: 4", 19},
      {"a redirect to itself",
       [](int page, const std::string&) {
         return Status(301, "Location: /docs/p" + std::to_string(page) + ".html\r\n");
       },
       21, 2, 0,
       "redirect loop: 2", 19},
      // Redirected on and on, one new address each time: the fourth
      // redirect in a row passes the limit (3).
      {"redirects past the limit",
       [](int, const std::string& path) {
         return Status(302, "Location: " + path + (path.find('?') == std::string::npos ? "?x" : "x") + "\r\n");
       },
       27, 2, 0, "too many redirects: 2", 19},
      {"a redirect without a location", [](int, const std::string&) { return Status(302); }, 21, 2, 0,
       "redirect without a location: 2", 19},
      // 307 and 308 are redirects like the others: nothing lost.
      {"307 is followed",
       [](int page, const std::string&) {
         return Status(307, "Location: /docs/q" + std::to_string(page) + ".html\r\n");
       },
       23, 0, 0, "", 21},
      {"308 is followed",
       [](int page, const std::string&) {
         return Status(308, "Location: /docs/q" + std::to_string(page) + ".html\r\n");
       },
       23, 0, 0, "", 21},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StandInSite site([&](const std::string& path, int) {
      if (path == "/docs/") {
        std::string links;
        for (int i = 0; i < kPages; ++i) links += "<a href=p" + std::to_string(i) + ".html>";
        return Page(links);
      }
      const int page = std::atoi(path.c_str() + 7);
      if (path.starts_with("/docs/p") && page % 10 == 3) {
        // A page of the fault, and each of its redirect hops.
        if (path.find('?') == std::string::npos || std::string(row.name) != "a redirect loop") {
          return row.fault(page, path);
        }
        return Status(302, "Location: /docs/p" + std::to_string(page) + ".html\r\n");
      }
      return Page("page " + path);
    });
    ASSERT_NE(site.Port(), 0);
    const std::string source = spider_test::TestSource("_" + std::to_string(&row - rows));
    // A time limit of two (one-second) minutes: short, yet far above what
    // any page of the site takes, also on a loaded machine.
    auto spider = Spider(site, source, "[Internet Options]\nTimeout (minutes)=2\n[Limitations]\nMax Redirects=3\n");
    EXPECT_EQ(spider->Run(), row.files);
    const CSpiderTally tally = spider->GetTally();
    const std::string log = spider_test::LogText(source);
    EXPECT_EQ(tally.tried, row.tried) << log;
    EXPECT_EQ(tally.lost, row.lost) << log;
    EXPECT_EQ(tally.removed, row.removed);
    EXPECT_EQ(tally.causes, row.causes);
    EXPECT_EQ(spider->GetFailureReason(), "");
    EXPECT_EQ(Count(log, "pages tried could not be fetched (" + row.causes + ")."), row.lost > 0 ? 1 : 0) << log;
    EXPECT_EQ(Count(log, "answered 404 or 410: pages the site removed"), row.removed > 0 ? 1 : 0);
    EXPECT_EQ(Count(log, "The download was stopped"), 0);
  }
}

// Most pages failing for a cause of the site that answers (here 500) is a
// loss like any other, and the run still reports what it saved: the update
// judges it. A site that cannot be reached fails the run itself.
TEST_F(LostPagesTest, ManyLostPagesOfASiteThatAnswersAreToldNotFailed) {
  StandInSite site([](const std::string& path, int) {
    if (path == "/docs/") {
      std::string links;
      for (int i = 0; i < kPages; ++i) links += "<a href=p" + std::to_string(i) + ".html>";
      return Page(links);
    }
    return std::atoi(path.c_str() + 7) < 12 ? Status(500) : Page("page " + path);
  });
  ASSERT_NE(site.Port(), 0);
  auto spider = Spider(site, spider_test::TestSource(), "[Internet Options]\nRetries=2\n");
  EXPECT_EQ(spider->Run(), 9);
  EXPECT_EQ(spider->GetTally().lost, 12);
  EXPECT_EQ(spider->GetTally().causes, "500 Internal server error: 12");
  // 500 is asked for again within Retries.
  EXPECT_EQ(site.Requests("/docs/p0.html"), 2);
  EXPECT_EQ(spider->GetFailureReason(), "");
}

// A stop while a page does not answer is a stop: no time-out, no loss.
TEST_F(LostPagesTest, AStopIsNoTimeOut) {
  StandInSite site([](const std::string& path, int) {
    return path == "/docs/" ? Page("<a href=p1.html>") : std::string(StandInSite::kNoAnswer);
  });
  ASSERT_NE(site.Port(), 0);
  auto spider = Spider(site, spider_test::TestSource(), "[Internet Options]\nTimeout (minutes)=0\n");
  std::atomic<bool> done{false};
  std::thread run([&] {
    spider->Run();
    done.store(true);
  });
  ASSERT_TRUE(vorn_test::WaitFor([&] { return site.Requests("/docs/p1.html") > 0; }));
  spider->Abort();
  EXPECT_TRUE(vorn_test::WaitFor([&] { return done.load(); }));
  run.join();
  const std::string log = spider_test::LogText(spider_test::TestSource());
  EXPECT_EQ(spider->GetTally().lost, 0);
  EXPECT_EQ(Count(log, "The download was stopped"), 1) << log;
  EXPECT_EQ(Count(log, "timed out"), 0) << log;
}

// A limit says how far the crawl got against it.
TEST_F(LostPagesTest, MaxDiskSaysHowFarTheCrawlGot) {
  const std::string big(700 * 1024, 'x');
  StandInSite site([&](const std::string& path, int) {
    if (path == "/docs/") return Page("<a href=a.html><a href=b.html><a href=c.html><a href=d.html>");
    return Page(path + big);
  });
  ASSERT_NE(site.Port(), 0);
  auto spider = Spider(site, spider_test::TestSource(), "[Limitations]\nMax Disk (Mb)=1\nMax Threads=1\n");
  // The root and two pages of 700 Kb pass the Mb.
  EXPECT_EQ(spider->Run(), 3);
  EXPECT_EQ(spider->GetLimitsReached(),
            "Max Disk (1 Mb) reached after 3 file(s) of 1 Mb; 2 address(es) found were not downloaded");
  EXPECT_TRUE(spider->GetTally().cutByLimit);
  EXPECT_EQ(spider->GetTally().lost, 0);
}

// A link out of the crawl's bounds is named once however many pages link
// it; the links met again are counted in one line at the end.
TEST_F(LostPagesTest, ALinkOutOfBoundsIsLoggedOnce) {
  StandInSite site([](const std::string& path, int) {
    std::string links = "page " + path + "<a href=/outside.html><a href=/other/a.html><a href=/other/b.html>";
    if (path == "/docs/") {
      for (int i = 0; i < kPages; ++i) links += "<a href=p" + std::to_string(i) + ".html>";
    }
    return Page(links);
  });
  ASSERT_NE(site.Port(), 0);
  const std::string source = spider_test::TestSource();
  auto spider = Spider(site, source);
  EXPECT_EQ(spider->Run(), 21);
  const std::string log = spider_test::LogText(source);
  const std::string url = "http://127.0.0.1:" + std::to_string(site.Port());
  for (const char* path : {"/outside.html", "/other/a.html", "/other/b.html"}) {
    EXPECT_EQ(Count(log, "URL not in the subtree of starting URL: " + url + path + "\n"), 1) << path;
  }
  // 21 pages link each of the three: 60 links met again.
  EXPECT_EQ(Count(log, "Warning: 60 more link(s) to addresses outside the crawl's bounds were not logged (3 "
                       "address(es), each logged once above).\n"),
            1)
      << log;
  EXPECT_EQ(spider->GetTally().lost, 0);
}

}  // namespace lost_pages_test
