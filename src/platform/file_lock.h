#pragma once
// Whole-file locks between processes (and between threads or objects of one
// process that open the file separately).
//
// Two kinds, both tied to one open file description rather than to the
// process, so that closing some other descriptor of the same file never
// drops a lock and two openings inside one process exclude each other:
//   - Flock: flock(2);
//   - OpenFileDescription: fcntl F_OFD_SETLK / F_OFD_SETLKW over the whole
//     file (these also work on NFS, where flock may not).
// The two kinds do not see each other: every user of a file must use the
// same kind. Per-process POSIX record locks (F_SETLK) are never used.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace vorn::platform {

enum class LockMode { Shared, Exclusive };
enum class LockKind { Flock, OpenFileDescription };

// Locks or unlocks a descriptor the caller owns. `wait` false fails at once
// when another holder conflicts (errno is then EWOULDBLOCK/EAGAIN). Both
// return true on success; on failure *error (when given) gets the reason.
// An OpenFileDescription shared lock needs a descriptor open for reading,
// an exclusive one a descriptor open for writing.
bool LockDescriptor(int fd, LockKind kind, LockMode mode, bool wait, std::string* error = nullptr);
bool UnlockDescriptor(int fd, LockKind kind, std::string* error = nullptr);

// Open-file-description locks of a byte range (length 0: to the end of the
// file, however it grows), for files whose parts are locked separately.
// Ranges beyond the end of the file may be locked. Like LockDescriptor.
bool LockRange(int fd, uint64_t offset, uint64_t length, LockMode mode, bool wait, std::string* error = nullptr);
bool UnlockRange(int fd, uint64_t offset, uint64_t length);
// Whether another open file description (of any process, or of this one)
// holds a lock on the range that an exclusive lock would conflict with:
// 1 yes, 0 no, -1 when the probe failed (errno set). Takes no lock.
int RangeLockedElsewhere(int fd, uint64_t offset, uint64_t length);

// A lock file: opens the file (creating it when missing) on the first lock
// call, keeps it open for its life and unlocks and closes it when it dies.
// Move-only; one object is used by one thread at a time.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(std::string path, LockKind kind = LockKind::OpenFileDescription)
      : m_path(std::move(path)), m_kind(kind) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits as long as it takes for the lock. True when held.
  bool Lock(LockMode mode);
  // Takes the lock only when no one conflicts. False at once otherwise;
  // WasBusy() then tells a conflict from a real error.
  bool TryLock(LockMode mode);
  // Like TryLock, retried for up to `timeout` (a bounded wait).
  bool LockFor(LockMode mode, std::chrono::milliseconds timeout);
  // Gives the lock back; the file stays open. Harmless when not held.
  void Unlock();

  bool IsLocked() const { return m_locked; }
  LockMode Mode() const { return m_mode; }
  // The open descriptor (read/write when the file allowed it, else
  // read-only), or -1 before the first lock call. Reading and writing
  // through it does not disturb the lock.
  int Descriptor() const { return m_fd; }
  const std::string& Path() const { return m_path; }
  // Why the last call failed; empty after a success.
  const std::string& ErrorMessage() const { return m_error; }
  // The last failure was another holder's conflicting lock.
  bool WasBusy() const { return m_busy; }

 private:
  bool EnsureOpen();
  bool Acquire(LockMode mode, bool wait);
  void CloseFile();

  std::string m_path;
  LockKind m_kind = LockKind::OpenFileDescription;
  int m_fd = -1;
  bool m_locked = false;
  bool m_busy = false;
  LockMode m_mode = LockMode::Shared;
  std::string m_error;
};

}  // namespace vorn::platform
