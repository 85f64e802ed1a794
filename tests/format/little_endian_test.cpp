#include "format/little_endian.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::format {
namespace {

// Each width writes exactly its bytes, least significant first, and reads
// them back; the bytes around stay untouched.
TEST(LittleEndian, WritesAndReadsEachWidth) {
  uint8_t b[10];
  const auto reset = [&b] { std::fill(std::begin(b), std::end(b), 0xEE); };
  reset();
  PutU16(b + 1, 0xA1B2);
  EXPECT_EQ(std::string(b, b + 4), std::string("\xEE\xB2\xA1\xEE", 4));
  EXPECT_EQ(GetU16(b + 1), 0xA1B2);
  EXPECT_EQ(GetI16(b + 1), static_cast<int16_t>(0xA1B2));
  reset();
  PutU24(b + 1, 0xFFA1B2C3);  // the top byte is not part of a u24
  EXPECT_EQ(std::string(b, b + 5), std::string("\xEE\xC3\xB2\xA1\xEE", 5));
  EXPECT_EQ(GetU24(b + 1), 0xA1B2C3u);
  reset();
  PutU32(b + 1, 0x8899AABB);
  EXPECT_EQ(std::string(b, b + 6), std::string("\xEE\xBB\xAA\x99\x88\xEE", 6));
  EXPECT_EQ(GetU32(b + 1), 0x8899AABBu);
  EXPECT_EQ(GetI32(b + 1), static_cast<int32_t>(0x8899AABB));
  reset();
  PutU64(b + 1, 0x0102030405060708ull);
  EXPECT_EQ(std::string(b, b + 10), std::string("\xEE\x08\x07\x06\x05\x04\x03\x02\x01\xEE", 10));
  EXPECT_EQ(GetU64(b + 1), 0x0102030405060708ull);
  PutU8(b, 0x7F);
  EXPECT_EQ(b[0], 0x7F);
}

TEST(LittleEndian, AppendsToAByteString) {
  std::string out;
  AppendU8(out, 0x01);
  AppendU16(out, 0x0302);
  AppendU32(out, 0x07060504);
  EXPECT_EQ(out, std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
}

}  // namespace
}  // namespace vorn::format
