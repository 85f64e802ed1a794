#pragma once
// The named multi-reader/single-writer lock shared by the search library's
// caches, open files and sort readers.
#include <shared_mutex>
#include <string>
#include <utility>

// Any number of readers together, or one writer alone. Not recursive: a
// thread that holds the lock must not take it again, in either mode. Which
// waiter goes first is the standard library's choice. Also usable with
// std::shared_lock / std::unique_lock (lock_shared, lock, ...).
class ReaderWriterLock {
 public:
  explicit ReaderWriterLock(std::string name = {}) : m_name(std::move(name)) {}
  ReaderWriterLock(const ReaderWriterLock&) = delete;
  ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

  // Block until the lock is held in that mode.
  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();
  // Take the lock only when no one conflicts; true when taken.
  bool TryReadLock();
  bool TryWriteLock();

  void lock_shared() { ReadLock(); }
  void unlock_shared() { ReadUnlock(); }
  bool try_lock_shared() { return TryReadLock(); }
  void lock() { WriteLock(); }
  void unlock() { WriteUnlock(); }
  bool try_lock() { return TryWriteLock(); }

  const std::string& GetName() const { return m_name; }

  // Holds the read lock from construction until Release() or destruction.
  class ReadGuard {
   public:
    explicit ReadGuard(ReaderWriterLock& lock) : m_lock(&lock) { lock.ReadLock(); }
    ~ReadGuard() { Release(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    // Gives the lock back early; harmless when already released.
    void Release() {
      if (m_lock != nullptr) m_lock->ReadUnlock();
      m_lock = nullptr;
    }

   private:
    ReaderWriterLock* m_lock;
  };

  // Holds the write lock from construction until Release() or destruction.
  class WriteGuard {
   public:
    explicit WriteGuard(ReaderWriterLock& lock) : m_lock(&lock) { lock.WriteLock(); }
    ~WriteGuard() { Release(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    void Release() {
      if (m_lock != nullptr) m_lock->WriteUnlock();
      m_lock = nullptr;
    }

   private:
    ReaderWriterLock* m_lock;
  };

 private:
  std::string m_name;
  std::shared_mutex m_mutex;
};
