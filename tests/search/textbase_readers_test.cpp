// The readers against a small project built with the textbase writers: every
// expectation comes from the documents the builder was given.
#include <algorithm>

#include "format/file_table.h"
#include "format/layouts.h"
#include "search/readers/database.h"
#include "search/readers/header_reader.h"
#include "search/readers/position_readers.h"
#include "search/results/result_list.h"
#include "search/readers/sort_files.h"
#include "search/readers/text_list_reader.h"
#include "search/readers/word_index.h"
#include "search_test_support.h"
#include "support/handler/parse_input.h"
#include "support/project/doc_dictionary.h"
#include "support/project/field_defs.h"

namespace vorn::search::test {
namespace {


std::vector<TestField> ManualFields() {
  return {
      {0, "general", kGeneral | kProximity | kIndexed},
      {1, "title", kIndexed | kProximity | kWildcardField | kDictionary},
      {2, "body", kIndexed | kProximity | kDictionary},
      {3, "author", kIndexed | kWildcardField},
      {4, "hidden", 0x20},
  };
}

std::vector<TestDocument> ManualDocuments() {
  std::vector<TestDocument> docs(4);
  docs[0].title = "Installing the server";
  docs[0].text = "<h1>Installing the server</h1><p>Run the installer.</p>";
  docs[0].items = {W("installing", 1), W("installing", 0, true), W("server", 1), W("server", 0, true), Paragraph(),
                   W("run", 2),        W("the", 2),              W("installer", 2), Sentence(),
                   W("secret", 4),     W("smith", 3)};
  docs[0].sortKeys = {{3, "smith"}};
  docs[1].title = "Server configuration";
  docs[1].text = "<h1>Server configuration</h1><p>The server reads its configuration file.</p>";
  docs[1].items = {W("server", 1), W("configuration", 1), Paragraph(), W("the", 2), W("server", 2), W("reads", 2),
                   W("its", 2),    W("configuration", 2), W("file", 2), Sentence(), W("jones", 3)};
  docs[1].sortKeys = {{3, "jones"}};
  docs[2].title = "Indexes";
  docs[2].text = "<h1>Indexes</h1><p>An index makes the search fast. The index is a tree.</p>";
  docs[2].items = {W("indexes", 1), Paragraph(), W("an", 2), W("index", 2), W("makes", 2), W("the", 2),
                   W("search", 2),  W("fast", 2), Sentence(), W("the", 2), W("index", 2), W("is", 2),
                   W("a", 2),       W("tree", 2), Sentence(), W("smith", 3)};
  docs[2].sortKeys = {{3, "smith"}};
  docs[3].title = "Untitled";
  docs[3].text = "<p>a b c</p>";
  docs[3].items = {W("a", 2), W("b", 2), W("c", 2)};
  // No author: no sort key.
  return docs;
}

class TextbaseReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_project = std::make_unique<TestProject>(m_folder.Path(), ManualFields(), ManualDocuments());
    m_db = OpenDatabase(m_project->CfgPath());
    ASSERT_FALSE(m_db->IsFailed());
    m_host.Add(3, m_db.get());
  }

  TempFolder m_folder;
  TestHost m_host;
  std::unique_ptr<TestProject> m_project;
  std::unique_ptr<CVornDatabase> m_db;
};

TEST_F(TextbaseReadersTest, OpensWithTheTablesOfTheTextbase) {
  EXPECT_EQ(m_db->GetIndexName(), "manual");
  EXPECT_EQ(m_db->GetHighestTextNumber(), 4u);
  EXPECT_EQ(m_db->GetHash(), 9);
  EXPECT_EQ(m_db->GetMaxHash(), 257);
  EXPECT_EQ(m_db->GetTableFieldCount(), 2);
  EXPECT_EQ(m_db->GetTableFieldNumber(0), 0);
  EXPECT_EQ(m_db->GetTableFieldNumber(1), 1);
  EXPECT_EQ(m_db->GetTableFieldNumber(2), -1);
  EXPECT_EQ(m_db->GetTableFieldNumber(3), 2);
  EXPECT_EQ(m_db->GetAddressTable().size(), 258u);
  EXPECT_EQ(m_db->GetLowestLetter(), static_cast<uint8_t>('a'));
  EXPECT_EQ(m_db->GetHighestLetter(), static_cast<uint8_t>('x'));
}

TEST_F(TextbaseReadersTest, EveryIndexedWordIsFoundWithItsTextsPerFieldAndInAllFields) {
  const auto pairs = m_project->IndexedPairs();
  ASSERT_GT(pairs.size(), 20u);
  for (const auto& [word, field] : pairs) {
    SCOPED_TRACE(word + " in field " + std::to_string(field));
    const uint32_t key = m_db->LookupWord(word, field);
    EXPECT_EQ(key, (m_project->CodeOf(word) & ~0x007F0000u) | (field << 16));
    CVornResultList list(3, key);
    EXPECT_EQ(list.GetSet()->GetTexts(), m_project->TextsOf(word, field));
  }
}

TEST_F(TextbaseReadersTest, WordsOutsideTheIndexAreNotFound) {
  const char* absent[] = {"servers", "zebra", "", "installin", "A", "server\x7f"};
  for (const char* word : absent) EXPECT_EQ(m_db->LookupWord(word, 1), 0u) << word;
  // A word that exists, in a field where it does not occur: the key is made
  // (the word table does not know fields) and its list is empty.
  const uint32_t key = m_db->LookupWord("jones", 2);
  ASSERT_NE(key, 0u);
  EXPECT_TRUE(CVornResultList(3, key).IsEmpty());
  // Words of the NOINDEX field are not indexed at all.
  EXPECT_EQ(m_db->LookupWord("secret", 4), 0u);
}

TEST_F(TextbaseReadersTest, PositionsOfEveryWordInEveryText) {
  CVornLocationReader reader(*m_db);
  std::vector<uint16_t> positions;
  for (const auto& [word, field] : m_project->IndexedPairs()) {
    if (field != VORN_ALL_FIELDS) continue;
    SCOPED_TRACE(word);
    ASSERT_TRUE(reader.Seek(m_db->LookupWord(word, VORN_ALL_FIELDS)));
    for (uint32_t text : m_project->TextsOf(word, VORN_ALL_FIELDS)) {
      EXPECT_TRUE(reader.ReadPositions(text, positions));
      EXPECT_EQ(positions, m_project->PositionsOf(word, text)) << "text " << text;
    }
  }
  // A text without the word, asked in order, gives nothing.
  ASSERT_TRUE(reader.Seek(m_db->LookupWord("smith", VORN_ALL_FIELDS)));
  EXPECT_FALSE(reader.ReadPositions(2, positions));
  EXPECT_TRUE(reader.ReadPositions(3, positions));
  EXPECT_EQ(positions, m_project->PositionsOf("smith", 3));
}

// Units from the documents: a break closes the open unit (an empty one
// counts), a change of unit field closes it when it has words.
struct ExpectedUnit {
  uint32_t sentence, paragraph;
  uint8_t field;
};
std::vector<ExpectedUnit> UnitsOf(const TestDocument& doc, const std::vector<TestField>& fields) {
  std::map<unsigned, uint32_t> rules;
  for (const auto& f : fields) rules[static_cast<unsigned>(f.number)] = f.rules;
  std::vector<ExpectedUnit> out;  // by position - 1
  uint32_t sentence = 1, paragraph = 1, sentenceWords = 0, paragraphWords = 0;
  int field = -1;
  for (const TestItem& item : doc.items) {
    if (item.kind == TestItem::Sentence) {
      ++sentence;
      sentenceWords = 0;
      continue;
    }
    if (item.kind == TestItem::Paragraph) {
      ++sentence;
      ++paragraph;
      sentenceWords = paragraphWords = 0;
      continue;
    }
    const uint32_t r = rules[item.field];
    if ((r & 0x20) || item.noPosition) continue;
    const int unitField = (r & kProximity) && !(r & kGeneral) ? static_cast<int>(item.field) : 0;
    if (field >= 0 && unitField != field) {
      if (sentenceWords > 0) ++sentence, sentenceWords = 0;
      if (paragraphWords > 0) ++paragraph, paragraphWords = 0;
    }
    field = unitField;
    ++sentenceWords;
    ++paragraphWords;
    out.push_back({sentence, paragraph, static_cast<uint8_t>(unitField)});
  }
  return out;
}

// Every position of every document answers its sentence, paragraph and
// field; the texts are asked in order, or last first (each then starts
// where the reader finds the text anew).
void ExpectUnitsOfEveryPosition(CVornDatabase& db, const TestProject& project, const std::vector<TestField>& fields,
                                bool lastFirst) {
  CVornUnitReader sentences(db, false), paragraphs(db, true);
  const auto& docs = project.Documents();
  for (size_t i = 0; i < docs.size(); ++i) {
    const size_t d = lastFirst ? docs.size() - 1 - i : i;
    const uint32_t text = project.TextNumbers()[d];
    const auto expected = UnitsOf(docs[d], fields);
    ASSERT_FALSE(expected.empty());
    for (uint32_t p = 1; p <= expected.size(); ++p) {
      SCOPED_TRACE("text " + std::to_string(text) + " position " + std::to_string(p));
      uint32_t unit = 0;
      uint8_t field = 0;
      ASSERT_TRUE(sentences.GetUnit(text, p, unit, field));
      EXPECT_EQ(unit, expected[p - 1].sentence);
      EXPECT_EQ(field, expected[p - 1].field);
      ASSERT_TRUE(paragraphs.GetUnit(text, p, unit, field));
      EXPECT_EQ(unit, expected[p - 1].paragraph);
    }
  }
}

TEST_F(TextbaseReadersTest, SentenceAndParagraphOfEveryPosition) {
  ExpectUnitsOfEveryPosition(*m_db, *m_project, ManualFields(), false);
  // Going back to a text, or within it, starts counting anew.
  const auto& docs = m_project->Documents();
  CVornUnitReader sentences(*m_db, false);
  uint32_t unit = 0;
  uint8_t field = 0;
  ASSERT_TRUE(sentences.GetUnit(4, 2, unit, field));
  ASSERT_TRUE(sentences.GetUnit(3, 5, unit, field));
  ASSERT_TRUE(sentences.GetUnit(3, 1, unit, field));
  EXPECT_EQ(unit, UnitsOf(docs[2], ManualFields())[0].sentence);
}

// A textbase whose unit files pass the decoding limit reads the unit of a
// position through the head file (the entry of each group of 32 texts).
// The limit is set low here so that a small textbase takes that path; every
// text is asked after a jump back, so each answer starts at its group's
// head entry.
TEST(LargeUnitFilesTest, UnitsReadThroughTheHeadAnswerAsTheDocuments) {
  const std::vector<TestField> fields = ManualFields();
  std::vector<TestDocument> docs(130);
  for (size_t d = 0; d < docs.size(); ++d) {
    TestDocument& doc = docs[d];
    doc.title = "Text " + std::to_string(d);
    doc.text = "<p>text " + std::to_string(d) + "</p>";
    for (size_t i = 0; i <= d % 7 + 2; ++i) {
      doc.items.push_back(W("w" + std::to_string((d + i) % 11), i % 2 == 0 ? 2 : 1));
      if ((d + i) % 3 == 0) doc.items.push_back(Sentence());
      if ((d + i) % 5 == 0) doc.items.push_back(Paragraph());
    }
  }
  TempFolder folder;
  const TestProject project(folder.Path(), fields, docs);
  const std::unique_ptr<CVornDatabase> db = OpenDatabase(project.CfgPath());
  ASSERT_FALSE(db->IsFailed());
  db->SetUnitDecodeLimitForTest(0);
  ASSERT_EQ(db->GetDecodedUnits(false), nullptr);
  ASSERT_EQ(db->GetDecodedUnits(true), nullptr);
  ExpectUnitsOfEveryPosition(*db, project, fields, true);
}

// The unit of a position by the reading rule of the unit files, walked over
// one text's unit data: the reference for the decoded units.
bool WalkUnit(const std::vector<uint8_t>& data, uint32_t position, uint32_t& unit, uint8_t& field) {
  unit = 0;
  field = 0;
  if (data.empty()) return false;
  field = data[0];
  uint32_t words = 0;
  for (size_t pos = 1; words < position && pos < data.size();) {
    const uint8_t b = data[pos++];
    if (b == 0) {
      if (pos + 2 > data.size()) break;
      words += static_cast<uint32_t>(data[pos] | (data[pos + 1] << 8));
      pos += 2;
      ++unit;
    } else if (b == 254) {
      ++unit;
    } else if (b == 255) {
      if (pos >= data.size()) break;
      field = data[pos++];
    } else {
      words += b;
      ++unit;
    }
  }
  unit = std::min<uint32_t>(unit, 0xFFFF);
  return true;
}

// A unit file made by hand: empty units, long units, field marks (also
// last), data cut short inside a text, texts without data, a text of more
// than 255 bytes, and the zeros after the last text. `texts` gets each
// text's data.
std::vector<uint8_t> HandMadeUnitFile(std::vector<std::vector<uint8_t>>& texts) {
  texts = {
      {2, 3, 1, 254, 4},                    // field 2; units of 3, 1, none, 4 words
      {},                                   // no positioned word
      {0, 255, 5, 2, 254, 254, 0, 0x2C, 0x01, 3, 255, 7},  // marks, a 300-word unit, a last mark
      {1},                                  // a field byte alone
      {4, 0, 0x05},                         // a long unit cut short
      {3, 2, 255},                          // a field mark cut short
      {9, 254, 254, 1},
  };
  std::vector<uint8_t> file;
  for (const auto& data : texts) {
    if (data.empty()) {
      file.push_back(255);
    } else {
      file.push_back(static_cast<uint8_t>(data.size()));
    }
    file.insert(file.end(), data.begin(), data.end());
  }
  // A text of 300 bytes of data takes the long length.
  std::vector<uint8_t> longText = {6};
  for (int i = 0; i < 299; ++i) longText.push_back(i % 3 == 0 ? 254 : 1);
  file.insert(file.end(), {0, static_cast<uint8_t>(longText.size() & 0xFF), static_cast<uint8_t>(longText.size() >> 8)});
  file.insert(file.end(), longText.begin(), longText.end());
  texts.push_back(longText);
  file.insert(file.end(), 600, 0);
  return file;
}

// Every position of every text answers as the walk does.
TEST(DecodedUnitsTest, EveryPositionAnswersAsTheWalk) {
  std::vector<std::vector<uint8_t>> all;
  const std::vector<uint8_t> file = HandMadeUnitFile(all);
  const VornDecodedUnits decoded(file);
  for (uint32_t t = 0; t <= all.size() + 3; ++t) {
    for (uint32_t p = 0; p < 420; ++p) {
      SCOPED_TRACE("text " + std::to_string(t) + " position " + std::to_string(p));
      uint32_t unit = 1, expectedUnit = 0;
      uint8_t field = 1, expectedField = 0;
      const bool expected = t >= 1 && t <= all.size() && WalkUnit(all[t - 1], p, expectedUnit, expectedField);
      ASSERT_EQ(decoded.GetUnit(t, p, unit, field), expected);
      EXPECT_EQ(unit, expectedUnit);
      EXPECT_EQ(field, expectedField);
    }
  }
  // A file cut short inside a text: the texts before it still answer.
  std::vector<uint8_t> cut(file.begin(), file.begin() + 8);
  const VornDecodedUnits shortFile(cut);
  uint32_t unit = 0;
  uint8_t field = 0;
  EXPECT_TRUE(shortFile.GetUnit(1, 4, unit, field));
  EXPECT_EQ(unit, 2u);
  EXPECT_FALSE(shortFile.GetUnit(3, 1, unit, field));
}

// One cursor through sequences of calls: in order, repeated, backwards,
// across texts (forward, back, to texts without data or past the last), at
// the ends of a text (position 0, the last word, past it). Each answer is
// the walk's, whatever the cursor went through before.
TEST(DecodedUnitsTest, CursorAnswersAsTheWalkInAnyOrder) {
  std::vector<std::vector<uint8_t>> all;
  const VornDecodedUnits decoded(HandMadeUnitFile(all));
  struct Call {
    uint32_t text;
    uint32_t position;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
  };
  const std::vector<Case> cases = {
      {"ascending in one text", {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 8}, {1, 9}, {1, 50}}},
      {"the same position again", {{1, 4}, {1, 4}, {1, 4}, {1, 5}, {1, 5}}},
      {"backwards in one text", {{1, 8}, {1, 4}, {1, 1}, {1, 9}, {1, 3}, {1, 0}, {1, 2}}},
      {"past the end, then back", {{1, 1000}, {1, 8}, {1, 1000}, {1, 1}}},
      {"a long unit in between", {{3, 1}, {3, 2}, {3, 3}, {3, 300}, {3, 302}, {3, 303}, {3, 305}, {3, 1}}},
      {"long gaps in the long text",
       {{8, 1}, {8, 2}, {8, 150}, {8, 151}, {8, 390}, {8, 399}, {8, 400}, {8, 401}, {8, 100}, {8, 399}}},
      {"across texts forward", {{1, 4}, {3, 2}, {3, 303}, {7, 1}, {8, 5}, {8, 399}}},
      {"across texts backward", {{8, 399}, {7, 1}, {3, 303}, {1, 8}, {1, 4}, {3, 1}}},
      {"texts without data and past the last",
       {{1, 4}, {2, 1}, {1, 5}, {0, 3}, {1, 6}, {9, 1}, {1, 7}, {100, 1}, {1, 8}}},
      {"cut-short texts", {{5, 1}, {5, 6}, {5, 1}, {6, 1}, {6, 2}, {6, 3}, {4, 1}, {4, 0}}},
      {"position 0 between others", {{3, 300}, {3, 0}, {3, 301}, {3, 0}, {3, 1}}},
  };
  for (const Case& c : cases) {
    VornDecodedUnits::Cursor cursor;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const auto [text, position] = c.calls[i];
      SCOPED_TRACE(std::string(c.name) + ": call " + std::to_string(i) + ", text " + std::to_string(text) +
                   " position " + std::to_string(position));
      uint32_t unit = 1, expectedUnit = 0;
      uint8_t field = 1, expectedField = 0;
      const bool expected =
          text >= 1 && text <= all.size() && WalkUnit(all[text - 1], position, expectedUnit, expectedField);
      ASSERT_EQ(decoded.GetUnit(text, position, unit, field, cursor), expected);
      EXPECT_EQ(unit, expectedUnit);
      EXPECT_EQ(field, expectedField);
    }
  }
  // A long run of calls, mostly forward with jumps of every size, some back
  // and some to another text.
  VornDecodedUnits::Cursor cursor;
  uint32_t text = 1, position = 0, seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = (seed >> 16) % 100;
    if (r < 3) {
      text = 1 + (seed >> 8) % static_cast<uint32_t>(all.size() + 1);
      position = 0;
    } else if (r < 10) {
      position = (seed >> 4) % (position + 1);
    } else {
      position += (r < 70 ? 1 : r < 90 ? 5 : 60) * ((seed >> 3) % 4);
      if (position > 450) position = 0;
    }
    uint32_t unit = 1, expectedUnit = 0;
    uint8_t field = 1, expectedField = 0;
    const bool expected = text <= all.size() && WalkUnit(all[text - 1], position, expectedUnit, expectedField);
    ASSERT_EQ(decoded.GetUnit(text, position, unit, field, cursor), expected) << text << " " << position;
    ASSERT_EQ(unit, expectedUnit) << "call " << i << " text " << text << " position " << position;
    ASSERT_EQ(field, expectedField) << "call " << i << " text " << text << " position " << position;
  }
}

TEST_F(TextbaseReadersTest, TitlesTextsAndDocumentRecords) {
  const auto& docs = m_project->Documents();
  for (size_t d = 0; d < docs.size(); ++d) {
    const uint32_t t = m_project->TextNumbers()[d];
    std::string title;
    EXPECT_EQ(m_db->GetHeaderString(title, t), docs[d].title);
    CVornTextFile text(*m_db, t);
    EXPECT_EQ(text.GetText(), docs[d].text);
    CVornDocumentRef ref;
    ref.Attach(m_db.get(), t);
    EXPECT_EQ(ref.m_fileName, "doc" + std::to_string(t) + ".html");
    EXPECT_EQ(ref.m_fileType, 0);
  }
  std::string title;
  EXPECT_EQ(m_db->GetHeaderString(title, 99), "");
  EXPECT_EQ(CVornTextFile(*m_db, 99).GetText(), "");
  CVornDocumentRef missing;
  missing.Attach(m_db.get(), 99);
  EXPECT_EQ(missing.m_fileName, "");
}

// A stored text whose file ends before the text's NUL (a copy cut short, a
// power cut) is damage: no part of it is handed out as the whole text.
TEST_F(TextbaseReadersTest, AStoredTextCutShortByItsFileIsRefused) {
  const auto& docs = m_project->Documents();
  const uint32_t last = m_project->TextNumbers().back();
  const std::string path = vorn::format::TextbasePath(
      m_project->Root(), vorn::format::FileCode(vorn::format::kRowText, vorn::format::TextFileNumber(last)));
  const int64_t offset = CVornTextFile(*m_db, last).GetOffset();
  ASSERT_GT(offset, 0);
  const std::string good = ReadFileBytes(path);
  for (const size_t kept : {size_t{0}, size_t{5}, docs.back().text.size()}) {
    SCOPED_TRACE("kept " + std::to_string(kept) + " bytes of the text");
    WriteFileBytes(path, good.substr(0, static_cast<size_t>(offset) + kept));
    CVornTextFile text(*m_db, last);
    EXPECT_EQ(text.GetText(), "");
    EXPECT_TRUE(text.IsDamaged());
    CVornDocumentRef ref;
    ref.Attach(m_db.get(), last);
    VornInput input;
    EXPECT_EQ(ref.ReadText(&input), 0);
  }
  WriteFileBytes(path, good);
  CVornTextFile whole(*m_db, last);
  EXPECT_EQ(whole.GetText(), docs.back().text);
  EXPECT_FALSE(whole.IsDamaged());
  CVornDocumentRef ref;
  ref.Attach(m_db.get(), last);
  VornInput input;
  EXPECT_EQ(ref.ReadText(&input), 1);
  // The texts before it in the same file still read.
  EXPECT_EQ(CVornTextFile(*m_db, m_project->TextNumbers()[0]).GetText(), docs[0].text);
}

TEST_F(TextbaseReadersTest, SortRanksAndStableSortedOrders) {
  CVornSortFiles& sorts = m_db->GetSortFiles();
  EXPECT_EQ(sorts.GetSortKey(3, 1), 2u);  // smith
  EXPECT_EQ(sorts.GetSortKey(3, 2), 1u);  // jones
  EXPECT_EQ(sorts.GetSortKey(3, 3), 2u);  // smith
  EXPECT_EQ(sorts.GetSortKey(3, 4), 0u);  // none
  EXPECT_EQ(sorts.GetSortKey(7, 1), 0u);  // no such sort file

  CVornResultList all(3, m_db->LookupWord("the", VORN_ALL_FIELDS));
  all |= CVornResultList(3, m_db->LookupWord("a", 2));
  ASSERT_EQ(all.GetCount(), 4);
  // Texts without a key first, equal keys in ascending text order; the
  // descending order reads the same array from its end.
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> cases = {
      {VORN_SORT_NATURAL, {1, 2, 3, 4}},
      {3, {4, 2, 1, 3}},
      {static_cast<int32_t>(3 | VORN_SORT_DESCENDING), {3, 1, 2, 4}},
  };
  for (const auto& [key, expected] : cases) {
    all.SetSortKey(key);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < all.GetCount(); ++i) got.push_back(all.GetAt(i));
    EXPECT_EQ(got, expected) << "key " << key;
    EXPECT_EQ(all.First(), expected.front());
    EXPECT_EQ(all.Last(), expected.back());
    EXPECT_EQ(all.Next(static_cast<uint32_t>(expected[1])), expected[2]);
    EXPECT_EQ(all.Prev(static_cast<uint32_t>(expected[1])), expected[0]);
    EXPECT_EQ(all.IndexOf(static_cast<uint32_t>(expected[2])), 2);
  }
  // Several keys: author descending, then the natural order.
  all.SetSortKeys({3 | VORN_SORT_DESCENDING});
  EXPECT_EQ(all.GetExplicitOrder(), (std::vector<uint32_t>{1, 3, 2, 4}));
  EXPECT_EQ(all.GetAt(1), 3);
  all.SetAt(2, 0);
  EXPECT_EQ(all.GetExplicitOrder(), (std::vector<uint32_t>{1, 3, 4}));
}

TEST_F(TextbaseReadersTest, WordNumbersOfTheWordTable) {
  CVornWordIndex index(*m_db);
  // Section 0 holds words of table fields (title, author), section 1 the rest.
  const uint32_t smith = index.Lookup("smith", 3);
  EXPECT_EQ(smith & 0xFFFF, m_project->CodeOf("smith") & 0xFFFF);
  EXPECT_EQ(smith >> 23, m_project->CodeOf("smith") >> 23);
}

}  // namespace
}  // namespace vorn::search::test
