#include "common/power_cut_model.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vorn::platform {

namespace {

// What a file holds, read past the FileSystem in force.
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

// Puts back a file's data as of its last sync, with the modification time
// it had then: what a reader compares that time with (a definition's date
// of its files, say) sees the file as it was.
void WriteWhole(const std::string& path, const std::string& text, const timespec& modified) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  if (modified.tv_sec != 0 || modified.tv_nsec != 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ::futimens(fd, times);
  }
  ::close(fd);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsAtOrBelow(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root == "/" || path[root.size()] == '/'));
}

}  // namespace

std::string PowerCutModel::Normal(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    full = (::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string()) + "/" + path;
  }
  std::string normal;
  size_t at = 0;
  while (at < full.size()) {
    size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    if (!part.empty() && part != ".") normal += "/" + part;
    at = end + 1;
  }
  return normal.empty() ? "/" : normal;
}

int PowerCutModel::NewNode(bool folder, const std::string& path, const Key& key) {
  Node node;
  node.folder = folder;
  node.path = path;
  node.key = key;
  m_nodes.push_back(std::move(node));
  const int id = static_cast<int>(m_nodes.size()) - 1;
  m_live[key] = id;
  return id;
}

int PowerCutModel::TrackLocked(const std::string& path, Name* name) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  if (name != nullptr) {
    name->exists = true;
    name->links = status.st_nlink;
  }
  const Key key{status.st_dev, status.st_ino};
  if (const auto live = m_live.find(key); live != m_live.end()) return live->second;
  if (S_ISDIR(status.st_mode)) return NewNode(true, path, key);
  if (!S_ISREG(status.st_mode)) return 0;
  // First seen: what it holds now counts as synced.
  const int id = NewNode(false, path, key);
  ReadWhole(path, m_nodes[id].durable);
  m_nodes[id].durableTime = status.st_mtim;
  return id;
}

void PowerCutModel::RecordName(const std::string& path, int held) {
  if (path == "/") return;
  const int folder = TrackLocked(FolderOf(path), nullptr);
  if (folder == 0 || !m_nodes[folder].folder) return;
  m_nodes[folder].durableNames.try_emplace(path.substr(path.rfind('/') + 1), held);
}

PowerCutModel::Name PowerCutModel::Look(const std::string& path, bool changing) {
  std::lock_guard<std::mutex> guard(m_lock);
  Name name;
  name.path = Normal(path);
  name.id = TrackLocked(name.path, &name);
  // A name that holds something the model does not track is left alone.
  if (changing && (name.id != 0 || !name.exists)) RecordName(name.path, name.id);
  return name;
}

void PowerCutModel::Made(const std::string& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::string normal = Normal(path);
  RecordName(normal, 0);
  TrackLocked(normal, nullptr);
}

void PowerCutModel::Opened(int fd, const Name& name, bool truncated) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const Key key{status.st_dev, status.st_ino};
  std::lock_guard<std::mutex> guard(m_lock);
  const auto live = m_live.find(key);
  // Not seen before the open: the open made it, and an empty file is all
  // that is on disk of it so far.
  const int id = live != m_live.end() ? live->second : NewNode(false, name.path, key);
  m_fds[fd] = id;
  if (truncated) m_nodes[id].dirty = true;
}

void PowerCutModel::Closed(int fd) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_fds.erase(fd);
}

void PowerCutModel::Written(int fd) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (const auto found = m_fds.find(fd); found != m_fds.end()) m_nodes[found->second].dirty = true;
}

void PowerCutModel::Synced(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  const auto live = m_live.find(Key{status.st_dev, status.st_ino});
  if (live == m_live.end()) return;  // untracked: unchanged since it was on disk
  Node& node = m_nodes[live->second];
  if (node.folder) {
    node.durableNames.clear();
    return;
  }
  // Read through the descriptor's own file, wherever it is named now.
  if (!ReadWhole("/proc/self/fd/" + std::to_string(fd), node.durable)) return;
  node.durableTime = status.st_mtim;
  node.dirty = false;
}

void PowerCutModel::Gone(const Name& name) {
  if (name.id == 0) return;
  MovePrefix(name.path, "");
}

void PowerCutModel::Removed(const Name& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  Gone(name);
}

void PowerCutModel::Renamed(const Name& from, const Name& to) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (to.exists && to.id != from.id) Gone(to);
  MovePrefix(from.path, to.path);
}

void PowerCutModel::Exchanged(const Name& a, const Name& b) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::string parked = a.path + "\n";  // a name no file has
  MovePrefix(a.path, parked);
  MovePrefix(b.path, a.path);
  MovePrefix(parked, b.path);
}

void PowerCutModel::MovePrefix(const std::string& from, const std::string& to) {
  for (size_t id = 1; id < m_nodes.size(); ++id) {
    Node& node = m_nodes[id];
    if (node.path.empty() || !IsAtOrBelow(node.path, from)) continue;
    if (to.empty()) {
      // Gone: its inode number may come back for another file.
      const auto live = m_live.find(node.key);
      if (live != m_live.end() && live->second == static_cast<int>(id)) m_live.erase(live);
      node.path.clear();
    } else {
      node.path = to + node.path.substr(from.size());
    }
  }
}

int PowerCutModel::LiveAt(const std::string& path) const {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  const auto live = m_live.find(Key{status.st_dev, status.st_ino});
  return live == m_live.end() ? 0 : live->second;
}

// ---- The cut -----------------------------------------------------------------

void PowerCutModel::CutPower() {
  std::lock_guard<std::mutex> guard(m_lock);
  // 1. Files lose what was written since their last sync.
  for (size_t id = 1; id < m_nodes.size(); ++id) {
    const Node& node = m_nodes[id];
    if (!node.folder && node.dirty && !node.path.empty() && LiveAt(node.path) == static_cast<int>(id))
      WriteWhole(node.path, node.durable, node.durableTime);
  }
  // 2. Folders get back the names they had at their last sync. A folder a
  //    name must hold again is moved there (or made anew when it was
  //    removed), so it is set aside, never removed, while others are put
  //    back; a folder made anew comes back in turn.
  std::set<int> wanted;
  for (const Node& node : m_nodes) {
    for (const auto& [name, held] : node.durableNames) {
      if (held != 0 && m_nodes[held].folder) wanted.insert(held);
    }
  }
  std::set<int> done;
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t id = 1; id < m_nodes.size(); ++id) {
      const Node& node = m_nodes[id];
      if (!node.folder || node.durableNames.empty() || done.count(static_cast<int>(id)) != 0 || node.path.empty() ||
          LiveAt(node.path) != static_cast<int>(id))
        continue;
      done.insert(static_cast<int>(id));
      RestoreFolder(static_cast<int>(id), wanted);
      progress = true;
    }
  }
  // 3. Folders set aside that no name holds any more.
  for (const int id : m_parked) {
    std::error_code ignored;
    if (!m_nodes[id].path.empty()) std::filesystem::remove_all(m_nodes[id].path, ignored);
  }
}

void PowerCutModel::RestoreFolder(int id, const std::set<int>& wanted) {
  const std::map<std::string, int> names = m_nodes[id].durableNames;
  for (const auto& [name, held] : names) {
    const std::string path = Child(m_nodes[id].path, name);
    if (held != 0 && LiveAt(path) == held) continue;  // its data is back already
    Clear(path, wanted);
    if (held == 0) continue;
    Node& node = m_nodes[held];
    if (!node.folder) {
      // A file still named elsewhere gets this name too (one file under
      // two names, as a rename half on disk leaves it); else its data.
      if (node.path.empty() || LiveAt(node.path) != held || ::link(node.path.c_str(), path.c_str()) != 0)
        WriteWhole(path, node.durable, node.durableTime);
      continue;
    }
    const std::string now = node.path;
    if (!now.empty() && LiveAt(now) == held && ::rename(now.c_str(), path.c_str()) == 0) {
      MovePrefix(now, path);
      m_parked.erase(held);
      continue;
    }
    // Removed since: made anew, and its own names come back in turn.
    struct stat status {};
    if (::mkdir(path.c_str(), 0777) != 0 || ::lstat(path.c_str(), &status) != 0) continue;
    m_parked.erase(held);
    node.path = path;
    node.key = Key{status.st_dev, status.st_ino};
    m_live[node.key] = held;
  }
}

void PowerCutModel::Clear(const std::string& path, const std::set<int>& wanted) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlink(path.c_str());
    MovePrefix(path, "");
    return;
  }
  // Folders that a name must hold again are set aside first.
  for (size_t id = 1; id < m_nodes.size(); ++id) {
    const Node& node = m_nodes[id];
    if (wanted.count(static_cast<int>(id)) != 0 && !node.path.empty() && IsAtOrBelow(node.path, path) &&
        LiveAt(node.path) == static_cast<int>(id))
      Park(static_cast<int>(id));
  }
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  MovePrefix(path, "");
}

void PowerCutModel::Park(int id) {
  Node& node = m_nodes[id];
  const std::string parked = node.path + ".power-cut-" + std::to_string(++m_parkCount);
  const std::string from = node.path;
  if (::rename(from.c_str(), parked.c_str()) != 0) return;
  MovePrefix(from, parked);
  m_parked.insert(id);
}

}  // namespace vorn::platform
