/*
 * Writes small work files with the writer classes, then checks the raw bytes on disk and what the
 * matching reader returns, so a change of layout made on both sides at once still fails. Each
 * writer is closed before its file is read. The date code and the joined sort key are checked as
 * plain functions, without files.
 */
#include "index/textbase/work_files.h"

#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU32;
namespace {

using test::TextbaseTest;

class WorkFilesTest : public TextbaseTest {};

TEST_F(WorkFilesTest, MarkerItemsRoundTripAndAppend) {
  {
    MarkerWriter out(*m_files);
    out.MarkTextStart(1);
    out.MarkWord(0x00810082, true, false);
    out.MarkSentenceBreak();
    out.Close();
  }
  {
    // Passing true appends: the three items of the first writer stay, and two more make 5 * 8 = 40
    // bytes.
    MarkerWriter out(*m_files, true);
    out.MarkParagraphBreak();
    out.MarkWord(0x00800082, false, true);
    out.Close();
  }
  const auto bytes = ReadFile(FileCode(kRowFullList));
  ASSERT_EQ(bytes.size(), 40u);
  // Each item is a 32-bit value followed by a 32-bit kind. Words use 0x01 or 0x02 depending on the
  // two flags of MarkWord, and KindOf reports both as Word.
  EXPECT_EQ(GetU32(bytes.data()), 1u);
  EXPECT_EQ(GetU32(bytes.data() + 4), 0x10u);
  EXPECT_EQ(GetU32(bytes.data() + 12), 0x01u);
  EXPECT_EQ(GetU32(bytes.data() + 20), 0x04u);
  EXPECT_EQ(GetU32(bytes.data() + 28), 0x08u);
  EXPECT_EQ(GetU32(bytes.data() + 36), 0x02u);
  MarkerReader in(*m_files);
  ASSERT_TRUE(in.Open());
  const auto piece = in.NextPiece();
  ASSERT_EQ(piece.size(), 5u);
  EXPECT_EQ(KindOf(piece[0]), MarkerKind::TextStart);
  EXPECT_EQ(KindOf(piece[1]), MarkerKind::Word);
  EXPECT_EQ(KindOf(piece[2]), MarkerKind::Sentence);
  EXPECT_EQ(KindOf(piece[3]), MarkerKind::Paragraph);
  EXPECT_EQ(piece[4].value, 0x00800082u);
  EXPECT_TRUE(in.NextPiece().empty());
}

TEST_F(WorkFilesTest, NumericRecordsStoreValuePlusOne) {
  NumericWriter out(*m_files);
  EXPECT_TRUE(out.Add(7, 3, 41));
  EXPECT_FALSE(out.Add(8, 3, 0xFFFFFFFFu));  // would be stored as 0
  out.Close();
  const auto bytes = ReadFile(FileCode(kRowNumField));
  // 7 in four bytes, 3 in one, then 41 + 1 = 42 in four. The refused record leaves no bytes
  // behind.
  const std::vector<uint8_t> expected = {7, 0, 0, 0, 3, 42, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  NumericReader in(*m_files);
  ASSERT_TRUE(in.Open());
  NumericRecord r;
  ASSERT_TRUE(in.Next(r));
  EXPECT_EQ(r.stored, 42u);
  EXPECT_FALSE(in.Next(r));
}

TEST(DateCodes, KeepTheFullYear) {
  EXPECT_EQ(DateCode(1, 1, 1900), 1u | (1u << 5));
  EXPECT_EQ(DateCode(31, 12, 2028), 31u | (12u << 5) | (128u << 9));
  // 2028 is year 128 counted from 1900, which needs eight bits; kept in seven it would wrap to 0
  // and equal 1900.
  EXPECT_NE(DateCode(1, 1, 2028), DateCode(1, 1, 1900));
  EXPECT_FALSE(DateCode(1, 1, 1899).has_value());
  EXPECT_FALSE(DateCode(0, 1, 2000).has_value());
  EXPECT_FALSE(DateCode(1, 13, 2000).has_value());
}

TEST(SortPieces, SeparatorsInsideAPieceAreDropped) {
  std::string joined;
  AppendSortPiece(joined, "Smith\x13John");
  AppendSortPiece(joined, "");
  AppendSortPiece(joined, "2001");
  // The literal is split because a hex escape takes every hex digit after it, so "\x132001" would
  // be one escape.
  EXPECT_EQ(joined, "SmithJohn\x13\x13" "2001\x13");
  EXPECT_EQ(SortPiece(joined, 0), "SmithJohn");
  EXPECT_EQ(SortPiece(joined, 1), "");
  EXPECT_EQ(SortPiece(joined, 2), "2001");
  // An index past the last piece gives the same empty text as an empty piece.
  EXPECT_EQ(SortPiece(joined, 3), "");
}

TEST_F(WorkFilesTest, SortListRecordsAndEnd) {
  SortListWriter out(*m_files);
  const std::string_view pieces[] = {"b\x13x", "2"};
  out.AddSortPieces(4, pieces);
  // AddSortKey takes a key that is already joined, so its separator is kept, while AddSortPieces
  // drops the one inside "b\x13x".
  out.AddSortKey(9, std::string("z\x13", 2));
  out.Close();
  const auto bytes = ReadFile(FileCode(kRowSortList));
  // A record is a four-byte number, the key and a zero byte. Number 0 with an empty key ends the
  // list, which gives the last five zeros.
  const std::vector<uint8_t> expected = {4, 0, 0, 0, 'b', 'x', 0x13, '2', 0x13, 0,
                                         9, 0, 0, 0, 'z', 0x13, 0,
                                         0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  SortListReader in(*m_files);
  ASSERT_TRUE(in.Open());
  uint32_t text = 0;
  std::string keys;
  ASSERT_TRUE(in.Next(text, keys));
  EXPECT_EQ(text, 4u);
  EXPECT_EQ(SortPiece(keys, 1), "2");
  ASSERT_TRUE(in.Next(text, keys));
  EXPECT_EQ(text, 9u);
  EXPECT_FALSE(in.Next(text, keys));
}

TEST_F(WorkFilesTest, NoSortKeysMeansNoSortList) {
  SortListWriter out(*m_files);
  out.Close();
  EXPECT_FALSE(Exists(FileCode(kRowSortList)));
}

}  // namespace
}  // namespace vorn::textbase
