/*
 * Feeds streams of marker items to a word index builder and checks the bytes it leaves in the
 * textbase files. A test feeds text starts, words and breaks in reading order, calls Finish, and
 * only then reads the files back. Expected content comes from fixture files, from short byte
 * prefixes written out by hand, or from a second run under another memory bound. The field flags
 * set up for each test decide which words get a list and which take a position. The last test
 * drives the unit writer directly, with a low offset limit.
 */
#include "index/textbase/word_index_builder.h"

#include <map>

#include "format/little_endian.h"
#include "index/textbase/word_tree.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU24;
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

// The bucket sits from bit 23 up, the field in bits 16 to 22 and the number below, so kW1 is
// 0x00800082 and becomes 0x00810082 in field 1. kW2 shares its bucket and kW3 shares its number,
// which shows up a mix-up of either part.
constexpr uint32_t kW1 = (1u << 23) | 130;  // bucket 1, number 130
constexpr uint32_t kW2 = (1u << 23) | 140;
constexpr uint32_t kW3 = (5u << 23) | 130;

// A text start carries the text number in the place where a word carries its code.
MarkerItem Text(uint32_t t) { return {t, kMarkerTextStart}; }
MarkerItem Word(uint32_t code, unsigned field, uint32_t flags = 0) { return {WithField(code, field), flags}; }
MarkerItem Sentence() { return {0, kMarkerSentence}; }
MarkerItem Paragraph() { return {0, kMarkerParagraph}; }

// Holds the flag table handed to each builder, indexed by field number. Fields the setup does not
// name, such as the virtual field 125, keep flags of 0.
class WordIndexBuilderTest : public TextbaseTest {
 protected:
  void SetUp() override {
    TextbaseTest::SetUp();
    m_flags.fill(0);
    m_flags[0] = kFieldGeneral | kFieldProximity;
    m_flags[1] = kFieldProximity | 0x100;
    m_flags[2] = kFieldProximity | 0x100;
    m_flags[3] = 0x100;           // indexed, not counted for proximity
    m_flags[4] = kFieldNoIndex;   // never indexed, no position
  }

  // Reads the word text file back as a map from key (word code with field) to text numbers. One
  // key may span several records, so each record's texts are appended to what the key already has.
  // Call it after Finish.
  std::map<uint32_t, std::vector<uint32_t>> Lists() {
    std::map<uint32_t, std::vector<uint32_t>> out;
    TextListScanner scanner(*m_files, FileCode(kRowWordText));
    EXPECT_TRUE(scanner.Open());
    TextListRecord r;
    std::vector<uint32_t> texts;
    while (scanner.Next(r)) {
      EXPECT_TRUE(DecodeTextListRecord(r, texts));
      auto& list = out[r.key];
      list.insert(list.end(), texts.begin(), texts.end());
    }
    return out;
  }

  FieldFlagTable m_flags{};
};

TEST_F(WordIndexBuilderTest, PositionsAndUnitsMatchTheFixtures) {
  WordIndexBuilder builder(*m_files, m_flags);
  // In text 1, kW1 occurs twice in field 1, once on each side of a sentence break, yet its list
  // below names text 1 once: a list holds texts, not occurrences.
  const MarkerItem items[] = {
      Text(1),    Word(kW1, 1), Word(kW2, 1), Sentence(), Word(kW1, 1), Paragraph(), Word(kW3, 2),
      Text(2),    Word(kW2, 1),
  };
  builder.Feed(items);
  builder.Finish();
  EXPECT_TRUE(SameBytes(LoadFixture("address.hex"), ReadFile(FileCode(kRowAddress))));
  EXPECT_TRUE(SameBytes(LoadFixture("location.hex"), ReadFile(FileCode(kRowLocation))));
  EXPECT_TRUE(SameBytes(LoadFixture("parag.hex"), ReadFile(FileCode(kRowParag))));
  EXPECT_TRUE(SameBytes(LoadFixture("sentence.hex"), ReadFile(FileCode(kRowSentence))));
  // Head entries begin with text 32, and this run stops at text 2.
  EXPECT_TRUE(ReadFile(FileCode(kRowPargHead)).empty());

  // Lists per field, then the all-fields list (126) of each word of the bucket.
  const std::map<uint32_t, std::vector<uint32_t>> expected = {
      {WithField(kW1, 1), {1}},   {WithField(kW2, 1), {1, 2}}, {WithField(kW1, 126), {1}},
      {WithField(kW2, 126), {1, 2}}, {WithField(kW3, 2), {1}},    {WithField(kW3, 126), {1}},
  };
  EXPECT_EQ(Lists(), expected);
}

TEST_F(WordIndexBuilderTest, FieldsDecideWhatIsIndexedAndWhatTakesAPosition) {
  WordIndexBuilder builder(*m_files, m_flags);
  builder.Feed(Word(kW1, 1));  // before any text: dropped
  const MarkerItem items[] = {
      Text(1),
      Word(kW1, 4),                      // NOINDEX: no list, no position
      Word(kW1, 125),                    // virtual field: position 1, no list
      Word(kW1, 3),                      // position 2, field 3 counts as 0 in the units
      Word(kW1, 0, kMarkerNoPosition),   // the general-field copy shares position 2
      Word(kW2, 1),                      // position 3
  };
  builder.Feed(items);
  builder.Finish();
  // No key for kW1 in field 1 may appear, because only the word fed before Text(1) used it. kW1
  // occurs in fields 0 and 3, but its 126 list still names text 1 once.
  const std::map<uint32_t, std::vector<uint32_t>> expected = {
      {WithField(kW1, 0), {1}}, {WithField(kW1, 3), {1}}, {WithField(kW2, 1), {1}},
      {WithField(kW1, 126), {1}}, {WithField(kW2, 126), {1}},
  };
  EXPECT_EQ(Lists(), expected);
  // Each entry is a count byte followed by that many u16 positions, low byte first: 1, then 2 0.
  const auto location = ReadFile(FileCode(kRowLocation));
  // w1: one position (2, its two items deduplicated); w2: position 3.
  const std::vector<uint8_t> start = {1, 2, 0, 1, 3, 0};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), location.begin()));
  // Units: field 0 first (the virtual-field word), then field 1 at position 3.
  const auto parag = ReadFile(FileCode(kRowParag));
  // 5 data bytes follow the length. Field 0 has one unit of 2 words, from positions 1 and 2; the
  // copy without a position adds nothing. 255 stands between the fields, then field 1 has a unit
  // of 1 word.
  const std::vector<uint8_t> text1 = {5, 0, 2, 255, 1, 1};
  EXPECT_TRUE(std::equal(text1.begin(), text1.end(), parag.begin()));
}

TEST_F(WordIndexBuilderTest, TextsPassedOverKeepTheUnitFilesAligned) {
  WordIndexBuilder builder(*m_files, m_flags);
  // The gaps matter: a skipped text still takes one byte, so a reader can step from text to text.
  // Texts 32 and 64 are the ones that get head entries.
  for (uint32_t t : {1u, 3u, 32u, 33u, 64u}) {
    builder.Feed(Text(t));
    builder.Feed(Word(kW1, 1));
  }
  builder.Feed(Text(2));  // out of order: reported, its units left out
  builder.Finish();
  EXPECT_TRUE(m_sink.Saw("Textnumbers out of order: this=2 last=64."));
  const auto parag = ReadFile(FileCode(kRowParag));
  const auto head = ReadFile(FileCode(kRowPargHead));
  // Text 1: 02 01 01; text 2: 255; text 3: 02 01 01; texts 4-31: 255 each.
  EXPECT_EQ(parag[0], 2);
  EXPECT_EQ(parag[3], 255);
  EXPECT_EQ(parag[4], 2);
  for (int i = 7; i < 7 + 28; ++i) EXPECT_EQ(parag[static_cast<size_t>(i)], 255) << i;
  // The head holds where texts 32 and 64 begin.
  EXPECT_EQ(GetU24(head.data()), 35u);
  EXPECT_EQ(parag[35], 2);
  // Texts 32 and 33 take 3 bytes each and texts 34 to 63 one byte each, so text 64 starts at 35 +
  // 3 + 3 + 30 = 71.
  EXPECT_EQ(GetU24(head.data() + 3), 35u + 3 + 3 + 30);
  // Two 3-byte entries fill only 6 bytes; the file is padded to a whole block.
  EXPECT_EQ(head.size(), 2048u);
}

TEST_F(WordIndexBuilderTest, LongUnitsAndRepeatedWordsUseTheWideForms) {
  WordIndexBuilder builder(*m_files, m_flags);
  builder.Feed(Text(1));
  for (int i = 0; i < 300; ++i) builder.Feed(Word(kW1, 1));
  builder.Finish();
  const auto location = ReadFile(FileCode(kRowLocation));
  EXPECT_EQ(location[0], 0);  // more than 255 positions: 0 and a u16 count
  EXPECT_EQ(GetU16(location.data() + 1), 300);
  EXPECT_EQ(GetU16(location.data() + 3), 1);
  // Positions start at byte 3 with two bytes each, so the 300th lies at 3 + 598 = 601.
  EXPECT_EQ(GetU16(location.data() + 3 + 2 * 299), 300);
  const auto parag = ReadFile(FileCode(kRowParag));
  // Data: the field, then a unit of 300 words as 0 and a u16.
  const std::vector<uint8_t> text1 = {4, 1, 0, 44, 1};
  EXPECT_TRUE(std::equal(text1.begin(), text1.end(), parag.begin()));
}

TEST_F(WordIndexBuilderTest, PositionsOfOneWordInOneTextAreCapped) {
  WordIndexBuilder builder(*m_files, m_flags);
  builder.Feed(Text(1));
  // Five words more than the cap: the stored count must stop at the cap, and the overrun is
  // reported.
  for (uint32_t i = 0; i < kMaxPositionsPerText + 5; ++i) builder.Feed(Word(kW1, 1));
  builder.Finish();
  EXPECT_TRUE(m_sink.Saw("occurs more than 10240 times in text 1"));
  const auto location = ReadFile(FileCode(kRowLocation));
  EXPECT_EQ(location[0], 0);
  EXPECT_EQ(GetU16(location.data() + 1), kMaxPositionsPerText);
}

// Occurrences that outgrow the memory bound go through run files and come
// back in the order they came: the lists, positions and units are the same
// bytes as when everything stays in memory.
TEST_F(WordIndexBuilderTest, ARunPastTheMemoryBoundWritesTheSameFiles) {
  std::vector<MarkerItem> items;
  // A fixed seed and unsigned arithmetic that wraps give the same items on every run. The shift by
  // 33 leaves the top 31 bits, which fit a uint32_t.
  uint64_t x = 7;
  auto next = [&x] { return static_cast<uint32_t>((x = x * 6364136223846793005ull + 1442695040888963407ull) >> 33); };
  for (uint32_t text = 1; text <= 60; ++text) {
    items.push_back(Text(text));
    for (int w = 0; w < 300; ++w) {
      const uint32_t r = next();
      const uint32_t code = ((r % 7) << 23) | (130 + (r >> 8) % 40);  // 7 buckets, 40 words each
      items.push_back(Word(code, 1 + (r >> 16) % 3, (r >> 20) % 9 == 0 ? kMarkerNoPosition : 0));
      // Both breaks test the same bits of r, so a value of 0 there adds a sentence break and then
      // a paragraph break.
      if ((r >> 24) % 17 == 0) items.push_back(Sentence());
      if ((r >> 24) % 53 == 0) items.push_back(Paragraph());
    }
  }
  const FileRow rows[] = {kRowWordText, kRowAddress, kRowLocation, kRowParag, kRowSentence};
  std::vector<std::vector<uint8_t>> in_memory;
  // The default bound must come first: its files become the reference for the run with 512. Both
  // runs use the same textbase root, so the bytes are copied out in between.
  for (const size_t bound : {KeyBuckets::kDefaultMemoryBound, size_t{512}}) {
    {
      WordIndexBuilder builder(*m_files, m_flags, false, kVirtualField, bound);
      builder.Feed(items);
      EXPECT_EQ(builder.Items(), items.size());
      builder.Finish();
      // Makes sure the two runs really took different paths; without it the comparison could pass
      // with nothing spilled.
      EXPECT_EQ(builder.SpilledBytes() > 0, bound == 512);
    }
    std::vector<std::vector<uint8_t>> files;
    for (FileRow row : rows) files.push_back(ReadFile(FileCode(row)));
    if (in_memory.empty()) {
      in_memory = files;
      continue;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      // Two empty files would compare equal, so emptiness is ruled out first.
      EXPECT_FALSE(files[i].empty());
      EXPECT_TRUE(files[i] == in_memory[i]) << "file row " << rows[i];
    }
  }
}

TEST_F(WordIndexBuilderTest, UnitOffsetsPastTheHeadLimitEndTheRun) {
  // The limit is 100 bytes. A text with words takes at least 3 (length, field, one unit), so text
  // 64 would start at 63 * 3 = 189 or later, too far for its head entry.
  UnitWriter units(*m_files, 100);
  EXPECT_THROW(
      {
        for (uint32_t t = 1; t <= 64; ++t) {
          units.StartText(t);
          for (int i = 0; i < 10; ++i) {
            units.Word(1);
            units.SentenceBreak();
          }
        }
      },
      TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("3-byte head entries"));
}

}  // namespace
}  // namespace vorn::textbase
