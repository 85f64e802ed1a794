/*
 * Builds text-list files with TextListWriter and checks what comes out, partly as raw bytes and
 * record fields, partly as a map from key to texts. The way back runs through ReadAll, which opens
 * a TextListScanner and decodes record by record. A writer has to be closed before its file is
 * read. Keys and texts must arrive in ascending order, and the writer throws TextbaseFatal
 * otherwise. The error tests look for the message in m_sink as well as the exception.
 */
#include "index/textbase/text_list.h"

#include <fcntl.h>

#include <map>
#include <random>

#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
using format::PutU16;
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class TextListTest : public TextbaseTest {
 protected:
  // Every key with its texts, read back through the scanner.
  std::map<uint32_t, std::vector<uint32_t>> ReadAll(uint32_t code, std::vector<TextListRecord>* records = nullptr) {
    std::map<uint32_t, std::vector<uint32_t>> out;
    TextListScanner scanner(*m_files, code);
    EXPECT_TRUE(scanner.Open());
    TextListRecord r;
    // One vector serves every record, so the decoder has to replace its contents; if it appended,
    // earlier texts would be added to the map again.
    std::vector<uint32_t> texts;
    while (scanner.Next(r)) {
      EXPECT_TRUE(DecodeTextListRecord(r, texts)) << std::hex << r.key;
      auto& list = out[r.key];
      // A long list is spread over several records with the same key. Appending joins them again
      // in file order, so callers compare whole lists and need not know where the writer cut them.
      list.insert(list.end(), texts.begin(), texts.end());
      if (records) records->push_back(r);
    }
    return out;
  }
};

TEST_F(TextListTest, ListBitmapAndContinuationMatchTheFixture) {
  TextListWriter lists = TextListWriter::ForWords(*m_files, false);
  lists.AddList(0x00800082, std::vector<uint32_t>{1, 2, 2, 40000});  // a repeated text is ignored
  for (uint32_t t = 1; t <= 4088; ++t) lists.Add(0x00800090, t);
  lists.Add(0x00800090, 70000);
  lists.Close();
  EXPECT_TRUE(SameBytes(LoadFixture("wordtext.hex"), ReadFile(FileCode(kRowWordText))));

  std::vector<TextListRecord> records;
  const auto all = ReadAll(FileCode(kRowWordText), &records);
  // Two keys give three records: one for 0x00800082 and two for 0x00800090, whose 4089 texts do
  // not go into a single record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[1].continues);
  EXPECT_TRUE(records[2].continuation);
  EXPECT_EQ(records[2].key, 0x00800090u);
  // The continuation is entered under key + 1, so 0x00800090 becomes 0x00800091, while the key
  // field still gives the real key. ReadAll relies on that to join the parts.
  EXPECT_EQ(records[2].entryKey, 0x00800091u);
  EXPECT_EQ(all.at(0x00800090).size(), 4089u);
  EXPECT_EQ(all.at(0x00800090).back(), 70000u);
}

TEST_F(TextListTest, RecordKindsFollowCountAndSpan) {
  struct Case {
    const char* what;
    std::vector<uint32_t> texts;
    std::vector<uint8_t> types;  // the record types in order, bit 7 included
  };
  // The two dense lists sit on either side of the limit: 4087 texts are still a list, one more
  // makes a bitmap. Both begin at text 1 without gaps, so the count alone decides.
  std::vector<uint32_t> dense_4087, dense_4088, sparse;
  for (uint32_t t = 1; t <= 4087; ++t) dense_4087.push_back(t);
  dense_4088 = dense_4087;
  dense_4088.push_back(4088);
  // The 5000 texts 20, 40, ... 100000 are past the 4088 limit too, but too far apart for a bitmap,
  // so two list records are expected.
  for (uint32_t t = 1; t <= 5000; ++t) sparse.push_back(t * 20);  // spans 100000 texts
  const Case cases[] = {
      {"4087 texts stay a list", dense_4087, {0x02}},
      {"4088 close texts become a bitmap", dense_4088, {0x03}},
      {"a wide span is continued in lists", sparse, {0x82, 0x02}},
      {"32767 and 32768 are split by a high item", {32767, 32768}, {0x02}},
  };
  uint32_t key = 0x00800082;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the same file anew, so the records read below belong to this case alone.
    TextListWriter lists = TextListWriter::ForWords(*m_files, false);
    lists.AddList(key, c.texts);
    lists.Close();
    std::vector<TextListRecord> records;
    const auto all = ReadAll(FileCode(kRowWordText), &records);
    ASSERT_EQ(records.size(), c.types.size());
    for (size_t i = 0; i < records.size(); ++i) {
      // Bit 7 is put back from the continues flag, so the comparison holds whether or not type
      // still carries it. The value 0x82 is a list record (0x02) with more to follow.
      EXPECT_EQ(records[i].type | (records[i].continues ? 0x80 : 0), c.types[i]);
    }
    EXPECT_EQ(all.at(key), c.texts);
  }
  // The high item of texts 32768 on: 0x8001, then 0.
  TextListWriter lists = TextListWriter::ForWords(*m_files, false);
  // Two texts take 8 bytes here, not 4. Text 32768 is 1 * 32768 + 0: the high part 1 with bit 15
  // set gives 0x8001, and the remainder gives 0x0000.
  lists.AddList(key, std::vector<uint32_t>{32767, 32768});
  lists.Close();
  std::vector<TextListRecord> records;
  ReadAll(FileCode(kRowWordText), &records);
  ASSERT_EQ(records[0].payload.size(), 8u);
  EXPECT_EQ(GetU16(records[0].payload.data()), 0x7FFF);
  EXPECT_EQ(GetU16(records[0].payload.data() + 2), 0x8001);
  EXPECT_EQ(GetU16(records[0].payload.data() + 4), 0x0000);
  EXPECT_EQ(GetU16(records[0].payload.data() + 6), 0x8000);
}

TEST_F(TextListTest, ManyKeysRoundTripAcrossPages) {
  std::mt19937 rng(3);
  std::map<uint32_t, std::vector<uint32_t>> expected;
  for (uint32_t i = 0; i < 3000; ++i) {
    // The low 16 bits, 130 + i, differ for every i, so no two keys collide. For i = 257 the parts
    // are 0, 1 and 387, which gives 0x00010183. The keys are not made in ascending order; the map
    // sorts them for the writer.
    const uint32_t key = (i % 257) << 23 | ((i / 257) % 127) << 16 | (130 + i);
    auto& texts = expected[key];
    uint32_t t = 0;
    // Every 50th key may get up to 6000 texts, the others at most 40, so short lists and lists
    // beyond one record lie side by side. Each step is at least 1, which keeps the texts strictly
    // ascending.
    const uint32_t n = 1 + rng() % (i % 50 == 0 ? 6000 : 40);
    for (uint32_t k = 0; k < n; ++k) texts.push_back(t += 1 + rng() % 50);
  }
  TextListWriter lists = TextListWriter::ForWords(*m_files, false);
  for (const auto& [key, texts] : expected) lists.AddList(key, texts);
  lists.Close();
  EXPECT_EQ(ReadAll(FileCode(kRowWordText)), expected);
  // Every page of the file is a whole number of 2048-byte blocks.
  EXPECT_EQ(ReadFile(FileCode(kRowWordText)).size() % 2048, 0u);
}

TEST_F(TextListTest, LargeListsAreCutIntoParts) {
  std::map<uint32_t, std::vector<uint32_t>> expected;
  for (uint32_t i = 0; i < 400; ++i) {
    auto& texts = expected[0x00800082 + i * 8];
    for (uint32_t t = 1; t <= 200; ++t) texts.push_back(t * 3 + i);
  }
  // Leave a stale part from a longer earlier build.
  m_files->CreateTextbaseFile(FileCode(kRowWordTextPart, 9), false);
  // The low first limit forces a cut with little data: 400 keys of 200 texts each.
  TextListWriter lists = TextListWriter::ForWords(*m_files, false, TextListLimits{4, 1u << 30});
  for (const auto& [key, texts] : expected) lists.AddList(key, texts);
  lists.Close();
  ASSERT_GT(lists.Parts(), 2u);
  const auto head = ReadFile(FileCode(kRowWordText));
  ASSERT_EQ(head.size(), kTextListPage);  // WORDTEXT is a head alone that names the parts
  // The head begins with the number of parts in 2 bytes, followed by the first key of part 0 in 4
  // bytes.
  EXPECT_EQ(GetU16(head.data()), lists.Parts());
  EXPECT_EQ(GetU32(head.data() + 2), 0x00800082u);
  EXPECT_EQ(GetU16(head.data() + 6), 0xFFFF);
  EXPECT_TRUE(Exists(FileCode(kRowWordTextPart, 0)));
  EXPECT_TRUE(Exists(FileCode(kRowWordTextPart, lists.Parts() - 1)));
  // Parts count from 0, so this check needs a build of at most 9 parts; part 9 is then the stale
  // one and has to be gone after Close.
  EXPECT_FALSE(Exists(FileCode(kRowWordTextPart, 9)));
  EXPECT_EQ(ReadAll(FileCode(kRowWordText)), expected);
}

TEST_F(TextListTest, NumericFieldsAreNeverCut) {
  TextListWriter lists = TextListWriter::ForNumericField(*m_files, 12, TextListLimits{2, 1u << 30});
  // The exception may come from any Add in the loop, whenever the limit is reached, so the whole
  // loop stands inside the check.
  EXPECT_THROW(
      {
        for (uint32_t value = 1; value < 2000; ++value) {
          for (uint32_t t = 1; t <= 100; ++t) lists.Add(value + 1, t * 7);
        }
      },
      TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("Overflow of numeric field 12"));
}

TEST_F(TextListTest, NumericListsRoundTrip) {
  TextListWriter lists = TextListWriter::ForNumericField(*m_files, 3);
  lists.AddList(6, std::vector<uint32_t>{2, 9});
  lists.AddList(2029, std::vector<uint32_t>{1});
  lists.Close();
  const auto all = ReadAll(FileCode(kRowNumb, 3));
  EXPECT_EQ(all.at(6), (std::vector<uint32_t>{2, 9}));
  EXPECT_EQ(all.at(2029), (std::vector<uint32_t>{1}));
}

TEST_F(TextListTest, KeysOrTextsOutOfOrderAreRefused) {
  TextListWriter lists = TextListWriter::ForWords(*m_files, false);
  lists.Add(0x00800090, 5);
  EXPECT_THROW(lists.Add(0x00800090, 4), TextbaseFatal);
  EXPECT_THROW(lists.Add(0x00800082, 9), TextbaseFatal);
  // The key is higher than the last one, so text 0 is the sole reason for the refusal: text
  // numbers start at 1.
  EXPECT_THROW(lists.Add(0x00800099, 0), TextbaseFatal);
}

TEST_F(TextListTest, ADamagedFileIsReportedNotRead) {
  {
    TextListWriter lists = TextListWriter::ForWords(*m_files, false);
    lists.AddList(0x00800082, std::vector<uint32_t>{1, 2});
    lists.Close();
  }
  // Point the page's entry past the page.
  {
    File f = m_files->OpenTextbaseFile(FileCode(kRowWordText), O_RDWR, false);
    uint8_t bad[2];
    PutU16(bad, 0xFFF0);
    // The first page is the head, so this hits bytes 6 and 7 of the page after it. The head stays
    // intact, which is why Open still succeeds and the damage comes to light in Next.
    ASSERT_TRUE(WriteAt(f.Fd(), kTextListPage + 6, bad, 2));
  }
  TextListScanner scanner(*m_files, FileCode(kRowWordText));
  ASSERT_TRUE(scanner.Open());
  TextListRecord r;
  EXPECT_THROW(scanner.Next(r), TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("Damaged text-list file"));
}

}  // namespace
}  // namespace vorn::textbase
