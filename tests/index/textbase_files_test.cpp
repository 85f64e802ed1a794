/*
 * Tests the file layer of the textbase and the sorters built on it. TextbaseFiles turns a file
 * code into a path, creates or opens the file, keeps read descriptors in slots and owns a run
 * folder for temporary files. BucketSorter and KeyBuckets put their overflow into that folder, so
 * their tests look at it to see whether data was spilled and whether it was removed again.
 * MemorySorter is drained in the same way but is built without TextbaseFiles.
 */
#include "index/textbase/textbase_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "format/little_endian.h"
#include "index/textbase/sorters.h"
#include "textbase_test_support.h"

namespace vorn::textbase {

using format::GetU32;
using format::PutU32;
namespace {

using test::TextbaseTest;

class TextbaseFilesTest : public TextbaseTest {
 protected:
  void Write(uint32_t code, const std::string& text) {
    // The second argument says whether an existing file is kept as a backup; the helper asks for
    // none.
    File f = m_files->CreateTextbaseFile(code, false);
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_TRUE(WriteAt(f.Fd(), 0, text.data(), text.size()));
  }
};

TEST_F(TextbaseFilesTest, CreateMakesFoldersAndKeepsABackup) {
  // The root is still empty here, so this first create also has to make the INDEX folder.
  Write(FileCode(kRowWordText), "old");
  {
    File f = m_files->CreateTextbaseFile(FileCode(kRowWordText), true);
    ASSERT_TRUE(WriteAt(f.Fd(), 0, "new", 3));
  }
  {
    File f = m_files->CreateTextbaseFile(FileCode(kRowWordText), true);  // replaces the older backup
    ASSERT_TRUE(WriteAt(f.Fd(), 0, "newest", 6));
  }
  // Three writes leave two files: "newest" is current and "new" is the backup. The backup of "old"
  // was replaced by the third create.
  EXPECT_EQ(ReadPath(m_dir + "/root/INDEX/WORDTEXT.BAK"), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_EQ(ReadFile(FileCode(kRowWordText)).size(), 6u);
}

TEST_F(TextbaseFilesTest, OpeningMissingFiles) {
  // The last argument decides what a missing file means: true gives a File that is not open, false
  // reports the error and throws.
  EXPECT_FALSE(m_files->OpenTextbaseFile(FileCode(kRowSortList), O_RDONLY, true).IsOpen());
  EXPECT_THROW(m_files->OpenTextbaseFile(FileCode(kRowSortList), O_RDONLY, false), TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("Cannot open file '"));
  EXPECT_FALSE(m_files->OpenSharedTextbaseFile(FileCode(kRowSortList)).IsOpen());
  File made = m_files->OpenOrCreateTextbaseFile(FileCode(kRowSort, 3));
  EXPECT_TRUE(made.IsOpen());
  EXPECT_TRUE(Exists(FileCode(kRowSort, 3)));
}

TEST_F(TextbaseFilesTest, TempFilesSkipTakenNamesAndVanish) {
  const std::string folder = m_files->RunFolder();
  // The run's folder is its own: a second run in the same temporary folder
  // gets another.
  TextbaseFiles other(m_sink);
  other.SetTempFolder(m_dir + "/tmp");
  EXPECT_NE(other.RunFolder(), folder);
  // Takes the first temporary name by hand, so CreateTempFile has to go on to number 1. If open
  // fails, close gets -1 and fails too, so one check covers both calls.
  ASSERT_EQ(::close(::open((folder + "/TBX00000.$$$").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  std::string path;
  {
    TempFile t = m_files->CreateTempFile();
    path = t.Path();
    EXPECT_EQ(path, folder + "/TBX00001.$$$");
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // Destroying TextbaseFiles removes the run folder even though the hand-made TBX00000 is still in
  // it. After this line the fixture helpers that use m_files must not be called; the reset in
  // TearDown does no harm on an empty pointer.
  m_files.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(TextbaseFilesTest, TempFolderMustBeAUsableFolder) {
  EXPECT_THROW(m_files->SetTempFolder(m_dir + "/nowhere"), TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("does not exist"));
  Write(FileCode(kRowTextNo), "x");
  // An existing path is not enough: this one is a plain file and is refused with a message of its
  // own.
  EXPECT_THROW(m_files->SetTempFolder(m_files->BuildTextbasePath(FileCode(kRowTextNo))), TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("is not a directory"));
}

TEST_F(TextbaseFilesTest, CachedReadsReuseSlotsAndSurviveRunningOutOfDescriptors) {
  for (uint32_t n = 0; n < 70; ++n) Write(FileCode(kRowSort, n), "s");
  const int first = m_files->OpenCachedTextbaseFile(FileCode(kRowSort, 0));
  ASSERT_GE(first, 0);
  // A second request for the same code gives back the open descriptor, so a slotted file must not
  // be closed by the caller.
  EXPECT_EQ(m_files->OpenCachedTextbaseFile(FileCode(kRowSort, 0)), first);
  // Past 53 slots files still open, unslotted; the caller closes those.
  std::vector<int> fds;
  for (uint32_t n = 1; n < 70; ++n) {
    const int fd = m_files->OpenCachedTextbaseFile(FileCode(kRowSort, n));
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  // File 0 holds one slot and fds[0] to fds[51] the other 52, so fds[52], which is file 53, is the
  // first without a slot. The last 17 descriptors are closed here.
  for (size_t i = 52; i < fds.size(); ++i) m_files->CloseTextbaseFile(fds[i]);
  EXPECT_EQ(m_files->OpenCachedTextbaseFile(FileCode(kRowSort, 99)), -1);

  // With few descriptors left, the least recently used slot makes room.
  TextbaseFiles cache(m_sink);
  cache.SetRoot(m_files->Root());
  int highest = 0;
  // The entries are named after the open descriptors; "." and ".." convert to 0 and do not change
  // the maximum.
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(dir);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // The limit is one above the highest number allowed, so just three numbers beyond the highest in
  // use remain. Lowering the soft limit needs no privilege and can be undone up to the hard limit.
  low.rlim_cur = static_cast<rlim_t>(highest) + 4;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  int opened = 0;
  // Results are counted, not asserted, inside the loop: an assertion that returned here would
  // leave the low limit in force for later tests.
  for (uint32_t n = 0; n < 20; ++n) opened += cache.OpenCachedTextbaseFile(FileCode(kRowSort, n)) >= 0 ? 1 : 0;
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(opened, 20);
}

TEST_F(TextbaseFilesTest, BucketSorterSpillsAndSortsStably) {
  std::string folder;
  {
    // Records are 8 bytes long and go to buckets 0 to 2; the last argument is small enough that
    // 100 records force a spill.
    BucketSorter sorter(*m_files, 8, 3, 4);
    folder = m_files->RunFolder();
    uint8_t record[8];
    // Key in the first 4 bytes, arrival order in the last 4.
    for (uint32_t i = 0; i < 100; ++i) {
      PutU32(record, (i * 7) % 10);
      PutU32(record + 4, i);
      ASSERT_TRUE(sorter.PutRecord(i % 3, record));
    }
    // Bucket 3 does not exist. The record is refused and, as the next check shows, not counted.
    EXPECT_FALSE(sorter.PutRecord(3, record));
    EXPECT_EQ(sorter.Total(), 100u);
    EXPECT_FALSE(std::filesystem::is_empty(folder));  // buckets spilled to files
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    bool ended = false;
    sorter.DrainBucketSorter([](const uint8_t* a, const uint8_t* b) { return GetU32(a) < GetU32(b); },
                             [&](const uint8_t* r) {
                               // A null record marks the end of the drain, so a consumer has to
                               // test for it before reading.
                               if (r == nullptr) {
                                 ended = true;
                                 return;
                               }
                               seen.emplace_back(GetU32(r), GetU32(r + 4));
                             });
    EXPECT_TRUE(ended);
    ASSERT_EQ(seen.size(), 100u);
    for (size_t i = 1; i < seen.size(); ++i) {
      // The bucket follows from the arrival number, as i % 3 chose it. Order is promised within a
      // bucket, so neighbours from different buckets are not compared. Key 0 in bucket 0 comes
      // from i = 0, 30, 60 and 90 and has to come out in that order.
      const bool same_bucket = seen[i].second % 3 == seen[i - 1].second % 3;
      if (!same_bucket) continue;
      EXPECT_LE(seen[i - 1].first, seen[i].first);
      if (seen[i - 1].first == seen[i].first) {
        EXPECT_LT(seen[i - 1].second, seen[i].second);  // stable
      }
    }
    // The files are gone after the drain, before the sorter itself is destroyed.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  MemorySorter memory(4);
  for (uint32_t v : {5u, 1u, 3u}) {
    uint8_t r[4];
    PutU32(r, v);
    // The array r ends with each pass, so the sorter has to keep the bytes and not the pointer.
    memory.AddRecord(r);
  }
  std::vector<uint32_t> order;
  memory.DrainMemorySorter([](const uint8_t* a, const uint8_t* b) { return GetU32(a) < GetU32(b); },
                           [&](const uint8_t* r) {
                             if (r) order.push_back(GetU32(r));
                           });
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 5}));
}

// Keys come back per bucket in the order they were put, whether they all
// stayed in memory, or some went to run files when the bound was reached
// (several times, mid-chunk, with buckets taken in between); a run that fits
// the bound writes nothing, and nothing is left in the run folder.
TEST_F(TextbaseFilesTest, KeyBucketsKeepTheOrderPutInMemoryAndAcrossRunFiles) {
  struct Case {
    size_t bound;
    size_t chunk;
    bool spills;
  };
  const Case cases[] = {
      {KeyBuckets::kDefaultMemoryBound, KeyBuckets::kDefaultChunkKeys, false},
      {1 << 20, 16, false},
      {256, 4, true},  // 8 chunks of 4 keys: spills over and over
      {8, 1, true},    // one key in memory at a time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    constexpr unsigned kBuckets = 5;
    std::vector<std::vector<uint64_t>> expected(kBuckets);
    std::string folder;
    {
      KeyBuckets keys(*m_files, kBuckets, c.bound, c.chunk);
      folder = m_files->RunFolder();
      // A fixed start value makes the sequence the same in every run. The product wraps modulo
      // 2^64, which is well defined for unsigned numbers.
      uint64_t x = 12345;
      auto next = [&x] { return x = x * 6364136223846793005ull + 1442695040888963407ull; };
      for (uint32_t i = 0; i < 3000; ++i) {
        // The top three bits give 0 to 7, so modulo 5 buckets 0 to 2 are hit by two values each
        // and 3 and 4 by one. The buckets fill unevenly.
        const unsigned bucket = static_cast<unsigned>(next() >> 61) % kBuckets;
        const uint64_t key = next();
        keys.Put(bucket, key);
        expected[bucket].push_back(key);
        if (i == 1500) {
          // A bucket taken early, then filled again.
          std::vector<uint64_t> got;
          // Take returns the number of keys, and the buffer may be longer than that, so it is cut
          // to size before the comparison.
          got.resize(keys.Take(2, got));
          EXPECT_EQ(got, expected[2]);
          // Taking a bucket empties it, so the final round expects just the keys put after this
          // point.
          expected[2].clear();
        }
      }
      EXPECT_EQ(keys.SpilledBytes() > 0, c.spills);
      EXPECT_EQ(std::filesystem::is_empty(folder), !c.spills);
      std::vector<uint64_t> buffer(1, 99);  // a buffer reused for every bucket
      for (unsigned b = 0; b < kBuckets; ++b) {
        const size_t count = keys.Take(b, buffer);
        // The count is checked first because std::equal reads that many keys from the buffer;
        // whatever lies behind them is left over and has no meaning.
        ASSERT_EQ(count, expected[b].size());
        EXPECT_TRUE(std::equal(expected[b].begin(), expected[b].end(), buffer.begin())) << "bucket " << b;
      }
      EXPECT_EQ(keys.Total(), 0u);
      EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
  }
}

}  // namespace
}  // namespace vorn::textbase
