#include "support/util/dir_scan.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"
#include "support/util/wildcard.h"

namespace {

using vorn::platform::Files;
using vorn::platform::FileStatus;
using vorn::platform::FolderEntry;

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

EntryKind KindOf(int dir_fd, const std::string& name, FolderEntry::Type type) {
  FileStatus info;
  if (type == FolderEntry::Type::kUnknown) {
    if (Files().StatAt(dir_fd, name, info, false) != 0) return EntryKind::Other;
    type = info.IsFolder() ? FolderEntry::Type::kFolder
                           : info.IsRegular() ? FolderEntry::Type::kFile
                                              : info.IsLink() ? FolderEntry::Type::kLink : FolderEntry::Type::kOther;
  }
  if (type == FolderEntry::Type::kFolder) return EntryKind::Folder;
  if (type == FolderEntry::Type::kFile) return EntryKind::File;
  if (type == FolderEntry::Type::kLink) {
    if (Files().StatAt(dir_fd, name, info, true) != 0) return EntryKind::Other;  // dangling
    if (info.IsFolder()) return EntryKind::LinkToFolder;
    if (info.IsRegular()) return EntryKind::File;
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
    if (fd >= 0) Files().Close(fd);
  }

  // Reads every entry at once and sorts them: the order of the walk (and so
  // the text numbers the indexer gives) must not depend on the file system.
  int Read() {
    std::vector<FolderEntry> items;
    const int error = Files().ListOpenFolder(fd, items) == 0 ? 0 : errno;
    for (const FolderEntry& item : items) entries.push_back({item.name, KindOf(fd, item.name, item.type)});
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
  top->fd = m_folder.empty() ? -1 : Files().Open(m_folder, O_RDONLY | O_DIRECTORY);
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
        if (Files().RemoveAt(m_listings.back()->fd, name, true) != 0) {
          m_lastError = errno;
          if (errno != ENOTEMPTY && errno != EEXIST) all_deleted = false;
        }
      } else if (remove_root) {
        if (Files().RemoveFolder(m_folder) != 0) {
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
      sub->fd = Files().OpenAt(top.fd, entry.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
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
      if (Files().RemoveAt(top.fd, entry.name, false) != 0) {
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
    refuse = vorn::platform::RealPath(m_folder) == "/";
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
