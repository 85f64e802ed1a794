/*
 * Checks how texts, titles and text numbers are laid out in their files. TextStore takes a text
 * number from SelectTextFile, then any number of WriteTextBytes calls for that text; selecting
 * text 0 ends the last text and must come before the file is read. A text file starts with an
 * 8192-byte directory of 2-byte values, which times 256 give the start of a text. HeaderStore
 * collects titles in blocks behind a head of first keys and is finished by Close.
 * ScrambleTextFiles works on files that are already complete.
 */
#include "index/textbase/text_store.h"

#include "format/little_endian.h"
#include "support/util/signature.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class TextStoreTest : public TextbaseTest {};

TEST_F(TextStoreTest, DirectoryAndAlignmentMatchTheFixture) {
  TextStore store(*m_files);
  store.SelectTextFile(1);
  // Two calls without a new selection add to the same text, so text 1 is "Hello".
  store.WriteTextBytes("Hel", 3);
  store.WriteTextBytes("lo", 2);
  store.SelectTextFile(2);  // no bytes at all
  store.SelectTextFile(3);
  // 300 bytes run past one 256-byte step, so the fixture also covers a text longer than the
  // alignment.
  const std::string x(300, 'x');
  store.WriteTextBytes(x.data(), x.size());
  store.SelectTextFile(0);
  EXPECT_TRUE(SameBytes(LoadFixture("text0000.hex"), ReadFile(FileCode(kRowText, 0))));
}

TEST_F(TextStoreTest, Text4096StartsTheNextFile) {
  TextStore store(*m_files);
  // The directory has 8192 / 2 = 4096 entries, so text 4095 uses the last one of file 0, at byte
  // 8190, and text 4096 goes to entry 0 of file 1.
  store.SelectTextFile(4095);
  store.WriteTextBytes("last", 4);
  store.SelectTextFile(4096);
  store.WriteTextBytes("first", 5);
  store.SelectTextFile(0);
  const auto file0 = ReadFile(FileCode(kRowText, 0));
  const auto file1 = ReadFile(FileCode(kRowText, 1));
  ASSERT_GE(file0.size(), 8192u + 256);
  // 32 * 256 = 8192: the first text of a file starts right behind the directory.
  EXPECT_EQ(GetU16(file0.data() + 2 * 4095), 32);
  EXPECT_EQ(GetU16(file1.data()), 32);  // entry 0 of TEXT0001
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file1.data() + 8192), 5), "first");
  EXPECT_EQ(file1.size() % 2048, 0u);
}

TEST_F(TextStoreTest, ATextNeverStartsWhereItsDirectoryValueWouldBeZero) {
  TextStore store(*m_files);
  store.SelectTextFile(1);
  // Text 1 ends exactly at 16 MB, where text 2's value would wrap to 0.
  const std::vector<char> big(16 * 1024 * 1024 - 8192 - 4, 'b');
  // Text 1 starts at 8192 and has 16769020 bytes, so it ends at 16777212. Rounded up to 256 that
  // is 16777216, or value 65536, which is 0 in 16 bits. One step further gives 65537, stored as 1.
  store.WriteTextBytes(big.data(), big.size());
  store.SelectTextFile(2);
  store.WriteTextBytes("two", 3);
  store.SelectTextFile(0);
  const auto bytes = ReadFile(FileCode(kRowText, 0));
  EXPECT_EQ(GetU16(bytes.data() + 4), 1);  // moved on by 256 bytes
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 16 * 1024 * 1024 + 256), 3), "two");
}

TEST_F(TextStoreTest, ALongTextIsCutSoTheNextOneCanBeFound) {
  TextStore store(*m_files);
  store.SelectTextFile(1);
  store.WriteTextBytes("one", 3);
  store.SelectTextFile(2);
  // 40 MB would wrap the directory's offsets twice within one text.
  const std::vector<char> piece(1024 * 1024, 'b');
  for (int i = 0; i < 40; ++i) store.WriteTextBytes(piece.data(), piece.size());
  store.SelectTextFile(3);
  store.WriteTextBytes("three", 5);
  store.SelectTextFile(0);
  const auto bytes = ReadFile(FileCode(kRowText, 0));
  // Text 3 found as readers find it: every drop of the value is one wrap.
  const uint32_t v2 = GetU16(bytes.data() + 4);
  const uint32_t v3 = GetU16(bytes.data() + 6);
  // A reader can add one wrap per drop and no more, so a stored text must stay short enough to
  // pass at most one. With v2 = 33 and v3 = 20, text 3 would start at one wrap plus 20 * 256 =
  // 5120 bytes.
  const uint64_t offset = (v3 < v2 ? format::kTextOffsetWrap : 0) + uint64_t{v3} * kTextAlign;
  ASSERT_LT(offset + 5, bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + offset), 5), "three");
  // Text 2 keeps its first kMaxStoredText bytes.
  const uint64_t start2 = uint64_t{v2} * kTextAlign;
  EXPECT_EQ(bytes[start2 + kMaxStoredText - 1], 'b');
  EXPECT_EQ(bytes[start2 + kMaxStoredText], 0);
}

TEST_F(TextStoreTest, ScramblingLeavesBlockZeroAndRestoresOnASecondPass) {
  {
    // The inner scope ends the store before the file is scrambled in place.
    TextStore store(*m_files);
    store.SelectTextFile(1);
    const std::string text(5000, 'q');
    store.WriteTextBytes(text.data(), text.size());
    store.SelectTextFile(0);
  }
  const auto plain = ReadFile(FileCode(kRowText, 0));
  ScrambleTextFiles(*m_files, "project");
  const auto scrambled = ReadFile(FileCode(kRowText, 0));
  ASSERT_EQ(plain.size(), scrambled.size());
  // Block 0 is the first 2048 bytes, the directory entries of texts 0 to 1023.
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 2048, scrambled.begin()));
  EXPECT_FALSE(std::equal(plain.begin() + 8192, plain.begin() + 8300, scrambled.begin() + 8192));
  // The same transform the readers apply to blocks 4 and 5.
  std::vector<uint8_t> blocks(scrambled.begin() + 8192, scrambled.begin() + 12288);
  // Blocks 4 and 5 are bytes 8192 to 12287, which the 5000-byte text fills completely. The
  // transform is its own inverse, so applying it to scrambled bytes gives the plain ones.
  OldEncrypt(blocks.data(), 0, 4, 2, "project");
  EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), plain.begin() + 8192));
  ScrambleTextFiles(*m_files, "project");
  EXPECT_TRUE(SameBytes(plain, ReadFile(FileCode(kRowText, 0))));
}

TEST_F(TextStoreTest, TitleBlockMatchesTheFixture) {
  HeaderStore headers(*m_files);
  headers.AddTextHeader("Intro\x13rest of the title", 20, 1);
  headers.AddTextHeader("Second", 6, 2);
  headers.AddTextHeader("again", 5, 2);  // one title per text
  headers.Close();
  EXPECT_TRUE(SameBytes(LoadFixture("header.hex"), ReadFile(FileCode(kRowHeader))));
  // The head is a 2-byte count and one 4-byte key per entry, so one block gives 2 + 4 = 6.
  EXPECT_EQ(headers.HeadSize(), 6u);
}

TEST_F(TextStoreTest, TitlesAreCutAt1024Bytes) {
  HeaderStore headers(*m_files);
  const std::string title(2000, 't');
  headers.AddTextHeader(title.data(), title.size(), 7);
  headers.Close();
  const auto bytes = ReadFile(FileCode(kRowHeader));
  const uint8_t* block = bytes.data() + kHeaderHeadBytes;
  EXPECT_EQ(GetU16(block), 1);
  EXPECT_EQ(GetU32(block + 2), 7u);
  // Titles are placed from the end of the 8192-byte block. This one takes 1024 bytes and a closing
  // zero, 1025 in all, and the zero is also what ends the string read below.
  EXPECT_EQ(GetU16(block + 6), 8192 - 1025);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 8192 - 1025)), std::string(1024, 't'));
}

TEST_F(TextStoreTest, HeadHalvesWhenItHolds5119Blocks) {
  HeaderStore headers(*m_files);
  const std::string title(1024, 'h');
  // Seven full titles fill a block; 5119 blocks and one more title.
  const uint32_t texts = 5119 * 7 + 1;
  for (uint32_t t = 1; t <= texts; ++t) headers.AddTextHeader(title.data(), title.size(), t);
  headers.Close();
  EXPECT_EQ(headers.Blocks(), 5120u);
  EXPECT_EQ(headers.GroupSize(), 2u);
  EXPECT_EQ(HeaderGroupSize(5118), 1u);
  EXPECT_EQ(HeaderGroupSize(5119), 2u);
  EXPECT_TRUE(m_sink.Saw("addhead entrymultiple doubled to 02"));
  const auto bytes = ReadFile(FileCode(kRowHeader));
  EXPECT_EQ(GetU16(bytes.data()), 5120);
  // Entry i is the first key of block 2i: block b begins with text 7b + 1.
  EXPECT_EQ(GetU32(bytes.data() + 2), 1u);
  EXPECT_EQ(GetU32(bytes.data() + 2 + 4), 15u);
  // Of 5120 blocks, 2560 entries remain; the last, number 2559, stands for block 5118 and so for
  // text 35827.
  EXPECT_EQ(GetU32(bytes.data() + 2 + 4 * 2559), 7u * 5118 + 1);
  EXPECT_EQ(GetU32(bytes.data() + 2 + 4 * 2560), 0u);
  EXPECT_EQ(headers.HeadSize(), 2u + 4 * 2560);
  EXPECT_EQ(HeaderHeadSize(5120), 2u + 4 * 2560);
  // From 16384 blocks on, 4 * blocks + 6 no longer fits 16 bits; the true
  // head size always does (PRELOAD records it).
  EXPECT_EQ(HeaderHeadSize(20000), 2u + 4 * 5000);
  // The group doubles until fewer than 5119 entries are left. For 65535 blocks it reaches 16, and
  // 65535 / 16 rounded up is 4096.
  EXPECT_EQ(HeaderHeadSize(65535), 2u + 4 * 4096);
}

TEST_F(TextStoreTest, TextNumbersAndTextNo) {
  TextNumbers numbers(*m_files);
  EXPECT_EQ(numbers.NewTextNumber(), 1u);
  EXPECT_EQ(numbers.NewTextNumber(), 2u);
  // A refused request returns 0, which is no valid text number, and leaves the counters at 2.
  EXPECT_EQ(numbers.NewTextNumber(0xFFFF), 0u);
  // The file is read while numbers is still alive, so each new number has to be written out at
  // once.
  const auto bytes = ReadFile(FileCode(kRowTextNo));
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(GetU32(bytes.data()), 2u);
  EXPECT_EQ(GetU32(bytes.data() + 4), 2u);
}

}  // namespace
}  // namespace vorn::textbase
