/*
 * Pins the stored bytes of integers and length-prefixed strings, and checks that short or damaged
 * input gives 0. One table of values with their exact bytes drives the write, read and truncation
 * tests, so a change of encoding shows up there first. Strings put the same integer form in front
 * of their bytes. Most checks run twice, once through a stream and once through a string buffer,
 * because both must agree byte for byte.
 */
#include "support/util/binary_io.h"

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

struct IntCase {
  int value;
  std::string bytes;
};

// The three widths and their boundaries, pinned byte for byte.
const std::vector<IntCase>& IntCases() {
  // Values from 0 to 254 take one byte. 0xFF announces two more bytes, low byte first, so 4660
  // (0x1234) ends in 34 12. 65535 cannot use that form, because FF FF after the first mark
  // announces the four-byte form, which negative values take too.
  static const std::vector<IntCase> cases = {
      {0, Bytes({0x00})},
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {4660, Bytes({0xFF, 0x34, 0x12})},
      {65534, Bytes({0xFF, 0xFE, 0xFF})},
      {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {0x12345678, Bytes({0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
      {-1, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {INT_MIN, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80})},
  };
  return cases;
}

TEST(BinaryIo, IntegersHaveTheirExactBytesAndReadBack) {
  for (const IntCase& c : IntCases()) {
    SCOPED_TRACE(c.value);
    std::ostringstream out;
    ASSERT_EQ(WriteInt(out, c.value), 1);
    EXPECT_EQ(out.str(), c.bytes);
    EXPECT_EQ(EncodedIntSize(c.value), c.bytes.size());

    std::string buffer;
    WriteInt(buffer, c.value);
    EXPECT_EQ(buffer, c.bytes);

    std::istringstream in(c.bytes);
    // 7 is not in the table, so a read that reports success without storing a value is caught.
    int n = 7;
    EXPECT_EQ(ReadInt(in, n), 1);
    EXPECT_EQ(n, c.value);

    std::size_t pos = 0;
    n = 7;
    EXPECT_EQ(ReadInt(c.bytes, pos, n), 1);
    EXPECT_EQ(n, c.value);
    EXPECT_EQ(pos, c.bytes.size());
  }
}

TEST(BinaryIo, ShortIntegerReadsFailAndLeaveTheValue) {
  for (const IntCase& c : IntCases()) {
    // Every proper prefix must fail and leave the position at 0. Cutting 65535 after three bytes
    // leaves FF FF FF, which must not pass for a finished value.
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.value << " cut at " << cut);
      const std::string part = c.bytes.substr(0, cut);
      std::istringstream in(part);
      int n = 7;
      EXPECT_EQ(ReadInt(in, n), 0);
      EXPECT_EQ(n, 7);
      std::size_t pos = 0;
      EXPECT_EQ(ReadInt(part, pos, n), 0);
      EXPECT_EQ(n, 7);
      EXPECT_EQ(pos, 0u);
    }
  }
}

TEST(BinaryIo, StringsAreLengthThenBytes) {
  // A length of 300 is above 254, so the prefix itself takes three bytes: FF 2C 01.
  const std::string long_text(300, 'x');
  for (const std::string& text : {std::string(), std::string("word"), long_text}) {
    std::ostringstream out;
    ASSERT_EQ(WriteString(out, text), 1);
    std::string expected;
    WriteInt(expected, static_cast<int>(text.size()));
    expected += text;
    EXPECT_EQ(out.str(), expected);

    std::string buffer;
    WriteString(buffer, text);
    EXPECT_EQ(buffer, expected);

    std::istringstream in(expected + "tail");
    std::string read = "old";
    EXPECT_EQ(ReadString(in, read), 1);
    EXPECT_EQ(read, text);
    std::size_t pos = 0;
    read = "old";
    EXPECT_EQ(ReadString(std::string_view(expected + "tail"), pos, read), 1);
    EXPECT_EQ(read, text);
    EXPECT_EQ(pos, expected.size());
  }
  // The loop above builds its expected bytes with WriteInt, so this case pins the length byte by
  // hand.
  EXPECT_EQ(Bytes({0x04}) + "word", [] {
    std::string b;
    WriteString(b, "word");
    return b;
  }());
}

// A damaged length must fail the read, not allocate or read beyond the data.
TEST(BinaryIo, CorruptStringsFailWithoutCrashing) {
  const std::vector<std::string> corrupt = {
      Bytes({0x05}) + "abc",                                             // short data
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc",         // 2 GB claimed
      Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}) + "abc",         // negative length
      Bytes({0xFF, 0x10}),                                               // cut length
      std::string(),                                                     // nothing at all
  };
  // A failed string read empties the text, unlike a failed integer read, which keeps the old
  // value. The position goes back to 0 even where the length itself was readable.
  for (const std::string& bytes : corrupt) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::istringstream in(bytes);
    std::string text = "old";
    EXPECT_EQ(ReadString(in, text), 0);
    EXPECT_TRUE(text.empty());
    std::size_t pos = 0;
    text = "old";
    EXPECT_EQ(ReadString(bytes, pos, text), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(pos, 0u);
  }
}

TEST(BinaryIo, ByteReadsAndFailedStreams) {
  std::istringstream in(Bytes({0xAB}));
  unsigned char b = 0;
  EXPECT_EQ(ReadByte(in, b), 1);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(ReadByte(in, b), 0);
  EXPECT_EQ(b, 0xAB);

  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(WriteInt(out, 1), 0);
  EXPECT_EQ(WriteString(out, "x"), 0);

  // A stream that throws on failure still gives 0, never an exception.
  std::istringstream throwing("");
  // Setting the mask does not throw here, because the new stream has no error bits yet; the first
  // read hits the end.
  throwing.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
  int n = 3;
  EXPECT_EQ(ReadInt(throwing, n), 0);
  EXPECT_EQ(n, 3);
}

}  // namespace
