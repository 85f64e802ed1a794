// The text-list reader over lists written by the textbase writer: record
// chains across pages, the store cut into part files, and numeric lists
// whose continuation entries (key + 1) meet real keys.
#include "index/textbase/messages.h"
#include "index/textbase/preload.h"
#include "index/textbase/text_list.h"
#include "index/textbase/textbase_files.h"
#include "search/results/result_list.h"
#include "search/readers/text_list_reader.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

namespace tb = vorn::textbase;

std::vector<uint32_t> Every(uint32_t first, uint32_t last, uint32_t step) {
  std::vector<uint32_t> out;
  for (uint32_t t = first; t <= last; t += step) out.push_back(t);
  return out;
}

class TextListReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestDocument> docs(1);
    docs[0].items = {W("word", 1)};
    m_project = std::make_unique<TestProject>(
        m_folder.Path(), std::vector<TestField>{{0, "general", kGeneral | kIndexed}, {1, "text", kIndexed}}, docs);
    m_files = std::make_unique<tb::TextbaseFiles>();
    m_files->SetRoot(m_project->Root());
    m_files->SetTempFolder(m_folder.Path() + "/tmp");
  }
  std::unique_ptr<CVornDatabase> Open() {
    auto db = OpenDatabase(m_project->CfgPath());
    EXPECT_FALSE(db->IsFailed());
    m_host.Add(1, db.get());
    return db;
  }

  TempFolder m_folder;
  TestHost m_host;
  std::unique_ptr<TestProject> m_project;
  std::unique_ptr<tb::TextbaseFiles> m_files;
};

TEST_F(TextListReaderTest, ChainsAcrossPagesAndPartFiles) {
  // Keys in ascending order: a dense list (bitmaps with continuations), a
  // wide one (closed lists with continuations over several pages), and many
  // small ones between them.
  std::map<uint32_t, std::vector<uint32_t>> lists;
  lists[0x00810082] = Every(1, 150000, 1);
  for (uint32_t k = 0; k < 300; ++k) lists[0x00820082 + 8 * k] = Every(1 + k, 5000 + k, 97);
  lists[0x00900082] = Every(3, 900000, 41);
  lists[0x00910082] = {5, 70000, 0xFFFFFE};
  tb::TextListLimits limits;
  limits.cutEntries = 3;  // a new part file every three pages
  {
    auto writer = tb::TextListWriter::ForWords(*m_files, false, limits);
    for (const auto& [key, texts] : lists) writer.AddList(key, texts);
    writer.Close();
    ASSERT_GE(writer.Parts(), 2u);
  }
  tb::WritePreloadFile(*m_files, false);
  auto db = Open();
  for (const auto& [key, texts] : lists) {
    CVornResultList list(1, key);
    ASSERT_EQ(list.GetSet()->GetTexts(), texts) << std::hex << key;
  }
  for (uint32_t absent : {0u, 0x00810083u, 0x00800000u, 0x00920000u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(CVornResultList(1, absent).IsEmpty()) << std::hex << absent;
  }
  // A range walk visits the lists in key order, each whole.
  CVornTextListFile reader(*db);
  std::vector<uint32_t> keys;
  ASSERT_EQ(reader.ScanRange(0x00820082, 0x00900082, [&](uint32_t key, const CVornRecordList& records) {
    CVornRealResultList set(1);
    EXPECT_EQ(set.DecodeRecords(records), 1);
    EXPECT_EQ(set.GetTexts(), lists[key]) << std::hex << key;
    keys.push_back(key);
    return true;
  }), 1);
  EXPECT_EQ(keys.size(), 301u);
  EXPECT_EQ(keys.back(), 0x00900082u);
}

TEST_F(TextListReaderTest, NumericContinuationsAreNotTakenForTheirKeyPlusOne) {
  // Value 10 has a long chain: its continuation entries carry key 11, which
  // is also a value of its own.
  std::map<uint32_t, std::vector<uint32_t>> lists;
  lists[10] = Every(2, 2000000, 53);
  lists[11] = {7, 8, 9};
  lists[12] = Every(1, 40000, 3);
  lists[500] = {1};
  {
    auto writer = tb::TextListWriter::ForNumericField(*m_files, 4);
    for (const auto& [key, texts] : lists) writer.AddList(key, texts);
    writer.Close();
  }
  auto db = Open();
  CVornTextListFile numbers(*db, 4u);
  for (const auto& [key, texts] : lists) {
    CVornRecordList records;
    ASSERT_GT(numbers.ReadRecords(key, records), 0u) << key;
    CVornRealResultList set(1);
    ASSERT_EQ(set.DecodeRecords(records), 1);
    EXPECT_EQ(set.GetTexts(), texts) << key;
  }
  CVornRecordList none;
  EXPECT_EQ(numbers.ReadRecords(13, none), 0u);
  // Every range start, also one inside value 10's chain.
  for (uint32_t low : {1u, 10u, 11u, 12u, 13u}) {
    std::vector<uint32_t> seen;
    numbers.ScanRange(low, 600, [&](uint32_t key, const CVornRecordList& records) {
      CVornRealResultList set(1);
      EXPECT_EQ(set.DecodeRecords(records), 1);
      EXPECT_EQ(set.GetTexts(), lists[key]) << key;
      seen.push_back(key);
      return true;
    });
    std::vector<uint32_t> expected;
    for (const auto& [key, texts] : lists) {
      if (key >= low) expected.push_back(key);
    }
    EXPECT_EQ(seen, expected) << "from " << low;
  }
  // The walk stops when asked to.
  int visits = 0;
  numbers.ScanRange(1, 600, [&](uint32_t, const CVornRecordList&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

}  // namespace
}  // namespace vorn::search::test
