/*
 * Carries file calls to Linux through a replaceable object, and builds buffered writing,
 * whole-file replacement, syncing and tree removal on top of it. Helpers fetch the object through
 * Files() at each call, so a swap by ScopedFileSystem reaches them without being passed along.
 * Failures travel as a return value plus errno, which is why cleanup steps save errno first and
 * put it back afterwards. Descriptors opened by the helpers sit in FileHandle, so early returns
 * still close them. Replacing a file depends on strict order: write a temporary file, sync it if
 * asked, close it, then change names.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/error_text.h"

namespace vorn::platform {

bool FileStatus::IsFolder() const { return S_ISDIR(mode); }
bool FileStatus::IsRegular() const { return S_ISREG(mode); }
bool FileStatus::IsLink() const { return S_ISLNK(mode); }

void FileSystem::CrashPoint(const char*) {}

namespace {

void Fill(const struct stat& st, FileStatus& status) {
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified = static_cast<int64_t>(st.st_mtime);
  status.mode = st.st_mode;
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.links = static_cast<uint64_t>(st.st_nlink);
}

// DT_UNKNOWN stays apart from the other types because some file systems don't report one. The tree
// walkers below then find out for themselves with a stat or an open.
FolderEntry::Type TypeOf(unsigned char type) {
  switch (type) {
    case DT_REG: return FolderEntry::Type::kFile;
    case DT_DIR: return FolderEntry::Type::kFolder;
    case DT_LNK: return FolderEntry::Type::kLink;
    case DT_UNKNOWN: return FolderEntry::Type::kUnknown;
    default: return FolderEntry::Type::kOther;
  }
}

// Reads the entries of an open DIR and closes it.
int ReadEntries(DIR* dir, std::vector<FolderEntry>& entries) {
  entries.clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call, since building the strings in the loop may change it.
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") entries.push_back(FolderEntry{name, TypeOf(item->d_type)});
    errno = 0;
  }
  // closedir may overwrite errno, so the outcome of the reading is kept across it.
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

// Repeats a call that a signal interrupted before it did anything. errno is looked at only after a
// negative result, because a successful call leaves an old value there.
template <typename Call>
auto RetryOnSignal(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, unsigned mode) override {
    return RetryOnSignal([&] { return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
  }
  int OpenAt(int folder, const std::string& name, int flags, unsigned mode) override {
    return RetryOnSignal(
        [&] { return ::openat(folder, name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
  }
  int Close(int fd) override { return ::close(fd); }  // never retried: the descriptor is gone
  int64_t Read(int fd, void* buffer, size_t n) override {
    return RetryOnSignal([&] { return ::read(fd, buffer, n); });
  }
  int64_t ReadAt(int fd, void* buffer, size_t n, uint64_t offset) override {
    return RetryOnSignal([&] { return ::pread(fd, buffer, n, static_cast<off_t>(offset)); });
  }
  int64_t Write(int fd, const void* buffer, size_t n) override {
    return RetryOnSignal([&] { return ::write(fd, buffer, n); });
  }
  int64_t WriteAt(int fd, const void* buffer, size_t n, uint64_t offset) override {
    return RetryOnSignal([&] { return ::pwrite(fd, buffer, n, static_cast<off_t>(offset)); });
  }
  int Sync(int fd) override { return RetryOnSignal([&] { return ::fsync(fd); }); }
  int Truncate(int fd, uint64_t size) override {
    return RetryOnSignal([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
  }
  int64_t Seek(int fd, int64_t offset, int whence) override {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
  }
  int StatOpen(int fd, FileStatus& status) override {
    struct stat st {};
    // A failed stat returns before Fill, so the caller's status keeps what it held; the two calls
    // below do the same.
    if (::fstat(fd, &st) != 0) return -1;
    Fill(st, status);
    return 0;
  }
  int Stat(const std::string& path, FileStatus& status, bool follow) override {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return -1;
    Fill(st, status);
    return 0;
  }
  int StatAt(int folder, const std::string& name, FileStatus& status, bool follow) override {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return -1;
    Fill(st, status);
    return 0;
  }
  int Access(const std::string& path, int how) override { return ::access(path.c_str(), how); }
  int RealPath(const std::string& path, std::string& resolved) override {
    // With a null buffer realpath allocates the result itself, so it must be freed here once
    // copied. `resolved` is unchanged on failure.
    char* full = ::realpath(path.c_str(), nullptr);
    if (full == nullptr) return -1;
    resolved = full;
    std::free(full);
    return 0;
  }
  int FreeSpace(const std::string& path, uint64_t& bytes) override {
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) != 0) return -1;
    // f_bavail counts units of f_frsize, not bytes: 1000 units of 4096 make 4096000 bytes. The
    // cast makes the product 64 bits wide.
    bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    return 0;
  }
  int Rename(const std::string& from, const std::string& to, bool replace) override {
    if (!replace) return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    return ::rename(from.c_str(), to.c_str());
  }
  int Exchange(const std::string& from, const std::string& to) override {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
  }
  int Remove(const std::string& path) override { return ::unlink(path.c_str()); }
  int RemoveAt(int folder, const std::string& name, bool isFolder) override {
    return ::unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0);
  }
  int MakeFolder(const std::string& path, unsigned mode) override {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode));
  }
  int RemoveFolder(const std::string& path) override { return ::rmdir(path.c_str()); }
  int ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -1;
    return ReadEntries(dir, entries);
  }
  int ListOpenFolder(int folder, std::vector<FolderEntry>& entries) override {
    // fdopendir takes the descriptor over: give it a copy, read from the
    // start, and leave the caller's untouched.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return -1;
    // From a successful fdopendir on, the DIR owns `copy` and the closedir in ReadEntries closes
    // it. Only when fdopendir fails must it be closed by hand.
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      const int error = errno;
      ::close(copy);
      errno = error;
      return -1;
    }
    return ReadEntries(dir, entries);
  }
  // mkdtemp writes the chosen name into the string's own storage, so on success `pattern` is the
  // path of the new folder.
  int MakeUniqueFolder(std::string& pattern) override { return ::mkdtemp(pattern.data()) ? 0 : -1; }
};

PosixFileSystem g_posix;
std::atomic<FileSystem*> g_files{&g_posix};

}  // namespace

FileSystem& Files() { return *g_files.load(std::memory_order_acquire); }
FileSystem& PosixFiles() { return g_posix; }

// exchange hands back the object that was in force, so nested scopes restore correctly when they
// end in reverse order. `files` is held by address and must outlive the scope.
ScopedFileSystem::ScopedFileSystem(FileSystem& files) : m_previous(g_files.exchange(&files)) {}
ScopedFileSystem::~ScopedFileSystem() { g_files.store(m_previous); }

// ---- Helpers ----------------------------------------------------------------

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then take over -1.
  if (this != &other) {
    Close();
    m_fd = other.Release();
  }
  return *this;
}

// m_fd is cleared even when close fails. The number may soon belong to another open file, and a
// second close would hit that one.
bool FileHandle::Close() {
  if (m_fd < 0) return true;
  const int rc = Files().Close(m_fd);
  m_fd = -1;
  return rc == 0;
}

// The previous file is flushed and closed before m_failed is cleared, so an old failure doesn't
// block the new file. Its result is not passed on; call Close first to learn it.
bool FileWriter::Open(const std::string& path, bool append, unsigned mode) {
  Close();
  m_failed = false;
  m_file = FileHandle(Files().Open(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), mode));
  return m_file.IsOpen();
}

bool FileWriter::Write(const char* data, size_t n) {
  if (!m_file.IsOpen() || m_failed) return false;
  // Buffered bytes go out before new ones that don't fit: 65000 held plus 1000 new is 66000, over
  // 65536, so the 65000 are written first. A piece of 65536 bytes or more then skips the buffer,
  // and order still holds, since any held byte pushes the sum over the limit.
  if (m_buffer.size() + n > kBufferSize && !Flush()) return false;
  if (n >= kBufferSize) {
    m_failed = !WriteAll(m_file.Fd(), data, n);
    return !m_failed;
  }
  m_buffer.append(data, n);
  return true;
}

// The buffer is emptied even when the write fails, because part of it may already be in the file
// and sending it again could repeat bytes. m_failed then stops further writes.
bool FileWriter::Flush() {
  if (!m_file.IsOpen() || m_failed) return false;
  if (!m_buffer.empty()) m_failed = !WriteAll(m_file.Fd(), m_buffer);
  m_buffer.clear();
  return !m_failed;
}

// The descriptor is closed even when the flush fails. On a writer that isn't open, the answer is
// whether an earlier write failed.
bool FileWriter::Close() {
  if (!m_file.IsOpen()) return !m_failed;
  const bool flushed = Flush();
  const bool closed = m_file.Close();
  return flushed && closed;
}

int64_t ReadFully(int fd, void* buffer, size_t n, uint64_t offset) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    // Pointer, length and offset move on together: of 100 bytes at offset 500, a first read of 60
    // leaves 40 to read at 560. An error after some progress still returns -1, and the count so
    // far is lost.
    const int64_t got = Files().ReadAt(fd, p + done, n - done, offset + done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool WriteFully(int fd, const void* buffer, size_t n, uint64_t offset) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const int64_t put = Files().WriteAt(fd, p + done, n - done, offset + done);
    if (put < 0) return false;
    // A call that moves nothing sets no errno and would keep this loop running forever, so it
    // becomes an error here.
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// Works like WriteFully but moves the descriptor's own position, so it also suits files opened
// with O_APPEND. After a failure the bytes already written stay in the file.
bool WriteAll(int fd, const void* buffer, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const int64_t put = Files().Write(fd, p + done, n - done);
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// Needs no size beforehand, so it also reads files that report none or grow meanwhile. On failure
// `content` holds what was read up to then.
bool ReadToEnd(int fd, std::string& content) {
  content.clear();
  char buffer[65536];
  for (;;) {
    const int64_t got = Files().Read(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(buffer, static_cast<size_t>(got));
  }
}

bool ReadFile(const std::string& path, std::string& content) {
  FileHandle file(Files().Open(path, O_RDONLY));
  if (!file.IsOpen()) return false;
  return ReadToEnd(file.Fd(), content);
}

bool WriteFile(const std::string& path, const std::string& content, unsigned mode) {
  FileHandle file(Files().Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
  if (!file.IsOpen() || !WriteAll(file.Fd(), content)) return false;
  // Close is called here rather than left to the destructor, because some file systems report a
  // failed write only at close.
  return file.Close();
}

bool AppendToFile(const std::string& path, const std::string& content, unsigned mode) {
  FileHandle file(Files().Open(path, O_WRONLY | O_CREAT | O_APPEND, mode));
  if (!file.IsOpen() || !WriteAll(file.Fd(), content)) return false;
  return file.Close();
}

namespace {
// Works on the text alone: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

namespace {

bool ReplaceFile(const std::string& path, std::string_view content, std::string* error, unsigned mode, bool sync) {
  auto fail = [&](const std::string& where) {
    const int saved = errno;
    if (error != nullptr) *error = where + ": " + ErrorText(saved);
    errno = saved;
    return false;
  };
  std::string temporary;
  int fd = -1;
  // A unique name beside the target (same file system, so the rename is
  // atomic).
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The process id keeps processes apart and the counter keeps threads and calls apart. O_EXCL
    // refuses a name left by an earlier process, and the next number is tried, up to 100 times;
    // any other error ends the loop at once.
    static std::atomic<unsigned> counter{0};
    temporary = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = Files().Open(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(temporary);
  FileHandle file(fd);
  // The temporary file goes; the error that made it go is the one told.
  auto discard = [&](const std::string& where) {
    const int saved = errno;
    Files().Remove(temporary);
    errno = saved;
    return fail(where);
  };
  // The sync must come before the rename: otherwise a crash could leave the new name on disk
  // without its content.
  bool ok = WriteAll(file.Fd(), content.data(), content.size()) && (!sync || Files().Sync(file.Fd()) == 0);
  const int saved = errno;
  // Close stands first so that it runs even after a failed write.
  ok = file.Close() && ok;
  if (!ok) {
    errno = saved;
    return discard(temporary);
  }
  // A scratch file swaps names with the old file, which is then removed:
  // replacing a file by a rename would make ext4 start writing the new one
  // out at once (its guard for programs that forget to sync), and scratch
  // files need not reach the disk. With no old file, or a file system that
  // cannot swap, the rename does it.
  if (!sync) {
    if (Files().Exchange(temporary, path) == 0) {
      // After the swap the temporary name holds the old file. If removing it fails for a reason
      // other than EISDIR, the new content is in place all the same, so the call succeeds.
      if (Files().Remove(temporary) == 0 || errno != EISDIR) return true;
      // A folder is never replaced by a file, as rename would refuse too.
      Files().Exchange(temporary, path);
      errno = EISDIR;
      return discard(path);
    }
    // These four errors mean no old file or no swap support, and fall through to the rename. Any
    // other one would be a real failure.
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return discard(path);
  }
  if (Files().Rename(temporary, path) != 0) return discard(path);
  if (sync && !SyncFolder(FolderOf(path))) return fail(FolderOf(path));
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content, std::string* error,
                           unsigned mode) {
  return ReplaceFile(path, content, error, mode, true);
}

bool ReplaceScratchFile(const std::string& path, std::string_view content, std::string* error, unsigned mode) {
  return ReplaceFile(path, content, error, mode, false);
}

bool SyncFolder(const std::string& path) {
  FileHandle folder(Files().Open(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY));
  return folder.IsOpen() && Files().Sync(folder.Fd()) == 0;
}

namespace {
bool SyncFoldersBelow(const std::string& folder) {
  bool all = SyncFolder(folder);
  std::vector<FolderEntry> entries;
  if (Files().ListFolder(folder, entries) != 0) return false;
  for (const FolderEntry& entry : entries) {
    const std::string path = folder + "/" + entry.name;
    FileStatus status;
    // When the listing gives no type, stat is asked without following links, so a link to a folder
    // isn't entered.
    const bool isFolder = entry.type == FolderEntry::Type::kFolder ||
                          (entry.type == FolderEntry::Type::kUnknown && Files().Stat(path, status, false) == 0 &&
                           status.IsFolder());
    // The recursive call stands left of && so that an earlier failure doesn't skip this folder.
    if (isFolder) all = SyncFoldersBelow(path) && all;
  }
  return all;
}
}  // namespace

bool SyncFolderTree(const std::string& folder, const std::string& root) {
  bool all = SyncFoldersBelow(folder);
  // Climbs one parent at a time: for folder "/a/b/c" and root "/a" it syncs "/a/b", then "/a", and
  // stops because the lengths are equal. When root is not a prefix of folder, no parent is synced.
  for (std::string at = folder; at.size() > root.size() && at.compare(0, root.size(), root) == 0 && at != "/";) {
    at = FolderOf(at);
    all = SyncFolder(at) && all;
  }
  return all;
}

bool SyncFile(const std::string& path) {
  FileHandle file(Files().Open(path, O_RDONLY));
  return file.IsOpen() && Files().Sync(file.Fd()) == 0;
}

std::string RealPath(const std::string& path) {
  std::string resolved;
  if (path.empty() || Files().RealPath(path, resolved) != 0) return {};
  return resolved;
}

bool IsInsideFolder(const std::string& path, const std::string& root, bool orSame) {
  const std::string realPath = RealPath(path);
  std::string realRoot = RealPath(root);
  if (realPath.empty() || realRoot.empty()) return false;
  if (orSame && realPath == realRoot) return true;
  // The added slash makes the prefix end at a name boundary: for root "/data", "/database/x"
  // doesn't match "/data/" but "/data/x" does. A root of "/" already ends in one.
  if (realRoot.back() != '/') realRoot += '/';
  return realPath.size() > realRoot.size() && realPath.compare(0, realRoot.size(), realRoot) == 0;
}

// Links are not followed, so a link whose target is missing still exists here. IsFolder and
// IsRegularFile below do follow them and judge the target.
bool PathExists(const std::string& path) {
  FileStatus status;
  return Files().Stat(path, status, false) == 0;
}

bool IsFolder(const std::string& path) {
  FileStatus status;
  return Files().Stat(path, status) == 0 && status.IsFolder();
}

bool IsRegularFile(const std::string& path) {
  FileStatus status;
  return Files().Stat(path, status) == 0 && status.IsRegular();
}

bool RemoveFile(const std::string& path) { return Files().Remove(path) == 0 || errno == ENOENT; }

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  int lastError = 0;
  // Cuts the path at each slash and at its end: "a/b/c" makes "a", "a/b", "a/b/c". Starting at 1
  // skips the slash of an absolute path, which would give an empty name.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    // An error doesn't end the loop, since a parent that can't be made may exist already. EEXIST
    // may also mean a plain file, so the IsFolder test after the loop decides.
    if (Files().MakeFolder(path.substr(0, i), mode) != 0 && errno != EEXIST) lastError = errno;
  }
  if (IsFolder(path)) return true;
  errno = lastError != 0 ? lastError : ENOTDIR;
  return false;
}

namespace {
// Removes what is inside an open folder, depth first, never following a
// link (a link is removed as a name).
bool RemoveContents(int folder) {
  std::vector<FolderEntry> entries;
  // The whole listing is read before anything is removed, so removals don't disturb the reading.
  // Each level of nesting keeps one descriptor open during the descent.
  if (Files().ListOpenFolder(folder, entries) != 0) return false;
  bool all = true;
  for (const FolderEntry& entry : entries) {
    bool isFolder = entry.type == FolderEntry::Type::kFolder;
    if (entry.type == FolderEntry::Type::kUnknown) {
      // O_DIRECTORY with O_NOFOLLOW opens only a real folder; a file or a link fails and is then
      // unlinked by name.
      const int probe = Files().OpenAt(folder, entry.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      isFolder = probe >= 0;
      if (probe >= 0) Files().Close(probe);
    }
    if (isFolder) {
      FileHandle sub(Files().OpenAt(folder, entry.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!sub.IsOpen() || !RemoveContents(sub.Fd())) all = false;
    }
    // Tried even when the contents could not all be removed. ENOENT counts as done, since someone
    // else removed the entry first.
    if (Files().RemoveAt(folder, entry.name, isFolder) != 0 && errno != ENOENT) all = false;
  }
  return all;
}
}  // namespace

bool RemoveTree(const std::string& path) {
  FileStatus status;
  // The path itself is not followed either: a link to a folder goes to RemoveFile, and its target
  // stays whole.
  if (Files().Stat(path, status, false) != 0) return errno == ENOENT;
  if (!status.IsFolder()) return RemoveFile(path);
  {
    FileHandle folder(Files().Open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.IsOpen()) return false;
    // The result can be ignored: if anything is left inside, RemoveFolder fails on the folder that
    // isn't empty, and that becomes the answer.
    RemoveContents(folder.Fd());
  }
  return Files().RemoveFolder(path) == 0 || errno == ENOENT;
}

bool CopyFile(const std::string& from, const std::string& to, unsigned mode) {
  // The source is opened first, so a missing one returns before `to` is created or truncated.
  FileHandle in(Files().Open(from, O_RDONLY));
  if (!in.IsOpen()) return false;
  FileHandle out(Files().Open(to, O_WRONLY | O_CREAT | O_TRUNC, mode));
  if (!out.IsOpen()) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const int64_t got = Files().Read(in.Fd(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || !WriteAll(out.Fd(), buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  // Skipped after a failed copy, so that errno still tells why the copy failed.
  ok = ok && Files().Sync(out.Fd()) == 0;
  const int saved = errno;
  ok = out.Close() && ok;
  if (!ok) {
    Files().Remove(to);
    errno = saved;
  }
  return ok;
}

}  // namespace vorn::platform
