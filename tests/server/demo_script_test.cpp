// scripts/demo.sh over a folder of the user's pages, run as a user runs it
// (its build step left out): the project is named "docs", the name that once
// made the server write its search page into the user's folder. The folder
// is the same after the update, byte for byte, and every address the
// administrator's URL commands give (search page, project log, server log)
// loads from the demo's web server.
//
// Skipped when lighttpd or curl is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/lighttpd.h"
#include "common/loopback_http.h"
#include "common/temp_folder.h"
#include "server_process.h"
#include "spider/spider_test_util.h"

namespace {

namespace fs = std::filesystem;

// Every entry under the folder with its kind, size and content: what a
// checksum of the listing would cover.
std::string Listing(const std::string& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().string().substr(folder.size());
    if (entry.is_symlink()) {
      line += " link";
    } else if (entry.is_directory()) {
      line += " folder";
    } else {
      line += " " + std::to_string(entry.file_size()) + " " + vorn_test::ReadFile(entry.path().string());
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines) listing += line + "\n";
  return listing;
}

bool HaveCurl() {
  return vorn_test::RunTool({"/bin/sh", "-c", "command -v curl"}, {}) == 0;
}

// The demo's environment as a user sets it: their folder of pages, free
// loopback ports, this build (its build step left out).
std::vector<std::string> DemoEnvironment(const std::string& run, const std::string& docs, uint16_t http,
                                         uint16_t query, uint16_t admin) {
  return {
      "VORN_RUN_DIR=" + run,
      "VORN_BUILD_DIR=" + fs::path(VORN_BIN_DIR).parent_path().string(),
      "VORN_DEMO_DOCS=" + docs,
      "VORN_DEMO_NO_SETUP=1",
      "VORN_DEMO_WAIT=600",
      "VORN_DEMO_HTTP_PORT=" + std::to_string(http),
      "VORN_DEMO_QUERY_PORT=" + std::to_string(query),
      "VORN_DEMO_ADMIN_PORT=" + std::to_string(admin),
      "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
  };
}

const std::string kDemoScript = std::string(VORN_SOURCE_DIR) + "/scripts/demo.sh";

TEST(DemoScriptTest, TheUsersFolderIsOnlyReadAndEveryUrlCommandLoads) {
  if (vorn_test::FindLighttpd().empty() || !HaveCurl()) GTEST_SKIP() << "lighttpd or curl is missing";
  vorn_test::TempFolder folder("demo-script");
  ASSERT_FALSE(folder.Path().empty());
  const std::string docs = folder.File("my pages");
  const std::string run = folder.File("run");
  vorn_test::WriteFileMakingFolders(docs + "/index.html",
                                    "<html><head><title>Start</title></head><body>welcome <a href=guide/>guide</a>"
                                    "</body></html>");
  vorn_test::WriteFileMakingFolders(docs + "/guide/install.html",
                                    "<html><head><title>Install</title></head><body>zanzibar install</body></html>");
  vorn_test::WriteFileMakingFolders(docs + "/guide/style.css", "body { color: black }");
  // A folder with an index page, and a page in it that nothing links to.
  vorn_test::WriteFileMakingFolders(docs + "/notes/index.html",
                                    "<html><head><title>Notes</title></head><body>notes</body></html>");
  vorn_test::WriteFileMakingFolders(docs + "/notes/orphan.html",
                                    "<html><head><title>Orphan</title></head><body>quokka</body></html>");
  const std::string before = Listing(docs);

  const std::string bin = VORN_BIN_DIR;
  const uint16_t http = vorn_test::FreeLoopbackPort();
  const uint16_t query = vorn_test::FreeLoopbackPort();
  const uint16_t admin = vorn_test::FreeLoopbackPort();
  vorn_test::Child demo;
  ASSERT_TRUE(demo.Start({"/bin/bash", kDemoScript}, DemoEnvironment(run, docs, http, query, admin),
                         folder.File("demo.out")));
  const auto output = [&] { return vorn_test::ReadFile(folder.File("demo.out")); };
  const bool searchable = vorn_test::WaitFor(
      [&] { return output().find("is searchable") != std::string::npos || !demo.Running(); },
      std::chrono::seconds(250));
  ASSERT_TRUE(searchable && demo.Running()) << output() << vorn_test::ReadFile(run + "/log/tarvind.txt");

  // Every page of the folder is found, linked or not.
  for (const char* word : {"zanzibar", "quokka"}) {
    EXPECT_NE(server_test::Ask(query, {"1", "docs", "0", "0", "1", "10", "0", word}).find("Matching item"),
              std::string::npos)
        << word;
  }

  // Nothing was written into the user's folder; the project's web folder is
  // the demo's own.
  EXPECT_EQ(Listing(docs), before);
  EXPECT_TRUE(fs::is_regular_file(run + "/html/docs/docs.html"));
  EXPECT_FALSE(fs::is_symlink(run + "/html/docs"));

  // The URL commands' addresses, as the administration port gives them,
  // load from the demo's web server.
  const std::string password = vorn_test::ReadFile(run + "/admin-password");
  const std::vector<std::string> adminEnv = {"VORN_REGISTRY=" + run + "/registry.reg", "VORN_ADMIN_USER=admin",
                                             "VORN_ADMIN_PASSWORD=" + password.substr(0, password.find('\n'))};
  const std::string prefix = "http://127.0.0.1:" + std::to_string(http);
  const std::vector<std::vector<std::string>> commands = {{"search", "docs"}, {"log", "docs"}, {"log"}};
  for (const auto& command : commands) {
    std::vector<std::string> argv = {bin + "/vornadmin", "-p", std::to_string(admin), "url"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::string answer;
    ASSERT_EQ(vorn_test::RunTool(argv, adminEnv, &answer), 0) << answer;
    const size_t at = answer.find(prefix);
    ASSERT_NE(at, std::string::npos) << answer;
    std::string url = answer.substr(at);
    url = url.substr(0, url.find_first_of(" \r\n"));
    const vorn_test::HttpAnswer page = vorn_test::HttpGet(http, url.substr(prefix.size()));
    EXPECT_EQ(page.status, 200) << url;
    EXPECT_FALSE(page.body.empty()) << url;
  }
  demo.Stop();
  EXPECT_EQ(Listing(docs), before);
}

// `demo.sh stop` from another terminal, then a new demo in the same run
// folder at once: the first demo, ending, stops only the servers it started
// and leaves the new demo's pid files alone (it once read them, and stopped
// the new demo's servers or kept running on them).
TEST(DemoScriptTest, ADemoStoppedFromOutsideLeavesTheNextDemoRunning) {
  if (vorn_test::FindLighttpd().empty() || !HaveCurl()) GTEST_SKIP() << "lighttpd or curl is missing";
  vorn_test::TempFolder folder("demo-restart");
  ASSERT_FALSE(folder.Path().empty());
  const std::string docs = folder.File("pages");
  const std::string run = folder.File("run");
  vorn_test::WriteFileMakingFolders(docs + "/index.html",
                                    "<html><head><title>Start</title></head><body>wombat</body></html>");
  const uint16_t http = vorn_test::FreeLoopbackPort();
  const uint16_t query = vorn_test::FreeLoopbackPort();
  const uint16_t admin = vorn_test::FreeLoopbackPort();
  const std::vector<std::string> env = DemoEnvironment(run, docs, http, query, admin);
  const auto searchable = [&](vorn_test::Child& demo, const std::string& out) {
    return vorn_test::WaitFor(
               [&] { return vorn_test::ReadFile(out).find("is searchable") != std::string::npos || !demo.Running(); },
               std::chrono::seconds(250)) &&
           demo.Running();
  };

  vorn_test::Child first;
  ASSERT_TRUE(first.Start({"/bin/bash", kDemoScript}, env, folder.File("first.out")));
  ASSERT_TRUE(searchable(first, folder.File("first.out"))) << vorn_test::ReadFile(folder.File("first.out"));
  std::string stopped;
  ASSERT_EQ(vorn_test::RunTool({"/bin/bash", kDemoScript, "stop"}, env, &stopped), 0) << stopped;

  vorn_test::Child second;
  ASSERT_TRUE(second.Start({"/bin/bash", kDemoScript}, env, folder.File("second.out")));
  ASSERT_TRUE(searchable(second, folder.File("second.out")))
      << vorn_test::ReadFile(folder.File("second.out")) << vorn_test::ReadFile(folder.File("first.out"));
  // The first demo sees its own servers gone and ends.
  EXPECT_TRUE(vorn_test::WaitFor([&] { return !first.Running(); }, std::chrono::seconds(120)))
      << vorn_test::ReadFile(folder.File("first.out"));

  EXPECT_TRUE(second.Running()) << vorn_test::ReadFile(folder.File("second.out"));
  for (const char* name : {"/tarvind.pid", "/lighttpd.pid"}) EXPECT_TRUE(fs::exists(run + name)) << name;
  EXPECT_NE(server_test::Ask(query, {"1", "docs", "0", "0", "1", "10", "0", "wombat"}).find("Matching item"),
            std::string::npos);
  second.Stop();
}

// The demo's progress while a first update crawls a web site: "pages
// fetched" counts the pages downloaded, not the addresses queued (the spider
// makes each page's file when it queues it, empty until it is downloaded).
// Here 5 pages answer and 20 never do.
TEST(DemoScriptTest, ProgressCountsThePagesDownloadedNotThoseQueued) {
  if (vorn_test::FindLighttpd().empty() || !HaveCurl()) GTEST_SKIP() << "lighttpd or curl is missing";
  constexpr int kAnswered = 5;
  constexpr int kSilent = 20;
  spider_test::StandInSite site([](const std::string& path, int) {
    const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>page ";
    if (path == "/docs/") {
      std::string links;
      for (int i = 0; i < kAnswered + kSilent; ++i) links += "<a href=p" + std::to_string(i) + ".html>p</a>";
      return page + links + "</body></html>";
    }
    if (std::atoi(path.c_str() + 7) < kAnswered) return page + path + "</body></html>";
    return std::string(spider_test::StandInSite::kNoAnswer);
  });
  ASSERT_TRUE(site.Started());
  vorn_test::TempFolder folder("demo-progress");
  ASSERT_FALSE(folder.Path().empty());
  std::vector<std::string> env =
      DemoEnvironment(folder.File("run"), "", vorn_test::FreeLoopbackPort(), vorn_test::FreeLoopbackPort(),
                      vorn_test::FreeLoopbackPort());
  std::erase_if(env, [](const std::string& item) { return item.starts_with("VORN_DEMO_DOCS="); });
  env.push_back("VORN_DEMO_URL=http://127.0.0.1:" + std::to_string(site.Port()) + "/docs/");
  vorn_test::Child demo;
  ASSERT_TRUE(demo.Start({"/bin/bash", kDemoScript}, env, folder.File("demo.out")));
  const auto output = [&] { return vorn_test::ReadFile(folder.File("demo.out")); };
  // The first progress line comes 20 seconds into the update.
  ASSERT_TRUE(vorn_test::WaitFor(
      [&] { return output().find(" pages fetched") != std::string::npos || !demo.Running(); },
      std::chrono::seconds(120)))
      << output();
  const std::string text = output();
  const size_t at = text.find(" pages fetched");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t number = text.find_last_not_of("0123456789", at - 1) + 1;
  // The start page and the pages that answered.
  EXPECT_EQ(text.substr(number, at - number), std::to_string(1 + kAnswered)) << text;
  demo.Stop();
}

}  // namespace
