// Hit lists past their window of hits in memory: the other hits lie in
// spill files, every hit reads back in order, and a spill file that fails
// makes the list fail, never give fewer or other hits.
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "common/fault_file_system.h"
#include "search/query/query_distance.h"
#include "search/query/query_hits.h"
#include "search/query/query_positions.h"
#include "search/results/temp_files.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

// The library's spill folder and the window span of new lists for the life
// of the object.
class SpillSetting {
 public:
  explicit SpillSetting(uint32_t span = CVornLocationList::kWindowSpan) {
    VornSetSpillFolder(m_folder.Path());
    CVornLocationList::SetWindowSpan(span);
  }
  ~SpillSetting() {
    CVornLocationList::SetWindowSpan(CVornLocationList::kWindowSpan);
    VornSetSpillFolder("");
  }
  size_t Files() const {
    std::vector<vorn::platform::FolderEntry> entries;
    vorn::platform::Files().ListFolder(m_folder.Path(), entries);
    return entries.size();
  }

 private:
  TempFolder m_folder;
};

// Hit i of a long list: 1000 positions a text.
VornHit HitNumber(uint32_t i) { return VornHit::At(1 + i / 1000, static_cast<uint16_t>(1 + i % 1000)); }

std::vector<VornHit> Read(const CVornLocationList& list) {
  std::vector<VornHit> out;
  for (size_t i = 0; i < list.GetCount(); ++i) {
    const VornHit* hit = list.GetAt(i);
    if (hit == nullptr) {
      ADD_FAILURE() << "no hit " << i;
      break;
    }
    out.push_back(*hit);
  }
  return out;
}

bool SameHits(const std::vector<VornHit>& a, const std::vector<VornHit>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const VornHit& x, const VornHit& y) {
           return x.SameHit(y) && x.sentenceStart == y.sentenceStart && x.paragraphEnd == y.paragraphEnd;
         });
}

TEST(HitListSpillTest, AListOf250000HitsSpillsAndReadsBackEveryHitInOrder) {
  TestHost host;
  SpillSetting setting;
  std::vector<VornHit> expected;
  {
    CVornLocationList list;
    for (uint32_t i = 0; i < 250000; ++i) {
      expected.push_back(HitNumber(i));
      ASSERT_EQ(list.Add(expected.back()), 1);
      if (i == 199998) {
        EXPECT_FALSE(list.IsSpilled()) << "199999 hits fit in memory";
      }
    }
    EXPECT_TRUE(list.IsSpilled());
    EXPECT_GT(setting.Files(), 0u);
    ASSERT_EQ(list.GetCount(), 250000u);
    EXPECT_TRUE(SameHits(Read(list), expected));
    // The window holds at most 150,000 hits read back, and follows the
    // reader both ways.
    EXPECT_LE(list.HeldFrom(0).size(), 150000u);
    EXPECT_EQ(list.GetAt(249999)->wordStart, 1000);
    EXPECT_EQ(list.GetAt(100001)->text, 101u);
    EXPECT_EQ(list.GetAt(0)->wordStart, 1);
    EXPECT_EQ(list.GetAt(250000), nullptr);
    std::vector<uint32_t> texts;
    for (uint32_t t = 1; t <= 250; ++t) texts.push_back(t);
    EXPECT_EQ(list.GetTexts(), texts);

    // A copy reads the same; so does a list that takes it over.
    const CVornLocationList copy(list);
    EXPECT_TRUE(SameHits(Read(copy), expected));
    CVornLocationList moved(std::move(list));
    EXPECT_TRUE(SameHits(Read(moved), expected));
    EXPECT_TRUE(list.IsEmpty());
    moved.RemoveAll();
    EXPECT_FALSE(moved.IsSpilled());
  }
  EXPECT_EQ(setting.Files(), 0u) << "the spill files go with the lists";
}

// Hits that do not come in order, and doubles, into a list that has
// spilled, with a small window so that the window moves often.
TEST(HitListSpillTest, HitsOutOfOrderGoToTheirPlace) {
  TestHost host;
  SpillSetting setting(64);
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    CVornLocationList list;
    std::set<std::pair<uint32_t, uint16_t>> expected;
    for (int n = 0; n < 3000; ++n) {
      const uint32_t text = 1 + random() % 40;
      const uint16_t word = static_cast<uint16_t>(1 + random() % 100);
      const bool fresh = expected.emplace(text, word).second;
      ASSERT_EQ(list.Add(VornHit::At(text, word)), fresh ? 1 : 0) << n;
    }
    EXPECT_TRUE(list.IsSpilled());
    std::vector<VornHit> want;
    for (const auto& [text, word] : expected) want.push_back(VornHit::At(text, word));
    EXPECT_TRUE(SameHits(Read(list), want));

    // Merged with another spilled list, and taken whole from a batch.
    CVornLocationList other;
    std::vector<VornHit> batch;
    for (uint32_t t = 1; t <= 45; ++t) {
      for (uint16_t w = 1; w <= 150; w += 3) batch.push_back(VornHit::At(t, w));
    }
    std::shuffle(batch.begin(), batch.end(), random);
    other.Assign(batch);
    EXPECT_TRUE(other.IsSpilled());
    for (const VornHit& hit : batch) expected.emplace(hit.text, hit.wordStart);
    list.Append(other);
    want.clear();
    for (const auto& [text, word] : expected) want.push_back(VornHit::At(text, word));
    EXPECT_TRUE(SameHits(Read(list), want));
  }
}

// The proximity step over lists that spill gives the spans it gives over
// lists in memory.
TEST(HitListSpillTest, SpansOfSpilledListsAreThoseOfListsInMemory) {
  TestHost host;
  std::mt19937 random(11);
  std::vector<VornHit> ins, owns;
  // Sentences of 20 words.
  auto hit = [&random] {
    const auto word = static_cast<uint16_t>(1 + random() % 400);
    return VornHit::At(1 + random() % 30, word, static_cast<uint16_t>(word / 20));
  };
  for (int n = 0; n < 2000; ++n) {
    ins.push_back(hit());
    owns.push_back(hit());
  }
  struct Case {
    const char* name;
    ProximityRule rule;
  };
  std::vector<Case> cases(3);
  cases[0] = {"words", {}};
  cases[0].rule.unit = ProximityRule::kWords;
  cases[0].rule.distance = 5;
  cases[1] = cases[0];
  cases[1].name = "ordered smallest";
  cases[1].rule.ordered = 1;
  cases[1].rule.minimalSpans = 1;
  cases[2] = cases[0];
  cases[2].name = "sentences";
  cases[2].rule.unit = ProximityRule::kSentences;
  cases[2].rule.distance = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VornHit> inMemory;
    {
      CVornLocationList in, own;
      in.Assign(ins);
      own.Assign(owns);
      inMemory = VornFilterSpans(in, own, c.rule)->GetHits();
    }
    ASSERT_FALSE(inMemory.empty());
    SpillSetting setting(40);
    CVornLocationList in, own;
    in.Assign(ins);
    own.Assign(owns);
    ASSERT_TRUE(in.IsSpilled() && own.IsSpilled());
    const std::unique_ptr<CVornLocationList> spilled = VornFilterSpans(in, own, c.rule);
    EXPECT_TRUE(spilled->IsSpilled());
    EXPECT_TRUE(SameHits(Read(*spilled), inMemory));
  }
}

// A full disk or a failed read back: the error, never other hits.
TEST(HitListSpillTest, AFailedSwapIsAnErrorNeverWrongHits) {
  TestHost host;
  SpillSetting setting(1000);
  {
    // On insertion: out of memory.
    vorn::platform::FaultFileSystem faults;
    faults.FailWrites(kVornSpillPrefix, ENOSPC);
    vorn::platform::ScopedFileSystem scoped(faults);
    CVornLocationList list;
    uint32_t added = 0;
    EXPECT_THROW(
        for (; added < 5000; ++added) list.Add(HitNumber(added)), std::bad_alloc);
    EXPECT_EQ(added, 999u) << "the window holds 999 hits";
    EXPECT_EQ(list.GetCount(), 999u);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_THROW(list.Add(HitNumber(6000)), std::bad_alloc);
    EXPECT_THROW(list.GetTexts(), std::bad_alloc);
    // The proximity step over it fails too.
    CVornLocationList own;
    own.Add(HitNumber(3));
    ProximityRule rule;
    rule.unit = ProximityRule::kWords;
    rule.distance = 2;
    EXPECT_THROW(VornFilterSpans(list, own, rule), std::bad_alloc);
  }
  {
    // On reading back: null.
    vorn::platform::FaultFileSystem faults;
    vorn::platform::ScopedFileSystem scoped(faults);
    CVornLocationList list;
    for (uint32_t i = 0; i < 5000; ++i) list.Add(HitNumber(i));
    ASSERT_TRUE(list.IsSpilled());
    faults.Add({vorn::platform::FileCall::kRead, kVornSpillPrefix, vorn::platform::FileFault::Effect::kFail, EIO});
    EXPECT_EQ(list.GetAt(0), nullptr);
    faults.Clear();
    EXPECT_EQ(list.GetAt(0), nullptr) << "the list stays failed";
    EXPECT_EQ(list.GetAt(4999), nullptr);
    EXPECT_EQ(list.GetCount(), 5000u);
  }
}

}  // namespace
}  // namespace vorn::search::test
