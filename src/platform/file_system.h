#pragma once
// Every file access of the system goes through one FileSystem: the POSIX
// one in a running program, a fault-injecting one in tests that need a disk
// that fills up, a read that comes back short, a rename that fails or a
// process that dies between two steps (tests/common/fault_file_system.h).
//
// The calls mirror the POSIX ones they stand for: descriptors are plain
// ints, a failure returns -1 with errno set, and a read or write may move
// fewer bytes than asked (the helpers below loop). Every descriptor is
// opened close-on-exec.
//
// The file system in force is process-wide (Files()); a test replaces it
// with ScopedFileSystem while nothing else runs file calls. Implementations
// are thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

struct FileStatus {
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
  unsigned mode = 0;     // st_mode: type and permission bits
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 0;

  bool IsFolder() const;
  bool IsRegular() const;
  bool IsLink() const;
};

struct FolderEntry {
  enum class Type { kFile, kFolder, kLink, kOther, kUnknown };
  std::string name;  // never "." or ".."
  Type type = Type::kUnknown;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2) / openat(2) relative to a folder descriptor.
  virtual int Open(const std::string& path, int flags, unsigned mode = 0666) = 0;
  virtual int OpenAt(int folder, const std::string& name, int flags, unsigned mode = 0666) = 0;
  virtual int Close(int fd) = 0;
  // One read(2)/pread(2)/write(2)/pwrite(2): the count moved, or -1.
  virtual int64_t Read(int fd, void* buffer, size_t n) = 0;
  virtual int64_t ReadAt(int fd, void* buffer, size_t n, uint64_t offset) = 0;
  virtual int64_t Write(int fd, const void* buffer, size_t n) = 0;
  virtual int64_t WriteAt(int fd, const void* buffer, size_t n, uint64_t offset) = 0;
  // fsync(2) of a file or of an open folder.
  virtual int Sync(int fd) = 0;
  virtual int Truncate(int fd, uint64_t size) = 0;
  // lseek(2): the new offset, or -1.
  virtual int64_t Seek(int fd, int64_t offset, int whence) = 0;
  virtual int StatOpen(int fd, FileStatus& status) = 0;
  // stat(2), or lstat(2) when follow is false.
  virtual int Stat(const std::string& path, FileStatus& status, bool follow = true) = 0;
  // fstatat(2) of a name in an open folder.
  virtual int StatAt(int folder, const std::string& name, FileStatus& status, bool follow = true) = 0;
  // access(2) with R_OK/W_OK/X_OK/F_OK.
  virtual int Access(const std::string& path, int how) = 0;
  // realpath(3): the absolute path with every link, "." and ".." resolved
  // (the path must exist). 0, or -1 with errno.
  virtual int RealPath(const std::string& path, std::string& resolved) = 0;
  // statvfs(3): the bytes an unprivileged writer may still use on the file
  // system that holds `path`. 0, or -1 with errno.
  virtual int FreeSpace(const std::string& path, uint64_t& bytes) = 0;
  // rename(2): replaces `to` atomically; with replace false an existing
  // `to` fails the call with EEXIST (renameat2 RENAME_NOREPLACE).
  virtual int Rename(const std::string& from, const std::string& to, bool replace = true) = 0;
  // renameat2(2) RENAME_EXCHANGE: `from` and `to`, both existing, swap names
  // in one step. 0, or -1 with errno (EINVAL where the file system cannot).
  virtual int Exchange(const std::string& from, const std::string& to) = 0;
  // unlink(2) of a file; unlinkat(2) of a name in an open folder.
  virtual int Remove(const std::string& path) = 0;
  virtual int RemoveAt(int folder, const std::string& name, bool isFolder) = 0;
  virtual int MakeFolder(const std::string& path, unsigned mode = 0777) = 0;
  virtual int RemoveFolder(const std::string& path) = 0;
  // The entries of a folder, by path or through an open folder descriptor
  // (which stays open and unmoved). 0, or -1 with errno.
  virtual int ListFolder(const std::string& path, std::vector<FolderEntry>& entries) = 0;
  virtual int ListOpenFolder(int folder, std::vector<FolderEntry>& entries) = 0;
  // mkdtemp(3): `pattern` ends in "XXXXXX", which is replaced. 0 or -1.
  virtual int MakeUniqueFolder(std::string& pattern) = 0;

  // A named step of a change made of several calls (a textbase install, a
  // journal). Nothing happens here; a fault-injecting file system may end
  // the process at one, to show what a crash there leaves behind.
  virtual void CrashPoint(const char* name);
};

// The file system in force.
FileSystem& Files();
// The POSIX file system (the default).
FileSystem& PosixFiles();

// Puts `files` in force for its life, then restores the one before. For
// tests: no file call may be under way when it starts or ends.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& files);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* m_previous;
};

// ---- Helpers over Files() -------------------------------------------------

// An owned descriptor of Files(), closed when the object dies. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : m_fd(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : m_fd(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // False when close failed (the descriptor is gone either way).
  bool Close();

 private:
  int m_fd = -1;
};

// A file written in sequence through a buffer (logs, lists, text files).
// Writes go out when the buffer fills, on Flush and on Close; the first
// failed write makes every later call fail. Move-only.
class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter() { Close(); }
  FileWriter(FileWriter&&) noexcept = default;
  FileWriter& operator=(FileWriter&&) noexcept = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates or truncates the file (or appends to it). False with errno set.
  bool Open(const std::string& path, bool append = false, unsigned mode = 0666);
  // Takes over an open descriptor, written at its current position.
  void Attach(int fd) { *this = FileWriter(), m_file = FileHandle(fd); }
  bool IsOpen() const { return m_file.IsOpen(); }
  bool Write(const char* data, size_t n);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  bool Flush();
  // Flushes and closes; false when anything failed. Harmless when closed.
  bool Close();
  bool Failed() const { return m_failed; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  FileHandle m_file;
  std::string m_buffer;
  bool m_failed = false;
};

// Reads up to n bytes at `offset`, going on after short reads; fewer only
// at the end of the file. The count, or -1 (errno set).
int64_t ReadFully(int fd, void* buffer, size_t n, uint64_t offset);
// Writes all n bytes at `offset` / at the current position. False on
// failure (errno set; a write that moves nothing counts as ENOSPC).
bool WriteFully(int fd, const void* buffer, size_t n, uint64_t offset);
bool WriteAll(int fd, const void* buffer, size_t n);
inline bool WriteAll(int fd, const std::string& text) { return WriteAll(fd, text.data(), text.size()); }
// Reads from the current position to the end of the file.
bool ReadToEnd(int fd, std::string& content);

// The whole file; false (errno set) when it cannot be read.
bool ReadFile(const std::string& path, std::string& content);
// Creates or truncates the file and writes `content` (no sync).
bool WriteFile(const std::string& path, const std::string& content, unsigned mode = 0666);
// Appends to a file, creating it when missing.
bool AppendToFile(const std::string& path, const std::string& content, unsigned mode = 0666);
// Replaces a file so that a reader or a crash finds the old content or the
// new one, never a mix: writes "<path>.tmp<unique>", syncs it, renames it
// over `path` and syncs the folder. False with *error (when given) set; the
// old file is then unchanged and the temporary one removed.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, std::string* error = nullptr,
                           unsigned mode = 0666);
// The same without the two syncs, for scratch files that a crash may lose
// (readers still find the old content or the new one, never a mix, since
// the new file comes in by a rename); one write of `content`.
bool ReplaceScratchFile(const std::string& path, std::string_view content, std::string* error = nullptr,
                        unsigned mode = 0666);
// fsync of a folder (so that renames and removals in it are on disk).
bool SyncFolder(const std::string& path);
// fsync of a file by path.
bool SyncFile(const std::string& path);
// fsync of `folder`, of every folder below it (links are not followed) and
// of every folder above it up to and with `root`, when `root` contains it:
// what was made, renamed or removed in the tree, and the tree's own name,
// are then on disk. False when one fails (each is tried).
bool SyncFolderTree(const std::string& folder, const std::string& root);

bool PathExists(const std::string& path);
// The resolved path (Files().RealPath); empty when it cannot be resolved.
std::string RealPath(const std::string& path);
// Whether `path` lies inside the folder `root`, both resolved on disk (so
// that neither a link nor ".." leads out); with `orSame` the root itself
// counts. False when either cannot be resolved.
bool IsInsideFolder(const std::string& path, const std::string& root, bool orSame = false);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);
// Removes a file; true when it is gone afterwards (absent counts).
bool RemoveFile(const std::string& path);
// Creates every folder along `path` (and the last one). True when the
// folder exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0777);
// Removes a folder and everything below it, never following a symbolic
// link out of it. True when it is gone afterwards (absent counts).
bool RemoveTree(const std::string& path);
// Copies a file (created or truncated at `to`, content synced). False
// with errno set; a partial copy is removed.
bool CopyFile(const std::string& from, const std::string& to, unsigned mode = 0644);

}  // namespace vorn::platform
