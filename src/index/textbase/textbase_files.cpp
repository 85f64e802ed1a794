/*
 * Turns file codes into paths under the root and creates, opens, renames and removes those files,
 * keeping reading descriptors and a temporary folder for the run. Failures the run cannot survive
 * go to Fatal, while others come back as a closed File, false or -1. OpenCachedTextbaseFile and
 * CloseTextbaseFile share the slot table, with CloseLeastRecentSlot making room. RunFolder creates
 * its folder on first use, CreateTempFile and CreateRunFile put files in it, and SetTempFolder or
 * the destructor removes it with its content.
 */
#include "index/textbase/textbase_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"

namespace vorn::textbase {

using vorn::platform::ErrorText;
using vorn::platform::Files;

TempFile::~TempFile() {
  if (!m_path.empty()) {
    m_file.Close();
    Files().Remove(m_path);
  }
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    if (!m_path.empty()) {
      m_file.Close();
      Files().Remove(m_path);
    }
    m_file = std::move(other.m_file);
    m_path = std::move(other.m_path);
    // A moved-from string has no promised content; if the path stayed, the destructor of other
    // would delete the file this object has just taken over.
    other.m_path.clear();
  }
  return *this;
}

TextbaseFiles::TextbaseFiles(MessageSink& sink) : m_sink(&sink) {}

namespace {
// Removes a folder that only this run wrote into: plain files, no sub-folders.
void RemoveRunFolder(const std::string& folder) {
  std::vector<vorn::platform::FolderEntry> entries;
  if (Files().ListFolder(folder, entries) == 0) {
    for (const vorn::platform::FolderEntry& e : entries) Files().Remove(folder + "/" + e.name);
  }
  Files().RemoveFolder(folder);
}
}  // namespace

TextbaseFiles::~TextbaseFiles() {
  for (Slot& s : m_slots) {
    if (s.fd >= 0) Files().Close(s.fd);
    s.fd = -1;
  }
  // The folder goes while its lock is still held, so RemoveStaleRunFolders in another process
  // cannot claim it halfway through.
  if (!m_runFolder.empty()) RemoveRunFolder(m_runFolder);
  if (m_runFolderLock >= 0) Files().Close(m_runFolderLock);
}

namespace {
// RunFolder names folders with this prefix and RemoveStaleRunFolders looks for it, so both must go
// on using the same one.
constexpr char kRunFolderPrefix[] = "vornidx.";
}  // namespace

int TextbaseFiles::RemoveStaleRunFolders(const std::string& temp_folder, int64_t min_age_seconds) {
  std::vector<vorn::platform::FolderEntry> entries;
  if (temp_folder.empty() || Files().ListFolder(temp_folder, entries) != 0) return 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  int removed = 0;
  for (const vorn::platform::FolderEntry& e : entries) {
    if (e.name.rfind(kRunFolderPrefix, 0) != 0) continue;
    const std::string path = temp_folder + "/" + e.name;
    vorn::platform::FileStatus st;
    if (Files().Stat(path, st, false) != 0 || !st.IsFolder()) continue;
    // With the default of 60, a folder changed 45 seconds ago is skipped and one changed 60
    // seconds ago goes on to the lock test.
    if (now - st.modified < min_age_seconds) continue;
    const int fd = Files().Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    // A run that is alive holds the lock; a killed one left it free.
    const bool stale =
        vorn::platform::LockDescriptor(fd, vorn::platform::LockKind::Flock, vorn::platform::LockMode::Exclusive, false);
    // The lock taken above stays with fd until it is closed, so it covers the whole removal.
    if (stale && vorn::platform::RemoveTree(path)) ++removed;
    Files().Close(fd);
  }
  return removed;
}

bool TextbaseFiles::Exists(uint32_t code) const {
  return vorn::platform::PathExists(BuildTextbasePath(code));
}

bool TextbaseFiles::Delete(uint32_t code) const {
  const std::string path = BuildTextbasePath(code);
  return vorn::platform::RemoveFile(path);
}

void TextbaseFiles::Rename(uint32_t from, uint32_t to) const {
  const std::string source = BuildTextbasePath(from);
  const std::string target = BuildTextbasePath(to);
  if (Files().Rename(source, target) != 0) {
    // Copied at once, since building the message may itself change errno.
    const int err = errno;
    Fatal(*m_sink, kLevelError, Format("Could not rename file '%s': %s", source.c_str(), ErrorText(err).c_str()));
  }
}

void TextbaseFiles::MakeFolders(const std::string& path) {
  // Starting at 1 skips the root slash: /a/b/c.TBX makes /a and then /a/b, and the last part is
  // left for the file itself.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') Files().MakeFolder(path.substr(0, i), 0755);
  }
}

File TextbaseFiles::CreateTextbaseFile(uint32_t code, bool keep_backup) {
  const std::string path = BuildTextbasePath(code);
  MakeFolders(path);
  if (keep_backup) {
    if (vorn::platform::PathExists(path)) {
      std::string backup = path;
      const size_t dot = backup.rfind('.');
      const size_t slash = backup.rfind('/');
      // A dot counts only in the last path component: T/HEADER.TBX becomes T/HEADER.BAK, while in
      // x.d/HEADER the dot belongs to the folder and .BAK is simply added.
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) backup.resize(dot);
      backup += ".BAK";
      Files().Remove(backup);
      if (Files().Rename(path, backup) != 0) {
        const int err = errno;
        Fatal(*m_sink, kLevelError,
              Format("Error creating backup of file '%s':\n%s\n", path.c_str(), ErrorText(err).c_str()));
      }
    }
  }
  const int fd = Files().Open(path, O_RDWR | O_CREAT | O_TRUNC, kFileMode);
  if (fd < 0) {
    const int err = errno;
    Fatal(*m_sink, kLevelError, Format("Error creating file '%s':\n%s\n", path.c_str(), ErrorText(err).c_str()));
  }
  return File(fd);
}

File TextbaseFiles::OpenTextbaseFile(uint32_t code, int flags, bool missing_is_fine) {
  const std::string path = BuildTextbasePath(code);
  const int fd = Files().Open(path, flags, kFileMode);
  if (fd >= 0) return File(fd);
  const int err = errno;
  if (err == ENOENT && missing_is_fine) return File();
  Fatal(*m_sink, kLevelError, Format("Cannot open file '%s':\n\t%s\n", path.c_str(), ErrorText(err).c_str()));
}

File TextbaseFiles::OpenSharedTextbaseFile(uint32_t code) const {
  const std::string path = BuildTextbasePath(code);
  return File(Files().Open(path, O_RDONLY));
}

File TextbaseFiles::OpenOrCreateTextbaseFile(uint32_t code) {
  const std::string path = BuildTextbasePath(code);
  int fd = Files().Open(path, O_RDWR);
  if (fd < 0) {
    MakeFolders(path);
    fd = Files().Open(path, O_RDWR | O_CREAT, kFileMode);
  }
  if (fd < 0) Fatal(*m_sink, kLevelError, Format("Invalid file '%s'.", path.c_str()));
  return File(fd);
}

// The smallest stamp marks the slot unused for longest. Its descriptor is really closed, so a
// number handed out for it earlier is no longer valid.
bool TextbaseFiles::CloseLeastRecentSlot() {
  Slot* oldest = nullptr;
  for (Slot& s : m_slots) {
    if (s.fd >= 0 && (oldest == nullptr || s.stamp < oldest->stamp)) oldest = &s;
  }
  if (oldest == nullptr) return false;
  Files().Close(oldest->fd);
  *oldest = Slot{};
  return true;
}

int TextbaseFiles::OpenCachedTextbaseFile(uint32_t code) {
  const uint64_t stamp = ++m_uses;
  for (Slot& s : m_slots) {
    if (s.fd >= 0 && s.code == code) {
      s.stamp = stamp;
      return s.fd;
    }
  }
  const std::string path = BuildTextbasePath(code);
  int fd;
  // Each retry gives up one slot, so the loop ends at the latest when no slot is left to close.
  while ((fd = Files().Open(path, O_RDONLY)) < 0) {
    if (errno != EMFILE || !CloseLeastRecentSlot()) return -1;
  }
  for (Slot& s : m_slots) {
    if (s.fd < 0) {
      s = Slot{fd, code, stamp};
      break;
    }
  }
  // With every slot taken the descriptor is handed out unslotted; the
  // caller's CloseTextbaseFile closes it all the same.
  return fd;
}

void TextbaseFiles::CloseTextbaseFile(int fd) {
  if (fd < 0) return;
  for (Slot& s : m_slots) {
    // A slot still naming a closed descriptor would later serve that number for its code, though
    // the system may have given it to another file.
    if (s.fd == fd) s = Slot{};
  }
  Files().Close(fd);
}

void TextbaseFiles::SetTempFolder(std::string path) {
  if (path.empty()) {
    const char* env = std::getenv("TMPDIR");
    path = (env != nullptr && *env != '\0') ? env : "/tmp";
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) Fatal(*m_sink, kLevelError, "Temporary directory must be specified.\n");
  vorn::platform::FileStatus st;
  if (Files().Stat(path, st) != 0) {
    Fatal(*m_sink, kLevelError, Format("The specified temporary directory \"%s\" does not exist.\n", path.c_str()));
  }
  if (!st.IsFolder() || Files().Access(path, R_OK | W_OK | X_OK) != 0) {
    Fatal(*m_sink, kLevelError,
          Format("The specified path \"%s\" is not a directory,\n       or doesn't have read/write permission.\n",
                 path.c_str()));
  }
  // Comes after all checks, so a refused path leaves the present run folder alone. Files already
  // in that folder are lost, and the next RunFolder call makes a new one under the new path.
  if (!m_runFolder.empty()) {
    RemoveRunFolder(m_runFolder);
    m_runFolder.clear();
  }
  m_tempFolder = std::move(path);
}

const std::string& TextbaseFiles::RunFolder() {
  if (!m_runFolder.empty()) return m_runFolder;
  if (m_tempFolder.empty()) SetTempFolder("");
  // MakeUniqueFolder replaces the X characters in place, so pattern afterwards holds the real
  // path.
  std::string pattern = m_tempFolder + "/" + kRunFolderPrefix + "XXXXXX";
  if (Files().MakeUniqueFolder(pattern) != 0) {
    const int err = errno;
    Fatal(*m_sink, kLevelFatal,
          Format("Cannot create a temporary folder in '%s':\n%s\n", m_tempFolder.c_str(), ErrorText(err).c_str()));
  }
  if (m_runFolderLock >= 0) Files().Close(m_runFolderLock);
  // O_CLOEXEC keeps the descriptor out of programs started by the run; a flock lasts as long as
  // any copy of its descriptor, so a surviving child would make the folder look in use.
  m_runFolderLock = Files().Open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_runFolderLock >= 0 && !vorn::platform::LockDescriptor(m_runFolderLock, vorn::platform::LockKind::Flock,
                                                              vorn::platform::LockMode::Exclusive, false)) {
    Files().Close(m_runFolderLock);
    m_runFolderLock = -1;
  }
  m_runFolder = std::move(pattern);
  return m_runFolder;
}

File TextbaseFiles::CreateRunFile(const std::string& name) {
  const std::string path = RunFolder() + "/" + name;
  return File(Files().Open(path, O_RDWR | O_CREAT | O_EXCL, kFileMode));
}

TempFile TextbaseFiles::CreateTempFile() {
  const std::string& folder = RunFolder();
  for (;;) {
    char name[32];
    // The number rises on each try, whether or not the name was taken, so the same name is not
    // tried again.
    std::snprintf(name, sizeof name, "TBX%05x.$$$", m_tempNumber++);
    const std::string path = folder + "/" + name;
    const int fd = Files().Open(path, O_RDWR | O_CREAT | O_EXCL, kFileMode);
    if (fd >= 0) return TempFile(File(fd), path);
    // A taken name leads to the next number until five hex digits are used up; other errors end
    // the run at once.
    if (errno != EEXIST || m_tempNumber > 0xFFFFF) {
      const int err = errno;
      Fatal(*m_sink, kLevelFatal, Format("%s\n%s\n", path.c_str(), ErrorText(err).c_str()));
    }
  }
}

}  // namespace vorn::textbase
