#include "format/layouts.h"

#include <gtest/gtest.h>

#include "format/word_codes.h"

namespace vorn::format {
namespace {

// The example of the format document: "cat".
TEST(WordCodes, FollowTheDocumentedExample) {
  EXPECT_EQ(WordHash("cat"), 0x13Au);
  EXPECT_EQ(WordBucket("cat"), 57u);
  const uint32_t code = WordCode(57, kNodeSpaceStart);
  EXPECT_EQ(code, 0x1C800082u);
  EXPECT_EQ(WithField(code, 1), 0x1C810082u);
  EXPECT_EQ(WithField(code, kAllFields), 0x1CFE0082u);
  EXPECT_EQ(CodeBucket(0x1CFE0082u), 57u);
  EXPECT_EQ(CodeField(0x1CFE0082u), kAllFields);
  EXPECT_EQ(CodeNumber(0x1CFE0082u), 130u);
  // A field replaces the one before; bits beyond 7 are not a field's.
  EXPECT_EQ(WithField(WithField(code, 5), 0x81), WithField(code, 1));
}

TEST(WordCodes, OnlyTheLow16BitsOfTheHashCount) {
  // 17 bytes of 0xFF push bits past 16; the bucket only sees the low 16.
  const std::string word(17, '\xFF');
  EXPECT_GT(WordHash(word), 0xFFFFu);
  EXPECT_EQ(WordBucket(word), (WordHash(word) & 0xFFFFu) % 257u);
  EXPECT_EQ(WordBucket(""), 0u);
}

TEST(Layouts, TextNumbersToFilesAndEntries) {
  struct Case {
    uint32_t text, file, entry;
  };
  for (const Case& c : {Case{1, 0, 1}, Case{4095, 0, 4095}, Case{4096, 1, 0}, Case{0xFFFFFE, 0xFFF, 0xFFE}}) {
    EXPECT_EQ(TextFileNumber(c.text), c.file) << c.text;
    EXPECT_EQ(TextEntry(c.text), c.entry) << c.text;
  }
}

TEST(Layouts, HeaderHeadGrowsItsGroupsAtTheLimit) {
  struct Case {
    uint32_t blocks, group, headBytes;
  };
  const Case cases[] = {
      {0, 1, 2},
      {1, 1, 6},
      {5118, 1, 2 + 4 * 5118},
      {5119, 2, 2 + 4 * 2560},
      {10237, 2, 2 + 4 * 5119},  // the fullest head
      {10238, 4, 2 + 4 * 2560},
      {0xFFFF, 16, 2 + 4 * 4096},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderGroupSize(c.blocks), c.group) << c.blocks;
    EXPECT_EQ(HeaderHeadSize(c.blocks), c.headBytes) << c.blocks;
    // The head always fits its 20480 bytes.
    EXPECT_LE(HeaderHeadSize(c.blocks), kHeaderHeadBytes) << c.blocks;
  }
}

TEST(Layouts, PreloadEntriesLieInTheHeader) {
  EXPECT_EQ(PreloadEntryAt(PreloadHead::WordTree), 268u);
  EXPECT_EQ(PreloadEntryAt(PreloadHead::WordText), 280u);
  EXPECT_EQ(PreloadEntryAt(PreloadHead::Header), 292u);
  for (uint32_t at : kPreloadEntryOffsets) EXPECT_LE(at + 6, kPreloadHeaderBytes);
  EXPECT_EQ(TextListHeadSize(0), 2u);
  EXPECT_EQ(TextListHeadSize(kTextListHeadEntries), 2u + 6u * 2729u);
  // A full text-list head still fits its head page.
  EXPECT_LE(TextListHeadSize(kTextListHeadEntries), kTextListPage);
}

TEST(Layouts, KeyedTables) {
  EXPECT_EQ(KeyedTableBytes(0), 2u);
  EXPECT_EQ(KeyedEntryAt(0), 2u);
  EXPECT_EQ(KeyedEntryAt(3), 20u);
  EXPECT_EQ(KeyedTableBytes(3), KeyedEntryAt(3));
  // The fullest title block and text-list page still hold their table.
  EXPECT_LE(KeyedTableBytes(kTextListHeadEntries), kTextListPage);
}

TEST(Layouts, RecordHeaders) {
  EXPECT_EQ(RecordHeaderBytes(kRecordList), 7u);
  EXPECT_EQ(RecordHeaderBytes(kRecordList | kRecordContinues), 7u);
  EXPECT_EQ(RecordHeaderBytes(kRecordBitmap), 11u);
  EXPECT_EQ(RecordHeaderBytes(kRecordBitmap | kRecordContinues), 11u);
}

TEST(Layouts, WordsPerBlockOfTheWordTable) {
  struct Case {
    unsigned section, length, tableFields;
    uint32_t words;
  };
  const Case cases[] = {
      {0, 2, 2, 909}, {0, 5, 2, 16376 / 42}, {0, 20, 124, 57}, {1, 61, 0, 33}, {1, 5, 2, 409}, {1, 1, 0, 2048},
      {0, 0, 3, 0},   {1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordsPerBlock(c.section, c.length, c.tableFields), c.words) << c.section << " " << c.length;
    // Section 0's words and their field bitmaps fit one block.
    if (c.section == 0 && c.length > 0) {
      EXPECT_LE(c.words * c.length + 1 + (c.words * c.tableFields + 7) / 8, kBlockBytes);
    }
  }
}

// Offsets and entry indexes of the word table agree both ways, including
// the unused tail of a block.
TEST(Layouts, WordsEntryOffsetsAndIndexes) {
  constexpr unsigned kLength = 3;
  const uint32_t perBlock = WordsPerBlock(1, kLength, 0);  // 682 words, 2 bytes unused
  ASSERT_EQ(perBlock, 682u);
  constexpr int64_t kStart = 4096;
  for (uint64_t i : {0ull, 1ull, 681ull, 682ull, 1500ull}) {
    const uint64_t at = WordsEntryOffset(kStart, i, kLength, perBlock);
    EXPECT_EQ(WordsEntryAt(static_cast<int64_t>(at), kStart, kLength, perBlock), static_cast<int64_t>(i)) << i;
    // A word's own bytes end inside its slot: one entry lies before its end.
    EXPECT_EQ(WordsEntriesBefore(static_cast<int64_t>(at) + 1, kStart, kLength, perBlock), static_cast<int64_t>(i) + 1);
  }
  EXPECT_EQ(WordsEntryOffset(kStart, 682, kLength, perBlock), uint64_t{kStart} + kBlockBytes);
  // The two unused bytes at a block's end count as the next block's start.
  EXPECT_EQ(WordsEntryAt(kStart + 2046, kStart, kLength, perBlock), 682);
  EXPECT_EQ(WordsEntriesBefore(kStart + kBlockBytes, kStart, kLength, perBlock), 682);
}

TEST(Layouts, WordTreeWordOffsets) {
  // Number 130 of a bucket starting at block 3: the first node's word.
  EXPECT_EQ(WordTreeWordOffset(3, 130), 3u * 2048u + 130u + 4u);
  // Numbers from 2048 on lie in the bucket's next blocks.
  EXPECT_EQ(WordTreeWordOffset(3, 2048 + 10), 4u * 2048u + 10u + 4u);
}

TEST(Layouts, EntryNumbersOfRecordKeys) {
  const uint32_t entry = (5u << 20) | (0x123u << 8) | 0x45u;
  EXPECT_EQ(EntryFile(entry), 5u);
  EXPECT_EQ(EntryBlock(entry), 0x123u);
  EXPECT_EQ(EntrySlot(entry), 0x45u);
}

}  // namespace
}  // namespace vorn::format
