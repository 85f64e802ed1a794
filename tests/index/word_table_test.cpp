#include "index/textbase/word_table.h"

#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class WordTableTest : public TextbaseTest {};

TEST_F(WordTableTest, WordsTablesAndNumbersMatchTheFixtures) {
  WordTableWriter table(*m_files, 'a', 'c', 2);
  const uint8_t field1 = 0x01, field2 = 0x02, both = 0x03, none = 0x00;
  table.BeginLength(0, 2);
  table.AddWord("ab", 130, &field1);
  table.AddWord("ba", 131, &field2);
  table.AddWord("ac", 132, &both);
  table.AddWord("cc", 133, &none);
  table.BeginLength(1, 1);
  table.AddWord("a", 140);
  table.AddWord("c", 141);
  table.Close();
  EXPECT_TRUE(SameBytes(LoadFixture("word_table.hex"), ReadFile(FileCode(kRowWords))));
  EXPECT_TRUE(SameBytes(LoadFixture("tables.hex"), ReadFile(FileCode(kRowTables))));
  const auto treenos = ReadFile(FileCode(kRowTreeNos));
  ASSERT_EQ(treenos.size(), 2048u);
  const uint16_t numbers[] = {130, 131, 132, 133, 140, 141};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(GetU16(treenos.data() + 2 * i), numbers[i]);
}

TEST_F(WordTableTest, ALengthSpanningBlocksKeepsEntryIndexesAndGroupOffsets) {
  // Section 1, length 4: 512 words a block. 600 words over two blocks, all
  // with highest 'z': the row's 'z' entry is the first word, the entries
  // above 'z' do not exist, and a lookup's entry index runs across blocks.
  WordTableWriter table(*m_files, 'a', 'z', 0);
  table.BeginLength(1, 4);
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) {
    std::string w = "aaaz";
    w[1] = static_cast<char>('a' + i / 26 % 26);
    w[2] = static_cast<char>('a' + i % 26);
    words.push_back(w);
  }
  for (size_t i = 0; i < words.size(); ++i) table.AddWord(words[i], static_cast<uint16_t>(200 + i));
  table.Close();
  const auto tables = ReadFile(FileCode(kRowTables));
  const size_t row_bytes = 27 * 4;
  const uint8_t* row = tables.data() + 2 + (20 + 3) * row_bytes;
  EXPECT_EQ(GetU32(row), 0u);                        // 'a': the first group is highest 'z'
  EXPECT_EQ(GetU32(row + 4 * 25), 0u);               // 'z'
  EXPECT_EQ(GetU32(row + 4 * 26), 0u);               // TREENOS start
  const auto words_file = ReadFile(FileCode(kRowWords));
  ASSERT_EQ(words_file.size(), 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(words_file.data() + 2048), 4), words[512]);
  EXPECT_EQ(words_file[2048 + 88 * 4], 0);  // after the last word: zeros
  // Rows of lengths without words are all 0xFFFFFFFF.
  EXPECT_EQ(GetU32(tables.data() + 2), 0xFFFFFFFFu);
}

TEST_F(WordTableTest, OrderAndRangeAreChecked) {
  WordTableWriter table(*m_files, 'a', 'm', 1);
  table.BeginLength(1, 2);
  table.AddWord("bb", 1);
  EXPECT_THROW(table.AddWord("aa", 2), TextbaseFatal);    // lower highest character after higher
  EXPECT_THROW(table.AddWord("zz", 3), TextbaseFatal);    // outside the range
  EXPECT_THROW(table.AddWord("abc", 4), TextbaseFatal);   // another length
  EXPECT_THROW(table.BeginLength(0, 3), TextbaseFatal);   // section 0 after section 1
}

}  // namespace
}  // namespace vorn::textbase
