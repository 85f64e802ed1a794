/*
 * Tracks one run's files in three maps under one lock: current path to file, content digest to
 * file, and file back to digest. Place creates a file with its path entry, and later renames and
 * deletions change the disk and that entry in one locked step. MarkSaved records a page's content
 * and settles which of two equal pages stays, while Unsave takes that record back. OwnAddresses
 * reads the path map to list the saved files that need a pair of their own.
 */
#include "spider/local_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/file_system.h"

namespace vorn::spider {
namespace {

uint64_t Fnv1a(std::string_view text, uint64_t hash) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
    const auto b = static_cast<unsigned char>(end[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

}  // namespace

ContentDigest DigestOf(std::string_view content) {
  ContentDigest digest;
  digest.first = Fnv1a(content, 14695981039346656037ull);
  // A second pass from another start and in another order of mixing: two
  // different pages matching both by chance is out of reach.
  uint64_t second = 0x84222325cbf29ce4ull;
  for (const char c : content) second = (second ^ static_cast<unsigned char>(c)) * 0x100000001b3ull + 0x9e3779b9ull;
  digest.second = second;
  digest.size = content.size();
  return digest;
}

void LocalFiles::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_byPath.clear();
  m_byContent.clear();
  m_digestOf.clear();
}

// The lock is held across the disk work, so no task can ask for a path between a file being moved
// aside and its entry being renamed.
std::shared_ptr<LocalFile> LocalFiles::Place(const std::string& base, const std::string& host,
                                             const std::string& path, const std::string& variant, LocalFile made,
                                             LocalPlacement& placement) {
  std::lock_guard<std::mutex> guard(m_lock);
  placement = PlaceLocalFile(base, host, path, variant);
  // Files moved aside for a folder: their tasks find them under the new name.
  for (const auto& [from, to] : placement.moved) {
    const auto it = m_byPath.find(from);
    if (it == m_byPath.end()) continue;
    auto moved = it->second;
    m_byPath.erase(it);
    moved->path = to;
    m_byPath[to] = moved;
  }
  // Checked only after the moves are recorded, because a placement can move a file aside and still
  // fail.
  if (placement.path.empty()) return nullptr;
  auto file = std::make_shared<LocalFile>(std::move(made));
  file->path = placement.path;
  m_byPath[file->path] = file;
  return file;
}

int LocalFiles::Open(LocalFile& file, int flags) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (file.path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return platform::Files().Open(file.path, flags, 0600);
}

// Leaves the saved mark and the content record alone; Unsave clears those. The caller must hold
// its own reference, since erasing the path entry may drop the last other one before the path is
// cleared.
bool LocalFiles::Remove(LocalFile& file) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (file.path.empty()) return true;
  if (platform::Files().Remove(file.path) != 0 && errno != ENOENT) return false;
  m_byPath.erase(file.path);
  file.path.clear();
  return true;
}

bool LocalFiles::EnsureExtension(LocalFile& file, const std::vector<std::string>& kept, const std::string& extension) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (file.path.empty()) return false;
  const size_t lastSlash = file.path.rfind('/');
  const std::string_view name = std::string_view(file.path).substr(lastSlash + 1);
  for (const std::string& end : kept) {
    if (EndsWithNoCase(name, end)) return true;
  }
  std::string renamed = file.path + extension;
  // The names tried for "page" with ".html" are "page.html", "page[1].html", "page[3].html" and so
  // on; only a name already taken leads to the next one.
  for (int n = 1; n <= kMaxNameTries; n += 2) {
    if (platform::Files().Rename(file.path, renamed, false) == 0) {
      const auto it = m_byPath.find(file.path);
      if (it != m_byPath.end()) {
        auto entry = it->second;
        m_byPath.erase(it);
        m_byPath[renamed] = entry;
      }
      file.path = renamed;
      return true;
    }
    if (errno != EEXIST) return false;
    renamed = file.path + "[" + std::to_string(n) + "]" + extension;
  }
  return false;
}

std::string LocalFiles::PathOf(const LocalFile& file) {
  std::lock_guard<std::mutex> guard(m_lock);
  return file.path;
}

namespace {

// Whether the address's path names the language: a folder "/en/" or
// "/en-us/", or a suffix ".en" (before or instead of the extension).
bool NamesLanguage(const std::string& address, const std::string& language) {
  // An empty text would be found at every position, so a page without a language has to be ruled
  // out first.
  if (language.empty()) return false;
  std::string path;
  for (char c : address) path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Goes on one byte after each rejected match: in "/center/en/" the "en" after "c" fails and the
  // later folder matches. Only the address is lowered, so the language must already be in lower
  // case.
  for (size_t at = path.find(language); at != std::string::npos; at = path.find(language, at + 1)) {
    const char before = at == 0 ? '\0' : path[at - 1];
    const size_t end = at + language.size();
    const char after = end < path.size() ? path[end] : '\0';
    if ((before == '/' || before == '.') && (after == '/' || after == '.' || after == '-' || after == '\0')) return true;
  }
  return false;
}

}  // namespace

bool IsPreferredAddress(const LocalFile& a, const LocalFile& b) {
  const bool aNames = NamesLanguage(a.address, a.language);
  const bool bNames = NamesLanguage(b.address, b.language);
  if (aNames != bNames) return aNames;
  if (a.address.size() != b.address.size()) return a.address.size() < b.address.size();
  return a.address < b.address;
}

std::string LocalFiles::MarkSaved(LocalFile& file, const ContentDigest* compared,
                                  std::shared_ptr<LocalFile>* displaced) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (compared == nullptr) {
    file.saved = true;
    return {};
  }
  const ContentDigest& digest = *compared;
  const auto it = m_byContent.find(digest);
  std::string earlier;
  // An entry counts as a duplicate only if it belongs to another file that is still saved; marking
  // the same file twice or meeting an unsaved entry falls through and records this file.
  if (it != m_byContent.end() && it->second.get() != &file && it->second->saved) {
    // A caller that passes no `displaced` cannot delete the earlier file, so the earlier one is
    // kept whatever the addresses.
    if (displaced == nullptr || !IsPreferredAddress(file, *it->second)) return it->second->address;
    // This address is the one kept: the earlier file gives way.
    earlier = it->second->address;
    *displaced = it->second;
    (*displaced)->saved = false;
    m_digestOf.erase(displaced->get());
  }
  // The content map shares ownership, and `file` is a plain reference, so the shared pointer is
  // fetched through the path map. The assignment also replaces a displaced file's entry.
  const auto self = m_byPath.find(file.path);
  if (self != m_byPath.end()) m_byContent[digest] = self->second;
  m_digestOf[&file] = digest;
  file.saved = true;
  return earlier;
}

void LocalFiles::Unsave(LocalFile& file) {
  std::lock_guard<std::mutex> guard(m_lock);
  file.saved = false;
  const auto it = m_digestOf.find(&file);
  if (it == m_digestOf.end()) return;
  const auto owner = m_byContent.find(it->second);
  // The content entry may belong to another file by now, so it is erased only while it still
  // points to this one.
  if (owner != m_byContent.end() && owner->second.get() == &file) m_byContent.erase(owner);
  m_digestOf.erase(it);
}

std::vector<std::pair<std::string, std::string>> LocalFiles::OwnAddresses() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [path, file] : m_byPath) {
    if (!file->saved || file->path.empty()) continue;
    // The "/" check keeps "/s/host2/a.html" from passing as a file under "/s/host".
    const bool underFolder = file->path.compare(0, file->folder.size(), file->folder) == 0 &&
                             file->path.size() > file->folder.size() && file->path[file->folder.size()] == '/';
    if (underFolder && file->server + file->path.substr(file->folder.size()) == file->address) continue;
    pairs.emplace_back(file->path, file->address);
  }
  // The map has no fixed order, so sorting makes the list the same for the same files.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace vorn::spider
