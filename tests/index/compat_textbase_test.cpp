// The indexer against the checked-in compatibility textbase: rebuilding its
// site must give the checked-in files byte for byte, so a change of what the
// writers write fails here until the textbase is regenerated on purpose.
//
// With VORN_REGENERATE_COMPAT_TEXTBASE=1 the test writes the new textbase
// into the source tree instead (scripts/regenerate-compat-textbase.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/compat_textbase.h"
#include "format/layouts.h"
#include "index/indexer_test_util.h"

namespace {

namespace fs = std::filesystem;
using vorn_test::TextbaseBytes;

// The textbase the current indexer builds from the fixture's site, its
// document paths made independent of the build folder.
TextbaseBytes BuildCompatTextbase(const std::string& dir) {
  indexer_test::SharedLogFolder();
  vorn_test::RegisterCompatTextbaseLanguage();
  const std::string site = vorn_test::CopyCompatSite(dir);
  const std::string cfg = vorn_test::WriteCompatProject(dir, site, false);
  VornDoIndexingFn run = indexer_test::PluginDoIndexing();
  if (run == nullptr) {
    ADD_FAILURE() << "no DoIndexing";
    return {};
  }
  uint32_t lastUpdate = 0;
  if (run(cfg.c_str(), &lastUpdate) != 1) {
    ADD_FAILURE() << "indexing failed:\n" << vorn_test::ReadFile(dir + "/compat.log");
    return {};
  }
  TextbaseBytes files = vorn_test::ReadTextbaseFolder(dir + "/index");
  if (auto dict = files.find("TEXT/DICT.TBX"); dict != files.end()) {
    dict->second = vorn_test::NormaliseDocumentPaths(dict->second, site);
  }
  return files;
}

// Where two byte strings first differ (their common length when one is a
// prefix of the other).
size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

bool Regenerating() {
  const char* flag = std::getenv("VORN_REGENERATE_COMPAT_TEXTBASE");
  return flag != nullptr && std::string(flag) == "1";
}

TEST(CompatTextbase, RebuildingTheSiteGivesTheCheckedInBytes) {
  vorn_test::TempFolder dir("compat-textbase");
  ASSERT_FALSE(dir.Path().empty());
  const TextbaseBytes built = BuildCompatTextbase(dir.Path());
  ASSERT_FALSE(built.empty());
  const std::string stored = vorn_test::CompatFixture("textbase");

  const std::string revision = vorn_test::CompatFixture("REVISION");
  if (Regenerating()) {
    fs::remove_all(stored);
    for (const auto& [rel, bytes] : built) {
      fs::create_directories(fs::path(stored + "/" + rel).parent_path());
      vorn_test::WriteFile(stored + "/" + rel, bytes);
    }
    vorn_test::WriteFile(revision, std::to_string(vorn::format::kFormatRevision) + "\n");
    GTEST_SKIP() << "wrote " << built.size() << " files to " << stored;
  }

  // A textbase of another revision is regenerated together with the bump.
  EXPECT_EQ(vorn_test::ReadFile(revision), std::to_string(vorn::format::kFormatRevision) + "\n")
      << "the compatibility textbase was built with another format revision";

  const TextbaseBytes expected = vorn_test::ReadTextbaseFolder(stored);
  ASSERT_FALSE(expected.empty()) << "no checked-in textbase in " << stored;
  for (const auto& [rel, bytes] : expected) {
    const auto found = built.find(rel);
    if (found == built.end()) {
      ADD_FAILURE() << rel << ": no longer written";
      continue;
    }
    EXPECT_TRUE(found->second == bytes)
        << rel << ": " << found->second.size() << " bytes built, " << bytes.size() << " checked in; first difference at "
        << FirstDifference(found->second, bytes);
  }
  for (const auto& [rel, bytes] : built) {
    EXPECT_TRUE(expected.count(rel) != 0) << rel << ": written now, not in the checked-in textbase";
  }
}

// The normalised document dictionary names every page by its place in the
// site, so the comparison above does not depend on the build folder.
TEST(CompatTextbase, DocumentPathsAreTheSitesOwn) {
  const std::string record = std::string("\x01\x01\x00", 3) + "/tmp/x/site/rivers/volga.html";
  std::string dict = record + std::string(vorn_test::kDocRecordBytes - record.size(), '\0');
  dict += dict;
  const std::string normalised = vorn_test::NormaliseDocumentPaths(dict, "/tmp/x/site");
  ASSERT_EQ(normalised.size(), dict.size());
  const std::string path(normalised.data() + vorn_test::kDocPathAt);
  EXPECT_EQ(path, "site/rivers/volga.html");
  EXPECT_EQ(normalised.substr(0, 3), dict.substr(0, 3));
  EXPECT_EQ(normalised.substr(vorn_test::kDocRecordBytes), normalised.substr(0, vorn_test::kDocRecordBytes));
  // A path outside the site stays as it is.
  EXPECT_EQ(vorn_test::NormaliseDocumentPaths(dict, "/elsewhere"), dict);
}

}  // namespace
