// The PostgreSQL manual served by lighttpd on a loopback port: a crawl
// fetches every page reachable from its index within the rules (robots.txt,
// Include and Exclude), byte for byte, and writes the path-to-URL map; an
// update of a project through the real search server crawls it, indexes
// it, and a found document's links point at the web server again.
//
// Skipped (with the reason) when lighttpd or the manual cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/child_process.h"
#include "common/pgdoc.h"
#include "server/server_process.h"
#include "spider_test_util.h"
#include "support/project/ini_worker.h"

namespace {

namespace fs = std::filesystem;

// robots.txt keeps one page out; Exclude drops the release notes.
constexpr char kRobots[] = "User-agent: *\nDisallow: /docs/bug-reporting.html\n";
constexpr char kExclude[] = "*/release-*";

// Restates the two rules above as a test on bare file names, so it has to change along with
// kRobots and kExclude. The prefix test matches the wildcard because the pages lie flat in one
// folder: "release-16.html" is dropped, "sql-release.html" would be kept.
bool Kept(const std::string& name) { return name != "bug-reporting.html" && name.rfind("release-", 0) != 0; }

// The site is costly to set up, so it is started once and shared by both tests through the static
// members. A null s_site is the sign that there is no site, and s_problem then holds the reason
// shown with the skip.
class PgdocCrawlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    spider_test::TestSettingsFolder();
    s_manual = vorn_test::FindPgdoc(s_problem);
    // Returning here leaves s_site null, so SetUp skips the tests with the reason FindPgdoc was
    // given s_problem to fill.
    if (s_manual.empty()) return;
    s_root = std::make_unique<vorn_test::TempFolder>("spider-pgdoc-site");
    vorn_test::WriteFile(s_root->File("robots.txt"), kRobots);
    // The link puts the manual under /docs/ without copying it, while robots.txt lies beside it at
    // the root of the site, where the robots convention wants it.
    fs::create_directory_symlink(s_manual, s_root->File("docs"));
    s_site = std::make_unique<vorn_test::LighttpdServer>();
    const std::string settings = "server.document-root = \"" + s_root->Path() +
                                 "\"\nmimetype.assign = (\".html\" => \"text/html\", \".css\" => \"text/css\")\n";
    if (!s_site->Start(s_root->Path(), settings, "/robots.txt")) {
      // The reason is copied before the reset, which destroys the object that holds it.
      s_problem = s_site->Problem();
      s_site.reset();
    }
  }
  static void TearDownTestSuite() {
    // The server goes before the folder, as its document root lies in there.
    s_site.reset();
    s_root.reset();
  }
  void SetUp() override {
    // One check covers both causes, no manual and no running lighttpd. A skip in SetUp keeps the
    // test body from running, so the bodies may use s_site without a check.
    if (!s_site) GTEST_SKIP() << s_problem;
  }

  static std::string Url(const std::string& path) { return s_site->Url() + path; }
  // Built from the files on disk and not from a list, so it fits whatever release of the manual is
  // installed. It takes for granted that each kept page can be reached by links from index.html; a
  // page that nothing links would make the comparison fail.
  static std::set<std::string> ExpectedPages() {
    std::set<std::string> pages;
    for (const auto& entry : fs::directory_iterator(s_manual)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".html" && Kept(name)) pages.insert(name);
    }
    return pages;
  }

  static std::string s_manual;
  static std::string s_problem;
  static std::unique_ptr<vorn_test::TempFolder> s_root;
  static std::unique_ptr<vorn_test::LighttpdServer> s_site;
};

std::string PgdocCrawlTest::s_manual;
std::string PgdocCrawlTest::s_problem;
std::unique_ptr<vorn_test::TempFolder> PgdocCrawlTest::s_root;
std::unique_ptr<vorn_test::LighttpdServer> PgdocCrawlTest::s_site;

TEST_F(PgdocCrawlTest, EveryReachablePageIsFetchedWithinTheRules) {
  vorn_test::TempFolder folder("spider-pgdoc-crawl");
  const std::string base = folder.File("download");
  const std::string spd = folder.File("pgdoc.spd");
  // Include and Exclude work together here: a release page matches *.html too, and is still
  // expected to be left out. Robots.txt=YES is what brings the Disallow line of kRobots into play.
  vorn_test::WriteFile(spd, "[Global]\nBase Directory=" + base + "\nQuit On Error=NO\nTargets=1\n"
                            "[Netiquette]\nRobots.txt=YES\nRobots META tag=YES\n"
                            "[Target1]\nRoot URL=" + Url("/docs/index.html") +
                            "\nSubtree Only=YES\nInclude=*.html\nExclude=" + kExclude + "\n");
  vorn::spider::VornSpider spider;
  ASSERT_TRUE(spider.LoadSettings(spd));
  spider.m_logSource = spider_test::TestSource();
  const int files = spider.Run();
  const std::string log = spider_test::LogText(spider_test::TestSource());

  const std::set<std::string> expected = ExpectedPages();
  std::set<std::string> fetched;
  const std::string tree = base + "/127.0.0.1/docs";
  for (const auto& entry : fs::directory_iterator(tree)) {
    const std::string name = entry.path().filename().string();
    fetched.insert(name);
    // Contents are compared for these two pages; the others are checked by name.
    if (name == "index.html" || name == "sql-select.html") {
      EXPECT_EQ(vorn_test::ReadFile(entry.path().string()), vorn_test::ReadFile(s_manual + "/" + name)) << name;
    }
  }
  // Comparing sets finds a page that is missing as well as one that should have been kept out.
  EXPECT_EQ(fetched, expected);
  // The returned count has to agree with the files on disk, so fetching robots.txt may not count
  // as a file.
  EXPECT_EQ(files, static_cast<int>(expected.size()));
  // Once, however many pages of the manual link to it.
  EXPECT_EQ(spider_test::Count(log, "URL disallowed by \"robots.txt\": " + Url("/docs/bug-reporting.html")), 1);
  // How many release pages there are depends on the manual, so no exact number is asked for.
  EXPECT_GT(spider_test::Count(log, "URL matches exclude wildcard '*/release-*': "), 0);
  EXPECT_EQ(spider_test::Count(log, "Error: "), 0) << log.substr(0, 4000);

  const std::string cfg = folder.File("pgdoc.cfg");
  // The map pairs the folder of the host with the root of the site, not with /docs, so a saved
  // file's URL is the part of its path after Path1 appended to URL1.
  ASSERT_EQ(spider.SavePath2URL(cfg), 1);
  INIWorker ini(cfg, 0);
  std::string path;
  std::string url;
  ini.GetString("Path2URL", "Path1", path);
  ini.GetString("Path2URL", "URL1", url);
  EXPECT_EQ(path, base + "/127.0.0.1");
  EXPECT_EQ(url, s_site->Url());
}

TEST_F(PgdocCrawlTest, AnUpdateCrawlsIndexesAndFoundDocumentsPointAtTheWebServer) {
  vorn_test::TempFolder folder("spider-pgdoc-update");
  server_test::ServerWorld world(folder.Path());
  // The spider's folder lies under the server's temporary folder, which the
  // update empties before and after.
  const std::string docs = folder.File("tmp/spider/pgdoc");
  const std::string env = "VORN_REGISTRY=" + folder.File("registry.reg");
  const std::string bin = VORN_BIN_DIR;
  std::string cfg;
  // The tool's output is caught in cfg: after a success it is the path of the new project's
  // configuration, used by the next call, and after a failure it is the text shown with the
  // assertion. The line ends are stripped below because the path is passed on as an argument.
  ASSERT_EQ(vorn_test::RunTool({bin + "/vornproject", "create", folder.File("db/pgdoc"), "pgdoc", docs, "--spider",
                                Url("/docs/index.html")},
                               {env}, &cfg),
            0)
      << cfg;
  while (!cfg.empty() && cfg.back() == '\n') cfg.pop_back();
  // Done before the server starts, so that the project is already entered when the server comes up
  // and the update needs no further request from the test.
  ASSERT_EQ(vorn_test::RunTool({bin + "/vornproject", "startup", "*" + cfg}, {env}), 0);
  ASSERT_TRUE(world.Start()) << world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor(
      [&] {
        // The log is read anew at each poll. A failed update or an ended server also ends the
        // wait, so a broken run is told at once and not after ten minutes.
        const std::string log = world.ServerLog();
        return log.find("Project 'pgdoc' was successfully loaded") != std::string::npos ||
               log.find("Update of project 'pgdoc' failed") != std::string::npos || world.HasEnded();
      },
      std::chrono::minutes(10)))
      << world.ServerLog();
  const std::string projectLog = world.ProjectLog("pgdoc");
  // The wait above also succeeds on a failure, so the load itself is checked here.
  ASSERT_NE(world.ServerLog().find("Project 'pgdoc' was successfully loaded"), std::string::npos)
      << world.ServerLog() << projectLog.substr(0, 4000);
  // Every page but the one robots.txt keeps out (no Exclude here).
  size_t expected = 0;
  for (const auto& entry : fs::directory_iterator(s_manual)) expected += entry.path().extension() == ".html" ? 1 : 0;
  // Takes off bug-reporting.html, which the manual must therefore contain. Kept() would not do
  // here, as it also drops the release notes, which this crawl fetches.
  --expected;
  EXPECT_NE(projectLog.find("Spidering finished with " + std::to_string(expected) + " file(s) downloaded."),
            std::string::npos)
      << projectLog.substr(0, 2000);
  // Not kept ("KeepSpideredFiles" is not set): emptied once the project
  // is loaded from its new textbase.
  EXPECT_TRUE(vorn_test::WaitFor([&] { return fs::is_empty(docs); }));

  const std::string found = world.Ask({"1", "pgdoc", "0", "0", "1", "10", "0", "vacuum"});
  ASSERT_NE(found.find("Matching item"), std::string::npos) << found.substr(0, 2000);
  const size_t at = found.find("resNo=");
  ASSERT_NE(at, std::string::npos) << found.substr(0, 2000);
  // Skips the six characters of "resNo=" and reads the digits up to the first other character:
  // "resNo=17 ..." gives "17", ready to be sent back in the next request.
  const std::string resNo = std::to_string(std::atoi(found.c_str() + at + 6));
  const std::string document = world.Ask({"3", "pgdoc", resNo, "0", "1", "10", "1"});
  // The base must be the web address and not the spider's folder, which has been emptied by now.
  // Just its beginning is compared, since the test does not know which page was found first.
  EXPECT_NE(document.find("<BASE HREF=\"" + Url("/docs/")), std::string::npos) << document.substr(0, 2000);
}

}  // namespace
