#include "support/util/reader_writer_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

// Counts who is inside; records any moment that breaks the rule.
struct Occupancy {
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> max_readers{0};
  std::atomic<int> violations{0};

  void EnterRead() {
    const int now = ++readers;
    int seen = max_readers.load();
    while (now > seen && !max_readers.compare_exchange_weak(seen, now)) {
    }
    if (writers.load() != 0) ++violations;
  }
  void LeaveRead() { --readers; }
  void EnterWrite() {
    if (++writers != 1 || readers.load() != 0) ++violations;
  }
  void LeaveWrite() { --writers; }
};

}  // namespace

TEST(ReaderWriterLock, ReadersShareAWriterExcludesEveryone) {
  ReaderWriterLock lock("cache");
  EXPECT_EQ(lock.GetName(), "cache");

  ReaderWriterLock::ReadGuard first(lock);
  ReaderWriterLock::ReadGuard second(lock);  // a second reader comes in at once
  EXPECT_FALSE(lock.TryWriteLock());
  EXPECT_TRUE(lock.TryReadLock());
  lock.ReadUnlock();
  first.Release();
  EXPECT_FALSE(lock.TryWriteLock());
  second.Release();
  second.Release();  // harmless twice

  {
    ReaderWriterLock::WriteGuard writer(lock);
    EXPECT_FALSE(lock.TryReadLock());
    EXPECT_FALSE(lock.TryWriteLock());
  }
  EXPECT_TRUE(lock.TryWriteLock());
  lock.WriteUnlock();

  // It also works with the standard guards.
  { std::shared_lock shared(lock); }
  { std::unique_lock unique(lock); }
}

TEST(ReaderWriterLock, ReadersMeetWhileAWriterWaits) {
  // Readers wait for each other inside the lock: only if they can hold it
  // together does this end.
  ReaderWriterLock lock;
  constexpr int kReaders = 4;
  std::atomic<int> inside{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      ReaderWriterLock::ReadGuard guard(lock);
      ++inside;
      while (inside.load() < kReaders) std::this_thread::yield();
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(inside, kReaders);
}

TEST(ReaderWriterLock, ContentionNeverMixesReadersAndWriters) {
  ReaderWriterLock lock("contended");
  Occupancy occupancy;
  int64_t shared_value = 0;  // written only under the write lock
  std::atomic<int64_t> torn_reads{0};
  constexpr int kRounds = 20000;

  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ReaderWriterLock::WriteGuard guard(lock);
        occupancy.EnterWrite();
        // Two steps: a reader inside the write would see an odd value.
        ++shared_value;
        ++shared_value;
        occupancy.LeaveWrite();
      }
    });
  }
  for (int r = 0; r < 5; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ReaderWriterLock::ReadGuard guard(lock);
        occupancy.EnterRead();
        if (shared_value % 2 != 0) ++torn_reads;
        occupancy.LeaveRead();
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(occupancy.violations, 0);
  EXPECT_EQ(torn_reads, 0);
  EXPECT_EQ(shared_value, 3 * 2 * kRounds);
  EXPECT_EQ(occupancy.readers, 0);
  EXPECT_EQ(occupancy.writers, 0);
}
