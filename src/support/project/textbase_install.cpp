#include "support/project/textbase_install.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <set>
#include <sstream>

#include "platform/error_text.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"

namespace vorn::project {

using vorn::platform::FileHandle;
using vorn::platform::Files;
using vorn::platform::FolderEntry;

namespace {

// Inside the target root. Staging and backups hold nothing between
// installs; the journal exists only while a swap is under way; the lock
// file stays.
constexpr char kStagingFolder[] = ".vorn-install";
constexpr char kBackupFolder[] = ".vorn-replaced";
constexpr char kBuildFolder[] = ".vorn-build";
constexpr char kJournalFile[] = ".vorn-install.journal";
constexpr char kLockFile[] = ".vorn-install.lock";
constexpr char kJournalHeader[] = "vorn-textbase-install 1";

std::string Join(const std::string& root, const std::string& relative) {
  if (root.empty() || root.back() == '/') return root + relative;
  return root + "/" + relative;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string Failure(const std::string& path) { return path + ": " + vorn::platform::LastErrorText(); }

bool IsWorkFile(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext == ".WRK";
}

// The regular files below root/relative, appended as "relative/...".
void ListBelow(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
  std::vector<FolderEntry> entries;
  if (Files().ListFolder(Join(root, relative), entries) != 0) return;
  for (const FolderEntry& entry : entries) {
    const std::string child = relative.empty() ? entry.name : relative + "/" + entry.name;
    FolderEntry::Type type = entry.type;
    if (type == FolderEntry::Type::kUnknown) {
      vorn::platform::FileStatus status;
      if (Files().Stat(Join(root, child), status, false) != 0) continue;
      type = status.IsFolder() ? FolderEntry::Type::kFolder
                               : (status.IsRegular() ? FolderEntry::Type::kFile : FolderEntry::Type::kOther);
    }
    if (type == FolderEntry::Type::kFolder) {
      ListBelow(root, child, out);
    } else if (type == FolderEntry::Type::kFile) {
      out.push_back(child);
    }
  }
}

std::vector<std::string> ListAllFiles(const std::string& root) {
  std::vector<std::string> files;
  ListBelow(root, "", files);
  std::sort(files.begin(), files.end());
  return files;
}

// The root's install lock, tried once. It dies with the process, so a lock
// that can be taken means no install is running.
class InstallLock {
 public:
  explicit InstallLock(const std::string& target) {
    const std::string path = Join(target, kLockFile);
    m_file = FileHandle(Files().Open(path, O_RDWR | O_CREAT, 0666));
    if (!m_file.IsOpen()) {
      m_error = Failure(path);
      return;
    }
    std::string why;
    if (vorn::platform::LockDescriptor(m_file.Fd(), vorn::platform::LockKind::OpenFileDescription,
                                       vorn::platform::LockMode::Exclusive, false, &why)) {
      m_held = true;
      return;
    }
    m_error = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES)
                  ? "another install into '" + target + "' is under way"
                  : path + ": " + why;
  }
  bool Held() const { return m_held; }
  const std::string& Error() const { return m_error; }

 private:
  FileHandle m_file;
  bool m_held = false;
  std::string m_error;
};

struct Journal {
  std::string staged;               // the staging folder (absolute)
  std::vector<std::string> files;   // the new textbase, relative paths
};

std::string Encode(const Journal& journal) {
  std::string text = std::string(kJournalHeader) + "\nstaged " + journal.staged + "\n";
  for (const std::string& file : journal.files) text += "file " + file + "\n";
  return text + "end\n";
}

bool Decode(const std::string& text, Journal& journal) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return false;
  if (!std::getline(in, line) || line.rfind("staged ", 0) != 0 || line.size() <= 7) return false;
  journal.staged = line.substr(7);
  while (std::getline(in, line)) {
    if (line == "end") return true;
    if (line.rfind("file ", 0) != 0 || line.size() <= 5) return false;
    journal.files.push_back(line.substr(5));
  }
  return false;  // no end line: not a journal this code wrote whole
}

// Adds the folder of `path` and every folder above it up to `root` (made
// on the way, perhaps): a new folder is found after a power cut only when
// the folder that names it was synced too.
void AddFoldersUpTo(const std::string& path, const std::string& root, std::set<std::string>& folders) {
  for (std::string folder = ParentOf(path); folder.size() > root.size(); folder = ParentOf(folder))
    folders.insert(folder);
  folders.insert(root);
}

bool SyncFolders(const std::set<std::string>& folders) {
  bool all = true;
  for (const std::string& folder : folders) all = vorn::platform::SyncFolder(folder) && all;
  return all;
}

// Puts the old textbase back from the backup folder and the new files back
// into staging, then removes the journal. Every step is a rename that a
// repeat finds done, so a crash in the middle is finished by the next run.
bool Rollback(const std::string& target, const Journal& journal, std::string& error) {
  const std::string backup = Join(target, kBackupFolder);
  std::set<std::string> touched;
  // 1. A new file that is no longer staged was placed: it goes back. (The
  //    staging folder is never emptied while a journal exists.) A power cut
  //    that kept the rename in the target's folder but not in the staging
  //    folder leaves the new file under both names: the placed name goes.
  for (const std::string& rel : journal.files) {
    const std::string staged = Join(journal.staged, rel);
    const std::string placed = Join(target, rel);
    vorn::platform::FileStatus placedFile, stagedFile;
    if (Files().Stat(placed, placedFile, false) != 0) continue;
    if (Files().Stat(staged, stagedFile, false) == 0) {
      if (stagedFile.device != placedFile.device || stagedFile.inode != placedFile.inode) continue;
      if (!vorn::platform::RemoveFile(placed)) {
        error = Failure(placed);
        return false;
      }
      touched.insert(ParentOf(placed));
      continue;
    }
    vorn::platform::MakeFolders(ParentOf(staged));
    if (Files().Rename(placed, staged) != 0) {
      error = Failure(placed);
      return false;
    }
    AddFoldersUpTo(staged, journal.staged, touched);
    touched.insert(ParentOf(placed));
  }
  // 2. Every old file comes back.
  for (const std::string& rel : ListAllFiles(backup)) {
    const std::string placed = Join(target, rel);
    vorn::platform::MakeFolders(ParentOf(placed));
    if (Files().Rename(Join(backup, rel), placed) != 0) {
      error = Failure(placed);
      return false;
    }
    AddFoldersUpTo(placed, target, touched);
  }
  SyncFolders(touched);
  // 3. The journal goes last: until it is gone a crash repeats the rollback.
  const std::string journalPath = Join(target, kJournalFile);
  if (!vorn::platform::RemoveFile(journalPath)) {
    error = Failure(journalPath);
    return false;
  }
  vorn::platform::SyncFolder(target);
  return true;
}

bool HasLeftovers(const std::string& target) {
  std::vector<FolderEntry> entries;
  if (Files().ListFolder(target, entries) != 0) return false;
  for (const FolderEntry& entry : entries) {
    // The journal, a journal written aside by a crashed install, staging
    // and backups; never the lock file.
    if (entry.name.rfind(kJournalFile, 0) == 0 || entry.name == kStagingFolder || entry.name == kBackupFolder)
      return true;
  }
  return false;
}

// Recovery under the install lock.
bool RecoverLocked(const std::string& target, std::string& error) {
  const std::string journalPath = Join(target, kJournalFile);
  std::string text;
  if (vorn::platform::ReadFile(journalPath, text)) {
    Journal journal;
    if (!Decode(text, journal)) {
      error = journalPath + ": the install journal is damaged";
      return false;
    }
    if (!Rollback(target, journal, error)) return false;
  } else if (errno != ENOENT) {
    error = Failure(journalPath);
    return false;
  }
  std::vector<FolderEntry> entries;
  Files().ListFolder(target, entries);
  for (const FolderEntry& entry : entries) {
    if (entry.name.rfind(std::string(kJournalFile) + ".tmp", 0) == 0) vorn::platform::RemoveFile(Join(target, entry.name));
  }
  if (!vorn::platform::RemoveTree(Join(target, kStagingFolder)) ||
      !vorn::platform::RemoveTree(Join(target, kBackupFolder))) {
    error = Failure(Join(target, kStagingFolder));
    return false;
  }
  return true;
}

}  // namespace

std::string BuildFolderFor(const std::string& indexFolder) { return Join(indexFolder, kBuildFolder); }

std::vector<std::string> ListTextbaseFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const char* folder : kTextbaseFolders) ListBelow(root, folder, files);
  std::sort(files.begin(), files.end());
  return files;
}

bool RemoveTextbaseFiles(const std::string& root) {
  bool all = true;
  for (const char* folder : kTextbaseFolders) all = vorn::platform::RemoveTree(Join(root, folder)) && all;
  std::vector<FolderEntry> entries;
  if (Files().ListFolder(root, entries) == 0) {
    for (const FolderEntry& entry : entries) {
      if (IsWorkFile(entry.name)) all = vorn::platform::RemoveFile(Join(root, entry.name)) && all;
    }
  }
  return all;
}

bool RecoverTextbaseInstall(const std::string& target, std::string& error) {
  // Nothing to do is the usual case, and needs no lock (nor write access).
  if (!HasLeftovers(target)) return true;
  InstallLock lock(target);
  if (!lock.Held()) {
    error = lock.Error();
    return false;
  }
  return RecoverLocked(target, error);
}

// One install's state between its steps.
struct TextbaseInstall::State {
  std::string source, target;
  bool moveFiles = false;
  std::vector<std::string> files;
  std::string staging, backup, journalPath;
  std::unique_ptr<InstallLock> lock;
  bool staged = false;

  // Moved files go back to the build folder when the install fails, so the
  // build stays whole either way.
  void Unstage() {
    if (moveFiles) {
      for (const std::string& rel : files) {
        const std::string placed = Join(staging, rel);
        if (!vorn::platform::PathExists(placed)) continue;
        vorn::platform::MakeFolders(ParentOf(Join(source, rel)));
        Files().Rename(placed, Join(source, rel));
      }
    }
    vorn::platform::RemoveTree(staging);
    staged = false;
  }
};

TextbaseInstall::TextbaseInstall(std::string source, std::string target, bool moveFiles)
    : m_state(std::make_unique<State>()) {
  m_state->source = std::move(source);
  m_state->target = std::move(target);
  m_state->moveFiles = moveFiles;
}

TextbaseInstall::~TextbaseInstall() {
  if (m_state->staged) m_state->Unstage();
}

bool TextbaseInstall::Stage(std::string& error) {
  State& st = *m_state;
  const std::string& source = st.source;
  const std::string& target = st.target;
  if (!vorn::platform::MakeFolders(target)) {
    error = Failure(target);
    return false;
  }
  st.lock = std::make_unique<InstallLock>(target);
  if (!st.lock->Held()) {
    error = st.lock->Error();
    st.lock.reset();
    return false;
  }
  if (!RecoverLocked(target, error)) return false;

  st.files = ListTextbaseFiles(source);
  st.staging = Join(target, kStagingFolder);
  st.backup = Join(target, kBackupFolder);
  st.journalPath = Join(target, kJournalFile);
  for (const std::string& rel : st.files) {
    if (rel.find('\n') != std::string::npos) {
      error = Join(source, rel) + ": a file name with a line break";
      return false;
    }
  }

  // 1. Stage the new files on the target's file system, synced.
  st.staged = true;
  std::set<std::string> stagedFolders = {st.staging};
  for (const std::string& rel : st.files) {
    const std::string from = Join(source, rel);
    const std::string to = Join(st.staging, rel);
    vorn::platform::MakeFolders(ParentOf(to));
    const bool staged = st.moveFiles ? Files().Rename(from, to) == 0 && vorn::platform::SyncFile(to)
                                     : vorn::platform::CopyFile(from, to, 0600);
    if (!staged) {
      error = Failure(to);
      st.Unstage();
      return false;
    }
    AddFoldersUpTo(to, st.staging, stagedFolders);
  }
  if (!SyncFolders(stagedFolders)) {
    error = Failure(st.staging);
    st.Unstage();
    return false;
  }
  Files().CrashPoint("textbase-install:staged");
  return true;
}

bool TextbaseInstall::Swap(std::string& error) {
  State& st = *m_state;
  if (!st.staged) {
    error = st.target + ": nothing staged to install";
    return false;
  }
  const std::string& target = st.target;
  const std::vector<std::string>& files = st.files;
  const std::string& staging = st.staging;
  const std::string& backup = st.backup;

  // 2. The journal: from now on a crash is rolled back.
  const Journal journal{staging, files};
  std::string why;
  if (!vorn::platform::ReplaceFileAtomically(st.journalPath, Encode(journal), &why, 0644)) {
    error = why;
    st.Unstage();
    return false;
  }

  // 3. Swap.
  std::set<std::string> touched = {target};
  auto rollback = [&](const std::string& failure) {
    error = failure;
    std::string rollbackError;
    if (!Rollback(target, journal, rollbackError)) {
      // The journal stays: the next recovery finishes the rollback.
      error += "; putting the old textbase back failed too (" + rollbackError + ")";
      st.staged = false;
      return false;
    }
    st.Unstage();
    vorn::platform::RemoveTree(backup);
    return false;
  };
  auto setAside = [&](const std::string& rel) {
    const std::string aside = Join(backup, rel);
    vorn::platform::MakeFolders(ParentOf(aside));
    AddFoldersUpTo(aside, target, touched);
    touched.insert(ParentOf(Join(target, rel)));
    return Files().Rename(Join(target, rel), aside) == 0;
  };
  const std::set<std::string> installed(files.begin(), files.end());
  for (const std::string& rel : files) {
    const std::string placed = Join(target, rel);
    if (vorn::platform::PathExists(placed) && !setAside(rel)) return rollback(Failure(placed));
    vorn::platform::MakeFolders(ParentOf(placed));
    AddFoldersUpTo(placed, target, touched);
    if (Files().Rename(Join(staging, rel), placed) != 0) return rollback(Failure(placed));
  }
  for (const std::string& rel : ListTextbaseFiles(target)) {
    if (!installed.count(rel) && !setAside(rel)) return rollback(Failure(Join(target, rel)));
  }

  // 4. Everything on disk, then the switch: the journal goes.
  if (!SyncFolders(touched)) return rollback(Failure(target));
  Files().CrashPoint("textbase-install:swapped");
  if (Files().Remove(st.journalPath) != 0) return rollback(Failure(st.journalPath));
  vorn::platform::SyncFolder(target);
  st.staged = false;

  // 5. Leftovers. A crash here leaves them to the next recovery.
  vorn::platform::RemoveTree(backup);
  vorn::platform::RemoveTree(staging);
  if (!st.moveFiles) {
    for (const std::string& rel : files) vorn::platform::RemoveFile(Join(st.source, rel));
  }
  st.lock.reset();
  return true;
}

bool InstallTextbase(const std::string& source, const std::string& target, bool moveFiles, std::string& error) {
  TextbaseInstall install(source, target, moveFiles);
  return install.Stage(error) && install.Swap(error);
}

}  // namespace vorn::project
