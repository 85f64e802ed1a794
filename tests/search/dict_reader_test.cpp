// The field dictionary reader over dictionaries written by the textbase
// writer: positions by number and by word, walking across blocks, display
// of expressions, and damaged blocks.
#include <cstdio>

#include "format/file_table.h"
#include "search/readers/dict_reader.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

using vorn::format::FileCode;
using vorn::format::TextbasePath;
using vorn::format::kRowDict;

std::string Numbered(int i) {
  char word[16];
  std::snprintf(word, sizeof word, "w%05d", i);
  return word;
}

class DictReaderTest : public ::testing::Test {
 protected:
  static constexpr int kWords = 3000;
  void SetUp() override {
    // Word i occurs in (i % 3) + 1 texts of field 1.
    std::vector<TestDocument> docs(3);
    for (int i = 0; i < kWords; ++i) {
      for (int d = 0; d <= i % 3; ++d) docs[static_cast<size_t>(d)].items.push_back(W(Numbered(i), 1));
    }
    docs[0].items.push_back(W("yy\xA0words\xA0", 1, true));
    m_project = std::make_unique<TestProject>(
        m_folder.Path(), std::vector<TestField>{{0, "general", kGeneral | kIndexed}, {1, "text", kIndexed | kDictionary}},
        docs);
    m_db = OpenDatabase(m_project->CfgPath());
    ASSERT_FALSE(m_db->IsFailed());
  }

  TempFolder m_folder;
  std::unique_ptr<TestProject> m_project;
  std::unique_ptr<CVornDatabase> m_db;
};

TEST_F(DictReaderTest, WalksEveryEntryAcrossBlocks) {
  CVornDictFile dict(1, *m_db);
  ASSERT_EQ(dict.GetCount(), kWords + 1);
  ASSERT_EQ(dict.SeekEntry(0), 1);
  for (int i = 0; i < kWords; ++i) {
    ASSERT_EQ(dict.GetEntryNumber(), i);
    ASSERT_EQ(dict.GetWord(), Numbered(i));
    ASSERT_EQ(dict.GetEntryCount(), static_cast<uint32_t>(i % 3 + 1));
    ASSERT_EQ(dict.MoveNext(), 1);
  }
  EXPECT_EQ(dict.GetWord(), "yy\xA0words\xA0");
  EXPECT_EQ(dict.MoveNext(), 0);
  EXPECT_EQ(dict.GetEntryNumber(), -1);
  EXPECT_EQ(dict.GetWord(), "");
}

TEST_F(DictReaderTest, PositionsByNumber) {
  CVornDictFile dict(1, *m_db);
  const std::vector<std::pair<int32_t, std::pair<int, std::string>>> cases = {
      {0, {1, Numbered(0)}},       {-5, {1, Numbered(0)}},     {1777, {1, Numbered(1777)}},
      {200, {1, Numbered(200)}},   {kWords, {1, "yy\xA0words\xA0"}},
      {kWords + 1, {0, ""}},       {99999, {0, ""}},
  };
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(dict.SeekEntry(n), expected.first) << n;
    EXPECT_EQ(dict.GetWord(), expected.second) << n;
  }
  // Back and forth over blocks that leave the cache and come back.
  for (int i : {2999, 5, 1500, 1501, 4, 2998}) {
    ASSERT_EQ(dict.SeekEntry(i), 1);
    EXPECT_EQ(dict.GetWord(), Numbered(i));
  }
}

TEST_F(DictReaderTest, PositionsByWord) {
  CVornDictFile dict(1, *m_db);
  const std::vector<std::pair<std::string, std::pair<int, int32_t>>> cases = {
      {"w00000", {1, 0}},   {"W01234", {1, 1234}},  // index form: lower case
      {"w01234a", {1, 1235}}, {"a", {1, 0}},         {"w02999", {1, 2999}},
      {"yy words", {1, kWords}}, {"zzz", {0, -1}}, {"yz", {0, -1}},
      // A single word is cut as the indexer cuts words.
      {"__w01234__", {1, 1234}}, {"(W01234).", {1, 1234}},
  };
  for (const auto& [word, expected] : cases) {
    EXPECT_EQ(dict.SeekWord(word), expected.first) << word;
    EXPECT_EQ(dict.GetEntryNumber(), expected.second) << word;
  }
  EXPECT_EQ(CVornDictFile::FormatDictionaryWord("yy\xA0words\xA0"), "\"yy words\"");
  EXPECT_EQ(CVornDictFile::FormatDictionaryWord("single"), "single");
  // Stored keys are found as they stand.
  EXPECT_EQ(dict.SeekKey("yy\xA0words\xA0"), 1);
  EXPECT_EQ(dict.GetEntryNumber(), kWords);
  EXPECT_EQ(dict.SeekKey("W01234"), 1);  // not mapped: 'W' sorts before every stored word
  EXPECT_EQ(dict.GetEntryNumber(), 0);
  // In UTF-8 text 0xA0 also ends characters: only a marker outside one
  // joins words.
  EXPECT_EQ(CVornDictFile::FormatDictionaryWord("voil\xC3\xA0"), "voil\xC3\xA0");
  EXPECT_EQ(CVornDictFile::FormatDictionaryWord("voil\xC3\xA0\xA0"), "\"voil\xC3\xA0\"");
}

TEST_F(DictReaderTest, NoDictionaryAndDamagedBlocks) {
  CVornDictFile none(5, *m_db);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.SeekEntry(0), 0);
  EXPECT_EQ(none.SeekWord("x"), 0);

  const std::string path = TextbasePath(m_project->Root(), FileCode(kRowDict, 1));
  const std::string good = ReadFileBytes(path);
  // Shared prefix longer than the word before; a word without its NUL; an
  // offset that runs backwards.
  const std::vector<std::pair<size_t, std::string>> damage = {
      {8192 + 6, std::string(1, '\x40')},
      {8192, std::string(2048, '\x41')},
      {8192 + 4, std::string("\x00\x00", 2)},
      {8192 + 2048 + 4, std::string("\x01\x00", 2)},
      {0, std::string("\xff\xff\xff\xff", 4)},
  };
  for (const auto& [at, bytes] : damage) {
    std::string bad = good;
    bad.replace(at, bytes.size(), bytes);
    WriteFileBytes(path, bad);
    CVornDictFile dict(1, *m_db);
    int walked = 0;
    for (int ok = dict.SeekEntry(0); ok && walked < 10000; ok = dict.MoveNext()) ++walked;
    dict.SeekWord("w01000");
    dict.SeekEntry(2500);
  }
  WriteFileBytes(path, good);
}

// A dictionary whose file ends inside its last block (a copy cut short, a
// power cut): that block is damage, refused, never read as whole with the
// missing bytes taken for padding.
TEST_F(DictReaderTest, ALastBlockCutShortIsRefused) {
  const std::string path = TextbasePath(m_project->Root(), FileCode(kRowDict, 1));
  const std::string good = ReadFileBytes(path);
  ASSERT_EQ(good.size() % 2048, 0u);
  for (const size_t cut : {size_t{1}, size_t{1024}, size_t{2047}}) {
    SCOPED_TRACE("cut by " + std::to_string(cut));
    WriteFileBytes(path, good.substr(0, good.size() - cut));
    CVornDictFile dict(1, *m_db);
    EXPECT_EQ(dict.SeekEntry(kWords), 0);
    EXPECT_EQ(dict.SeekWord("yy words"), 0);
    int walked = 0;
    for (int ok = dict.SeekEntry(0); ok && walked < 10000; ok = dict.MoveNext()) ++walked;
    EXPECT_LT(walked, kWords + 1);
    // The blocks before it still read.
    EXPECT_EQ(dict.SeekEntry(5), 1);
    EXPECT_EQ(dict.GetWord(), Numbered(5));
  }
  WriteFileBytes(path, good);
}

}  // namespace
}  // namespace vorn::search::test
