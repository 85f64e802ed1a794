// Crawls of the fixture site on a loopback lighttpd: each case of the site
// (statuses, redirects, robots.txt, the login area, META robots, frames,
// image maps, pictures, a slow page) gives its message and its action, and
// the run's limits, Abort and the path-to-URL map behave.
//
// The spider's minute is one second here (VORN_SPIDER_MINUTE_SECONDS), so
// a time limit of 5 "minutes" ends the slow page's download (a minute) after
// 4 to 5 s, while no other page of the site stays open that long.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "common/scoped_env.h"
#include "spider/busy_retry.h"
#include "spider_test_util.h"
#include "support/project/ini_worker.h"
#include "support/project/path_to_url.h"
#include "support/runtime/thread_pool.h"

namespace {

namespace fs = std::filesystem;
using spider_test::Count;
using spider_test::FixtureSite;
using spider_test::LogText;
using vorn::spider::VornSpider;

class FixtureCrawlTest : public spider_test::FixtureSiteTest {
 protected:
  FixtureCrawlTest() : FixtureSiteTest("spider-crawl") {}

  std::string Base() const { return m_folder.File("download"); }
  std::string Local(const std::string& path, const std::string& host = "127.0.0.1") const {
    return Base() + "/" + host + path;
  }
  std::string Url(const std::string& path) const { return s_site->Url(path); }

  // A definition with the given sections after [Global]'s base folder.
  std::string Definition(const std::string& global, const std::string& rest) {
    const std::string path = m_folder.File("site.spd");
    vorn_test::WriteFile(path, "[Global]\nBase Directory=" + Base() + "\n" + global + "\n" + rest);
    return path;
  }

  // Loads and runs a spider; its file count. The log is Log().
  int Crawl(const std::string& spd, VornSpider& spider) {
    if (!spider.LoadSettings(spd)) return -1;
    spider.m_logSource = spider_test::TestSource();
    return spider.Run();
  }
  std::string Log() const { return LogText(spider_test::TestSource()); }
};

TEST_F(FixtureCrawlTest, EveryCaseOfTheSiteGivesItsMessageAndAction) {
  const std::string spd = Definition(
      "Images=YES\nQuit On Error=NO\nTargets=2\n",
      "[Netiquette]\nRobots.txt=YES\nRobots META tag=YES\n"
      "[Internet Options]\nTimeout (minutes)=5\nRetries=2\n"
      "[Target1]\nRoot URL=" + Url("/") + "\nUsername=reader\nPassword=open sesame\n"
      "[Target2]\nRoot URL=http://localhost:" + std::to_string(s_site->Port()) + "/secret/more.html\n");
  VornSpider spider;
  const int files = Crawl(spd, spider);
  const std::string log = Log();
  ASSERT_GT(files, 0) << log;

  const std::string localhost = "http://localhost:" + std::to_string(s_site->Port());
  const struct {
    const char* name;
    std::string message;  // "" : none expected
    std::string file;     // the local file
    bool kept;            // whether it is there after the run
    int opened;           // "Opening URL" messages for the URL (first try and retries), -1: not checked
    std::string url;
  } cases[] = {
      {"a plain page", Url("/page1.html") + " => " + Local("/page1.html"), Local("/page1.html"), true, 1,
       Url("/page1.html")},
      {"the root folder", "", Local("/default.html"), true, 1, Url("/")},
      {"404", "Cannot open " + Url("/missing.html") + ": 404 Not found.", Local("/missing.html"), false, 1,
       Url("/missing.html")},
      {"410", "Cannot open " + Url("/cgi/gone.cgi") + ": 410 The resource is no longer available.",
       Local("/cgi/gone.cgi"), false, 1, Url("/cgi/gone.cgi")},
      {"503, tried again after each pause, then reported once",
       "Cannot open " + Url("/cgi/busy.cgi") + ": HTTP error 503.", Local("/cgi/busy.cgi"), false,
       1 + vorn::spider::kBusyRetries, Url("/cgi/busy.cgi")},
      {"a slow page, not tried again", "Cannot open " + Url("/cgi/slow.cgi") + ": The operation timed out",
       Local("/cgi/slow.cgi"), false, 1, Url("/cgi/slow.cgi")},
      {"a relative redirect", Url("/cgi/relative.cgi") + " redirected to ../dir/target.html.",
       Local("/dir/target.html"), true, 1, Url("/dir/target.html")},
      {"the redirected URL", "", Local("/cgi/relative.cgi"), false, 1, Url("/cgi/relative.cgi")},
      {"an absolute redirect", Url("/cgi/absolute.cgi") + " redirected to " + Url("/dir/abs-target.html") + ".",
       Local("/dir/abs-target.html"), true, 1, Url("/dir/abs-target.html")},
      {"a redirect without location", Url("/cgi/nowhere.cgi") + " redirected with no new location.",
       Local("/cgi/nowhere.cgi"), false, 1, Url("/cgi/nowhere.cgi")},
      {"robots.txt", "URL disallowed by \"robots.txt\": " + Url("/private/x.html"), Local("/private/x.html"),
       false, 0, Url("/private/x.html")},
      {"allowed by robots.txt", "", Local("/public.html"), true, 1, Url("/public.html")},
      {"the login area", "", Local("/secret/inside.html"), true, 1, Url("/secret/inside.html")},
      {"a link in the login area", "", Local("/secret/more.html"), true, 1, Url("/secret/more.html")},
      {"the login goes to its own host only", "Cannot open " + localhost + "/secret/more.html: 401 Access denied.",
       Local("/secret/more.html", "localhost"), false, 1, localhost + "/secret/more.html"},
      {"META noindex", "Document will not be indexed due to <META> tag: " + Url("/noindex.html"),
       Local("/noindex.html"), false, 1, Url("/noindex.html")},
      {"no link of a noindex,nofollow page", "", Local("/after-noindex.html"), false, 0,
       Url("/after-noindex.html")},
      {"META nofollow", "Links from this document will not be followed due to <META> tag: " + Url("/nofollow.html"),
       Local("/nofollow.html"), true, 1, Url("/nofollow.html")},
      {"a link before the nofollow", "", Local("/before-nofollow.html"), true, 1, Url("/before-nofollow.html")},
      {"a link after the nofollow", "", Local("/after-nofollow.html"), false, 0, Url("/after-nofollow.html")},
      {"a frame", "", Local("/frame-a.html"), true, 1, Url("/frame-a.html")},
      {"a frame in upper case", "", Local("/dir/frame-b.html"), true, 1, Url("/dir/frame-b.html")},
      {"an image map's area", "", Local("/area-target.html"), true, 1, Url("/area-target.html")},
      {"the map's picture", "", Local("/map.gif"), true, 1, Url("/map.gif")},
      {"a picture", Url("/picture.gif") + " => " + Local("/picture.gif"), Local("/picture.gif"), true, 1,
       Url("/picture.gif")},
      {"a folder", "", Local("/dir/default.html"), true, 1, Url("/dir/")},
      {"a link below a base", "", Local("/dir/sub/based.html"), true, 1, Url("/dir/sub/based.html")},
      {"another scheme", "", Local("/secure.html"), false, 0, "https://127.0.0.1/secure.html"},
      {"a bad link", "Invalid link \"http://127.0.0.1:0x/bad\" found in: " + Url("/"), "", false, -1, ""},
  };
  for (const auto& c : cases) {
    if (!c.message.empty()) {
      // The root's links are read twice (as "/" and as "/index.html").
      const int times = c.message.find("Invalid link") == 0 ? 2 : 1;
      EXPECT_EQ(Count(log, c.message), times) << c.name << ": " << c.message;
    }
    if (!c.file.empty()) {
      EXPECT_EQ(fs::exists(c.file), c.kept) << c.name << ": " << c.file;
    }
    if (c.opened >= 0) {
      const int opened = Count(log, "Opening URL: " + c.url + "\n") + Count(log, "): " + c.url + "\n");
      EXPECT_EQ(opened, c.opened) << c.name;
    }
  }
  EXPECT_EQ(Count(log, "Opening URL (retry #1): " + Url("/cgi/busy.cgi")), 1);
  // The pause the answer asked for (Retry-After through the CGI).
  EXPECT_EQ(Count(log, Url("/cgi/busy.cgi") + " answered HTTP error 503; trying again in 1 s."),
            vorn::spider::kBusyRetries);
  // Every page tried and not got is counted under its cause; 404 and 410
  // apart.
  EXPECT_EQ(spider.GetTally().lost, 4);
  EXPECT_EQ(spider.GetTally().causes,
            "401 Access denied: 1; HTTP error 503: 1; redirect without a location: 1; timed out: 1");
  EXPECT_EQ(spider.GetTally().removed, 2);
  EXPECT_EQ(Count(log, "open sesame"), 0) << "the password must never reach the log";
  EXPECT_NE(log.find("Connecting to server reader@127.0.0.1:" + std::to_string(s_site->Port())), std::string::npos);

  // Files counted are the files kept.
  int kept = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Base())) kept += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, kept);
}

// From a link in a page to its local file to the address a found document
// shows: the path-to-URL map saved after the crawl must turn every kept
// file into the address it was fetched from.
TEST_F(FixtureCrawlTest, EveryLinkGivesOneFileThatReadsBackAsItsAddress) {
  const std::string spd = Definition("Quit On Error=NO\nTargets=1\n",
                                     "[Target1]\nRoot URL=" + Url("/addresses.html") + "\nDepth=3\n");
  VornSpider spider;
  const int files = Crawl(spd, spider);
  const std::string log = Log();
  ASSERT_GT(files, 0) << log;
  // The map of an earlier run, with more pairs, is replaced whole.
  const std::string cfg = m_folder.File("project.cfg");
  vorn_test::WriteFile(cfg, "[General]\nName=x\n[Path2URL]\nCount=900\nPath900=/stale\nURL900=http://stale/\n");
  ASSERT_EQ(spider.SavePath2URL(cfg), 1);
  VornPath2URL map;
  INIWorker ini(cfg, 0);
  std::string stale;
  EXPECT_FALSE(ini.GetString("Path2URL", "Path900", stale));
  EXPECT_TRUE(ini.GetString("General", "Name", stale));
  map.Load(ini, 0);
  map.Prepare();

  const struct {
    const char* name;
    std::string file;     // the local file
    std::string address;  // the address it must read back as
  } cases[] = {
      {"a query", Local("/cgi/echo%3Fq=1.cgi.html"), Url("/cgi/echo.cgi?q=1")},
      {"another query of the same path", Local("/cgi/echo%3Fq=2.cgi.html"), Url("/cgi/echo.cgi?q=2")},
      {"an entity in the query, decoded", Local("/cgi/echo%3Fx=1&y=2.cgi.html"), Url("/cgi/echo.cgi?x=1&y=2")},
      {"blanks around the value, trimmed", Local("/public.html"), Url("/public.html")},
      {"a page that is also a folder", Local("/cgi/tree.cgi[1].html"), Url("/cgi/tree.cgi")},
      {"a page in that folder", Local("/cgi/tree.cgi/leaf.html"), Url("/cgi/tree.cgi/leaf.html")},
      {"a link after a NUL", Local("/after-nul.html"), Url("/after-nul.html")},
      {"the root page", Local("/addresses.html"), Url("/addresses.html")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fs::exists(c.file)) << c.name << ": " << c.file << "\n" << log;
    EXPECT_GT(fs::file_size(c.file), 0u) << c.name;
    EXPECT_EQ(map.TranslatePath(c.file), c.address) << c.name;
  }
  EXPECT_EQ(Count(log, "Opening URL: " + Url("/cgi/echo.cgi?q=1") + "\n"), 1) << "a fragment is the same page";
  EXPECT_EQ(Count(log, "Opening URL: " + Url("/dir/?C=M;O=A")), 0) << "a listing's sort link is not followed";
  EXPECT_EQ(Count(log, "&amp;"), 0);

  // A folder and its index page are one page: one file, whichever came
  // first, and it reads back as its own address.
  const bool folder = fs::exists(Local("/dir/default.html"));
  const bool index = fs::exists(Local("/dir/index.html"));
  EXPECT_NE(folder, index) << log;
  EXPECT_EQ(map.TranslatePath(folder ? Local("/dir/default.html") : Local("/dir/index.html")),
            folder ? Url("/dir/") : Url("/dir/index.html"));
  EXPECT_EQ(Count(log, " is the page of "), 1) << log;

  // No "[n]" name is left but the page that made way for a folder, and no
  // file is empty.
  int kept = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Base())) {
    if (!entry.is_regular_file()) continue;
    ++kept;
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find('[') == std::string::npos || name == "tree.cgi[1].html") << name;
  }
  EXPECT_EQ(files, kept);
}

TEST_F(FixtureCrawlTest, TextOnlySkipsPicturesAndThePathMapNamesEveryServer) {
  const std::string spd = Definition(
      "Text Only=YES\nQuit On Error=NO\nTargets=1\n",
      "[Target1]\nRoot URL=" + Url("/public.html") + "\nFollow External Links=YES\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 1);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "URL is not a text resource (content type \"image/gif\"); skipping: " + Url("/picture.gif")), 1)
      << log;
  EXPECT_FALSE(fs::exists(Local("/picture.gif")));

  const std::string cfg = m_folder.File("project.cfg");
  vorn_test::WriteFile(cfg, "[General]\nName=x\n");
  EXPECT_EQ(spider.SavePath2URL(cfg), 1);
  INIWorker ini(cfg, 0);
  ini.SetSection("Path2URL");
  EXPECT_EQ(ini.GetNum("Count"), 1);
  std::string path;
  std::string url;
  ini.GetString("Path1", path);
  ini.GetString("URL1", url);
  EXPECT_EQ(path, Base() + "/127.0.0.1");
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(s_site->Port()));
}

TEST_F(FixtureCrawlTest, DepthAndMaxFilesEndTheCrawl) {
  // Depth 1: only the root; its links are dropped.
  const std::string one = Definition("Quit On Error=NO\nTargets=1\n", "[Target1]\nRoot URL=" + Url("/") + "\nDepth=1\n");
  VornSpider depth;
  EXPECT_EQ(Crawl(one, depth), 1);
  EXPECT_EQ(Count(Log(), "Opening URL: "), 1);

  fs::remove_all(Base());
  const std::string two =
      Definition("Quit On Error=NO\nTargets=1\n", "[Limitations]\nMax Files=2\nMax Threads=1\n[Target1]\nRoot URL=" +
                                                      Url("/") + "\n");
  VornSpider limited;
  ASSERT_TRUE(limited.LoadSettings(two));
  limited.m_logSource = spider_test::TestSource("_limited");
  EXPECT_EQ(limited.Run(), 2);
  EXPECT_EQ(Count(LogText(spider_test::TestSource("_limited")), "Number of downloaded files reached 2. Quitting..."), 1);
}

TEST_F(FixtureCrawlTest, QuitOnErrorStopsQueueingAtTheFirstError) {
  const std::string spd = Definition("Targets=1\n", "[Limitations]\nMax Threads=1\n[Target1]\nRoot URL=" +
                                                        Url("/missing.html") + "\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 0);
  EXPECT_EQ(Count(Log(), "404 Not found"), 1);
}

TEST_F(FixtureCrawlTest, AbortFromAnotherThreadEndsTheRunAndStartsNoDownload) {
  // No time limit: only Abort can end the slow page's download.
  const std::string spd = Definition(
      "Quit On Error=NO\nTargets=1\n",
      "[Internet Options]\nTimeout (minutes)=0\n[Target1]\nRoot URL=" + Url("/cgi/slow.cgi") + "\n");
  VornSpider spider;
  ASSERT_TRUE(spider.LoadSettings(spd));
  spider.m_logSource = spider_test::TestSource();
  int files = -1;
  std::thread run([&] { files = spider.Run(); });
  ASSERT_TRUE(vorn_test::WaitFor([&] { return Log().find("Opening URL: ") != std::string::npos; }));
  CTaskInfoArray tasks;
  spider.GetRunningTasks(tasks, 0);
  ASSERT_GE(tasks.GetSize(), 1u);
  EXPECT_EQ(tasks[0].description, "Download from 127.0.0.1");
  EXPECT_EQ(tasks[0].database, spider_test::TestSource());
  spider.Abort();
  run.join();
  EXPECT_EQ(files, 0);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Aborting all downloads currently in progress..."), 1);
  EXPECT_EQ(Count(log, "Opening URL"), 1) << log;
  EXPECT_FALSE(fs::exists(Local("/cgi/slow.cgi")));
}

TEST_F(FixtureCrawlTest, ADefinitionWithoutTargetsFailsWithItsMessage) {
  const std::string spd = Definition("Targets=1\n", "[Target1]\nDepth=2\n");
  VornSpider spider;
  spider.m_logSource = spider_test::TestSource();
  EXPECT_EQ(spider.LoadSettings(spd), 0);
  EXPECT_EQ(Count(Log(), "Fatal Error: Failed to load settings from file '" + spd + "'."), 1);
}

}  // namespace

namespace {

class FixtureRulesTest : public FixtureCrawlTest {};

TEST_F(FixtureRulesTest, AnExternalLinkGetsATargetOfItsOwnAndItsFolderInTheMap) {
  const std::string spd = Definition(
      "Quit On Error=NO\nTargets=1\n",
      "[Target1]\nRoot URL=" + Url("/cgi/external.cgi") + "\nFollow External Links=YES\nDepth=2\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 2) << Log();
  EXPECT_TRUE(fs::exists(Local("/page1.html", "localhost")));

  const std::string cfg = m_folder.File("project.cfg");
  vorn_test::WriteFile(cfg, "");
  ASSERT_EQ(spider.SavePath2URL(cfg), 1);
  INIWorker ini(cfg, 0);
  ini.SetSection("Path2URL");
  // A pair per server, then the page saved under another name (the HTML
  // of external.cgi is kept as external.cgi.html) with its own address.
  ASSERT_EQ(ini.GetNum("Count"), 3);
  std::string path;
  std::string url;
  ini.GetString("Path2", path);
  ini.GetString("URL2", url);
  EXPECT_EQ(path, Base() + "/localhost");
  EXPECT_EQ(url, "http://localhost:" + std::to_string(s_site->Port()));
  ini.GetString("Path3", path);
  ini.GetString("URL3", url);
  EXPECT_EQ(path, Local("/cgi/external.cgi.html"));
  EXPECT_EQ(url, Url("/cgi/external.cgi"));
}

TEST_F(FixtureRulesTest, AtTheLastDepthOnlyPicturesAreStillTaken) {
  // Depth 2, Images on: map.html (level 2) is parsed, its area link dropped,
  // its picture taken at level 3.
  const std::string spd = Definition(
      "Images=YES\nQuit On Error=NO\nTargets=1\n",
      "[Target1]\nRoot URL=" + Url("/frames.html") + "\nDepth=2\nExclude=*.cgi\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 3) << Log();  // frames.html and its two frames
  const std::string map = Definition(
      "Images=YES\nQuit On Error=NO\nTargets=1\n", "[Target1]\nRoot URL=" + Url("/index.html") + "\nDepth=2\nExclude=*.cgi\n");
  fs::remove_all(Base());
  VornSpider second;
  ASSERT_GT(Crawl(map, second), 0);
  EXPECT_TRUE(fs::exists(Local("/map.html")));
  EXPECT_TRUE(fs::exists(Local("/map.gif")));
  EXPECT_FALSE(fs::exists(Local("/area-target.html")));
}

TEST_F(FixtureRulesTest, MaxTimeEndsTheRunOnceAndAbortsDownloadsWithoutATimeLimit) {
  const std::string spd = Definition(
      "Quit On Error=NO\nTargets=1\n",
      "[Internet Options]\nTimeout (minutes)=0\n[Limitations]\nMax Time (minutes)=2\n[Target1]\nRoot URL=" +
          Url("/cgi/slow.cgi") + "\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 0);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Total spidering time reached 2 minutes. Quitting..."), 1) << log;
  EXPECT_EQ(Count(log, "Aborting all downloads currently in progress..."), 1);
  // Cut by the limit, not by a time limit of its own: a stop, no lost page.
  EXPECT_EQ(Count(log, "Cannot open " + Url("/cgi/slow.cgi") + ": The download was stopped"), 1) << log;
  EXPECT_EQ(spider.GetTally().lost, 0);
  EXPECT_EQ(spider.GetLimitsReached(), "Max Time (2 minutes) reached after 0 file(s)");
}

TEST_F(FixtureRulesTest, TheProxyOfTheEnvironmentIsUsedUnlessNoProxyNamesTheHost) {
  // lighttpd answers a proxy request line for its own pages, so it can
  // stand in for a proxy: a host nobody can resolve is reached through it.
  vorn_test::ScopedEnv proxy("http_proxy", s_site->Url());
  const std::string spd = Definition(
      "Quit On Error=NO\nTargets=1\n", "[Target1]\nRoot URL=http://proxied.invalid/page1.html\nDepth=1\n");
  VornSpider spider;
  EXPECT_EQ(Crawl(spd, spider), 1) << Log();
  EXPECT_TRUE(fs::exists(Local("/page1.html", "proxied.invalid")));

  // A proxy nobody answers: 127.0.0.1, named by no_proxy, is reached
  // directly; localhost is not.
  vorn_test::ScopedEnv deadProxy("http_proxy", "http://127.0.0.1:" + std::to_string(vorn_test::FreeLoopbackPort()));
  vorn_test::ScopedEnv noProxy("no_proxy", "127.0.0.1");
  fs::remove_all(Base());
  const std::string both = Definition("Quit On Error=NO\nTargets=2\n",
                                      "[Target1]\nRoot URL=" + Url("/page1.html") + "\nDepth=1\n"
                                      "[Target2]\nRoot URL=http://localhost:" + std::to_string(s_site->Port()) +
                                          "/page1.html\nDepth=1\n");
  VornSpider direct;
  EXPECT_EQ(Crawl(both, direct), 1) << Log();
  EXPECT_TRUE(fs::exists(Local("/page1.html")));
  EXPECT_EQ(Count(Log(), "Cannot open http://localhost:" + std::to_string(s_site->Port()) + "/page1.html: "), 1)
      << Log();
}

}  // namespace
