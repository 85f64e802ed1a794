#include "support/util/paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/program_path.h"
#include "platform/file_system.h"

int IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == SLASH_CHAR; }

std::string& RemoveLastSlash(std::string& path) {
  // Without its slash the root would become the empty (relative) path.
  if (path.size() > 1 && path.back() == SLASH_CHAR) path.pop_back();
  return path;
}

namespace {

// Cuts `result` back to just after the "/" before its last component
// ("/a/b/" and "/a/b" both become "/a/"). False when there is none.
bool ClimbOneFolder(std::string& result) {
  if (!result.empty() && result.back() == SLASH_CHAR) result.pop_back();
  const auto slash = result.find_last_of(SLASH_CHAR);
  if (slash == std::string::npos) return false;
  result.erase(slash + 1);
  return true;
}

bool IsAllDots(const std::string& component) { return component.find_first_not_of('.') == std::string::npos; }

}  // namespace

std::string ConnectPaths(const std::string& base, const std::string& relative) {
  if (relative.empty() || IsAbsolutePath(relative)) return relative;
  std::string result = base;
  if (!result.empty() && result.back() != SLASH_CHAR) result += SLASH_CHAR;

  size_t start = 0;
  for (size_t slash; (slash = relative.find(SLASH_CHAR, start)) != std::string::npos; start = slash + 1) {
    const std::string component = relative.substr(start, slash - start);
    if (component == ".") continue;
    if (!component.empty() && component[0] == '.') {
      if (!IsAllDots(component)) return {};
      // k dots climb k - 1 folders.
      for (size_t k = 1; k < component.size(); ++k) {
        if (!ClimbOneFolder(result)) return {};
      }
      continue;
    }
    result += component;
    result += SLASH_CHAR;
  }
  result += relative.substr(start);
  return result;
}

std::string MakeRelativePath(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty() || IsAbsolutePath(path) != IsAbsolutePath(folder)) return path;

  // Both absolute: the leading "/" is common and plays no part. A trailing
  // "/" on the folder adds no level.
  const size_t skip = IsAbsolutePath(path) ? 1 : 0;
  std::string f = folder.substr(skip);
  if (!f.empty() && f.back() == SLASH_CHAR) f.pop_back();
  if (!f.empty()) f += SLASH_CHAR;
  const std::string p = path.substr(skip);

  size_t fi = 0, pi = 0;
  while (fi < f.size() && pi < p.size()) {
    const size_t f_end = f.find(SLASH_CHAR, fi);  // f always ends in "/"
    size_t p_end = p.find(SLASH_CHAR, pi);
    if (p_end == std::string::npos) p_end = p.size();
    if (f_end - fi != p_end - pi || f.compare(fi, f_end - fi, p, pi, p_end - pi) != 0) break;
    fi = f_end + 1;
    pi = p_end < p.size() ? p_end + 1 : p_end;
  }
  if (fi >= f.size()) return p.substr(pi);
  if (pi >= p.size()) return {};

  // Each "/" left in f closes one folder to climb out of.
  size_t up = 0;
  for (size_t i = fi + 1; i < f.size(); ++i) up += f[i] == SLASH_CHAR ? 1 : 0;
  return std::string(up + 1, '.') + SLASH_CHAR + p.substr(pi);
}

int CreatePath(const std::string& path, int is_file) {
  if (path.empty()) return 0;
  size_t end = path.size();
  if (is_file) {
    const auto slash = path.find_last_of(SLASH_CHAR);
    if (slash == std::string::npos) return 1;  // a bare file name needs no folder
    end = slash;
  }
  // Folder by folder from the left; an existing folder is fine, anything
  // else in the way (a file, no permission) stops the walk.
  for (size_t pos = 0; pos <= end; ++pos) {
    if (pos != end && path[pos] != SLASH_CHAR) continue;
    if (pos == 0) continue;  // the root
    const std::string folder = path.substr(0, pos);
    if (folder.back() == SLASH_CHAR) continue;  // "//" in the path
    if (vorn::platform::Files().MakeFolder(folder, 0777) == 0) continue;
    const int error = errno;
    if (error == EEXIST && vorn::platform::IsFolder(folder)) continue;
    errno = error == EEXIST ? ENOTDIR : error;
    return 0;
  }
  return 1;
}

void ReplaceDir(const std::string& path, const std::string& folder, std::string& out) {
  const auto slash = path.find_last_of(SLASH_CHAR);
  out = folder + (slash == std::string::npos ? path : path.substr(slash));
}

std::string GetAppDirectory() { return vorn::platform::ProgramFolder(); }
