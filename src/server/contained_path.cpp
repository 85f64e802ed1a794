/*
 * Decides whether a folder lies below a root by comparing their resolved paths, so links and
 * parent steps cannot hide the real place.
 */
#include "server/contained_path.h"

#include <limits.h>
#include <stdlib.h>

namespace tarvind {
namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

}  // namespace

bool IsInsideFolder(const std::string& folder, const std::string& root) {
  const std::string realFolder = RealPath(folder);
  std::string realRoot = RealPath(root);
  if (realFolder.empty() || realRoot.empty()) return false;
  // The closing slash keeps /data/ab from counting as inside /data/a. The root itself is not
  // inside either, as the folder must be longer.
  if (realRoot.back() != '/') realRoot += '/';
  return realFolder.size() > realRoot.size() && realFolder.compare(0, realRoot.size(), realRoot) == 0;
}

}  // namespace tarvind
