#include "support/project/path_to_url.h"

#include <algorithm>

#include "support/project/ini_worker.h"

namespace {

constexpr const char* kSection = "Path2URL";

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Three-way comparison without case; only ASCII letters fold, so a UTF-8
// sequence is never split or changed.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IsFolderPrefix(std::string_view folder, std::string_view path) {
  if (folder.empty() || folder.size() > path.size()) return false;
  if (CompareNoCase(folder, path.substr(0, folder.size())) != 0) return false;
  return folder.size() == path.size() || folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

std::string VornPath2URL::GetPath(int i) const {
  return i >= 0 && i < GetCount() ? m_pairs[static_cast<std::size_t>(i)].path : std::string();
}

std::string VornPath2URL::GetURL(int i) const {
  return i >= 0 && i < GetCount() ? m_pairs[static_cast<std::size_t>(i)].url : std::string();
}

void VornPath2URL::SetPath(int i, const std::string& path) {
  if (i >= 0 && i < GetCount()) m_pairs[static_cast<std::size_t>(i)].path = path;
}

void VornPath2URL::SetURL(int i, const std::string& url) {
  if (i >= 0 && i < GetCount()) m_pairs[static_cast<std::size_t>(i)].url = url;
}

int VornPath2URL::Add(const std::string& path, const std::string& url) {
  m_pairs.push_back({path, url});
  return GetCount() - 1;
}

void VornPath2URL::RemoveAt(int i) {
  if (i >= 0 && i < GetCount()) m_pairs.erase(m_pairs.begin() + i);
}

void VornPath2URL::Sort() {
  std::stable_sort(m_pairs.begin(), m_pairs.end(), [](const Pair& a, const Pair& b) {
    return CompareNoCase(a.path, b.path) < 0;
  });
}

int VornPath2URL::FindPath(std::string_view path) const {
  // First pair greater than path; the one before it is the answer.
  auto it = std::upper_bound(m_pairs.begin(), m_pairs.end(), path,
                             [](std::string_view p, const Pair& pair) {
                               return CompareNoCase(p, pair.path) < 0;
                             });
  return static_cast<int>(it - m_pairs.begin()) - 1;
}

// Sorted order alone cannot find the folder: with "/d" and "/d/Sub" stored,
// "/d/Zeta/x" sorts after "/d/Sub", which is no prefix of it. So every pair
// is tried and the longest matching folder wins; maps hold one pair per
// downloaded site, so the walk is short.
std::string VornPath2URL::TranslatePath(const std::string& path) const {
  const Pair* best = nullptr;
  for (const Pair& pair : m_pairs) {
    // A pair of the file itself, written exactly: the spider's pair of one
    // downloaded page, which a page whose name differs only in case must not
    // take.
    if (pair.path == path) return pair.url;
    if (IsFolderPrefix(pair.path, path) && (best == nullptr || pair.path.size() > best->path.size())) {
      best = &pair;
    }
  }
  if (best == nullptr) return path;
  std::string rest = path.substr(best->path.size());
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return best->url + rest;
}

int VornPath2URL::Load(INIWorker& worker, int append) {
  if (!append) m_pairs.clear();
  worker.SetSection(kSection);
  int count = 0;
  worker.GetNum("Count", count, 0);
  std::string path;
  std::string url;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    // An empty value reads as absent, as the key itself would.
    if (worker.GetStringWithDefault("Path" + n, path, "") == 0) continue;
    if (worker.GetStringWithDefault("URL" + n, url, "") == 0) continue;
    m_pairs.push_back({path, url});
  }
  return 1;
}

int VornPath2URL::Save(INIWorker& worker) const {
  worker.SetSection(kSection);
  if (!worker.PutNum("Count", GetCount())) return 0;
  for (int i = 0; i < GetCount(); ++i) {
    const std::string n = std::to_string(i + 1);
    const Pair& pair = m_pairs[static_cast<std::size_t>(i)];
    if (!worker.PutString("Path" + n, pair.path) || !worker.PutString("URL" + n, pair.url)) return 0;
  }
  return 1;
}

