#include "support/util/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

}  // namespace

TEST(Signature, TableRows) {
  EXPECT_EQ(signature32::TableEntry(0), 0x00000000u);
  EXPECT_EQ(signature32::TableEntry(1), 0x00000009u);
  EXPECT_EQ(signature32::TableEntry(2), 0x00000012u);
  EXPECT_EQ(signature32::TableEntry(3), 0x0000001Bu);
  EXPECT_EQ(signature32::TableEntry(128), 0x00000480u);
  EXPECT_EQ(signature32::TableEntry(255), 0x00000707u);
}

TEST(Signature, EmptyInputsGiveZero) {
  EXPECT_EQ(uint32_t(signature32()), 0u);
  EXPECT_EQ(uint32_t(signature32(nullptr)), 0u);
  EXPECT_EQ(uint32_t(signature32(static_cast<const char*>(nullptr))), 0u);
  EXPECT_EQ(uint32_t(signature32("")), 0u);
  EXPECT_EQ(uint32_t(signature32("abc", 0)), 0u);
  EXPECT_EQ(uint32_t(signature32("abc", -1)), 0u);
  signature32 s("abc");
  s.Feed(nullptr, 5).Feed("x", 0);
  s << "";
  EXPECT_EQ(uint32_t(s), 0x00616263u);
}

TEST(Signature, KnownValues) {
  EXPECT_EQ(uint32_t(signature32("abc")), 0x00616263u);
  EXPECT_EQ(uint32_t(signature32("abcdef")), 0x6362B182u);
  EXPECT_EQ(uint32_t(signature32(std::string_view("abcdef"))), 0x6362B182u);
  // Up to three bytes the value is the bytes read big-endian.
  EXPECT_EQ(uint32_t(signature32("\xff\xfe", 2)), 0x0000FFFEu);
}

TEST(Signature, FeedingInPiecesEqualsFeedingAtOnce) {
  signature32 abc;
  abc << "ab" << 'c';
  EXPECT_EQ(uint32_t(abc), 0x00616263u);
  signature32 abcdef("abc");
  abcdef << "def";
  EXPECT_EQ(uint32_t(abcdef), 0x6362B182u);

  const auto bytes = Pattern(1000);
  signature32 whole(bytes.data(), 1000);
  signature32 pieces(bytes.data(), 333);
  pieces.Feed(bytes.data() + 333, 667);
  EXPECT_EQ(uint32_t(whole), uint32_t(pieces));
  EXPECT_LT(uint32_t(whole), 0x80000000u);
}

TEST(Signature, IntegersFeedLittleEndianBytes) {
  signature32 one;
  one << 1;
  EXPECT_EQ(uint32_t(one), 0x01000000u);
  signature32 s16;
  s16 << static_cast<short>(0x0102);
  EXPECT_EQ(uint32_t(s16), 0x00000201u);
  signature32 s8;
  s8 << static_cast<unsigned char>(0xAB);
  EXPECT_EQ(uint32_t(s8), 0x000000ABu);
  // long feeds four bytes, as the stored values were made with 32-bit longs.
  signature32 as_long, as_int;
  as_long << 0x12345678L;
  as_int << 0x12345678;
  EXPECT_EQ(uint32_t(as_long), uint32_t(as_int));
}

TEST(Signature, SetValueAndCopy) {
  signature32 s = 0x1234u;
  EXPECT_EQ(s.GetValue(), 0x1234u);
  s = 0;
  EXPECT_EQ(uint32_t(s), 0u);
  signature32 copy = signature32("abcdef");
  s = copy;
  EXPECT_EQ(uint32_t(s), 0x6362B182u);
}

TEST(Signature, ValueAtOrAbove2To31IsReducedNotReadPastTable) {
  // 2^31 is congruent to Q - 2^31 = 9; the continued signature must agree.
  signature32 big = 0x80000000u;
  signature32 small = 9u;
  big << "hello";
  small << "hello";
  EXPECT_EQ(uint32_t(big), uint32_t(small));
  signature32 top = 0xFFFFFFFFu;
  top << 'x';
  EXPECT_LT(uint32_t(top), 0x80000000u);
}

TEST(Scramble, PinnedBytesOfOneBlock) {
  // File 3, block 5: m = 15, schedule = each key letter XOR 15.
  std::vector<unsigned char> block(SCRAMBLE_BLOCK_SIZE, 0);
  OldEncrypt(block.data(), 3, 5, 1, nullptr);
  EXPECT_EQ(block[0], 'q' ^ 15);
  EXPECT_EQ(block[1], 'u' ^ 15);
  EXPECT_EQ(block[14], 's' ^ 15);
  EXPECT_EQ(block[15], 'q' ^ 15);  // the 15-letter key repeats
  EXPECT_EQ(block[2047], "quintabellovars"[2047 % 15] ^ 15);

  // A key byte equal to m keeps its own value (the schedule has no zero).
  std::vector<unsigned char> zero(SCRAMBLE_BLOCK_SIZE, 0);
  OldEncrypt(zero.data(), 1, 97, 1, "ab");
  EXPECT_EQ(zero[0], 'a');
  EXPECT_EQ(zero[1], 'b' ^ 'a');
  EXPECT_EQ(zero[2], 'a');
  EXPECT_EQ(zero[3], 'b' ^ 'a');

  // File number 0: the schedule is the key itself.
  std::vector<unsigned char> plain(SCRAMBLE_BLOCK_SIZE, 0);
  OldEncrypt(plain.data(), 0, 9, 1, "xyz");
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 7), "xyzxyzx");
}

TEST(Scramble, RoundTripAndPlainBlockZero) {
  const auto original = Pattern(4 * SCRAMBLE_BLOCK_SIZE);
  auto buffer = original;
  OldEncrypt(buffer.data(), 7, 0, 4, "MyDatabase");
  // Block 0 stays plain; every other block changes.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + SCRAMBLE_BLOCK_SIZE, original.begin()));
  for (int b = 1; b < 4; ++b) {
    EXPECT_FALSE(std::equal(buffer.begin() + b * SCRAMBLE_BLOCK_SIZE, buffer.begin() + (b + 1) * SCRAMBLE_BLOCK_SIZE,
                            original.begin() + b * SCRAMBLE_BLOCK_SIZE))
        << "block " << b;
  }
  OldEncrypt(buffer.data(), 7, 0, 4, "MyDatabase");
  EXPECT_EQ(buffer, original);

  // Scrambling block by block gives the same bytes as all blocks at once.
  auto at_once = original;
  auto by_block = original;
  OldEncrypt(at_once.data(), 7, 0, 4, "MyDatabase");
  for (uint16_t b = 0; b < 4; ++b) OldEncrypt(by_block.data() + b * SCRAMBLE_BLOCK_SIZE, 7, b, 1, "MyDatabase");
  EXPECT_EQ(at_once, by_block);
}

TEST(Scramble, BlockNumbersWrapAt16BitsAndRepeatEvery256) {
  auto a = Pattern(SCRAMBLE_BLOCK_SIZE);
  auto b = a;
  OldEncrypt(a.data(), 5, 3, 1, "key");
  OldEncrypt(b.data(), 5, 259, 1, "key");
  EXPECT_EQ(a, b);

  // The second block of a run starting at 65535 is block 0 of the wrapped
  // count and so stays plain.
  const auto original = Pattern(2 * SCRAMBLE_BLOCK_SIZE);
  auto wrap = original;
  OldEncrypt(wrap.data(), 5, 65535, 2, "key");
  EXPECT_FALSE(std::equal(wrap.begin(), wrap.begin() + SCRAMBLE_BLOCK_SIZE, original.begin()));
  EXPECT_TRUE(std::equal(wrap.begin() + SCRAMBLE_BLOCK_SIZE, wrap.end(), original.begin() + SCRAMBLE_BLOCK_SIZE));
}

TEST(Scramble, ZeroCountAndEmptyKey) {
  const auto original = Pattern(SCRAMBLE_BLOCK_SIZE);
  auto buffer = original;
  OldEncrypt(buffer.data(), 1, 1, 0, "key");
  EXPECT_EQ(buffer, original);

  auto with_empty = original;
  auto with_default = original;
  OldEncrypt(with_empty.data(), 1, 2, 1, "");
  OldEncrypt(with_default.data(), 1, 2, 1, nullptr);
  EXPECT_EQ(with_empty, with_default);
  EXPECT_NE(with_empty, original);
}

TEST(Scramble, EncryptLengthsAndOddTail) {
  const auto original = Pattern(9);
  auto buffer = original;
  encrypt(buffer.data(), 0, 0, 9);
  // Seeds giving m = 0 use the built-in key as it is.
  for (size_t j = 0; j < 8; ++j) EXPECT_EQ(buffer[j], original[j] ^ "quintabellovars"[j]) << j;
  EXPECT_EQ(buffer[8], original[8]);
  encrypt(buffer.data(), 0, 0, 9);
  EXPECT_EQ(buffer, original);

  for (uint16_t length : {0, 1}) {
    auto small = original;
    encrypt(small.data(), 3, 4, length);
    EXPECT_EQ(small, original);
  }
}

TEST(Scramble, FileNameSubstitution) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Built-in key "quintabellovars": q=17, u=21, i=9, n=14 after AND 31.
  const Case cases[] = {
      {"ab", "SX"},
      {"a.b", "S.T"},        // the key restarts after every non-letter
      {"x.tbx", "P.tbx"},    // a final .TBX in any case stays
      {"a.TBXY", "S.LXHN"},  // not final: scrambled with the key restarted
      {"z", "R"},
      {"C:ab", "C:SX"},  // text up to the first colon stays
      {"12/", "12/"},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    encrypt_filename(path.data());
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(Scramble, FileNameRoundTripGivesUpperCase) {
  const std::string original = "/srv/db/Text/TEXT0001.TBX";
  std::string path = original;
  encrypt_filename(path.data(), "MyDb");
  EXPECT_NE(path, original);
  ASSERT_EQ(path.size(), original.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (std::isalpha(static_cast<unsigned char>(original[i])) && i < original.size() - 4) {
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(path[i]))) << i;
    } else {
      EXPECT_EQ(path[i], original[i]) << i;
    }
  }
  encrypt_unfilename(path.data(), "MyDb");
  EXPECT_EQ(path, "/SRV/DB/TEXT/TEXT0001.TBX");

  // Every letter survives, Z included, for every key letter.
  std::string alphabet = "abcdefghijklmnopqrstuvwxyzZYXWVUTSRQPONMLKJIHGFEDCBA";
  std::string coded = alphabet;
  encrypt_filename(coded.data(), "qz");
  encrypt_unfilename(coded.data(), "qz");
  std::string upper = alphabet;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(coded, upper);
}
