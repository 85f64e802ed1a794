#pragma once
// A FileSystem for tests that passes every call to another one (POSIX by
// default) except where a fault is armed:
//   - a write that fails (ENOSPC: the disk is full) or a sync that fails;
//   - a read that comes back short (half of what was asked, at least one
//     byte), which callers must take in their stride;
//   - a rename, remove or open that fails;
//   - a crash: the process ends at once (_exit) before the call runs, as a
//     kill would end it: what was written stays (the page cache keeps it).
//     With SimulatePowerCut, the crash is a power cut instead, on a file
//     system that keeps data and names in memory until they are synced
//     (power_cut_model.h): every file goes back to what it held at its last
//     sync (a file created and never synced is left empty), and every
//     folder to the names it had at its last sync (fsync of the folder):
//     a rename or a new name in a folder not synced after it is undone, a
//     removed name comes back. That takes out a file renamed into place
//     unsynced, and a rename whose folder the writer forgot to sync.
// Faults match calls by kind and by a part of the path (for descriptor
// calls, the path the descriptor was opened with) and may let a number of
// matching calls through first.
//
// It also counts the calls that change the disk (opening with O_CREAT or
// for writing, write, sync, truncate, rename, remove, make or remove a
// folder, a crash point) and logs them, so that a test can crash a change at
// each of its steps in turn and check what each step relies on.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "common/power_cut_model.h"

namespace vorn::platform {

enum class FileCall {
  kOpen,
  kRead,      // Read and ReadAt
  kWrite,     // Write and WriteAt
  kSync,
  kTruncate,
  kRename,    // the path is matched against both names
  kRemove,    // Remove, RemoveAt, RemoveFolder
  kMakeFolder,
  kCrashPoint,  // the path is the crash point's name
  kAnyChange,   // any call that changes the disk (see above)
};

struct FileFault {
  enum class Effect { kFail, kShortRead, kCrash };
  FileCall call = FileCall::kWrite;
  std::string pathPart;  // matches when the path contains it; empty: any path
  Effect effect = Effect::kFail;
  int error = EIO;       // errno of a failure
  int skip = 0;          // matching calls let through first
  int times = -1;        // matching calls that fault after those; -1: all
};

class FaultFileSystem final : public FileSystem {
 public:
  // The exit status of a process that a crash fault ended.
  static constexpr int kCrashExitStatus = 86;

  explicit FaultFileSystem(FileSystem& base = PosixFiles());

  void Add(const FileFault& fault);
  void Clear();
  // Shorthands.
  void FailWrites(const std::string& pathPart, int error = ENOSPC, int skip = 0);
  void FailRenames(const std::string& pathPart, int error = EIO, int skip = 0);
  void ShortenReads(const std::string& pathPart);
  // Ends the process before the nth (1-based) change under `pathPart`.
  void CrashAtChange(int n, const std::string& pathPart = "");

  // How many calls a fault has hit so far (all faults together).
  int FaultsHit() const;
  // Changes seen under the given path part (every change: empty).
  int ChangesSeen(const std::string& pathPart = "") const;
  // The log of changes: "write PATH", "sync PATH", "rename FROM -> TO",
  // "crash-point NAME", ... in order.
  std::vector<std::string> ChangeLog() const;
  // What a crash does instead of _exit(kCrashExitStatus) (for a test that
  // runs in one process and only wants to know that it was reached).
  void SetCrashAction(std::function<void()> action);
  // Syncs are logged and counted but not passed on (fast crash loops).
  void SkipSyncs() { m_skipSyncs = true; }
  // A crash from now on is a power cut (see above). What is on disk when
  // this is called counts as synced.
  void SimulatePowerCut() { m_powerCut = true; }

  int Open(const std::string& path, int flags, unsigned mode = 0666) override;
  int OpenAt(int folder, const std::string& name, int flags, unsigned mode = 0666) override;
  int Close(int fd) override;
  int64_t Read(int fd, void* buffer, size_t n) override;
  int64_t ReadAt(int fd, void* buffer, size_t n, uint64_t offset) override;
  int64_t Write(int fd, const void* buffer, size_t n) override;
  int64_t WriteAt(int fd, const void* buffer, size_t n, uint64_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, uint64_t size) override;
  int64_t Seek(int fd, int64_t offset, int whence) override;
  int StatOpen(int fd, FileStatus& status) override;
  int Stat(const std::string& path, FileStatus& status, bool follow = true) override;
  int StatAt(int folder, const std::string& name, FileStatus& status, bool follow = true) override;
  int Access(const std::string& path, int how) override;
  int RealPath(const std::string& path, std::string& resolved) override;
  int FreeSpace(const std::string& path, uint64_t& bytes) override;
  int Rename(const std::string& from, const std::string& to, bool replace = true) override;
  int Exchange(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int RemoveAt(int folder, const std::string& name, bool isFolder) override;
  int MakeFolder(const std::string& path, unsigned mode = 0777) override;
  int RemoveFolder(const std::string& path) override;
  int ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  int ListOpenFolder(int folder, std::vector<FolderEntry>& entries) override;
  int MakeUniqueFolder(std::string& pattern) override;
  void CrashPoint(const char* name) override;

 private:
  struct Armed {
    FileFault fault;
    int seen = 0;
  };
  // What the call should do: nothing (0), fail (-1 with errno set), or a
  // short read (1). Crashes happen inside. `change` counts it as a change.
  int Check(FileCall call, const std::string& path, bool change, const std::string& logLine);
  std::string PathOf(int fd) const;
  void Remember(int fd, const std::string& path);
  // With a power cut armed: what `path` names before a call that changes
  // it (its data, or with `namesChange` its name too).
  PowerCutModel::Name LookForPowerCut(bool change, const std::string& path, bool namesChange);

  FileSystem& m_base;
  mutable std::mutex m_lock;
  std::vector<Armed> m_faults;
  std::map<int, std::string> m_paths;
  std::vector<std::string> m_log;
  std::vector<std::string> m_changedPaths;
  int m_hits = 0;
  std::function<void()> m_crash;
  bool m_skipSyncs = false;
  bool m_powerCut = false;
  PowerCutModel m_model;  // kept only with m_powerCut
};

}  // namespace vorn::platform
