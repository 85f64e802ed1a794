// Document sets and result lists: set operations, copy on write, navigation,
// the saved form (record types 0, 2 and 3, continuations) and its damage.
#include <algorithm>
#include <random>
#include <sstream>

#include "format/little_endian.h"
#include "search/results/result_cursor.h"
#include "search/results/result_list.h"
#include "search/results/segment_array.h"
#include "search/readers/text_list_reader.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

using vorn::format::GetU16;
using vorn::format::GetU32;

// With no texts SetAt is not called at all, so the list may have no set; callers must reckon with
// GetSet() returning null.
CVornResultList ListOf(const std::vector<uint32_t>& texts, int16_t db = 1) {
  CVornResultList list(db);
  for (uint32_t t : texts) list.SetAt(t, 1);
  return list;
}

// Treats a list without a set as an empty one, so that tests can compare both in the same way.
std::vector<uint32_t> TextsOf(const CVornResultList& list) {
  return list.GetSet() != nullptr ? list.GetSet()->GetTexts() : std::vector<uint32_t>{};
}

// Gives count numbers starting at first: Range(7, 9000, 97) runs from 7 to 7 + 8999 * 97 = 872910.
std::vector<uint32_t> Range(uint32_t first, uint32_t count, uint32_t step = 1) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(first + i * step);
  return out;
}

TEST(ResultSetTest, SetOperationsSegmentBySegment) {
  const uint32_t b = CVornRealResultList::kSegmentBits;  // texts of the next segment start here
  struct Case {
    const char* name;
    std::vector<uint32_t> left, right;
    char op;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"or joins", {1, 5, b + 2}, {5, 7, 3 * b}, '|', {1, 5, 7, b + 2, 3 * b}},
      {"and keeps the common", {1, 5, b + 2, 3 * b}, {5, b + 2, b + 3}, '&', {5, b + 2}},
      {"and drops a segment the other lacks", {1, 3 * b + 1}, {1}, '&', {1}},
      {"minus removes", {1, 5, b + 2}, {5, 9, b + 2}, '-', {1}},
      {"or with empty keeps", {1, 2}, {}, '|', {1, 2}},
      {"and with empty empties", {1, 2}, {}, '&', {}},
      {"minus of empty keeps", {1, 2}, {}, '-', {1, 2}},
      {"empty left takes the other for or", {}, {4, b}, '|', {4, b}},
      {"empty left stays empty for and", {}, {4}, '&', {}},
      {"highest text number", {0xFFFFFE}, {1, 0xFFFFFE}, '&', {0xFFFFFE}},
  };
  // Installed as the search host for the length of the test. It has no database, so a lookup of
  // number 1 gives null; set operations have to do without one.
  TestHost host;
  for (const Case& c : cases) {
    CVornResultList left = ListOf(c.left), right = ListOf(c.right);
    if (c.op == '|') left |= right;
    if (c.op == '&') left &= right;
    if (c.op == '-') left -= right;
    EXPECT_EQ(TextsOf(left), c.expected) << c.name;
    EXPECT_EQ(left.GetCount(), static_cast<int32_t>(c.expected.size())) << c.name;
    // The operators may take over segments from the right side, but must not share them in a way
    // that changes it.
    EXPECT_EQ(TextsOf(right), c.right) << c.name << ": the right side is unchanged";
    if (left.GetSet() != nullptr) {
      // A segment that loses its last text must become null. In {1, 3 * b + 1} & {1} this concerns
      // segment 3, which the right side lacks.
      for (uint32_t i = 0; i < left.GetSet()->GetSegments().GetSize(); ++i) {
        const CVornFixedBitArray* s = left.GetSet()->GetSegments().GetAt(i);
        EXPECT_TRUE(s == nullptr || !s->IsEmpty()) << c.name << ": empty segment " << i << " kept";
      }
    }
  }
}

TEST(ResultSetTest, ChangesOfASharedSetGoToACopy) {
  TestHost host;
  CVornResultList a = ListOf({1, 2, 3});
  CVornRealResultList* shared = a.GetSet();
  CVornResultList b = a;
  EXPECT_EQ(b.GetSet(), shared);
  // The two holders are a and b. The plain pointer shared does not count.
  EXPECT_EQ(shared->GetRefCount(), 2);
  // b leaves the shared set for a copy of its own, which brings the count of the old set back to
  // 1.
  b.SetAt(9, 1);
  EXPECT_NE(b.GetSet(), shared);
  EXPECT_EQ(TextsOf(a), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(TextsOf(b), (std::vector<uint32_t>{1, 2, 3, 9}));
  EXPECT_EQ(shared->GetRefCount(), 1);
  // A sole holder changes its set in place.
  a.SetAt(2, 0);
  // The same pointer shows that no copy was made: a was the one holder left when text 2 was
  // removed.
  EXPECT_EQ(a.GetSet(), shared);
  // Adding what is there, or removing what is not, changes nothing.
  b = a;
  b.SetAt(1, 1);
  b.SetAt(77, 0);
  // Both calls ask for a state that is already there, so b stays on a's set although it is shared.
  // Copying before looking would fail here.
  EXPECT_EQ(b.GetSet(), shared);
  // The set operations copy a shared set too.
  CVornResultList c = a;
  // c and a share {1, 3} at this point, so the union must go into a copy and leave a with two
  // texts.
  c |= ListOf({100});
  EXPECT_EQ(TextsOf(a), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(TextsOf(c), (std::vector<uint32_t>{1, 3, 100}));
  // Text 0 and texts past the last are never members.
  a.SetAt(0, 1);
  // 0xFFFFFF is one past the highest text number, 0xFFFFFE. Both calls are ignored and raise no
  // error.
  a.SetAt(0xFFFFFF, 1);
  EXPECT_EQ(TextsOf(a), (std::vector<uint32_t>{1, 3}));
}

TEST(ResultSetTest, NavigationAcrossSegments) {
  TestHost host;
  const uint32_t b = CVornRealResultList::kSegmentBits;
  // Chosen for the segment edges: b - 1 is the last text of segment 0, b the first of segment 1,
  // and 5 * b + 7 lies behind segments without texts. The last one is the highest number allowed.
  const std::vector<uint32_t> texts = {3, b - 1, b, 5 * b + 7, 0xFFFFFE};
  CVornResultList list = ListOf(texts);
  const CVornRealResultList& set = *list.GetSet();
  EXPECT_EQ(set.First(), 3);
  EXPECT_EQ(set.Last(), 0xFFFFFE);
  for (size_t i = 0; i < texts.size(); ++i) {
    // GetNth and Rank are inverse to each other and count from 0. GetAt gives the same order as
    // long as the list has no sort key.
    EXPECT_EQ(set.GetNth(static_cast<int32_t>(i)), static_cast<int32_t>(texts[i]));
    EXPECT_EQ(set.Rank(texts[i]), static_cast<int32_t>(i));
    EXPECT_EQ(list.GetAt(static_cast<int32_t>(i)), static_cast<int32_t>(texts[i]));
    if (i + 1 < texts.size()) {
      EXPECT_EQ(set.Next(texts[i]), static_cast<int32_t>(texts[i + 1]));
    }
    if (i > 0) {
      EXPECT_EQ(set.Prev(texts[i]), static_cast<int32_t>(texts[i - 1]));
    }
  }
  // -1 stands for "no such text" at both ends; it cannot be mistaken for a text number.
  EXPECT_EQ(set.Next(0xFFFFFE), -1);
  EXPECT_EQ(set.Prev(3), -1);
  // The start need not be a member: from 4 the search goes on to b - 1, and from 3 * b it goes
  // back over empty segments to b.
  EXPECT_EQ(set.Next(4), static_cast<int32_t>(b - 1));
  EXPECT_EQ(set.Prev(3 * b), static_cast<int32_t>(b));
  // Five texts have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(set.GetNth(5), -1);
  EXPECT_EQ(set.Rank(4), -1);
  std::vector<int32_t> positions;
  // The answers come in the order of the question, not of the set: b is at index 2, 4 is missing
  // and gives -1, 3 is at index 0.
  list.GetPositions({b, 4, 3}, positions);
  EXPECT_EQ(positions, (std::vector<int32_t>{2, -1, 0}));

  CVornResultListCursor cursor(list);
  std::vector<uint32_t> walked;
  // The end is told by a negative value and not by 0, in line with the navigation of the set.
  for (int32_t t = cursor.First(); t >= 0; t = cursor.Next()) walked.push_back(static_cast<uint32_t>(t));
  EXPECT_EQ(walked, texts);

  CVornResultList empty(1);
  EXPECT_EQ(empty.First(), -1);
  EXPECT_EQ(empty.GetAt(0), -1);
  // A cursor over an empty list must be usable: First and Current report -1 and do not fail.
  CVornResultListCursor none(empty);
  EXPECT_EQ(none.First(), -1);
  EXPECT_EQ(none.Current(), -1);
}

TEST(ResultSetTest, CursorKeepsItsPlaceWhenTextsGo) {
  TestHost host;
  // Made without a list, so that the cursor becomes its one holder and the changes below reach the
  // very set it walks.
  auto* set = new CVornRealResultList(1);
  for (uint32_t t : {2u, 4u, 6u}) set->SetAt(t, true);  // no holder yet: changed in place
  CVornResultListCursor cursor(set);                     // the cursor holds it now
  EXPECT_EQ(cursor.First(), 2);
  EXPECT_EQ(cursor.Next(), 4);
  // SetAt returns the set that has the change: the same pointer when it was made in place, a copy
  // when others hold the set.
  EXPECT_EQ(set->SetAt(4, false), set);  // the cursor is the only holder
  // The current text 4 is gone, so the cursor moves on to the next one, 6.
  EXPECT_EQ(cursor.Current(), 6);
  EXPECT_EQ(set->SetAt(6, false), set);
  // After 6 nothing follows, so the cursor falls back to the text before it, 2, which is then the
  // single member.
  EXPECT_EQ(cursor.Current(), 2);
  EXPECT_EQ(cursor.Prev(), -1);
  CVornFixedPtrArray segments(2);
  EXPECT_EQ(segments.GetAt(1), nullptr);
  // A position that was not filled and one far beyond the size both read as null, so callers need
  // no range check of their own.
  EXPECT_EQ(segments.GetAt(5000), nullptr);
}

// ---- the saved form --------------------------------------------------------------------

struct RecordHeader {
  // The bit 0x80 says that another record follows: two records have the types 0x83 and 2, the last
  // one without the bit.
  uint8_t type;
  // Does not cover the whole record: in a saved block a record takes 13 + length bytes, of which 7
  // are the header read here.
  uint16_t length;
  uint32_t count;
};

// Walks a block by its headers: a record count of four bytes, then the records, with type at 0,
// length at 1 and count at 3. For {1, 5} the one record takes 13 + 12 = 25 bytes, so the walk ends
// at 29.
std::vector<RecordHeader> RecordsOf(const std::string& block) {
  std::vector<RecordHeader> out;
  // An empty set encodes to no bytes at all, not to a count of 0, so there is no count to read.
  if (block.empty()) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  const uint32_t n = GetU32(p);
  size_t pos = 4;
  for (uint32_t i = 0; i < n; ++i) {
    out.push_back({p[pos], GetU16(p + pos + 1), GetU32(p + pos + 3)});
    pos += 13 + GetU16(p + pos + 1);
  }
  // Ending exactly at the block's end shows that the lengths and the padding agree with the record
  // count.
  EXPECT_EQ(pos, block.size());
  return out;
}

TEST(ResultSetTest, EncodingChoosesTheRecordTypes) {
  TestHost host;
  struct Case {
    const char* name;
    std::vector<uint32_t> texts;
    std::vector<uint8_t> types;
  };
  std::vector<uint32_t> wide;  // 4089 items that span too far for a bitmap
  // 4089 of these texts span over 160000 numbers. A bitmap of that range would need about 20000
  // bytes, the list 8180.
  for (uint32_t i = 0; i < 5000; ++i) wide.push_back(1 + i * 40);
  // 40000 to 42999 share the same upper part, so the list stays small enough for a single record.
  std::vector<uint32_t> high = Range(40000, 3000);  // past 32767: high items
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one text", {7}, {0}},
      {"2046 texts: one list of int32", Range(1, 2046), {0}},
      {"2047 texts: u16 items", Range(1, 2047), {2}},
      {"full and dense: a bitmap, then the rest", Range(1, 5000), {0x83, 2}},
      {"full and wide: a closed list, then the rest", wide, {0x82, 2}},
      {"texts above 32767", high, {2}},
      {"dense over many records", Range(100, 20000), {0x83, 0x83, 0x83, 0x83, 2}},
  };
  for (const Case& c : cases) {
    CVornResultList list = ListOf(c.texts);
    const std::string block = list.GetSet() != nullptr ? list.GetSet()->EncodeRecords() : std::string();
    std::vector<uint8_t> types;
    for (const RecordHeader& r : RecordsOf(block)) types.push_back(r.type);
    EXPECT_EQ(types, c.types) << c.name;
    CVornRealResultList decoded(1);
    // The empty case runs through here too: a block of size 0 is valid and decodes to an empty
    // set.
    EXPECT_EQ(decoded.DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size()), 1) << c.name;
    EXPECT_EQ(decoded.GetTexts(), c.texts) << c.name;
  }
  // A closed list holds 4089 items and 8180 bytes with its end mark.
  CVornResultList list = ListOf(wide);
  const auto records = RecordsOf(list.GetSet()->EncodeRecords());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].count, 4089u);
  // 4089 items and the end mark are 4090 values of two bytes, which makes 8180.
  EXPECT_EQ(records[0].length, 8180u);
}

TEST(ResultSetTest, EncodedBytesOfSmallSets) {
  TestHost host;
  // {1, 5}: one record, type 0, length 4 * 2 + 4, count 2, the texts, 0,
  // then the padding up to 13 + length.
  const std::string expected =
      std::string("\x01\x00\x00\x00", 4) + std::string("\x00\x0c\x00\x02\x00\x00\x00", 7) +
      std::string("\x01\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00", 12) + std::string(6, '\0');
  // The numbers are little-endian, and the block has 29 bytes: 4 for the record count and 25 for
  // the record. The explicit lengths above are needed because the literals contain zero bytes.
  EXPECT_EQ(ListOf({1, 5}).GetSet()->EncodeRecords(), expected);
}

TEST(ResultSetTest, DecodesHandMadeRecords) {
  TestHost host;
  // Records as the text lists store them: a list with a high item and the
  // skipped value 0xFFFFFF, a bitmap, and a list that continues another.
  std::string list2 = std::string("\x82\x0c\x00\x04\x00\x00\x00", 7) +
                      std::string("\xff\x7f\x01\x80\x00\x00\xff\x81\xff\x7f\x00\x80", 12);
  // The base is 16. Bits 0 and 2 of the first byte give 16 and 18, bit 7 of the second gives 16 +
  // 8 + 7 = 31. The length 2 counts the bitmap bytes without the four of the base.
  std::string bitmap3 = std::string("\x03\x02\x00\x03\x00\x00\x00", 7) + std::string("\x10\x00\x00\x00", 4) +
                        std::string("\x05\x80", 2);
  CVornRecordList records;
  // 32767 fits into one item. 32768 needs a high item, 0x8001, and a low item 0: 1 * 32768 + 0.
  // The pair 0x81FF, 0x7FFF gives 511 * 32768 + 32767 = 0xFFFFFF, which is skipped, and 0x8000
  // ends the list.
  records.Append(reinterpret_cast<const uint8_t*>(list2.data()), list2.size());
  records.Append(reinterpret_cast<const uint8_t*>(bitmap3.data()), bitmap3.size());
  CVornRealResultList set(1);
  ASSERT_EQ(set.DecodeRecords(records), 1);
  // 32767, 32768 from the list (0xFFFFFF skipped), 16, 18, 31 from the bitmap.
  EXPECT_EQ(set.GetTexts(), (std::vector<uint32_t>{16, 18, 31, 32767, 32768}));
  // Adding keeps what is there.
  CVornRecordList more;
  const std::string plain = std::string("\x00\x08\x00\x01\x00\x00\x00", 7) + std::string("\x09\x00\x00\x00\x00\x00\x00\x00", 8);
  more.Append(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  // The record brings the single text 9, which is new, so the count goes from 5 to 6.
  ASSERT_EQ(set.AddRecords(more), 1);
  EXPECT_EQ(set.GetCount(), 6);
}

TEST(ResultSetTest, DamagedRecordsAreRefused) {
  TestHost host;
  // Each entry breaks one rule. The second announces 16 bytes and has two; in the fourth the base
  // 0xFFFFF8 is a valid multiple of 8, but its second byte would start at 0x1000000, past the last
  // text.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"unknown type", std::string("\x05\x00\x00\x00\x00\x00\x00", 7)},
      {"payload past the record", std::string("\x02\x10\x00\x01\x00\x00\x00\x01\x00", 9)},
      {"bitmap base not a multiple of 8", std::string("\x03\x01\x00\x01\x00\x00\x00\x03\x00\x00\x00\x01", 12)},
      {"bitmap past the last text", std::string("\x03\x02\x00\x01\x00\x00\x00\xf8\xff\xff\x00\x01\x01", 13)},
      {"int32 text too large", std::string("\x00\x04\x00\x01\x00\x00\x00\xff\xff\xff\x7f", 11)},
  };
  for (const auto& [name, bytes] : damaged) {
    CVornRecordList records;
    records.Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CVornRealResultList set(1);
    // The set starts with a text in it, to show that a refused decode empties the set and does not
    // leave the old content standing.
    set.SetAt(3, true);
    EXPECT_EQ(set.DecodeRecords(records), 0) << name;
    EXPECT_TRUE(set.IsEmpty()) << name;
  }
}

// Gives the saved sets a database to belong to: the saved form carries its name and its
// field-definition time. The one document does not limit the sets, since loading does not compare
// their texts with the textbase.
class SavedSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestDocument> docs(1);
    docs[0].items = {W("word", 0)};
    m_project = std::make_unique<TestProject>(m_folder.Path(), std::vector<TestField>{{0, "general", kGeneral | kIndexed}},
                                              docs);
    m_db = OpenDatabase(m_project->CfgPath());
    ASSERT_FALSE(m_db->IsFailed());
    // Number 2, not the default 1 of ListOf, so lists in these tests must name it to find the
    // database.
    m_host.Add(2, m_db.get());
  }
  // Returns the bytes of a good save, which the tests then load, cut or damage.
  std::string Saved(const std::vector<uint32_t>& texts) {
    std::ostringstream out;
    EXPECT_EQ(ListOf(texts, 2).Save(out), 1);
    return out.str();
  }

  TempFolder m_folder;
  TestHost m_host;
  std::unique_ptr<TestProject> m_project;
  std::unique_ptr<CVornDatabase> m_db;
};

TEST_F(SavedSetTest, SavedAndLoadedUnderTheDatabasesNumber) {
  // The sets cover the different encodings: a single text, the longest int32 list, a dense run, a
  // wide spread and the highest text number.
  const std::vector<std::vector<uint32_t>> sets = {{1}, Range(1, 2046), Range(1, 30000), Range(7, 9000, 97),
                                                   {3, 0xFFFFFE}};
  for (const auto& texts : sets) {
    std::istringstream in(Saved(texts));
    CVornResultList list(2);
    ASSERT_EQ(list.Load(in), 1);
    EXPECT_EQ(TextsOf(list), texts);
  }
  // The frame: magic, the index name, the time, the block.
  const std::string bytes = Saved({1, 5});
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x34\x12\x00\x00", 4));
  EXPECT_EQ(bytes.substr(4, 4 + 6), std::string("\x06\x00\x00\x00", 4) + "manual");
  // The time stands at 14, after 4 bytes of magic, 4 of name length and the 6 of "manual".
  EXPECT_EQ(static_cast<int32_t>(GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + 14)),
            m_db->GetFieldDefinitionTime());
  // An empty set saves an empty block and loads back empty.
  std::ostringstream out;
  // Saved from a set that exists but has no texts; this must succeed like any other save.
  EXPECT_EQ(CVornRealResultList(2).Save(out), 1);
  std::istringstream in(out.str());
  CVornResultList list(2);
  EXPECT_EQ(list.Load(in), 1);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(SavedSetTest, LoadRefusesSetsOfAnotherTextbaseOrBuild) {
  const std::string good = Saved(Range(1, 3000));
  // Overwrites bytes in a copy without changing its size, so the fields behind them keep their
  // offsets.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // The offsets follow the frame for the six-letter name: magic at 0, name length at 4, name at 8,
  // time at 14, block length at 18, and the block with its record count at 22.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"magic", with(0, std::string("\x35\x12", 2))},
      {"name length", with(4, std::string("\x05", 1))},
      {"name", with(8, "Manual")},
      {"field-definition time", with(14, std::string(4, '\x01'))},
      {"block length beyond the file", with(18, std::string("\xff\xff\xff\x0f", 4))},
      {"negative block length", with(18, std::string("\xff\xff\xff\xff", 4))},
      {"record count beyond the block", with(22, std::string("\xff\xff\x00\x00", 4))},
      {"truncated", good.substr(0, good.size() - 100)},
      {"empty file", std::string()},
  };
  for (const auto& [name, bytes] : cases) {
    std::istringstream in(bytes);
    CVornResultList list(2);
    EXPECT_EQ(list.Load(in), 0) << name;
    // Refusal must not leave a half-read set behind, wherever in the file it happened.
    EXPECT_TRUE(list.IsEmpty()) << name;
  }
  // A set with other holders is not overwritten.
  CVornResultList a = ListOf({4}, 2), b = a;
  std::istringstream in(good);
  // Called on the set itself, past the list's copy on write. Loading here would change b as well,
  // so the set has to refuse.
  EXPECT_EQ(a.GetSet()->Load(in), 0);
  EXPECT_EQ(TextsOf(b), (std::vector<uint32_t>{4}));
}

// Random bytes changed in a saved set, and some copies cut short. The
// saved form has no checksum, so a changed text number may load as another
// one; what a load may never give is a set that is not one: it is refused
// and leaves the list empty, or it loads a set of valid text numbers in
// ascending order, as many as the list counts. A copy cut inside the block
// its frame announces is always refused.
TEST_F(SavedSetTest, RandomDamageLoadsASetOrNone) {
  // The texts run from 5 to 36002, so the records also contain numbers above 32767.
  const std::string good = Saved(Range(5, 12000, 3));
  // The fixed seed gives the same damage on each run, so a reported round can be repeated.
  std::mt19937 random(1234);
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::string s = good;
    const int flips = 1 + static_cast<int>(random() % 8);
    // The new byte can equal the old one, so a copy may also come through unchanged.
    for (int f = 0; f < flips; ++f) s[random() % s.size()] = static_cast<char>(random());
    const bool cut = round % 3 == 0;
    // The remainder is smaller than the size, so the copy loses at least one byte and can end up
    // empty.
    if (cut) s.resize(random() % s.size());
    std::istringstream in(s);
    CVornResultList list(2);
    if (list.Load(in) == 0) {
      EXPECT_TRUE(list.IsEmpty()) << round;
      continue;
    }
    ++loaded;
    // A copy cut short whose frame (the 22 bytes before the block, with
    // the block's length) is intact lacks part of its block.
    const bool frameIntact = s.size() >= 22 && s.compare(0, 22, good, 0, 22) == 0;
    // The frame has to be intact for this check, because a damaged block length may announce a
    // shorter block that the cut copy still has in full.
    EXPECT_FALSE(cut && frameIntact) << round << ": a set cut to " << s.size() << " bytes loaded";
    const std::vector<uint32_t> texts = TextsOf(list);
    EXPECT_EQ(list.GetCount(), static_cast<int32_t>(texts.size())) << round;
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << round;
    // Equal neighbours would be duplicates; with the ascending order checked above this finds them
    // wherever they are.
    EXPECT_TRUE(std::adjacent_find(texts.begin(), texts.end()) == texts.end()) << round;
    for (uint32_t t : texts) {
      EXPECT_TRUE(t >= 1 && t <= 0xFFFFFE) << round << ": text " << t;
    }
  }
  // If every copy were refused, the checks on loaded sets would not have run and the test would
  // prove nothing.
  EXPECT_GT(loaded, 0);
}

TEST_F(SavedSetTest, ParkedSetsAreReadOnFirstUse) {
  const std::string path = m_folder.Path() + "/parked.rst";
  // Four other bytes come first, so the set starts at offset 4; this shows that the offset is
  // used.
  WriteFileBytes(path, "tree" + Saved({10, 20, 30}));
  auto* set = new CVornRealResultList(2);
  set->SetPendingFile(path, 4);
  CVornResultList list(set);
  // Neither parking the set nor giving it to a list reads the file. GetCount is the first call
  // that needs the texts.
  EXPECT_TRUE(set->IsPending());
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_FALSE(set->IsPending());

  auto* lost = new CVornRealResultList(2);
  // A missing file goes unnoticed here and shows up as an exception at the first use, so code that
  // parks a set must expect the error later.
  lost->SetPendingFile(m_folder.Path() + "/missing.rst", 0);
  CVornResultList gone(lost);
  EXPECT_THROW(gone.GetCount(), CVornUserException);
}

}  // namespace
}  // namespace vorn::search::test
