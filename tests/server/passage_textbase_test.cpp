// Passages on real textbases: the PostgreSQL manual (about a thousand HTML
// pages) and the multilingual compatibility textbase. For a table of
// queries (words, phrases, proximity, wildcards, one field or all; Greek,
// Cyrillic and accented Latin words) the passage of every found document is
// byte for byte the passage of the plain collection, which gathers every
// section up to the first hit and then cuts (what passages were before the
// collection kept a window of what a passage can still need).
//
// The manual comes from VORN_PGDOC_DIR, else from the cache that
// scripts/fetch-pgdoc.sh fills (fetching it when missing); without it the
// manual's test is skipped with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "common/html_pages_project.h"
#include "common/pgdoc.h"
#include "platform/dynamic_library.h"
#include "search/readers/database.h"
#include "search/query/query_node.h"
#include "search/query/query_parser.h"
#include "search/query_textbase_util.h"
#include "search/readers/search_host.h"
#include "search/results/result_list.h"
#include "server/pages/document_extract.h"
#include "server/pages/passage_seek.h"
#include "server_test_util.h"
#include "support/util/registry.h"

namespace {

namespace fs = std::filesystem;
using vorn::query_test::OpenDatabase;
using vorn::search::CVornDatabase;
using vorn::search::CVornParseSearch;
using vorn::search::CVornResultList;
using vorn::search::CVornSearch;
using vorn::search::CVornSearchHost;
using vorn::search::CVornSearchWildcard;
using vorn::search::SetVornSearchHost;

constexpr int16_t kManualSlot = 3;
constexpr int16_t kCompatSlot = 4;

class PassageHost : public CVornSearchHost {
 public:
  CVornDatabase* GetDatabase(int16_t number) override {
    return number == kManualSlot ? m_manual : number == kCompatSlot ? m_compat : nullptr;
  }
  int ChooseExpansions(CVornSearchWildcard*) override { return 1; }
  CVornDatabase* m_manual = nullptr;
  CVornDatabase* m_compat = nullptr;
};

struct QueryCase {
  const char* query;
  int field;
};

class PassageTextbaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_test::TestRegistryFolder();
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
    SetVornValue("Divezov Uzoro\\HTML", "Filters", std::string("*.html"));
    vorn_test::RegisterCompatLanguage();
    s_dir = server_test::MakeTempFolder("passage-textbase");
    // The checked-in compatibility textbase, copied (it is only read).
    fs::create_directories(s_dir + "/compat");
    fs::copy(vorn_test::CompatFixture("textbase"), s_dir + "/compat/index", fs::copy_options::recursive);
    s_compat = OpenDatabase(vorn_test::WriteCompatProject(s_dir + "/compat", vorn_test::CompatFixture("site"), true),
                    kCompatSlot)
                   .release();
    s_manual = vorn_test::FindPgdoc(s_skip);
    if (!s_manual.empty()) BuildManual();
  }
  // The manual: "All Fields", Title and Body, wildcards everywhere and
  // positions in the Body.
  static void BuildManual() {
    const std::string folder = s_dir + "/manual";
    vorn_test::HtmlPagesProject project;
    project.name = "Manual";
    project.pages = s_manual;
    project.bodyRules |= FIELDRULE_PROXIMITY;
    project.daily = false;
    const std::string cfgPath = vorn_test::WriteHtmlPagesProject(folder, project);
    ASSERT_FALSE(HasFailure());
    static vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libindex.so");
    auto* run = library.Function<int(const char*, uint32_t*)>("DoIndexing");
    ASSERT_NE(run, nullptr);
    uint32_t lastUpdate = 0;
    ASSERT_EQ(run(cfgPath.c_str(), &lastUpdate), 1) << server_test::ReadFile(folder + "/Manual.log");
    s_manualDb = OpenDatabase(cfgPath, kManualSlot).release();
  }
  static void TearDownTestSuite() {
    delete s_manualDb;
    s_manualDb = nullptr;
    delete s_compat;
    s_compat = nullptr;
    if (!s_dir.empty()) fs::remove_all(s_dir);
  }
  void SetUp() override {
    m_host.m_manual = s_manualDb;
    m_host.m_compat = s_compat;
    SetVornSearchHost(&m_host);
  }
  void TearDown() override { SetVornSearchHost(nullptr); }

  // Compares the passages of every document each query finds; `words`
  // overrides the passage size when positive. The number of passages.
  // The table is asked twice: the second time the passages' parses resume
  // near the hits from the maps the first made (passage_seek.h), and
  // `resumed` counts them.
  static size_t ComparePassages(CVornDatabase* db, int16_t slot, const std::vector<QueryCase>& cases, int words = 0,
                                uint64_t* resumed = nullptr) {
    vorn::tarvind::PassageMaps::Shared().Clear();
    size_t passages = 0;
    for (int round = 0; round < 2; ++round) passages += ComparePassagesOnce(db, slot, cases, words, resumed);
    return passages / 2;
  }
  static size_t ComparePassagesOnce(CVornDatabase* db, int16_t slot, const std::vector<QueryCase>& cases, int words,
                                    uint64_t* resumed) {
    CVornParseSearch parser;
    size_t passages = 0;
    for (const QueryCase& c : cases) {
      auto tree = parser.Parse(c.query, c.field, slot);
      EXPECT_NE(tree, nullptr) << c.query;
      if (tree == nullptr) continue;
      tree->PrepareTerms();
      CVornResultList list(slot);
      tree->GetResultList(list, CVornSearch::kKeepCached);
      vorn::tarvind::DocumentExtract windowed(db, 3, tree.get());
      vorn::tarvind::DocumentExtract plain(db, 3, tree.get());
      plain.Request().SetWindowed(0);
      if (words > 0) {
        windowed.Request().SetWordsNumber(words);
        plain.Request().SetWordsNumber(words);
      }
      size_t found = 0;
      for (int32_t t = list.First(); t >= 0; t = list.Next(static_cast<uint32_t>(t)), ++found) {
        const std::string passage = windowed.Of(t);
        EXPECT_EQ(passage, plain.Of(t)) << c.query << " in text " << t;
        EXPECT_NE(passage.find("<SPAN class=\"highlight\">"), std::string::npos) << c.query << " in text " << t;
      }
      EXPECT_GT(found, 0u) << c.query;
      passages += found;
      if (resumed != nullptr) *resumed += windowed.Seek().GetResumed();
    }
    return passages;
  }

  static constexpr int kAll = 0, kTitle = 1, kBody = 2;
  static std::string s_manual, s_skip, s_dir;
  static CVornDatabase* s_manualDb;
  static CVornDatabase* s_compat;
  PassageHost m_host;
};

std::string PassageTextbaseTest::s_manual, PassageTextbaseTest::s_skip, PassageTextbaseTest::s_dir;
CVornDatabase* PassageTextbaseTest::s_manualDb = nullptr;
CVornDatabase* PassageTextbaseTest::s_compat = nullptr;

TEST_F(PassageTextbaseTest, PassagesOverTheManual) {
  if (s_manual.empty()) GTEST_SKIP() << "Skipped: " << s_skip;
  ASSERT_NE(s_manualDb, nullptr);
  // In all fields a title often holds the first hit; in the Body it lies
  // further in, often far into the page.
  const std::vector<QueryCase> cases = {
      {"vacuum", kAll},           {"vacuum", kBody},          {"trigger", kBody},
      {"replication", kAll},      {"\"foreign key\"", kBody}, {"vacuum /w3 full", kBody},
      {"lock near table", kBody}, {"autovac*", kBody},        {"repl*", kAll},
      {"tabl?", kBody},           {"json AND index", kBody},  {"schema OR role", kAll},
      {"checkpoint", kBody},      {"collation", kBody},
  };
  uint64_t resumed = 0;
  EXPECT_GT(ComparePassages(s_manualDb, kManualSlot, cases, 0, &resumed), 1000u);
  // Most passages of the second round start near their hit.
  EXPECT_GT(resumed, 500u);
}

// Words of other scripts; a passage of 6 words, so that the window moves
// over these short pages.
TEST_F(PassageTextbaseTest, PassagesInOtherScripts) {
  ASSERT_NE(s_compat, nullptr);
  const std::vector<QueryCase> cases = {
      {"ποταμός", kAll},      {"φράγματα", kAll},  {"река", kAll},         {"суда", kAll},
      {"Düsseldorf", kAll},   {"Brücke", kAll},    {"Perämereen", kAll},   {"voimalaitosta", kAll},
      {"Dunărea", kAll},      {"pont", kAll},      {"bascule", kAll},      {"Rhein /s0 Köln", kBody},
      {"Волга /s0 река", 2},  {"Αχε*", 1},         {"Brück*", 3},          {"bridge OR pont", kAll},
  };
  EXPECT_GT(ComparePassages(s_compat, kCompatSlot, cases, 6), 16u);
  // One passage pinned: the Cyrillic hit with three words before it.
  CVornParseSearch parser;
  auto tree = parser.Parse("суда", kAll, kCompatSlot);
  ASSERT_NE(tree, nullptr);
  tree->PrepareTerms();
  CVornResultList list(kCompatSlot);
  tree->GetResultList(list, CVornSearch::kKeepCached);
  ASSERT_EQ(list.GetCount(), 1);
  vorn::tarvind::DocumentExtract extract(s_compat, 3, tree.get());
  extract.Request().SetWordsNumber(6);
  EXPECT_EQ(extract.Of(list.First()), "каждый день идут <SPAN class=\"highlight\">суда</SPAN>.");
}

}  // namespace
