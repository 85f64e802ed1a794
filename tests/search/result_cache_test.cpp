// The result-list cache of a database: shared word sets, sets without a key, the
// size limit, and many query threads on one database.
#include <atomic>
#include <thread>

#include "search/results/result_cache.h"
#include "search/results/result_list.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

// Text i + 1 gets "even" when i is even, so "even" names texts 1, 3, 5 and so on, and "odd" names
// 2, 4, 6. With 300 documents both have 150 texts, m0 to m5 have 43, m6 has 42, n0 has 24 and the
// other n words 23.
std::vector<TestDocument> ManyDocuments(int count) {
  std::vector<TestDocument> docs(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TestDocument& d = docs[static_cast<size_t>(i)];
    d.title = "Document " + std::to_string(i + 1);
    d.text = "text of document " + std::to_string(i + 1);
    d.items = {W("all", 1), W(i % 2 == 0 ? "even" : "odd", 1), W("m" + std::to_string(i % 7), 1),
               W("n" + std::to_string(i % 13), 1)};
    // 7 and 26 have no common factor, so the keys run through the whole alphabet before they
    // repeat; with 300 documents a key is shared by 11 or 12 texts.
    d.sortKeys = {{1, std::string(1, static_cast<char>('a' + (i * 7) % 26))}};
  }
  return docs;
}

class ResultCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_project = std::make_unique<TestProject>(
        m_folder.Path(), std::vector<TestField>{{0, "general", kGeneral | kIndexed}, {1, "text", kIndexed | kProximity}},
        ManyDocuments(300));
    m_db = OpenDatabase(m_project->CfgPath());
    ASSERT_FALSE(m_db->IsFailed());
    // The lists below carry just the number 1 and reach the database through the host, which keeps
    // a plain pointer and does not own it.
    m_host.Add(1, m_db.get());
  }
  uint32_t Key(const std::string& word) { return m_db->LookupWord(word, 1); }

  // Members are destroyed from the last to the first: the database goes before the project and the
  // host, and the folder is deleted last.
  TempFolder m_folder;
  TestHost m_host;
  std::unique_ptr<TestProject> m_project;
  std::unique_ptr<CVornDatabase> m_db;
};

TEST_F(ResultCacheTest, QueriesShareAWordSetOnceItIsEntered) {
  const uint32_t even = Key("even");
  CVornResultList first(1, even), second(1, even);
  EXPECT_NE(first.GetSet(), second.GetSet()) << "not entered: a fresh set each time";
  first.AddToCache();
  EXPECT_TRUE(first.GetSet()->IsCached());
  CVornResultList third(1, even);
  EXPECT_EQ(third.GetSet(), first.GetSet());
  EXPECT_EQ(third.GetCount(), 150);
  // A second set for the same key does not replace the first.
  second.AddToCache();
  EXPECT_FALSE(second.GetSet()->IsCached());
  EXPECT_EQ(CVornResultList(1, even).GetSet(), first.GetSet());
  // Changing a cached set changes a copy.
  third.SetAt(1, 0);
  // third shared its set with first until SetAt. Text 1 is a member of "even", so the change is a
  // real one and forces the copy.
  EXPECT_NE(third.GetSet(), first.GetSet());
  EXPECT_EQ(first.GetCount(), 150);
  // A changed set has no key to be found by: it is not held.
  third.AddToCache();
  EXPECT_FALSE(third.GetSet()->IsCached());
  EXPECT_EQ(m_db->GetResultListCache().GetCount(), 1u);
  // The list's set is not held here, so leaving the cache must do it no harm: its 149 texts stay.
  third.RemoveFromCache();
  EXPECT_EQ(third.GetCount(), 149);
  first.RemoveFromCache();
  EXPECT_FALSE(first.GetSet()->IsCached());
  EXPECT_EQ(m_db->GetResultListCache().GetCount(), 0u);
  // Removal has to take off the same number of bytes that entering added, or the total would drift
  // away from zero.
  EXPECT_EQ(m_db->GetResultListCache().GetMemoryBytes(), 0u);
}

TEST_F(ResultCacheTest, CachedSetsOutliveTheirLastHandleAndTheDatabase) {
  // A plain pointer that adds no reference. It stays valid after the inner block because the cache
  // keeps the set.
  CVornRealResultList* set = nullptr;
  {
    CVornResultList list(1, Key("odd"));
    list.AddToCache();
    set = list.GetSet();
  }
  // The cache does not count as a holder: a cached set without a handle has count 0 and is still
  // alive.
  EXPECT_EQ(set->GetRefCount(), 0);
  CVornResultList again(1, Key("odd"));
  EXPECT_EQ(again.GetSet(), set);
  EXPECT_EQ(again.GetCount(), 150);
  // The database goes while a query still holds the set.
  m_host.Remove(1);
  // The host is told first, since its map would otherwise keep a pointer to a deleted database.
  m_db.reset();
  EXPECT_FALSE(set->IsCached());
  EXPECT_EQ(again.GetCount(), 150);
  // Text 2 was built from i = 1, so it has the word "odd".
  EXPECT_TRUE(again.Test(2));
}

TEST_F(ResultCacheTest, TheLeastRecentlyUsedIdleSetsGoFirstPastTheLimit) {
  CVornResultListCache& cache = m_db->GetResultListCache();
  std::vector<std::string> words = {"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
  // The handle ends with its round, so the seven sets are idle afterwards, with m0 the oldest and
  // m6 the newest.
  for (const auto& w : words) {
    CVornResultList list(1, Key(w));
    list.GetCount();
    list.AddToCache();
  }
  EXPECT_EQ(cache.GetCount(), 7u);
  CVornResultList held(1, Key("m0"));  // the oldest, but held
  CVornResultList(1, Key("m6")).GetCount();  // the newest use
  // One segment (plus its slot table) per set: room for three.
  cache.SetLimit(3 * 2100);
  // A new set on top of seven, with room for three: the cache has to drop idle ones. m0 is passed
  // over because held still uses it, which makes m1 the first to go.
  CVornResultList extra(1, Key("n1"));
  extra.AddToCache();
  EXPECT_LE(cache.GetMemoryBytes(), 3u * 2100);
  EXPECT_EQ(CVornResultList(1, Key("m0")).GetSet(), held.GetSet()) << "a held set stays";
  EXPECT_EQ(CVornResultList(1, Key("n1")).GetSet(), extra.GetSet());
  CVornResultList m1(1, Key("m1"));
  EXPECT_FALSE(m1.GetSet()->IsCached()) << "the oldest idle set went";
  // The evicted set is built again from the index and must have its full 43 texts.
  EXPECT_EQ(m1.GetCount(), static_cast<int32_t>(m_project->TextsOf("m1", 1).size()));
}

TEST_F(ResultCacheTest, ALongRunOfQueriesKeepsTheCacheWithinItsLimit) {
  CVornResultListCache& cache = m_db->GetResultListCache();
  const std::vector<std::string> words = {"all", "even", "odd", "m0", "m1", "m2", "m3", "m4", "m5", "m6",
                                          "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};
  cache.SetLimit(5 * 2100);
  for (int round = 0; round < 2000; ++round) {
    // left steps through the 20 words in order and right in steps of 7 from index 3. Round 0 takes
    // "all" and "m0", round 1 "even" and "n0"; the two indexes never meet.
    CVornResultList left(1, Key(words[static_cast<size_t>(round) % words.size()]));
    CVornResultList right(1, Key(words[static_cast<size_t>(round * 7 + 3) % words.size()]));
    left.AddToCache();
    right.AddToCache();
    // both starts out on left's set, so the &= below has to work on a copy; otherwise it would
    // spoil the cached set for later queries.
    CVornResultList both = left;
    both &= right;
    both.AddToCache();  // no key: not held
    // Checked while left and right are still held: they take up at most two of the five places, so
    // eviction can get below the limit.
    ASSERT_LE(cache.GetMemoryBytes(), 5u * 2100) << "round " << round;
  }
  EXPECT_LE(cache.GetCount(), 5u);
  // The running total is the size of what is held.
  size_t held = 0;
  // The lookups enter nothing, so this sweep leaves the total it is checking as it is.
  for (const auto& w : words) {
    CVornResultList list(1, Key(w));
    if (list.GetSet()->IsCached()) held += list.GetSet()->GetMemoryBytes();
  }
  EXPECT_EQ(cache.GetMemoryBytes(), held);
}

TEST_F(ResultCacheTest, ManyThreadsReadOneDatabaseAndShareCachedSets) {
  const std::vector<std::string> words = {"all", "even", "odd", "m0", "m1", "m2", "m3", "n0", "n5", "n12"};
  std::vector<std::vector<uint32_t>> expected;
  // The expectations come from the project's own lists, not from the database, and are finished
  // before the threads start to read them.
  for (const auto& w : words) expected.push_back(m_project->TextsOf(w, 1));
  m_db->GetResultListCache().SetLimit(40 * 2100);  // small: eviction runs too
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and must live until the joins.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 60; ++round) {
        const size_t a = static_cast<size_t>(t + round) % words.size();
        const size_t b = static_cast<size_t>(t * 3 + round * 7) % words.size();
        CVornResultList left(1, Key(words[a]));
        CVornResultList right(1, Key(words[b]));
        left.AddToCache();
        right.AddToCache();
        if (left.GetSet()->GetTexts() != expected[a]) ++failures;
        CVornResultList both = left;
        both &= right;
        both.AddToCache();
        CVornResultList either = left;
        either |= right;
        either.SetSortKey(static_cast<int32_t>(round % 2 == 0 ? 1 : 1 | VORN_SORT_DESCENDING));
        const int32_t count = either.GetCount();
        // Samples every 37th position of the sorted list: whatever the order, a position must give
        // a member of the set.
        for (int32_t i = 0; i < count; i += 37) {
          if (!either.Test(static_cast<uint32_t>(either.GetAt(i)))) ++failures;
        }
        std::string title;
        // Text numbers stay within 1 to 300: round 59 of thread 7 gives 1 + 656 % 300 = 57.
        m_db->GetHeaderString(title, static_cast<uint32_t>(1 + (round * 11 + t) % 300));
        if (title.rfind("Document ", 0) != 0) ++failures;
        if (round % 10 == 0) both.RemoveFromCache();
      }
    });
  }
  // The joins come before the counter is read and before the locals and the database that the
  // threads use go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vorn::search::test
