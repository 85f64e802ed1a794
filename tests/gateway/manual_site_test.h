#pragma once
// A test suite over one search site of the PostgreSQL manual (project
// "pgdoc"), made once for the suite: skipped, with the reason, when lighttpd
// is not installed or the manual cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/temp_folder.h"
#include "gateway/site_world.h"

namespace site_world {

class ManualSiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (FindLighttpd().empty()) {
      s_skip = "lighttpd is not installed (scripts/setup.sh installs it)";
      return;
    }
    s_manual = FindManual(s_skip);
    if (s_manual.empty()) return;
    s_dir = vorn_test::MakeTempFolder("search-site");
    // The demo's language pack.
    s_world = std::make_unique<SiteWorld>(s_dir, s_manual, "pgdoc", "UTF-8");
  }
  static void TearDownTestSuite() {
    s_world.reset();
    if (!s_dir.empty()) std::filesystem::remove_all(s_dir);
  }
  void SetUp() override {
    if (s_world == nullptr) GTEST_SKIP() << "Skipped: " << s_skip;
    ASSERT_TRUE(s_world->Ready()) << s_world->Problem();
  }

  uint16_t Port() const { return s_world->HttpPort(); }

  static inline std::string s_skip;
  static inline std::string s_manual;
  static inline std::string s_dir;
  static inline std::unique_ptr<SiteWorld> s_world;
};

}  // namespace site_world
