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
#include <functional>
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
    vorn_test::RegisterCompatTextbaseLanguage();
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


// ---- damaged copies ---------------------------------------------------------------------
// Every file of the textbase is cut to half, zeroed or filled with 0xFF in
// turn, and the reader is asked the same questions each time. The table
// states what it answers: opening refused, or each question answered as
// from the intact textbase, or answered with nothing (no hits, no title, no
// text, no rank, no name, no dictionary), or, where named, the part that is
// still there. The format has no checksums, so a few answers are the
// damaged bytes as stored (a rank of 0xFFFFFFFF, names of 0xFF bytes): the
// table names those too. No answer is ever a hit on a page that does not
// exist, and nothing may read out of bounds (run it under the sanitizers).

// The questions, by their place in Answers().
enum Question {
  kAskWords, kAskPhrase, kAskNear, kAskParagraphs, kAskWildcard, kAskYears, kAskDate,  // searches: the pages found
  kAskTitles, kAskTexts, kAskRanks, kAskNames, kAskHighest, kAskDictionary,
  kAskQuestions
};

struct Answers {
  bool refused = false;
  std::vector<std::string> said;  // one a question
};

// What the reader answers from the textbase in dir/index; hits named by
// the intact textbase's page names ("?" for a text it does not have).
Answers Ask(const std::string& dir, const std::map<uint32_t, std::string>& intactNames) {
  Answers answers;
  const std::string cfg = vorn_test::WriteCompatProject(dir, vorn_test::CompatFixture("site"), true);
  auto db = std::make_unique<CVornDatabase>(cfg, 1);
  if (db->IsFailed()) {
    answers.refused = true;
    return answers;
  }
  db->SetDatabaseNumber(kDb);
  db->OpenTreeNosFile();
  db->OpenHeaderFile();
  db->OpenDocumentList();
  FixtureHost host;
  host.m_databases[kDb] = db.get();
  SetVornSearchHost(&host);
  CVornParseSearch parser;
  // A read that fails with a user error answers with its message.
  const auto guarded = [](const std::function<std::string()>& ask) {
    try {
      return ask();
    } catch (const CVornUserException& e) {
      return std::string("error: ") + e.what();
    }
  };
  for (const auto& [field, query] : std::initializer_list<std::pair<int, const char*>>{
           {kAll, "bridge OR Köln"}, {kTitle, "\"The Thames in London\""}, {kBody, "Tower ^ Bridge"},
           {kBody, "Boats /p1 bascule"}, {kHeading, "br?dges"}, {kYear, "1800-1900"}, {kChecked, "2021-03-14"}}) {
    answers.said.push_back(guarded([&] { return SearchNames(parser, query, field, kDb, intactNames); }));
  }
  std::string titles, texts, ranks, names;
  for (uint32_t text = 1; text <= 7; ++text) {
    std::string title;
    db->GetHeaderString(title, text);
    titles += title + "|";
    texts += guarded([&] { return std::to_string(CVornTextFile(*db, text).GetText().size()); }) + "|";
    ranks += guarded([&] { return std::to_string(db->GetSortFiles().GetSortFile(kYear).GetSortKey(text)); }) + "|";
    std::string path;
    names += db->GetDocumentFileName(text, path) ? fs::path(path).filename().string() + "|" : "-|";
  }
  answers.said.insert(answers.said.end(), {titles, texts, ranks, names, std::to_string(db->GetHighestTextNumber())});
  CVornDictFile dict(kTitle, *db);
  int walked = 0;
  if (dict.SeekEntry(0) == 1) {
    for (walked = 1; walked < 1000 && dict.MoveNext() == 1; ++walked) {
    }
  }
  answers.said.push_back(std::to_string(walked) + " of " + std::to_string(dict.GetCount()));
  SetVornSearchHost(nullptr);
  return answers;
}

enum Damage { kHalf, kZeros, kOnes };

struct DamageCase {
  const char* file;
  Damage damage;
  bool refused;
  std::vector<Question> nothing;                       // answered with nothing
  std::vector<std::pair<Question, std::string>> part;  // answered so
};

TEST(CompatTextbaseDamage, EachDamagedFileGivesItsStatedAnswers) {
  UseTestRegistry();
  vorn_test::RegisterCompatTextbaseLanguage();
  const std::string fixture = vorn_test::CompatFixture("textbase");
  const vorn_test::TextbaseBytes files = vorn_test::ReadTextbaseFolder(fixture);
  vorn_test::TempFolder intactDir("compat-intact");
  fs::copy(fixture, intactDir.Path() + "/index", fs::copy_options::recursive);
  std::map<uint32_t, std::string> intactNames;
  {
    auto db = OpenDatabase(vorn_test::WriteCompatProject(intactDir.Path(), vorn_test::CompatFixture("site"), true), 1);
    ASSERT_NE(db, nullptr);
    intactNames = DocumentNames(*db);
  }
  const Answers intact = Ask(intactDir.Path(), intactNames);
  ASSERT_FALSE(intact.refused);
  ASSERT_EQ(intact.said.size(), static_cast<size_t>(kAskQuestions));
  EXPECT_EQ(intact.said[kAskWords], "danube rhein thames");
  EXPECT_EQ(intact.said[kAskRanks], "2|5|6|7|3|1|4|");
  EXPECT_EQ(intact.said[kAskDictionary], "33 of 33");
  // Nothing, question by question.
  const std::vector<std::string> nothing = {"", "", "", "", "", "", "", "|||||||", "0|0|0|0|0|0|0|",
                                            "0|0|0|0|0|0|0|", "-|-|-|-|-|-|-|", "0", "0 of 0"};
  const std::vector<Question> searches = {kAskWords, kAskPhrase, kAskNear, kAskParagraphs, kAskWildcard};
  const std::string ff(4, '\xFF');  // the start of a name of 0xFF bytes
  const std::vector<DamageCase> cases = {
      // Positions and their units: proximity finds nothing where they are gone.
      {"INDEX/ADDRESS.TBX", kHalf, false, {kAskParagraphs}, {}},
      {"INDEX/ADDRESS.TBX", kZeros, false, {kAskNear, kAskParagraphs}, {}},
      {"INDEX/ADDRESS.TBX", kOnes, false, {kAskNear, kAskParagraphs}, {}},
      {"INDEX/LOCATION.TBX", kHalf, false, {}, {}},
      {"INDEX/LOCATION.TBX", kZeros, false, {kAskNear, kAskParagraphs}, {}},
      {"INDEX/LOCATION.TBX", kOnes, false, {kAskNear}, {}},
      {"INDEX/PARAG.TBX", kHalf, false, {}, {}},
      {"INDEX/PARAG.TBX", kZeros, false, {}, {}},
      {"INDEX/PARAG.TBX", kOnes, false, {}, {}},
      {"INDEX/SENTENCE.TBX", kHalf, false, {}, {}},
      {"INDEX/SENTENCE.TBX", kZeros, false, {}, {}},
      {"INDEX/SENTENCE.TBX", kOnes, false, {}, {}},
      // Numeric and date lists.
      {"INDEX/NUMB0004.TBX", kHalf, false, {kAskYears}, {}},
      {"INDEX/NUMB0004.TBX", kZeros, false, {kAskYears}, {}},
      {"INDEX/NUMB0004.TBX", kOnes, false, {kAskYears}, {}},
      {"INDEX/NUMB0005.TBX", kHalf, false, {kAskDate}, {}},
      {"INDEX/NUMB0005.TBX", kZeros, false, {kAskDate}, {}},
      {"INDEX/NUMB0005.TBX", kOnes, false, {kAskDate}, {}},
      // Sort orders: only the year's is asked; its ranks read as stored.
      {"INDEX/SORT0001.TBX", kZeros, false, {}, {}},
      {"INDEX/SORT0003.TBX", kOnes, false, {}, {}},
      {"INDEX/SORT0004.TBX", kHalf, false, {}, {}},
      {"INDEX/SORT0004.TBX", kZeros, false, {kAskRanks}, {}},
      {"INDEX/SORT0004.TBX", kOnes, false, {}, {{kAskRanks, [] {
                                                   std::string all;
                                                   for (int i = 0; i < 7; ++i) all += "4294967295|";
                                                   return all;
                                                 }()}}},
      // The word index: the table section, the word table and the text
      // lists. Every word search finds nothing; numbers and dates stay.
      {"INDEX/TABLES.TBX", kHalf, true, {}, {}},
      {"INDEX/TABLES.TBX", kZeros, false, searches, {}},
      {"INDEX/TABLES.TBX", kOnes, false, searches, {}},
      {"INDEX/TREENOS.TBX", kHalf, false, {}, {}},
      {"INDEX/TREENOS.TBX", kZeros, false, searches, {}},
      {"INDEX/TREENOS.TBX", kOnes, false, searches, {}},
      {"INDEX/WORDS.TBX", kHalf, false, {}, {}},
      {"INDEX/WORDS.TBX", kZeros, false, searches, {}},
      {"INDEX/WORDS.TBX", kOnes, false, searches, {}},
      {"INDEX/WORDTEXT.TBX", kHalf, false, searches, {}},
      {"INDEX/WORDTEXT.TBX", kZeros, false, searches, {}},
      {"INDEX/WORDTEXT.TBX", kOnes, false, searches, {}},
      // The preload: its words read from the first half.
      {"PRELOAD/PRELOAD.TBX", kHalf, false, {}, {}},
      {"PRELOAD/PRELOAD.TBX", kZeros, true, {}, {}},
      {"PRELOAD/PRELOAD.TBX", kOnes, true, {}, {}},
      {"PRELOAD/TEXTNO.TBX", kZeros, false, {}, {}},
      // Texts: titles, stored texts, document names.
      {"TEXT/HEADER.TBX", kHalf, false, {kAskTitles}, {}},
      {"TEXT/HEADER.TBX", kZeros, false, {kAskTitles}, {}},
      {"TEXT/HEADER.TBX", kOnes, false, {kAskTitles}, {}},
      {"TEXT/TEXT0000.TBX", kHalf, false, {kAskTexts}, {}},
      {"TEXT/TEXT0000.TBX", kZeros, false, {kAskTexts}, {}},
      {"TEXT/TEXT0000.TBX", kOnes, false, {kAskTexts}, {}},
      {"TEXT/DICT.TBX", kHalf, false, {}, {{kAskNames, "danube.html|rhein.html|acheloos.html|-|-|-|-|"}}},
      {"TEXT/DICT.TBX", kZeros, false, {}, {{kAskNames, "|||||||"}}},
      // Field dictionaries: only the title's is asked.
      {"WORDS/DICT0000.TBX", kOnes, false, {}, {}},
      {"WORDS/DICT0001.TBX", kHalf, false, {kAskDictionary}, {}},
      {"WORDS/DICT0001.TBX", kZeros, false, {kAskDictionary}, {}},
      {"WORDS/DICT0001.TBX", kOnes, false, {kAskDictionary}, {}},
      {"WORDS/DICT0002.TBX", kZeros, false, {}, {}},
  };
  const char* const damageNames[] = {"cut to half", "zeroed", "filled with 0xFF"};
  for (const DamageCase& c : cases) {
    const auto bytes = files.find(c.file);
    ASSERT_NE(bytes, files.end()) << c.file;
    vorn_test::TempFolder dir("compat-damage");
    ASSERT_FALSE(dir.Path().empty());
    fs::copy(fixture, dir.Path() + "/index", fs::copy_options::recursive);
    std::string changed = bytes->second;
    if (c.damage == kHalf) changed.resize(changed.size() / 2);
    if (c.damage == kZeros) std::fill(changed.begin(), changed.end(), '\0');
    if (c.damage == kOnes) std::fill(changed.begin(), changed.end(), '\xFF');
    vorn_test::WriteFile(dir.Path() + "/index/" + c.file, changed);
    const std::string where = std::string(c.file) + " " + damageNames[c.damage];

    const Answers got = Ask(dir.Path(), intactNames);
    EXPECT_EQ(got.refused, c.refused) << where;
    if (got.refused || c.refused) continue;
    std::vector<std::string> expected = intact.said;
    for (Question q : c.nothing) expected[q] = nothing[q];
    for (const auto& [q, answer] : c.part) expected[q] = answer;
    ASSERT_EQ(got.said.size(), expected.size()) << where;
    for (size_t q = 0; q < expected.size(); ++q) {
      EXPECT_EQ(got.said[q], expected[q]) << where << ", question " << q;
    }
  }

  // Names of 0xFF bytes read as stored (the dictionary of documents keeps
  // no check of its own); every other answer is the intact one.
  vorn_test::TempFolder dir("compat-damage");
  fs::copy(fixture, dir.Path() + "/index", fs::copy_options::recursive);
  vorn_test::WriteFile(dir.Path() + "/index/TEXT/DICT.TBX", std::string(files.at("TEXT/DICT.TBX").size(), '\xFF'));
  const Answers got = Ask(dir.Path(), intactNames);
  ASSERT_FALSE(got.refused);
  EXPECT_EQ(got.said[kAskNames].substr(0, 4), ff);
  for (size_t q = 0; q < got.said.size(); ++q) {
    if (q != kAskNames) {
      EXPECT_EQ(got.said[q], intact.said[q]) << "question " << q;
    }
  }
}

}  // namespace
}  // namespace vorn::search::test
