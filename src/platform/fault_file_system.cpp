/*
 * Passes file operations on to a base file system, but lets armed faults fail a call, shorten a
 * read or end the program at a chosen point. Calls that faults can touch go through Check first,
 * which counts matches, picks the fault and logs changes; the base is called only if Check lets
 * them pass. Descriptors are mapped back to paths, so that faults on reads and writes can match by
 * name. In power-cut mode it also keeps the last synced content of regular files opened for
 * writing, and a crash puts that content back before the crash action runs.
 */
#include "platform/fault_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vorn::platform {

namespace {

bool Writes(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY; }

// What a file holds, read past this file system (the bookkeeping of a
// power cut must not count as the program's own reads).
bool ReadWhole(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return got == 0;
}

// kAnyChange takes in any call flagged as a change, whatever its kind. An empty pathPart matches
// every path.
bool Matches(const FileFault& fault, FileCall call, bool change, const std::string& path) {
  const bool kindMatches = fault.call == call || (fault.call == FileCall::kAnyChange && change);
  return kindMatches && (fault.pathPart.empty() || path.find(fault.pathPart) != std::string::npos);
}

}  // namespace

FaultFileSystem::FaultFileSystem(FileSystem& base) : m_base(base) {}

void FaultFileSystem::Add(const FileFault& fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_faults.push_back(Armed{fault, 0});
}

void FaultFileSystem::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_faults.clear();
}

// The final -1 means no end: with skip 2 the first two matching writes pass and the later ones
// fail.
void FaultFileSystem::FailWrites(const std::string& pathPart, int error, int skip) {
  Add(FileFault{FileCall::kWrite, pathPart, FileFault::Effect::kFail, error, skip, -1});
}

void FaultFileSystem::FailRenames(const std::string& pathPart, int error, int skip) {
  Add(FileFault{FileCall::kRename, pathPart, FileFault::Effect::kFail, error, skip, -1});
}

void FaultFileSystem::ShortenReads(const std::string& pathPart) {
  Add(FileFault{FileCall::kRead, pathPart, FileFault::Effect::kShortRead, 0, 0, -1});
}

// n counts from 1: for n = 3 the skip is 2, so two matching changes pass and the third crashes.
// Syncs and crash points count as changes as well.
void FaultFileSystem::CrashAtChange(int n, const std::string& pathPart) {
  Add(FileFault{FileCall::kAnyChange, pathPart, FileFault::Effect::kCrash, 0, n - 1, 1});
}

int FaultFileSystem::FaultsHit() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hits;
}

int FaultFileSystem::ChangesSeen(const std::string& pathPart) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(std::count_if(m_changedPaths.begin(), m_changedPaths.end(), [&](const std::string& path) {
    return path.find(pathPart) != std::string::npos;
  }));
}

std::vector<std::string> FaultFileSystem::ChangeLog() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_log;
}

void FaultFileSystem::SetCrashAction(std::function<void()> action) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_crash = std::move(action);
}

// Gives 0 to let the call go on, 1 to shorten a read and -1, with errno set, to fail it. Callers
// must ask before they touch the base, so that a failed call leaves the files as they were.
int FaultFileSystem::Check(FileCall call, const std::string& path, bool change, const std::string& logLine) {
  // Kept outside the locked block so the action can run after the lock is released: the mutex is
  // not recursive, and an action that asked for FaultsHit or ChangeLog would otherwise deadlock.
  std::function<void()> crash;
  int verdict = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Armed& armed : m_faults) {
      if (!Matches(armed.fault, call, change, path)) continue;
      // Matches are counted before skip and times are applied. With skip 2 and times 1, indexes 0
      // and 1 pass, 2 fires and 3 onwards pass; a negative times never runs out.
      const int index = armed.seen++;
      if (index < armed.fault.skip) continue;
      if (armed.fault.times >= 0 && index >= armed.fault.skip + armed.fault.times) continue;
      ++m_hits;
      if (armed.fault.effect == FileFault::Effect::kCrash) {
        crash = m_crash ? m_crash : [] { ::_exit(kCrashExitStatus); };
        // The files are put back while the lock is still held, as CutPowerLocked needs, and before
        // the action, which may never return.
        if (m_powerCut) CutPowerLocked();
        break;
      }
      if (armed.fault.effect == FileFault::Effect::kShortRead) {
        verdict = 1;
      } else {
        errno = armed.fault.error;
        verdict = -1;
      }
      // The first fault that fires settles the call; those armed after it do not count this call
      // as seen.
      break;
    }
    if (!crash && change) {
      m_log.push_back(logLine);
      m_changedPaths.push_back(path);
    }
  }
  if (crash) {
    crash();
    errno = EIO;  // a crash action that returns turns the call into a failure
    return -1;
  }
  if (verdict == -1) errno = errno == 0 ? EIO : errno;
  return verdict;
}

std::string FaultFileSystem::PathOf(int fd) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_paths.find(fd);
  return found == m_paths.end() ? std::string() : found->second;
}

void FaultFileSystem::Remember(int fd, const std::string& path) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_paths[fd] = path;
}

int FaultFileSystem::Open(const std::string& path, int flags, unsigned mode) {
  const bool change = Writes(flags);
  if (Check(FileCall::kOpen, path, change, "open " + path) < 0) return -1;
  bool existed = false;
  std::string before;
  // The old content must be read before the base opens the file, because O_TRUNC would already
  // have emptied it.
  if (change) NoteOpening(path, existed, before);
  const int fd = m_base.Open(path, flags, mode);
  Remember(fd, path);
  if (change) TrackOpened(fd, path, existed, std::move(before), (flags & O_TRUNC) != 0);
  return fd;
}

int FaultFileSystem::OpenAt(int folder, const std::string& name, int flags, unsigned mode) {
  // The folder must have been opened through this object; for an unknown descriptor PathOf gives
  // an empty text and the path is only "/name".
  const std::string path = PathOf(folder) + "/" + name;
  const bool change = Writes(flags);
  if (Check(FileCall::kOpen, path, change, "open " + path) < 0) return -1;
  bool existed = false;
  std::string before;
  if (change) NoteOpening(path, existed, before);
  const int fd = m_base.OpenAt(folder, name, flags, mode);
  Remember(fd, path);
  if (change) TrackOpened(fd, path, existed, std::move(before), (flags & O_TRUNC) != 0);
  return fd;
}

int FaultFileSystem::Close(int fd) {
  {
    // Forget the descriptor before closing it: once closed, its number can be handed to another
    // thread's open, and a late erase would drop that new entry.
    std::lock_guard<std::mutex> guard(m_lock);
    m_paths.erase(fd);
    m_trackedFds.erase(fd);
  }
  return m_base.Close(fd);
}

int64_t FaultFileSystem::Read(int fd, void* buffer, size_t n) {
  const int verdict = Check(FileCall::kRead, PathOf(fd), false, "");
  if (verdict < 0) return -1;
  // Halving 8 asks for 4, but a request for 1 stays 1, as a read of 0 bytes would look like the
  // end of the file.
  return m_base.Read(fd, buffer, verdict == 1 && n > 1 ? n / 2 : n);
}

int64_t FaultFileSystem::ReadAt(int fd, void* buffer, size_t n, uint64_t offset) {
  const int verdict = Check(FileCall::kRead, PathOf(fd), false, "");
  if (verdict < 0) return -1;
  return m_base.ReadAt(fd, buffer, verdict == 1 && n > 1 ? n / 2 : n, offset);
}

int64_t FaultFileSystem::Write(int fd, const void* buffer, size_t n) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kWrite, path, true, "write " + path) < 0) return -1;
  MarkDirty(fd);
  return m_base.Write(fd, buffer, n);
}

int64_t FaultFileSystem::WriteAt(int fd, const void* buffer, size_t n, uint64_t offset) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kWrite, path, true, "write " + path) < 0) return -1;
  MarkDirty(fd);
  return m_base.WriteAt(fd, buffer, n, offset);
}

int FaultFileSystem::Sync(int fd) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kSync, path, true, "sync " + path) < 0) return -1;
  // A skipped sync reports success and still updates the durable copy, so a later power cut treats
  // the file as synced.
  const int result = m_skipSyncs ? 0 : m_base.Sync(fd);
  if (result == 0) MarkSynced(fd);
  return result;
}

int FaultFileSystem::Truncate(int fd, uint64_t size) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kTruncate, path, true, "truncate " + path) < 0) return -1;
  MarkDirty(fd);
  return m_base.Truncate(fd, size);
}

int64_t FaultFileSystem::Seek(int fd, int64_t offset, int whence) { return m_base.Seek(fd, offset, whence); }

int FaultFileSystem::StatOpen(int fd, FileStatus& status) { return m_base.StatOpen(fd, status); }

int FaultFileSystem::Stat(const std::string& path, FileStatus& status, bool follow) {
  return m_base.Stat(path, status, follow);
}

int FaultFileSystem::StatAt(int folder, const std::string& name, FileStatus& status, bool follow) {
  return m_base.StatAt(folder, name, status, follow);
}

int FaultFileSystem::Access(const std::string& path, int how) { return m_base.Access(path, how); }

int FaultFileSystem::RealPath(const std::string& path, std::string& resolved) {
  return m_base.RealPath(path, resolved);
}

int FaultFileSystem::FreeSpace(const std::string& path, uint64_t& bytes) { return m_base.FreeSpace(path, bytes); }

int FaultFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  // Both names go into one text with a line break between, so a pathPart can match either and the
  // rename counts as one change.
  if (Check(FileCall::kRename, from + "\n" + to, true, "rename " + from + " -> " + to) < 0) return -1;
  const int result = m_base.Rename(from, to, replace);
  if (result == 0) MovePath(from, to);
  return result;
}

int FaultFileSystem::Exchange(const std::string& from, const std::string& to) {
  if (Check(FileCall::kRename, from + "\n" + to, true, "exchange " + from + " <-> " + to) < 0) return -1;
  const int result = m_base.Exchange(from, to);
  if (result == 0) {
    // MovePath forgets whatever holds the target name, so a direct swap would lose one file. For a
    // and b: a is parked, b becomes a, and the parked one becomes b.
    const std::string parked = from + "\n";  // a name no file has
    MovePath(from, parked);
    MovePath(to, from);
    MovePath(parked, to);
  }
  return result;
}

int FaultFileSystem::Remove(const std::string& path) {
  if (Check(FileCall::kRemove, path, true, "remove " + path) < 0) return -1;
  const int result = m_base.Remove(path);
  if (result == 0) Unlinked(path);
  return result;
}

int FaultFileSystem::RemoveAt(int folder, const std::string& name, bool isFolder) {
  const std::string path = PathOf(folder) + "/" + name;
  if (Check(FileCall::kRemove, path, true, "remove " + path) < 0) return -1;
  const int result = m_base.RemoveAt(folder, name, isFolder);
  if (result == 0 && !isFolder) Unlinked(path);
  return result;
}

int FaultFileSystem::MakeFolder(const std::string& path, unsigned mode) {
  if (Check(FileCall::kMakeFolder, path, true, "mkdir " + path) < 0) return -1;
  return m_base.MakeFolder(path, mode);
}

int FaultFileSystem::RemoveFolder(const std::string& path) {
  if (Check(FileCall::kRemove, path, true, "rmdir " + path) < 0) return -1;
  return m_base.RemoveFolder(path);
}

int FaultFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  return m_base.ListFolder(path, entries);
}

int FaultFileSystem::ListOpenFolder(int folder, std::vector<FolderEntry>& entries) {
  return m_base.ListOpenFolder(folder, entries);
}

int FaultFileSystem::MakeUniqueFolder(std::string& pattern) {
  if (Check(FileCall::kMakeFolder, pattern, true, "mkdir " + pattern) < 0) return -1;
  return m_base.MakeUniqueFolder(pattern);
}

void FaultFileSystem::CrashPoint(const char* name) {
  // The result is dropped, so only a crash fault can stop the program here. Passing true makes
  // crash points count for kAnyChange; name serves as the path to match.
  Check(FileCall::kCrashPoint, name, true, std::string("crash-point ") + name);
}

// Power cuts. The files are told apart by device and inode, so that a
// file keeps its history across renames; what a power cut leaves of each
// is what it held when it was last synced, or before this file system
// first opened it for writing.

void FaultFileSystem::NoteOpening(const std::string& path, bool& existed, std::string& before) {
  if (!m_powerCut) return;
  struct stat status {};
  existed = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (!existed) return;
  {
    // A file already tracked keeps its own history.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_tracked.count(FileKey{status.st_dev, status.st_ino}) != 0) return;
  }
  ReadWhole(path, before);
}

void FaultFileSystem::TrackOpened(int fd, const std::string& path, bool existed, std::string before,
                                  bool truncated) {
  if (!m_powerCut || fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const FileKey key{status.st_dev, status.st_ino};
  std::lock_guard<std::mutex> guard(m_lock);
  m_trackedFds[fd] = key;
  // An entry that is already there keeps its durable text, and its path is brought up to date.
  auto [file, added] = m_tracked.try_emplace(key);
  file->second.path = path;
  if (added) {
    // A new file is durable only as an empty one; an old one with what it
    // held before this open.
    file->second.durable = existed ? std::move(before) : std::string();
    file->second.dirty = false;
  }
  // The open has already emptied the file, but that is not synced: a file last synced as "abc"
  // gets it back in a power cut.
  if (truncated) file->second.dirty = true;
}

void FaultFileSystem::MarkDirty(int fd) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto key = m_trackedFds.find(fd);
  if (key != m_trackedFds.end()) m_tracked[key->second].dirty = true;
}

void FaultFileSystem::MarkSynced(int fd) {
  FileKey key;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_trackedFds.find(fd);
    if (found == m_trackedFds.end()) return;
    key = found->second;
  }
  // Read through the descriptor's own file, wherever it is named now.
  std::string text;
  if (!ReadWhole("/proc/self/fd/" + std::to_string(fd), text)) return;
  std::lock_guard<std::mutex> guard(m_lock);
  TrackedFile& file = m_tracked[key];
  file.durable = std::move(text);
  file.dirty = false;
}

void FaultFileSystem::MovePath(const std::string& from, const std::string& to) {
  if (!m_powerCut) return;
  // The replaced file loses its name first; otherwise two entries would share the path. Unlinked
  // takes the lock itself, so it must run before the guard below.
  Unlinked(to);
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& [key, file] : m_tracked) {
    if (file.path == from) file.path = to;
  }
}

void FaultFileSystem::Unlinked(const std::string& path) {
  if (!m_powerCut) return;
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& [key, file] : m_tracked) {
    if (file.path == path) file.path.clear();
  }
}

// Call with m_lock held. A file synced as "abc" and then grown to "abcdef" is written back as
// "abc"; files without unsynced changes are left as they are.
void FaultFileSystem::CutPowerLocked() {
  for (const auto& [key, file] : m_tracked) {
    if (!file.dirty || file.path.empty()) continue;
    struct stat status {};
    // The name may by now belong to another file, changed past this object; device and inode must
    // agree before it is overwritten.
    if (::stat(file.path.c_str(), &status) != 0 || FileKey{status.st_dev, status.st_ino} != key) continue;
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) continue;
    size_t done = 0;
    while (done < file.durable.size()) {
      const ssize_t put = ::write(fd, file.durable.data() + done, file.durable.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(fd);
  }
}

}  // namespace vorn::platform
