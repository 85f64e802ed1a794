// The plug-in as the update manager sees it: its interface version, two C
// entry points, nothing else visible, a spider that refuses a definition it cannot use.
#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "interfaces/spider.h"
#include "spider_test_util.h"
#include "support/runtime/thread_pool.h"

namespace {

TEST(SpiderPluginTest, OnlyTheVersionGetSpiderAndReleaseSpiderAreExported) {
  spider_test::TestSettingsFolder();
  vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libspider.so");
  ASSERT_TRUE(library.IsOpen()) << library.ErrorMessage();
  std::string error;
  EXPECT_TRUE(CheckInterfaceVersion(library, "VornSpiderVersion", kVornSpiderVersion, &error)) << error;
  auto get = reinterpret_cast<VornGetSpiderFn>(library.Symbol("GetSpider"));
  auto release = reinterpret_cast<VornReleaseSpiderFn>(library.Symbol("ReleaseSpider"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(library.Symbol("_ZN4vorn6spider10VornSpider3RunEv"), nullptr);

  CSpider* spider = get();
  ASSERT_NE(spider, nullptr);
  EXPECT_EQ(spider->GetMaxFiles(), 0);
  spider->SetMaxFiles(7);
  EXPECT_EQ(spider->GetMaxFiles(), 7);
  spider->m_logSource = spider_test::TestSource();
  EXPECT_EQ(spider->LoadSettings("/nonexistent/definition.spd"), 0);
  CTaskInfoArray tasks;
  tasks.Add({"x", "y", 0});
  spider->GetRunningTasks(tasks, 0);  // no pool yet: emptied
  EXPECT_EQ(tasks.GetSize(), 0u);
  spider->Abort();  // before any run: harmless
  release(spider);
  release(nullptr);
  EXPECT_NE(spider_test::LogText(spider_test::TestSource()).find("Failed to load settings from file"),
            std::string::npos);
}

// A number of the definition that the spider does not take is logged with
// the value read and the value used, in the update's log.
TEST(SpiderPluginTest, ANumberOutsideItsRangeIsLoggedWhenTheSettingsAreLoaded) {
  spider_test::TestSettingsFolder();
  vorn_test::TempFolder folder("spider-plugin-settings");
  const std::string spd = folder.File("p.spd");
  vorn_test::WriteFile(spd, "[Global]\nBase Directory=" + folder.Path() + "\nTargets=1\n"
                            "[Internet Options]\nRetries=-2\n[Limitations]\nMax Threads=500\n"
                            "[Target1]\nRoot URL=http://127.0.0.1:9/\n");
  vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libspider.so");
  ASSERT_TRUE(library.IsOpen()) << library.ErrorMessage();
  auto get = reinterpret_cast<VornGetSpiderFn>(library.Symbol("GetSpider"));
  auto release = reinterpret_cast<VornReleaseSpiderFn>(library.Symbol("ReleaseSpider"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(release, nullptr);
  CSpider* spider = get();
  spider->m_logSource = spider_test::TestSource();
  EXPECT_EQ(spider->LoadSettings(spd), 1);
  release(spider);
  const std::string log = spider_test::LogText(spider_test::TestSource());
  EXPECT_EQ(spider_test::Count(log, spd + ": [Internet Options] Retries=-2 is below 0; 0 is used"), 1) << log;
  EXPECT_EQ(spider_test::Count(log, spd + ": [Limitations] Max Threads=500 is above 64; 64 is used"), 1) << log;
}

}  // namespace

namespace {

// The update manager unloads an idle plug-in and loads it again for the
// next update: the plug-in's own state must survive that (libcurl itself
// stays loaded here, as this test program links it too).
TEST(SpiderPluginTest, ThePluginCanBeUnloadedAndLoadedAgain) {
  for (int round = 0; round < 3; ++round) {
    vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libspider.so");
    ASSERT_TRUE(library.IsOpen()) << library.ErrorMessage();
    auto get = reinterpret_cast<VornGetSpiderFn>(library.Symbol("GetSpider"));
    auto release = reinterpret_cast<VornReleaseSpiderFn>(library.Symbol("ReleaseSpider"));
    ASSERT_NE(get, nullptr);
    CSpider* spider = get();
    ASSERT_NE(spider, nullptr);
    release(spider);
    library.Close();
  }
}

}  // namespace
