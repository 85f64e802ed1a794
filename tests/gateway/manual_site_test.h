#pragma once
// Test suites over one search site, made once for the suite: the
// PostgreSQL manual's (project "pgdoc"), or a site of the suite's own pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/temp_folder.h"
#include "gateway/site_world.h"

namespace site_world {

// A test suite over one search site, made once for the suite (Suite: the
// suite's own class, so each suite keeps its own site): skipped, with the
// reason, when lighttpd is not installed or the site's pages cannot be had.
template <class Suite>
class SiteSuite : public ::testing::Test {
 protected:
  // Sets the site up over the folder of pages (none: skipped with s_skip)
  // under the demo's language pack.
  static void OpenSite(const std::string& docs, const std::string& project, const char* folder) {
    if (FindLighttpd().empty()) {
      s_skip = "lighttpd is not installed (scripts/setup.sh installs it)";
      return;
    }
    if (docs.empty()) return;
    s_dir = vorn_test::MakeTempFolder(folder);
    s_world = std::make_unique<SiteWorld>(s_dir, docs, project, "UTF-8");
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
  static inline std::string s_dir;
  static inline std::unique_ptr<SiteWorld> s_world;
};

// The suite over the PostgreSQL manual (project "pgdoc").
class ManualSiteTest : public SiteSuite<ManualSiteTest> {
 protected:
  static void SetUpTestSuite() {
    if (!FindLighttpd().empty()) s_manual = FindManual(s_skip);
    OpenSite(s_manual, "pgdoc", "search-site");
  }

  static inline std::string s_manual;
};

}  // namespace site_world
