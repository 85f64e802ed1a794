/*
 * Locks whole files or byte ranges, with flock or with open-file-description (OFD) fcntl locks.
 * The free functions work on a descriptor the caller owns; FileLock owns one itself, opens it on
 * first use and keeps it across Unlock until CloseFile. Its Lock, TryLock and LockFor all end in
 * Acquire, which records whether a failure meant that another holder had the lock. Both kinds of
 * lock belong to the open file description, not to the process, so two separate opens in one
 * process can exclude each other.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/error_text.h"

namespace vorn::platform {

namespace {

bool IsBusy(int error_number) { return error_number == EWOULDBLOCK || error_number == EAGAIN || error_number == EACCES; }

int LockOnce(int fd, LockKind kind, LockMode mode, bool wait) {
  if (kind == LockKind::Flock) {
    int operation = mode == LockMode::Shared ? LOCK_SH : LOCK_EX;
    if (!wait) operation |= LOCK_NB;
    return flock(fd, operation);
  }
  struct flock region {};
  region.l_type = mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;  // to the end of the file, however it grows
  region.l_pid = 0;  // required to be 0 for OFD locks
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region);
}

}  // namespace

bool LockDescriptor(int fd, LockKind kind, LockMode mode, bool wait, std::string* error) {
  for (;;) {
    if (LockOnce(fd, kind, mode, wait) == 0) return true;
    // A signal may interrupt a waiting lock; the wait simply goes on.
    if (errno == EINTR) continue;
    const int saved = errno;
    if (error != nullptr) *error = ErrorText(saved);
    // ErrorText may change errno, and Acquire still needs the lock's own value to tell a held lock
    // from another failure.
    errno = saved;
    return false;
  }
}

bool UnlockDescriptor(int fd, LockKind kind, std::string* error) {
  int result;
  if (kind == LockKind::Flock) {
    result = flock(fd, LOCK_UN);
  } else {
    struct flock region {};
    region.l_type = F_UNLCK;
    region.l_whence = SEEK_SET;
    result = fcntl(fd, F_OFD_SETLK, &region);
  }
  if (result == 0) return true;
  if (error != nullptr) *error = ErrorText(errno);
  return false;
}

namespace {
// A length of 0 means up to the end of the file, so it cannot stand for an empty range.
struct flock Region(short type, uint64_t offset, uint64_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  region.l_pid = 0;  // required to be 0 for OFD locks
  return region;
}
}  // namespace

bool LockRange(int fd, uint64_t offset, uint64_t length, LockMode mode, bool wait, std::string* error) {
  struct flock region = Region(mode == LockMode::Shared ? F_RDLCK : F_WRLCK, offset, length);
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region) == 0) return true;
    if (errno == EINTR) continue;
    const int saved = errno;
    if (error != nullptr) *error = ErrorText(saved);
    errno = saved;
    return false;
  }
}

bool UnlockRange(int fd, uint64_t offset, uint64_t length) {
  struct flock region = Region(F_UNLCK, offset, length);
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// Asks about a write lock because it conflicts with shared and exclusive locks alike; locks held
// through this same open file description do not count. Gives 1 when locked, 0 when free and -1
// when the query fails.
int RangeLockedElsewhere(int fd, uint64_t offset, uint64_t length) {
  struct flock region = Region(F_WRLCK, offset, length);
  if (fcntl(fd, F_OFD_GETLK, &region) != 0) return -1;
  return region.l_type == F_UNLCK ? 0 : 1;
}

FileLock::~FileLock() { CloseFile(); }

// The source is left with descriptor -1 and unlocked, so its destructor does not release or close
// what the new object holds.
FileLock::FileLock(FileLock&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_kind(other.m_kind),
      m_fd(std::exchange(other.m_fd, -1)),
      m_locked(std::exchange(other.m_locked, false)),
      m_busy(other.m_busy),
      m_mode(other.m_mode),
      m_error(std::move(other.m_error)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    CloseFile();
    m_path = std::move(other.m_path);
    m_kind = other.m_kind;
    m_fd = std::exchange(other.m_fd, -1);
    m_locked = std::exchange(other.m_locked, false);
    m_busy = other.m_busy;
    m_mode = other.m_mode;
    m_error = std::move(other.m_error);
  }
  return *this;
}

bool FileLock::EnsureOpen() {
  if (m_fd >= 0) return true;
  if (m_path.empty()) {
    m_error = "no lock file named";
    return false;
  }
  m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (m_fd >= 0) return true;
  const std::string firstError = LastErrorText();
  const int firstErrno = errno;
  // A file we may only read can still carry shared locks.
  if (firstErrno == EACCES || firstErrno == EROFS) {
    // An exclusive OFD lock needs a descriptor open for writing, so asking for one on this
    // descriptor fails later, in Acquire.
    m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) return true;
    // No such file to read: the first cause is why it could not be made.
    if (errno == ENOENT) {
      m_error = "cannot create lock file '" + m_path + "': " + firstError +
                (firstErrno == EACCES ? " (its folder is not writable for this user)" : "");
      return false;
    }
  }
  m_error = "cannot open lock file '" + m_path + "': " + LastErrorText();
  return false;
}

bool FileLock::Acquire(LockMode mode, bool wait) {
  m_busy = false;
  if (!EnsureOpen()) return false;
  std::string reason;
  if (!LockDescriptor(m_fd, m_kind, mode, wait, &reason)) {
    // Only a call that did not wait can be busy; errno is still that of the lock, as
    // LockDescriptor restores it.
    m_busy = !wait && IsBusy(errno);
    m_error = m_busy ? "'" + m_path + "' is locked by another holder"
                     : "cannot lock '" + m_path + "': " + reason;
    return false;
  }
  m_locked = true;
  m_mode = mode;
  m_error.clear();
  return true;
}

bool FileLock::Lock(LockMode mode) { return Acquire(mode, true); }

bool FileLock::TryLock(LockMode mode) { return Acquire(mode, false); }

bool FileLock::LockFor(LockMode mode, std::chrono::milliseconds timeout) {
  // Neither lock call takes a time-out, so poll with a growing pause.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (TryLock(mode)) return true;
    // Waiting helps only against another holder; any other failure ends the loop at once.
    if (!m_busy) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Pauses run 1, 2, 4 up to 32 and then 50 ms, cut to the time left. The lock is tried before
    // the deadline is looked at, so a timeout of 0 still makes one attempt.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void FileLock::Unlock() {
  if (!m_locked) return;
  UnlockDescriptor(m_fd, m_kind);
  m_locked = false;
}

void FileLock::CloseFile() {
  // Released explicitly because a duplicated descriptor, such as one in a forked child, would keep
  // the lock alive after this close.
  Unlock();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

}  // namespace vorn::platform
