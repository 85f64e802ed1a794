// The search library against the checked-in compatibility textbase
// (tests/format/fixtures/compat): a textbase that an earlier build of the
// indexer wrote, opened and queried as the server does. Every reader of the
// library meets its file here: words through the word table and the text
// lists, phrases, proximity through the positions and units, wildcards
// through the table section, numeric and date lists, titles, scrambled
// stored texts, field dictionaries and sort orders. A change of the format
// that the checked-in bytes do not follow fails here (and the indexer's
// rebuild test fails too) until the textbase is regenerated on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "search/readers/dict_reader.h"
#include "search/readers/header_reader.h"
#include "search/query_textbase_util.h"
#include "search/readers/sort_files.h"

namespace vorn::search::test {
namespace {

using namespace vorn::query_test;
namespace fs = std::filesystem;

constexpr int16_t kDb = 7;
constexpr int kAll = 0, kTitle = 1, kBody = 2, kHeading = 3, kYear = 4, kChecked = 5;

class CompatTextbaseTest : public TextbaseSuiteTest<kDb> {
 protected:
  static void SetUpTestSuite() {
    UseTestRegistry();
    vorn_test::RegisterCompatLanguage();
    s_dir = MakeTempFolder("compat-search");
    ASSERT_FALSE(s_dir.empty());
    // The checked-in files are only read, but a copy keeps even a reader
    // that wrote beside them out of the source tree.
    fs::copy(vorn_test::CompatFixture("textbase"), s_dir + "/index", fs::copy_options::recursive);
    const std::string cfg = vorn_test::WriteCompatProject(s_dir, vorn_test::CompatFixture("site"), true);
    s_db = OpenDatabase(cfg, kDb).release();
  }
  void SetUp() override {
    TextbaseSuiteTest::SetUp();
    if (HasFatalFailure()) return;
    m_names = DocumentNames(*s_db);
  }

  // The pages a query finds, by name without ".html", sorted, joined by
  // blanks; "error N" when it does not parse.
  std::string Search(const std::string& query, int field) {
    return SearchNames(m_parser, query, field, kDb, m_names);
  }
  uint32_t TextOf(const std::string& page) { return TextNamed(m_names, page + ".html"); }

  CVornParseSearch m_parser;
  std::map<uint32_t, std::string> m_names;
};

TEST_F(CompatTextbaseTest, OpensWithItsTextsInTheirOrder) {
  EXPECT_EQ(s_db->GetHighestTextNumber(), 7u);
  EXPECT_EQ(s_db->IsEncrypted(), 1);  // the stored texts are scrambled
  // Pages in the order the walk met them: names sorted, the subfolder's
  // pages where the folder's name sorts.
  const std::map<uint32_t, std::string> expected = {
      {1, "danube.html"}, {2, "rhein.html"}, {3, "acheloos.html"}, {4, "kemijoki.html"},
      {5, "volga.html"},  {6, "seine.html"}, {7, "thames.html"},
  };
  EXPECT_EQ(m_names, expected);
}

struct QueryCase {
  int field;
  const char* query;
  const char* found;  // page names, sorted
};

TEST_F(CompatTextbaseTest, WordsOfEveryLanguageAreFound) {
  const QueryCase cases[] = {
      {kAll, "bridge", "danube thames"},
      {kAll, "BRIDGE", "danube thames"},  // ASCII capitals fold
      {kAll, "Köln", "rhein"},
      {kAll, "köln", "rhein"},
      {kAll, "fließt", "rhein"},
      {kAll, "Hohenzollernbrücke", "rhein"},
      {kAll, "Paris", "seine"},
      {kAll, "Perämereen", "kemijoki"},
      {kAll, "Jätkänkynttilä-silta", "kemijoki"},
      {kAll, "ποταμός", "acheloos"},
      {kAll, "река", "volga"},
      {kAll, "Dunărea", "danube"},
      {kAll, "1894", "thames"},
      {kAll, "zebra", ""},
      {kAll, "bridge OR pont", "danube seine thames"},
      {kAll, "river NOT London", "danube"},
      {kAll, "bridge Budapest", "danube"},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(Search(c.query, c.field), c.found) << c.query;
}

TEST_F(CompatTextbaseTest, FieldsPhrasesAndProximity) {
  const QueryCase cases[] = {
      // Fields: the title, a heading, the body.
      {kTitle, "London", "thames"},
      {kTitle, "Tower", ""},
      {kHeading, "Budapest", "danube"},
      {kHeading, "Tower", ""},
      {kBody, "Budapest", "danube"},
      // Phrases: an indexed expression is a section's leading words.
      {kTitle, "\"The Thames in London\"", "thames"},
      {kTitle, "\"Ο Αχελώος ποταμός\"", "acheloos"},
      {kHeading, "\"Bridges of London\"", "thames"},
      {kHeading, "\"Bridges of\"", ""},
      {kAll, "\"Волга и её мосты\"", "volga"},
      // Proximity: word order and distance, sentences, paragraphs.
      {kBody, "Tower ^ Bridge", "thames"},
      {kBody, "Bridge ^ Tower", ""},
      {kBody, "Chain ^ Bridge", "danube"},
      {kBody, "bridge /w2 Budapest", "danube"},
      {kBody, "bridge /w1 Budapest", ""},
      {kBody, "|w5(river Thames London)", "thames"},
      {kBody, "Rhein /s0 Köln", "rhein"},
      {kBody, "Rhein /s0 Schiffe", ""},
      {kBody, "Волга /s0 река", "volga"},
      {kBody, "ποταμός /s0 Ελλάδας", "acheloos"},
      {kBody, "Boats /s1 bascule", "thames"},
      {kBody, "Schiffe /p0 Brücke", "rhein"},
      {kBody, "Boats /p0 bascule", ""},
      {kBody, "Boats /p1 bascule", "thames"},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(Search(c.query, c.field), c.found) << c.query;
}

TEST_F(CompatTextbaseTest, WildcardsNumbersAndDates) {
  const QueryCase cases[] = {
      {kHeading, "Brück*", "rhein"},
      {kHeading, "br?dges", "danube thames"},
      {kHeading, "*", "acheloos danube kemijoki rhein seine thames volga"},
      {kTitle, "Kemi*", "kemijoki"},
      {kTitle, "*on", "thames"},
      {kTitle, "Αχε*", "acheloos"},
      {kYear, "1894", "thames"},
      {kYear, "1800-1900", "danube thames volga"},
      {kYear, "1900+", "acheloos kemijoki rhein"},
      {kYear, "+1700", "seine"},
      {kYear, "1607,1989", "kemijoki seine"},
      {kChecked, "2021-03-14", "danube thames"},
      {kChecked, "2024-02-29", "volga"},
      {kChecked, "2020-01-01", ""},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(Search(c.query, c.field), c.found) << c.query;
}

TEST_F(CompatTextbaseTest, TitlesAndStoredTexts) {
  const std::map<std::string, std::string> titles = {
      {"danube", "The Danube: one river, many languages"},
      {"rhein", "Der Rhein bei Köln"},
      {"acheloos", "Ο Αχελώος ποταμός"},
      {"kemijoki", "Kemijoki Lapissa"},
      {"volga", "Волга и её мосты"},
      {"seine", "La Seine à Paris"},
      {"thames", "The Thames in London"},
  };
  for (const auto& [page, title] : titles) {
    const uint32_t text = TextOf(page);
    ASSERT_NE(text, 0u) << page;
    std::string line;
    EXPECT_EQ(s_db->GetHeaderString(line, text), title) << page;
    // The stored text, scrambled on disk, is the page as the handler read
    // it (its parser writes the doctype in lower case).
    const std::string rel = page == "acheloos" || page == "kemijoki" || page == "volga" ? "rivers/" + page : page;
    std::string expected = ReadFile(vorn_test::CompatFixture("site/" + rel + ".html"));
    expected = vorn_test::ReplaceAll(expected, "<!DOCTYPE html>", "<!doctype html>");
    CVornTextFile stored(*s_db, text);
    EXPECT_EQ(stored.GetText(), expected) << page;
    // Handed over once: the reader keeps no copy.
    EXPECT_EQ(stored.TakeText(), expected) << page;
    EXPECT_EQ(stored.GetText(), "") << page;
  }
  std::string none;
  EXPECT_EQ(s_db->GetHeaderString(none, 8), "");
}

TEST_F(CompatTextbaseTest, TitleDictionaryInSortOrder) {
  // Single words and the title as one expression (words joined by 0xA0),
  // with the number of texts each occurs in.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"bei", 1},
      {"danube", 1},
      {"der", 1},
      {"der\xA0rhein\xA0" "bei\xA0köln", 1},
      {"in", 1},
      {"kemijoki", 1},
      {"kemijoki\xA0lapissa", 1},
      {"köln", 1},
      {"la", 1},
      {"languages", 1},
      {"lapissa", 1},
      {"la\xA0seine\xA0à\xA0paris", 1},
      {"london", 1},
      {"many", 1},
      {"one", 1},
      {"paris", 1},
      {"rhein", 1},
      {"river", 1},
      {"seine", 1},
      {"thames", 1},
      {"the", 2},
      {"the\xA0" "danube:\xA0one\xA0river,\xA0many\xA0languages", 1},
      {"the\xA0thames\xA0in\xA0london", 1},
      {"à", 1},
      {"Αχελώος", 1},
      {"Ο", 1},
      {"Ο\xA0" "Αχελώος\xA0ποταμός", 1},
      {"ποταμός", 1},
      {"Волга", 1},
      {"Волга\xA0и\xA0её\xA0мосты", 1},
      {"её", 1},
      {"и", 1},
      {"мосты", 1},
  };
  CVornDictFile dict(kTitle, *s_db);
  ASSERT_EQ(dict.GetCount(), static_cast<int32_t>(expected.size()));
  ASSERT_EQ(dict.SeekEntry(0), 1);
  std::vector<std::pair<std::string, uint32_t>> entries;
  do {
    entries.emplace_back(dict.GetWord(), dict.GetEntryCount());
  } while (dict.MoveNext() == 1);
  EXPECT_EQ(entries, expected);
  // A word is found by its place in the order.
  EXPECT_EQ(dict.SeekWord("london"), 1);
  EXPECT_EQ(dict.GetEntryNumber(), 12);
}

TEST_F(CompatTextbaseTest, SortOrdersRankEveryText) {
  // Ranks by page: Title (1), Heading (3) and Year (4).
  const std::map<unsigned, std::map<std::string, uint32_t>> ranks = {
      {kTitle,
       {{"rhein", 1}, {"kemijoki", 2}, {"seine", 3}, {"danube", 4}, {"thames", 5}, {"acheloos", 6}, {"volga", 7}}},
      {kHeading,
       {{"danube", 1}, {"thames", 2}, {"rhein", 3}, {"seine", 4}, {"kemijoki", 5}, {"acheloos", 6}, {"volga", 7}}},
      {kYear,
       {{"seine", 1}, {"danube", 2}, {"volga", 3}, {"thames", 4}, {"rhein", 5}, {"acheloos", 6}, {"kemijoki", 7}}},
  };
  for (const auto& [field, byPage] : ranks) {
    CVornSortFile& sort = s_db->GetSortFiles().GetSortFile(field);
    for (const auto& [page, rank] : byPage) EXPECT_EQ(sort.GetSortKey(TextOf(page)), rank) << field << " " << page;
  }
}

// Every reader meets damaged copies of the same files: each file cut to half,
// zeroed or filled with 0xFF in turn. Opening may fail and queries may find
// nothing, but nothing may crash or read out of bounds (run it under the
// sanitizers).
TEST(CompatTextbaseDamage, DamagedFilesGiveErrorsNotCrashes) {
  UseTestRegistry();
  vorn_test::RegisterCompatLanguage();
  const vorn_test::TextbaseBytes files = vorn_test::ReadTextbaseFolder(vorn_test::CompatFixture("textbase"));
  ASSERT_FALSE(files.empty());
  enum Damage { kHalf, kZeros, kOnes };
  int opened = 0;
  for (const auto& [rel, bytes] : files) {
    if (bytes.empty()) continue;
    for (Damage damage : {kHalf, kZeros, kOnes}) {
      vorn_test::TempFolder dir("compat-damage");
      ASSERT_FALSE(dir.Path().empty());
      fs::copy(vorn_test::CompatFixture("textbase"), dir.Path() + "/index", fs::copy_options::recursive);
      std::string changed = bytes;
      if (damage == kHalf) changed.resize(bytes.size() / 2);
      if (damage == kZeros) std::fill(changed.begin(), changed.end(), '\0');
      if (damage == kOnes) std::fill(changed.begin(), changed.end(), '\xFF');
      vorn_test::WriteFile(dir.Path() + "/index/" + rel, changed);
      const std::string cfg = vorn_test::WriteCompatProject(dir.Path(), vorn_test::CompatFixture("site"), true);
      auto db = std::make_unique<CVornDatabase>(cfg, 1);
      if (db->IsFailed()) continue;
      ++opened;
      db->SetDatabaseNumber(kDb);
      db->OpenTreeNosFile();
      db->OpenHeaderFile();
      db->OpenDocumentList();
      FixtureHost host;
      host.m_databases[kDb] = db.get();
      SetVornSearchHost(&host);
      const std::map<uint32_t, std::string> names = DocumentNames(*db);
      CVornParseSearch parser;
      for (const auto& [field, query] : std::initializer_list<std::pair<int, const char*>>{
               {kAll, "bridge OR Köln"}, {kTitle, "\"The Thames in London\""}, {kBody, "Tower ^ Bridge"},
               {kBody, "Boats /p1 bascule"}, {kHeading, "br?dges"}, {kYear, "1800-1900"}, {kChecked, "2021-03-14"}}) {
        SearchNames(parser, query, field, kDb, names);
      }
      for (uint32_t text = 1; text <= 8; ++text) {
        std::string title;
        db->GetHeaderString(title, text);
        CVornTextFile stored(*db, text);
        stored.GetText();
        db->GetSortFiles().GetSortFile(kYear).GetSortKey(text);
      }
      CVornDictFile dict(kTitle, *db);
      if (dict.SeekEntry(0) == 1) {
        for (int n = 0; n < 1000 && dict.MoveNext() == 1; ++n) {
        }
      }
      SetVornSearchHost(nullptr);
    }
  }
  // Most damage leaves the textbase openable, so the readers did meet it.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace vorn::search::test
