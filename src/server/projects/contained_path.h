#pragma once
// Whether a folder lies inside another on disk: what the server checks
// before it empties or fills a folder named by a project's files.
#include <string>

namespace vorn::tarvind {

// True when `folder` lies strictly inside `root`, both resolved on disk
// (links followed, so a link out of the root does not count as inside).
// False when either does not exist.
bool IsInsideFolder(const std::string& folder, const std::string& root);

}  // namespace vorn::tarvind
