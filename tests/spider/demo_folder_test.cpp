// A folder crawled as the demo crawls one: served by lighttpd with the
// demo's own configuration (data/demo/lighttpd*.conf.in), walked through
// the folder listings. A folder of 60 subfolders, each with 150 pictures
// (a listing too long for lighttpd to build in one go) and one page that
// only the listing reaches, gives all 60 pages at every run, with no
// "busy" answer at all; a symbolic link out of the folder is not followed.
//
// Skipped when lighttpd is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/child_process.h"
#include "common/lighttpd.h"
#include "common/loopback_http.h"
#include "spider_test_util.h"

namespace {

namespace fs = std::filesystem;
using spider_test::Count;

constexpr int kFolders = 60;
constexpr int kPictures = 150;

std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [from, to] : values) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The pages saved under the download folder, by their path below it.
std::set<std::string> SavedPages(const std::string& base) {
  std::set<std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && path.ends_with("/page.html")) pages.insert(path.substr(base.size()));
  }
  return pages;
}

TEST(DemoFolderTest, EveryPageOfAFolderOfManyLargeFoldersIsFoundAtEveryRun) {
  const std::string lighttpd = vorn_test::FindLighttpd();
  if (lighttpd.empty()) GTEST_SKIP() << "lighttpd is not installed (scripts/setup.sh installs it)";
  spider_test::TestSettingsFolder();
  vorn_test::TempFolder folder("spider-demo-folder");
  ASSERT_FALSE(folder.Path().empty());
  // The demo serves the folder's real path.
  const std::string docs = fs::weakly_canonical(folder.File("docs")).string();
  for (int i = 0; i < kFolders; ++i) {
    const std::string sub = docs + "/d" + std::to_string(i);
    vorn_test::WriteFileMakingFolders(sub + "/page.html",
                                      "<html><body>page of folder " + std::to_string(i) + "</body></html>");
    for (int j = 0; j < kPictures; ++j) vorn_test::WriteFile(sub + "/p" + std::to_string(j) + ".png", "png");
  }
  // A link to a folder outside, and a dot file, which no listing shows.
  vorn_test::WriteFileMakingFolders(folder.File("outside/secret.html"), "<html><body>secret</body></html>");
  fs::create_directory_symlink(folder.File("outside"), docs + "/out");
  vorn_test::WriteFile(docs + "/.hidden.html", "<html><body>hidden</body></html>");
  for (const char* sub : {"html", "cgi-bin", "log"}) fs::create_directories(folder.File(sub));

  const uint16_t port = vorn_test::FreeLoopbackPort();
  const std::string source = std::string(VORN_SOURCE_DIR) + "/data/demo/";
  vorn_test::WriteFile(
      folder.File("lighttpd.conf"),
      Filled(vorn_test::ReadFile(source + "lighttpd.conf.in") + vorn_test::ReadFile(source + "lighttpd-docs.conf.in"),
             {{"@HTTP_PORT@", std::to_string(port)},
              {"@HTML_ROOT@", folder.File("html")},
              {"@CGI_ROOT@", folder.File("cgi-bin")},
              {"@LOG_DIR@", folder.File("log")},
              {"@REGISTRY@", folder.File("registry.reg")},
              {"@DOCS@", docs},
              {"@DOCS_INDEX_FILES@", "index-file.names = ()"}}));
  vorn_test::Child server;
  ASSERT_TRUE(server.Start({lighttpd, "-D", "-f", folder.File("lighttpd.conf")}, {}, folder.File("lighttpd.out")));
  ASSERT_TRUE(vorn_test::WaitFor([&] { return vorn_test::HttpGet(port, "/~docs/").status != 0 || !server.Running(); }) &&
              server.Running())
      << vorn_test::ReadFile(folder.File("lighttpd.out")) << vorn_test::ReadFile(folder.File("log/lighttpd-error.log"));

  std::set<std::string> expected;
  for (int i = 0; i < kFolders; ++i) expected.insert("/127.0.0.1/~docs/d" + std::to_string(i) + "/page.html");
  for (int run = 0; run < 2; ++run) {
    const std::string base = folder.File("download" + std::to_string(run));
    // The pictures are refused by pattern: only the listings and pages are
    // asked for, all of them at once by the spider's threads.
    vorn_test::WriteFile(folder.File("docs.spd"), "[Global]\nBase Directory=" + base +
                                                      "\nQuit On Error=NO\nTargets=1\n"
                                                      "[Target1]\nRoot URL=http://127.0.0.1:" + std::to_string(port) +
                                                      "/~docs/\nSubtree Only=YES\nExclude=*.png\n");
    vorn::spider::VornSpider spider;
    ASSERT_TRUE(spider.LoadSettings(folder.File("docs.spd")));
    spider.m_logSource = spider_test::TestSource(std::to_string(run));
    // The listings of the root and of the 60 folders, and the 60 pages.
    EXPECT_EQ(spider.Run(), 1 + 2 * kFolders) << run;
    const std::string log = spider_test::LogText(spider_test::TestSource(std::to_string(run)));
    EXPECT_EQ(SavedPages(base), expected) << run;
    EXPECT_EQ(Count(log, "HTTP error 503"), 0) << run << ": the web server answered busy";
    // The link to a folder outside the docs is the one page the server
    // refuses: a page tried and not got.
    EXPECT_EQ(spider.GetTally().lost, 1) << run;
    EXPECT_EQ(spider.GetTally().causes, "403 Forbidden: 1") << run;
    EXPECT_FALSE(fs::exists(base + "/127.0.0.1/~docs/out/secret.html")) << run;
    EXPECT_EQ(Count(log, "Cannot open http://127.0.0.1:" + std::to_string(port) + "/~docs/out/: 403 Forbidden."), 1)
        << run;
    EXPECT_EQ(Count(log, ".hidden.html"), 0) << run;
  }
}

}  // namespace
