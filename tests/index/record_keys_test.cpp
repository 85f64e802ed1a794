#include "index/textbase/record_keys.h"

#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
namespace {

using test::TextbaseTest;

class RecordKeysTest : public TextbaseTest {};

TEST_F(RecordKeysTest, KeysShareLeadingCharactersWithinABlock) {
  RecordKeyStore keys(*m_files);
  EXPECT_EQ(keys.AddRecordKey("Smith, John"), 1u);
  EXPECT_EQ(keys.AddRecordKey("Smith, Joan"), 2u);
  EXPECT_EQ(keys.AddRecordKey("Smyth"), 3u);   // first four bytes differ: nothing shared
  keys.Close();
  const auto block = ReadFile(FileCode(kRowEntry, 0));
  ASSERT_EQ(block.size(), kEntryBlockBytes);
  EXPECT_EQ(GetU16(block.data() + 2), 0);      // slot 0 stays empty
  EXPECT_EQ(GetU16(block.data() + 4), 514);    // slot 1
  EXPECT_EQ(block[514], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 515)), "Smith, John");
  const uint16_t second = GetU16(block.data() + 6);
  EXPECT_EQ(second, 514 + 13);
  EXPECT_EQ(block[second], 9);                 // "Smith, Jo" shared
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + second + 1)), "an");
  const uint16_t third = GetU16(block.data() + 8);
  EXPECT_EQ(block[third], 0);
  EXPECT_EQ(GetU16(block.data()), third + 7);  // used bytes

  const auto index = ReadFile(FileCode(kRowEntryKey));
  ASSERT_EQ(index.size(), 2048u);              // one row block, no top block
  EXPECT_EQ(GetU16(index.data()), 0x8000);     // block 0 with bit 15
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data() + 4)), "Smith");  // cut at the comma
}

TEST_F(RecordKeysTest, AFullBlockIsLeftForTheNextOne) {
  RecordKeyStore keys(*m_files);
  const std::string key(512, 'k');
  uint32_t last = 0;
  for (int i = 0; i < 40; ++i) {
    std::string k = key;
    k[0] = static_cast<char>('A' + i % 26);  // nothing shared
    last = keys.AddRecordKey(k + "tail-cut-away");
  }
  keys.Close();
  // 10 keys of 514 bytes fit after the 514-byte table: block 0 takes slots
  // 1-10, each later block slots 0-9.
  EXPECT_EQ(EntryBlock(last), 3u);
  EXPECT_EQ(EntrySlot(last), 9u);
  const auto entries = ReadFile(FileCode(kRowEntry, 0));
  EXPECT_EQ(entries.size(), 4u * kEntryBlockBytes);
  EXPECT_EQ(GetU16(entries.data() + kEntryBlockBytes + 2), 514);  // block 1 starts at slot 0
  const auto index = ReadFile(FileCode(kRowEntryKey));
  EXPECT_EQ(index.size(), 2048u);
  EXPECT_EQ(GetU16(index.data() + 3 * kEntryKeyRow), 0x8003);
}

}  // namespace
}  // namespace vorn::textbase
