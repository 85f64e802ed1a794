#include "support/util/dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/util/wildcard.h"

namespace {

enum class EntryKind { File, Folder, LinkToFolder, Other };

struct Entry {
  std::string name;
  EntryKind kind;
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

EntryKind KindOf(int dir_fd, const char* name, unsigned char d_type) {
  struct stat info {};
  if (d_type == DT_UNKNOWN) {
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    d_type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
  }
  if (d_type == DT_DIR) return EntryKind::Folder;
  if (d_type == DT_REG) return EntryKind::File;
  if (d_type == DT_LNK) {
    if (fstatat(dir_fd, name, &info, 0) != 0) return EntryKind::Other;  // dangling
    if (S_ISDIR(info.st_mode)) return EntryKind::LinkToFolder;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
  }
  return EntryKind::Other;
}

}  // namespace

// One open folder of the walk. The folder's descriptor stays open while
// the walk is inside it, so subfolders are opened and entries deleted
// relative to it: a folder renamed or replaced by a link during the walk
// cannot lead the walk elsewhere.
struct CDirScan::Listing {
  int fd = -1;
  std::string name;  // in the folder below; empty for the starting folder
  std::string path;
  std::vector<Entry> entries;
  size_t next = 0;

  ~Listing() {
    if (fd >= 0) close(fd);
  }

  // Reads every entry at once and sorts them: the order of the walk (and so
  // the text numbers the indexer gives) must not depend on the file system.
  int Read() {
    const int dup_fd = dup(fd);
    if (dup_fd < 0) return errno;
    DIR* dir = fdopendir(dup_fd);
    if (dir == nullptr) {
      const int error = errno;
      close(dup_fd);
      return error;
    }
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* item = readdir(dir);
      if (item == nullptr) {
        error = errno;
        break;
      }
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({name, KindOf(fd, item->d_name, item->d_type)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return error;
  }
};

CDirScan::CDirScan(const std::string& folder, const std::string& filters, int recursive) {
  Scan(folder, filters, recursive);
}

CDirScan::CDirScan() = default;

CDirScan::~CDirScan() { Cleanup(); }

void CDirScan::Scan(const std::string& folder, const std::string& filters, int recursive) {
  Cleanup();
  m_folder = folder;
  m_recursive = recursive;
  m_started = true;
  m_lastError = 0;
  size_t start = 0;
  while (start <= filters.size()) {
    const size_t end = std::min(filters.find_first_of(";,", start), filters.size());
    std::string pattern = filters.substr(start, end - start);
    if (!pattern.empty()) m_filters.push_back(Lower(std::move(pattern)));
    start = end + 1;
  }
}

void CDirScan::Cleanup() {
  m_listings.clear();
  m_folder.clear();
  m_filters.clear();
  m_started = false;
}

bool CDirScan::Matches(const std::string& name) const {
  if (m_filters.empty()) return true;
  const std::string lower = Lower(name);
  return std::any_of(m_filters.begin(), m_filters.end(),
                     [&](const std::string& pattern) { return MatchWildcard(pattern, lower) != 0; });
}

bool CDirScan::OpenTop() {
  m_started = false;
  auto top = std::make_unique<Listing>();
  top->path = m_folder;
  top->fd = m_folder.empty() ? -1 : open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top->fd < 0) {
    m_lastError = m_folder.empty() ? ENOENT : errno;
    return false;
  }
  if (const int error = top->Read()) m_lastError = error;
  m_listings.push_back(std::move(top));
  return true;
}

int CDirScan::Walk(std::string& path, bool deleting, int remove_root, bool& all_deleted) {
  if (m_started && !OpenTop()) return 0;
  while (!m_listings.empty()) {
    Listing& top = *m_listings.back();
    if (top.next >= top.entries.size()) {
      // The folder is done: a subfolder goes when deleting, the root only
      // when asked to.
      const std::string name = top.name;
      m_listings.pop_back();
      if (!deleting) continue;
      if (!m_listings.empty()) {
        if (unlinkat(m_listings.back()->fd, name.c_str(), AT_REMOVEDIR) != 0) {
          m_lastError = errno;
          if (errno != ENOTEMPTY && errno != EEXIST) all_deleted = false;
        }
      } else if (remove_root) {
        if (rmdir(m_folder.c_str()) != 0) {
          m_lastError = errno;
          if (errno != ENOTEMPTY && errno != EEXIST) all_deleted = false;
        }
      }
      continue;
    }
    const Entry entry = top.entries[top.next++];
    if (entry.kind == EntryKind::Folder) {
      if (!m_recursive) continue;
      auto sub = std::make_unique<Listing>();
      sub->name = entry.name;
      sub->path = Join(top.path, entry.name);
      // O_NOFOLLOW: should the folder have become a link since it was
      // listed, it is not entered.
      sub->fd = openat(top.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub->fd < 0) {
        m_lastError = errno;
        if (deleting) all_deleted = false;
        continue;
      }
      if (const int error = sub->Read()) m_lastError = error;
      m_listings.push_back(std::move(sub));
      continue;
    }
    if (!Matches(entry.name)) continue;
    if (deleting) {
      // Links of every kind are removed as links, never followed.
      if (unlinkat(top.fd, entry.name.c_str(), 0) != 0) {
        m_lastError = errno;
        all_deleted = false;
      }
      continue;
    }
    if (entry.kind != EntryKind::File) continue;
    path = Join(top.path, entry.name);
    return 1;
  }
  return 0;
}

int CDirScan::FindNextFile(std::string& path) {
  bool unused = true;
  return Walk(path, false, 0, unused);
}

int CDirScan::DeleteSubtree(int remove_root) {
  bool refuse = m_folder.empty();
  if (!refuse) {
    char* resolved = realpath(m_folder.c_str(), nullptr);
    refuse = resolved != nullptr && std::string(resolved) == "/";
    free(resolved);
  }
  if (refuse) {
    m_lastError = EINVAL;
    errno = EINVAL;
    return 0;
  }
  if (m_started && !OpenTop()) return 0;
  bool all_deleted = true;
  std::string unused;
  Walk(unused, true, remove_root, all_deleted);
  return all_deleted ? 1 : 0;
}
