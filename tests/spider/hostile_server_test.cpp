// A server that answers badly: junk, a body cut short, a huge header, a
// redirect to itself, a location that is no URL, a broken chunked body and
// a flood of links. Each ends its download with a message (or is bounded
// by a limit), leaves no file behind, and the run ends.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "common/loopback_http.h"
#include "common/scoped_env.h"
#include "spider_test_util.h"

namespace {

namespace fs = std::filesystem;
using spider_test::Count;

// Answers each connection with the bytes stored for the request's path
// (and closes it); an unknown path gets a 404. After `answerLimit` answers
// (0: no limit) the server goes away: further connections are refused.
class RawServer {
 public:
  explicit RawServer(std::map<std::string, std::string> answers, int answerLimit = 0)
      : m_answers(std::move(answers)),
        m_site(
            [this](const std::string& path, int) {
              const auto it = m_answers.find(path);
              return it != m_answers.end() ? it->second : std::string("HTTP/1.0 404 Not Found\r\n\r\n");
            },
            answerLimit) {}
  uint16_t Port() const { return m_site.Port(); }

 private:
  const std::map<std::string, std::string> m_answers;
  spider_test::StandInSite m_site;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Page(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

// A crawl of a RawServer's site from a scratch folder: the spider's
// definition holds the download folder (<folder>/download), the sections
// `limits` and one target, the site's root.
class SiteCrawl {
 public:
  SiteCrawl(const RawServer& server, const std::string& folderPrefix, const std::string& limits,
            const std::string& target = "")
      : m_folder(folderPrefix), m_url("http://127.0.0.1:" + std::to_string(server.Port())) {
    vorn_test::WriteFile(m_folder.File("site.spd"), "[Global]\nBase Directory=" + Base() +
                                                        "\nQuit On Error=NO\nTargets=1\n" + limits +
                                                        "[Target1]\nRoot URL=" + m_url + "/\n" + target);
  }
  // Loads the definition; the run then logs as the test's source.
  bool Load() {
    const bool loaded = m_spider.LoadSettings(m_folder.File("site.spd"));
    m_spider.m_logSource = spider_test::TestSource();
    return loaded;
  }
  int Run() { return m_spider.Run(); }
  vorn::spider::VornSpider& Spider() { return m_spider; }
  const vorn::spider::SpiderOptions& Options() const { return m_spider.Options(); }
  std::string Log() const { return spider_test::LogText(spider_test::TestSource()); }
  const std::string& Url() const { return m_url; }
  std::string Base() const { return m_folder.File("download"); }

 private:
  vorn_test::TempFolder m_folder;
  std::string m_url;
  vorn::spider::VornSpider m_spider;
};

TEST(HostileServerTest, BadAnswersEndTheirDownloadWithAMessageAndNoFile) {
  spider_test::TestSettingsFolder();
  vorn_test::ScopedEnv minute("VORN_SPIDER_MINUTE_SECONDS", "1");
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "<a href=\"/flood/" + std::to_string(i) + ".html\">x</a>";
  std::map<std::string, std::string> answers = {
      {"/", Page("<a href=/junk><a href=/short><a href=/huge-header><a href=/loop><a href=/bad-location>"
                 "<a href=/bad-chunks><a href=/flood.html><a href=/no-status>")},
      {"/junk", "\x01\x02 this is no HTTP\r\n\r\n"},
      {"/short", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\nshort"},
      {"/huge-header", "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(300000, 'x') + "\r\n\r\nbody"},
      {"/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n"},
      {"/bad-location", "HTTP/1.0 301 Moved\r\nLocation: http://host:99999/x\r\n\r\n"},
      {"/bad-chunks", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\nxx"},
      {"/flood.html", Page(flood)},
      {"/no-status", ""},
  };
  for (int i = 0; i < 20000; ++i) answers["/flood/" + std::to_string(i) + ".html"] = Page("flooded " + std::to_string(i));
  RawServer server(answers);
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-hostile",
                  "[Internet Options]\nRetries=2\nTimeout (minutes)=5\n[Limitations]\nMax Files=30\n");
  ASSERT_TRUE(crawl.Load());
  const int files = crawl.Run();
  const std::string log = crawl.Log();
  const std::string& url = crawl.Url();
  const std::string base = crawl.Base();

  // The flood ends at the limit, exactly: downloads that were running then
  // end, but their files are not kept.
  EXPECT_EQ(files, 30) << log.substr(0, 3000);
  int kept = 0;
  for (const auto& entry : fs::recursive_directory_iterator(crawl.Base())) kept += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(kept, 30);
  EXPECT_EQ(Count(log, "Number of downloaded files reached 30. Quitting..."), 1);
  // The flood's addresses that were left are counted in the summary.
  EXPECT_EQ(Count(log, "Warning: The crawl stopped at a limit: Max Files (30) reached; "), 1);
  EXPECT_NE(crawl.Spider().GetLimitsReached().find(" address(es) found were not downloaded"), std::string::npos)
      << crawl.Spider().GetLimitsReached();
  const std::string local = base + "/127.0.0.1";
  for (const char* path : {"/junk", "/short", "/huge-header", "/loop", "/bad-location", "/bad-chunks", "/no-status"}) {
    EXPECT_FALSE(fs::exists(local + path)) << path;
    EXPECT_GE(Count(log, "Opening URL: " + url + path + "\n"), 1) << path;
  }
  for (const char* path : {"/junk", "/short", "/huge-header", "/bad-chunks", "/no-status"}) {
    EXPECT_EQ(Count(log, "Cannot open " + url + path + ": "), 2) << path << "\n" << log.substr(0, 3000);
  }
  EXPECT_EQ(Count(log, "Opening URL: " + url + "/loop\n"), 1);
  EXPECT_EQ(Count(log, url + "/bad-location redirected to invalid URL http://host:99999/x."), 1);
}

// One document and one chain are bounded: a page above the size limit is
// dropped whole, a redirect chain ends at the redirect limit, and a trap of
// generated links ends at Max Files.
TEST(HostileServerTest, ADocumentARedirectChainAndALinkTrapAreBounded) {
  spider_test::TestSettingsFolder();
  vorn_test::ScopedEnv minute("VORN_SPIDER_MINUTE_SECONDS", "1");
  std::map<std::string, std::string> answers = {
      {"/", Page("<a href=/big.html><a href=/small.html><a href=/default-limit.html><a href=/r/0><a href=/trap?n=0>")},
      {"/big.html", Page(std::string(3000, 'x'))},
      {"/small.html", Page(std::string(1000, 'y'))},
  };
  for (int i = 0; i < 100; ++i) {
    answers["/r/" + std::to_string(i)] = "HTTP/1.0 302 Found\r\nLocation: /r/" + std::to_string(i + 1) + "\r\n\r\n";
    answers["/trap?n=" + std::to_string(i)] = Page("<a href=/trap?n=" + std::to_string(i + 1) + ">next</a>");
  }
  RawServer server(answers);
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-bounds",
                  "[Limitations]\nMax Files=12\nMax Threads=1\nMax Document Size (Kb)=2\nMax Redirects=5\n");
  ASSERT_TRUE(crawl.Load());
  EXPECT_EQ(crawl.Options().maxDocumentKb, 2);
  const int files = crawl.Run();
  const std::string log = crawl.Log();
  const std::string& url = crawl.Url();
  const std::string local = crawl.Base() + "/127.0.0.1";

  EXPECT_EQ(Count(log, url + "/big.html is larger than 2 Kb; skipping."), 1) << log.substr(0, 3000);
  EXPECT_FALSE(fs::exists(local + "/big.html"));
  EXPECT_TRUE(fs::exists(local + "/small.html"));
  // /r/0 and five redirects after it; the sixth is not followed.
  EXPECT_EQ(Count(log, "Opening URL: " + url + "/r/"), 6);
  EXPECT_EQ(Count(log, url + "/r/5 redirected more than 5 times; not followed."), 1);
  for (const auto& entry : fs::recursive_directory_iterator(local)) {
    EXPECT_FALSE(entry.is_regular_file() && entry.path().parent_path() == local + "/r") << entry.path();
  }
  // The trap ends at Max Files (one thread: nothing runs past it), said
  // once more at the end with what was left, for the status too.
  EXPECT_EQ(files, 12);
  EXPECT_EQ(Count(log, "Number of downloaded files reached 12. Quitting..."), 1);
  EXPECT_EQ(Count(log, "Warning: The crawl stopped at a limit: Max Files (12) reached.\n"), 1) << log.substr(0, 3000);
  EXPECT_EQ(Count(log, "Warning: 1 document(s) larger than Max Document Size (2 Kb) were skipped."), 1);
  // A document skipped for its size is no limit the crawl stopped at.
  EXPECT_EQ(crawl.Spider().GetLimitsReached(), "Max Files (12) reached");
  EXPECT_EQ(crawl.Spider().GetTally().tooLarge, 1);
  EXPECT_EQ(crawl.Spider().GetTally().maxDocumentKb, 2);
}

TEST(HostileServerTest, TheDefaultSizeLimitDropsAHugePage) {
  spider_test::TestSettingsFolder();
  const std::string huge(5 * 1024 * 1024, 'z');
  RawServer server({{"/", Page("<a href=/huge.html>")}, {"/huge.html", Page(huge)}});
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-huge", "");
  ASSERT_TRUE(crawl.Load());
  EXPECT_EQ(crawl.Options().maxDocumentKb, 4096);
  EXPECT_EQ(crawl.Run(), 1);
  const std::string log = crawl.Log();
  const std::string& url = crawl.Url();
  const std::string base = crawl.Base();
  EXPECT_EQ(Count(log, url + "/huge.html is larger than 4096 Kb; skipping."), 1) << log.substr(0, 3000);
  EXPECT_FALSE(fs::exists(base + "/127.0.0.1/huge.html"));
}

// Forty pages "/p<i>.html"; `links` gets a link to each, for the root.
std::map<std::string, std::string> FortyPages(std::string& links) {
  std::map<std::string, std::string> answers;
  for (int i = 0; i < 40; ++i) {
    links += "<a href=/p" + std::to_string(i) + ".html>";
    answers["/p" + std::to_string(i) + ".html"] = Page("page " + std::to_string(i));
  }
  return answers;
}

// A site that goes away during the crawl: the pages after it are refused,
// and the run fails with one line that says how many and why, however many
// pages were saved before.
TEST(HostileServerTest, ASiteThatGoesAwayDuringTheCrawlFailsTheRun) {
  spider_test::TestSettingsFolder();
  std::string links;
  std::map<std::string, std::string> answers = FortyPages(links);
  answers["/"] = Page(links);
  RawServer server(answers, 6);
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-site-lost", "[Limitations]\nMax Threads=1\n");
  ASSERT_TRUE(crawl.Load());
  EXPECT_EQ(crawl.Run(), 0);
  const std::string log = crawl.Log();
  // The root and five pages came; 35 pages could not be reached.
  EXPECT_EQ(Count(log, "The site could not be reached for 35 of the 41 pages tried (connection refused: 35); the spider "
                      "stops and the update fails.\n"),
            1) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  EXPECT_NE(crawl.Spider().GetFailureReason().find("could not be reached for 35 of the 41 pages"), std::string::npos);
}

// A dead link or two on a site that answers is no lost site.
TEST(HostileServerTest, AFewUnreachablePagesDoNotFailTheRun) {
  spider_test::TestSettingsFolder();
  std::string links;
  std::map<std::string, std::string> answers = FortyPages(links);
  // Two links to a port where nothing listens.
  const uint16_t closed = vorn_test::FreeLoopbackPort();
  links += "<a href=http://127.0.0.1:" + std::to_string(closed) + "/a.html><a href=http://127.0.0.1:" +
           std::to_string(closed) + "/b.html>";
  answers["/"] = Page(links);
  RawServer server(answers);
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-dead-links",
                  "[Limitations]\nMax Threads=2\n", "Follow External Links=YES\n");
  ASSERT_TRUE(crawl.Load());
  EXPECT_EQ(crawl.Run(), 41) << crawl.Log().substr(0, 3000);
  EXPECT_EQ(crawl.Spider().GetFailureReason(), "");
  EXPECT_EQ(Count(crawl.Log(), "The site could not be reached"), 0);
}

// Pages sent compressed are saved and read as the page itself; a UTF-16
// page is skipped with one line; a redirect to https:// says that such
// sites are not crawled.
TEST(HostileServerTest, CompressedPagesAreDecodedAndUtf16AndHttpsAreNamed) {
  spider_test::TestSettingsFolder();
  // gzip and zlib ("deflate") forms of "<a href=/next.html>next</a>" and of
  // "<a href=/more.html>more</a>", made once with Python's gzip and zlib.
  const std::string gzipped = FromHex(
      "1f8b0800000000000203b34954c8284a4db3d5cf4bad28d1cb28c9cdb103b16cf413ed0016329c4a1b000000");
  const std::string deflated = FromHex("789cb34954c8284a4db3d5cfcd2f4ad5cb28c9cdb103b16cf413ed0082ac0960");
  const std::string utf16 = std::string("\xFF\xFE<\0a\0 \0h\0r\0e\0f\0=\0/\0x\0>\0", 24);
  RawServer server({
      {"/", Page("<a href=/gz.html><a href=/deflate.html><a href=/utf16.html><a href=/secure>")},
      {"/gz.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n" + gzipped},
      {"/deflate.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: deflate\r\n\r\n" + deflated},
      {"/next.html", Page("next page")},
      {"/more.html", Page("more page")},
      {"/utf16.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + utf16},
      {"/secure", "HTTP/1.0 301 Moved\r\nLocation: https://127.0.0.1/secure\r\n\r\n"},
  });
  ASSERT_NE(server.Port(), 0);
  SiteCrawl crawl(server, "spider-encodings", "");
  ASSERT_TRUE(crawl.Load());
  EXPECT_EQ(crawl.Run(), 5);
  const std::string log = crawl.Log();
  const std::string local = crawl.Base() + "/127.0.0.1";
  EXPECT_EQ(vorn_test::ReadFile(local + "/gz.html"), "<a href=/next.html>next</a>");
  EXPECT_EQ(vorn_test::ReadFile(local + "/deflate.html"), "<a href=/more.html>more</a>");
  EXPECT_TRUE(fs::exists(local + "/next.html")) << log.substr(0, 3000);
  EXPECT_TRUE(fs::exists(local + "/more.html")) << log.substr(0, 3000);
  EXPECT_FALSE(fs::exists(local + "/utf16.html"));
  EXPECT_EQ(Count(log, crawl.Url() + "/utf16.html is a UTF-16 page, which is not indexed; skipping."), 1);
  EXPECT_EQ(Count(log, crawl.Url() + "/secure redirected to https://127.0.0.1/secure: https:// sites are not crawled"),
            1) << log.substr(0, 3000);
}

// A page a server sends under several language addresses (a Danish folder
// that falls back to the English text) is kept under the address that
// names its language, whichever address came first; without a language,
// under the shortest address. The same at every run.
TEST(HostileServerTest, ALanguageVariantReachedTwiceKeepsTheAddressOfItsLanguage) {
  spider_test::TestSettingsFolder();
  const auto english = [](const std::string& text) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Language: en\r\n\r\n" + text;
  };
  RawServer server({
      {"/", Page("<a href=/da/guide.html><a href=/de/guide.html><a href=/en/guide.html>"
                 "<a href=/long/name/plain.html><a href=/p.html>")},
      {"/da/guide.html", english("the guide in English")},
      {"/de/guide.html", english("the guide in English")},
      {"/en/guide.html", english("the guide in English")},
      {"/long/name/plain.html", Page("plain page")},
      {"/p.html", Page("plain page")},
  });
  ASSERT_NE(server.Port(), 0);
  for (int run = 0; run < 2; ++run) {
    SiteCrawl crawl(server, "spider-variants", run == 0 ? "[Limitations]\nMax Threads=1\n" : "");
    ASSERT_TRUE(crawl.Load());
    EXPECT_EQ(crawl.Run(), 3) << crawl.Log().substr(0, 3000);
    const std::string local = crawl.Base() + "/127.0.0.1";
    EXPECT_TRUE(fs::exists(local + "/en/guide.html")) << run;
    EXPECT_FALSE(fs::exists(local + "/da/guide.html")) << run;
    EXPECT_FALSE(fs::exists(local + "/de/guide.html")) << run;
    EXPECT_TRUE(fs::exists(local + "/p.html")) << run;
    EXPECT_FALSE(fs::exists(local + "/long/name/plain.html")) << run;
  }
}

}  // namespace
