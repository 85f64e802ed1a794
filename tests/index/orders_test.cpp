/*
 * Checks the bytes that the dictionary and sort-order writers leave on disk, and how strings
 * compare through a sort table. The writer tests fill a writer, close it and only then read its
 * file back, against a stored fixture or at fixed offsets. The sort table test works in memory
 * alone.
 */
#include "index/textbase/orders.h"

#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class OrdersTest : public TextbaseTest {};

TEST_F(OrdersTest, DictionaryBlockMatchesTheFixture) {
  DictionaryWriter dict(*m_files, 3);
  dict.Add("apple", 3);
  dict.Add("apply", 1);
  dict.Add("banana", 2);
  dict.Add("=x", 5);
  dict.Close();
  EXPECT_TRUE(SameBytes(LoadFixture("dict.hex"), ReadFile(FileCode(kRowDict, 3))));
}

TEST_F(OrdersTest, DictionaryHeadMergesEntriesWhenFull) {
  DictionaryWriter dict(*m_files, 1);
  // About 120 words of 12 characters fill a block; 1400 blocks need a
  // merge of the head (1365 entries at most).
  uint32_t words = 0;
  char word[16];
  for (uint32_t i = 0; dict.Blocks() < 1400; ++i, ++words) {
    // The zero-padded counter leads, so words ascend with i; 12 characters and the terminator fit
    // the 16 bytes.
    std::snprintf(word, sizeof word, "w%07u%04u", i, i % 7919);
    dict.Add(word, i + 1);
  }
  dict.Close();
  EXPECT_EQ(dict.Shift(), 1u);
  const auto bytes = ReadFile(FileCode(kRowDict, 1));
  const uint32_t head = GetU32(bytes.data());
  EXPECT_EQ(head & 0x1FFF, 1400u);
  EXPECT_EQ(head >> 13, 1u);
  // 700 entries of two blocks each; their counts add up to every word.
  uint32_t total = 0;
  // An entry is 6 bytes after the 4-byte head word: four leading characters, then a 16-bit word
  // count.
  for (int i = 0; i < 700; ++i) total += GetU16(bytes.data() + 4 + 6 * i + 4);
  EXPECT_EQ(total, words);
  EXPECT_EQ(GetU16(bytes.data() + 4 + 6 * 700 + 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 4), 4), "w000");
  EXPECT_EQ(bytes.size(), 8192u + 1400u * 2048u);
}

TEST_F(OrdersTest, SortRanksFillWholePages) {
  SortOrderWriter sort(*m_files, 0x11);
  // A rank takes 4 bytes at (text - 1) * 4: text 3 lands at 8, and text 2, never set, reads 0.
  sort.SetRank(3, 1);
  sort.SetRank(1, 2);
  sort.SetRank(1025, 2);
  sort.Close();
  const auto bytes = ReadFile(FileCode(kRowSort, 0x11));
  ASSERT_EQ(bytes.size(), 8192u);  // two pages: text 1025 is the first of page 2
  EXPECT_EQ(GetU32(bytes.data()), 2u);
  EXPECT_EQ(GetU32(bytes.data() + 4), 0u);
  EXPECT_EQ(GetU32(bytes.data() + 8), 1u);
  EXPECT_EQ(GetU32(bytes.data() + 4096), 2u);
}

TEST(SortTable, ComparesByValuesThenLength) {
  SortTable table = IdentitySortTable();
  EXPECT_LT(CompareBySortTable(table, "ab", "abc"), 0);
  EXPECT_GT(CompareBySortTable(table, "abc", "ab"), 0);
  EXPECT_EQ(CompareBySortTable(table, "", ""), 0);
  // Bytes must compare unsigned: as a signed char 0xE9 would be -23 and sort before z.
  EXPECT_GT(CompareBySortTable(table, "\xe9", "z"), 0);
  table['e'] = table['d'];
  EXPECT_EQ(CompareBySortTable(table, "e", "d"), 0);
}

}  // namespace
}  // namespace vorn::textbase
