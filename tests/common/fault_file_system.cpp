/*
 * Wraps another file system and decides before each reading or changing call whether it goes
 * through, fails, is shortened or crashes. Such a call finds its path, asks Check, and only then
 * reaches the base. With a power cut simulated, the model is also told what the call touches, so
 * that a crash can take unsynced changes back. m_lock guards the armed faults, the descriptor
 * paths and the logs; the helpers take it themselves, so it must not be held when calling them.
 */
#include "common/fault_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace vorn::platform {

namespace {

// Creating or truncating changes the disk even with read-only access. The access mode is a masked
// field, not a set of single bits, so it is compared with O_RDONLY.
bool Writes(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY; }

// kAnyChange leaves out reads and read-only opens, as they pass change as false.
bool Matches(const FileFault& fault, FileCall call, bool change, const std::string& path) {
  const bool kindMatches = fault.call == call || (fault.call == FileCall::kAnyChange && change);
  return kindMatches && (fault.pathPart.empty() || path.find(fault.pathPart) != std::string::npos);
}

}  // namespace

// The base is kept by reference and must outlive this object.
FaultFileSystem::FaultFileSystem(FileSystem& base) : m_base(base) {}

void FaultFileSystem::Add(const FileFault& fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Each fault has its own count of matching calls, starting when it is added.
  m_faults.push_back(Armed{fault, 0});
}

void FaultFileSystem::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Only disarms: the hit count, the logs and the crash action stay.
  m_faults.clear();
}

void FaultFileSystem::FailWrites(const std::string& pathPart, int error, int skip) {
  // The values follow the order of FileFault's fields. The last one, -1, keeps the fault going for
  // every match after the skipped ones.
  Add(FileFault{FileCall::kWrite, pathPart, FileFault::Effect::kFail, error, skip, -1});
}

void FaultFileSystem::FailRenames(const std::string& pathPart, int error, int skip) {
  Add(FileFault{FileCall::kRename, pathPart, FileFault::Effect::kFail, error, skip, -1});
}

void FaultFileSystem::ShortenReads(const std::string& pathPart) {
  Add(FileFault{FileCall::kRead, pathPart, FileFault::Effect::kShortRead, 0, 0, -1});
}

void FaultFileSystem::CrashAtChange(int n, const std::string& pathPart) {
  // n is 1-based and skip counts the calls let through: n = 3 skips two and crashes on the third.
  // Firing once lets later changes pass when the crash action returns.
  Add(FileFault{FileCall::kAnyChange, pathPart, FileFault::Effect::kCrash, 0, n - 1, 1});
}

int FaultFileSystem::FaultsHit() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hits;
}

int FaultFileSystem::ChangesSeen(const std::string& pathPart) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(std::count_if(m_changedPaths.begin(), m_changedPaths.end(), [&](const std::string& path) {
    // An empty part is found in every path, so it counts all changes. A rename is one entry
    // holding both names and counts once.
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

// Faults are tried in the order they were added, and the first that fires decides; those after it
// do not count the call.
int FaultFileSystem::Check(FileCall call, const std::string& path, bool change, const std::string& logLine) {
  std::function<void()> crash;
  int verdict = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Armed& armed : m_faults) {
      if (!Matches(armed.fault, call, change, path)) continue;
      const int index = armed.seen++;
      // The calls that fault are those from skip up to skip + times: with skip 1 and times 2, call
      // 0 passes, 1 and 2 fault, and 3 onwards pass.
      if (index < armed.fault.skip) continue;
      if (armed.fault.times >= 0 && index >= armed.fault.skip + armed.fault.times) continue;
      ++m_hits;
      if (armed.fault.effect == FileFault::Effect::kCrash) {
        // _exit runs no exit handlers and flushes no stdio buffers, much like a kill. An empty
        // crash action means this default.
        crash = m_crash ? m_crash : [] { ::_exit(kCrashExitStatus); };
        // Must come before the crash action, since the process may not survive that.
        if (m_powerCut) m_model.CutPower();
        break;
      }
      if (armed.fault.effect == FileFault::Effect::kShortRead) {
        // Only Read and ReadAt look for 1; other calls test for a negative result and go ahead.
        verdict = 1;
      } else {
        errno = armed.fault.error;
        verdict = -1;
      }
      break;
    }
    // Logged before the base runs, so the log holds attempts, including those made to fail here. A
    // change that crashed is left out.
    if (!crash && change) {
      m_log.push_back(logLine);
      m_changedPaths.push_back(path);
    }
  }
  // Runs after the lock is released, so that a crash action can call FaultsHit or ChangeLog
  // without a deadlock.
  if (crash) {
    crash();
    errno = EIO;  // a crash action that returns turns the call into a failure
    return -1;
  }
  // A fault armed with error 0 still reports an error, EIO.
  if (verdict == -1) errno = errno == 0 ? EIO : errno;
  return verdict;
}

std::string FaultFileSystem::PathOf(int fd) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_paths.find(fd);
  // A descriptor not opened through this object has an empty path, which only faults without a
  // path part match.
  return found == m_paths.end() ? std::string() : found->second;
}

void FaultFileSystem::Remember(int fd, const std::string& path) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // The system reuses descriptor numbers, so a new open replaces any old entry. A later rename
  // does not update the path.
  m_paths[fd] = path;
}

int FaultFileSystem::Open(const std::string& path, int flags, unsigned mode) {
  const bool change = Writes(flags);
  if (Check(FileCall::kOpen, path, change, "open " + path) < 0) return -1;
  // Looked up before the open, which may create or empty the file. Only O_CREAT can add a name.
  const PowerCutModel::Name name = LookForPowerCut(change, path, (flags & O_CREAT) != 0);
  const int fd = m_base.Open(path, flags, mode);
  Remember(fd, path);
  if (m_powerCut && change && fd >= 0) m_model.Opened(fd, name, (flags & O_TRUNC) != 0);
  return fd;
}

int FaultFileSystem::OpenAt(int folder, const std::string& name, int flags, unsigned mode) {
  // The folder must have been opened through this object for its path to be known here.
  const std::string path = PathOf(folder) + "/" + name;
  const bool change = Writes(flags);
  if (Check(FileCall::kOpen, path, change, "open " + path) < 0) return -1;
  const PowerCutModel::Name looked = LookForPowerCut(change, path, (flags & O_CREAT) != 0);
  const int fd = m_base.OpenAt(folder, name, flags, mode);
  Remember(fd, path);
  if (m_powerCut && change && fd >= 0) m_model.Opened(fd, looked, (flags & O_TRUNC) != 0);
  return fd;
}

int FaultFileSystem::Close(int fd) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Forgotten before the real close: afterwards another thread could be given the same number,
    // and erasing then would drop its new path.
    m_paths.erase(fd);
  }
  if (m_powerCut) m_model.Closed(fd);
  return m_base.Close(fd);
}

int64_t FaultFileSystem::Read(int fd, void* buffer, size_t n) {
  const int verdict = Check(FileCall::kRead, PathOf(fd), false, "");
  if (verdict < 0) return -1;
  // Half of the request, rounded down: 9 becomes 4. A request of 1 stays 1, because a read of 0
  // bytes would look like the end of the file.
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
  // The model hears of the write while the file still holds its old data.
  if (m_powerCut) m_model.Written(fd);
  return m_base.Write(fd, buffer, n);
}

int64_t FaultFileSystem::WriteAt(int fd, const void* buffer, size_t n, uint64_t offset) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kWrite, path, true, "write " + path) < 0) return -1;
  if (m_powerCut) m_model.Written(fd);
  return m_base.WriteAt(fd, buffer, n, offset);
}

int FaultFileSystem::Sync(int fd) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kSync, path, true, "sync " + path) < 0) return -1;
  // Check has already run, so a skipped sync can still fault and is logged. The model then takes
  // it as done; a sync that fails is not reported to it.
  const int result = m_skipSyncs ? 0 : m_base.Sync(fd);
  if (result == 0 && m_powerCut) m_model.Synced(fd);
  return result;
}

int FaultFileSystem::Truncate(int fd, uint64_t size) {
  const std::string path = PathOf(fd);
  if (Check(FileCall::kTruncate, path, true, "truncate " + path) < 0) return -1;
  if (m_powerCut) m_model.Written(fd);
  return m_base.Truncate(fd, size);
}

// Seek and the status, access, path and free space queries go straight to the base: no fault can
// match them and they are not logged. Folder listings do the same.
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
  // Both names go into one path, split by a newline, so that a path part can match either.
  if (Check(FileCall::kRename, from + "\n" + to, true, "rename " + from + " -> " + to) < 0) return -1;
  // Both names are looked up first, since after the rename they no longer stand for the same
  // files. The model is told only if the rename worked.
  const PowerCutModel::Name source = LookForPowerCut(true, from, true);
  const PowerCutModel::Name target = LookForPowerCut(true, to, true);
  const int result = m_base.Rename(from, to, replace);
  if (result == 0 && m_powerCut) m_model.Renamed(source, target);
  return result;
}

int FaultFileSystem::Exchange(const std::string& from, const std::string& to) {
  // Counts as a rename for faults; only the log line tells them apart.
  if (Check(FileCall::kRename, from + "\n" + to, true, "exchange " + from + " <-> " + to) < 0) return -1;
  const PowerCutModel::Name a = LookForPowerCut(true, from, true);
  const PowerCutModel::Name b = LookForPowerCut(true, to, true);
  const int result = m_base.Exchange(from, to);
  if (result == 0 && m_powerCut) m_model.Exchanged(a, b);
  return result;
}

int FaultFileSystem::Remove(const std::string& path) {
  if (Check(FileCall::kRemove, path, true, "remove " + path) < 0) return -1;
  const PowerCutModel::Name name = LookForPowerCut(true, path, true);
  const int result = m_base.Remove(path);
  if (result == 0 && m_powerCut) m_model.Removed(name);
  return result;
}

int FaultFileSystem::RemoveAt(int folder, const std::string& name, bool isFolder) {
  // Joined from the folder's path so that faults and the model see a full path, as with Remove.
  const std::string path = PathOf(folder) + "/" + name;
  if (Check(FileCall::kRemove, path, true, "remove " + path) < 0) return -1;
  const PowerCutModel::Name looked = LookForPowerCut(true, path, true);
  const int result = m_base.RemoveAt(folder, name, isFolder);
  if (result == 0 && m_powerCut) m_model.Removed(looked);
  return result;
}

int FaultFileSystem::MakeFolder(const std::string& path, unsigned mode) {
  if (Check(FileCall::kMakeFolder, path, true, "mkdir " + path) < 0) return -1;
  LookForPowerCut(true, path, true);
  return m_base.MakeFolder(path, mode);
}

int FaultFileSystem::RemoveFolder(const std::string& path) {
  if (Check(FileCall::kRemove, path, true, "rmdir " + path) < 0) return -1;
  const PowerCutModel::Name name = LookForPowerCut(true, path, true);
  const int result = m_base.RemoveFolder(path);
  if (result == 0 && m_powerCut) m_model.Removed(name);
  return result;
}

int FaultFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  return m_base.ListFolder(path, entries);
}

int FaultFileSystem::ListOpenFolder(int folder, std::vector<FolderEntry>& entries) {
  return m_base.ListOpenFolder(folder, entries);
}

int FaultFileSystem::MakeUniqueFolder(std::string& pattern) {
  // Faults and the log see the pattern as passed in; the model gets it after the call, which may
  // have changed it through the reference.
  if (Check(FileCall::kMakeFolder, pattern, true, "mkdir " + pattern) < 0) return -1;
  const int result = m_base.MakeUniqueFolder(pattern);
  if (result == 0 && m_powerCut) m_model.Made(pattern);
  return result;
}

void FaultFileSystem::CrashPoint(const char* name) {
  // Touches no file: the name stands in for a path, and it counts as a change so that
  // CrashAtChange can stop here. The result is dropped, so a failure fault has no effect on the
  // caller.
  Check(FileCall::kCrashPoint, name, true, std::string("crash-point ") + name);
}

PowerCutModel::Name FaultFileSystem::LookForPowerCut(bool change, const std::string& path, bool namesChange) {
  // Without a simulated power cut the model is left alone and callers get an empty name, which
  // they do not use.
  if (!m_powerCut || !change) return {};
  return m_model.Look(path, namesChange);
}

}  // namespace vorn::platform
