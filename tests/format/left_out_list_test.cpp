#include "format/left_out_list.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::format {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// The example of the format document, byte for byte.
const std::string kExample = Bytes({0x56, 0x4c, 0x4f, 0x57, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x71, 0x75, 0x78,
                                    0x01, 0x00, 0x00, 0x00, 0x02, 0x7a, 0x7a});

TEST(LeftOutList, TheDocumentedExampleReadsAndWritesTheSameBytes) {
  const std::optional<LeftOutList> list = DecodeLeftOutList(kExample);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->total, 3u);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[0].word, "qux");
  EXPECT_EQ(list->entries[0].pages, 2u);
  EXPECT_EQ(list->entries[1].word, "zz");
  EXPECT_EQ(list->entries[1].pages, 1u);
  EXPECT_EQ(EncodeLeftOutList(*list), kExample);
}

// Every length a query can name, bytes above 127, and the bound on the
// entries: the list keeps the first kLeftOutListMost and counts them all.
TEST(LeftOutList, RoundTripKeepsWordsInOrderUpToItsBound) {
  LeftOutList list;
  list.total = kLeftOutListMost + 7;
  for (uint32_t i = 0; i < kLeftOutListMost + 5; ++i) {
    std::string word(1 + i % kLeftOutListLongestWord, static_cast<char>('a' + i % 26));
    word += std::to_string(i);
    word.resize(std::min(word.size(), kLeftOutListLongestWord));
    if (i == 3) word = "caf\xc3\xa9";
    list.entries.push_back({word, kLeftOutListMost + 5 - i});
  }
  list.entries.insert(list.entries.begin() + 1, {std::string(kLeftOutListLongestWord + 1, 'x'), 9});  // skipped
  list.entries.insert(list.entries.begin() + 2, {"", 9});                                            // skipped
  const std::string bytes = EncodeLeftOutList(list);
  const std::optional<LeftOutList> back = DecodeLeftOutList(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->total, kLeftOutListMost + 7);
  ASSERT_EQ(back->entries.size(), kLeftOutListMost);
  EXPECT_EQ(back->entries[0].word, list.entries[0].word);
  EXPECT_EQ(back->entries[3].word, "caf\xc3\xa9");
  EXPECT_EQ(back->entries.back().word, list.entries[kLeftOutListMost + 1].word);
  EXPECT_EQ(back->entries.back().pages, 6u);
  EXPECT_LE(bytes.size(), kLeftOutListHeadBytes + kLeftOutListMost * (5 + kLeftOutListLongestWord));
}

// Damaged files are no list: never a read past the end, never a word of
// another file.
TEST(LeftOutList, DamagedBytesAreNoList) {
  std::string tooMany = kExample;
  tooMany[12] = 0x03;  // three entries announced, two there
  std::string badLength = kExample;
  badLength[20] = 0x00;
  std::string longWord = kExample;
  longWord[20] = 62;
  std::string version = kExample;
  version[4] = 0x02;
  std::string huge = kExample;
  huge[15] = 0x7f;
  const std::string cases[] = {"",      kExample.substr(0, 15), kExample.substr(0, kExample.size() - 1),
                               kExample + "x", tooMany, badLength, longWord, version, huge, "VLOX" + kExample.substr(4)};
  for (const std::string& bytes : cases) EXPECT_FALSE(DecodeLeftOutList(bytes).has_value()) << bytes.size();
  // Every cut of the example fails.
  for (size_t n = 0; n < kExample.size(); ++n) EXPECT_FALSE(DecodeLeftOutList(kExample.substr(0, n)).has_value()) << n;
}

}  // namespace
}  // namespace vorn::format
