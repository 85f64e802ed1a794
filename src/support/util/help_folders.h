#pragma once
// Where the desktop programs find their manuals: HTML pages shipped in
// data/help of the source tree ("brennick" for the administration client,
// "vornscreen" for the live search screens) and installed under
// share/vorn/help. The pages open in the user's web browser.
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The variable that points at another help folder: the folder that holds
// the manuals' folders (brennick/, vornscreen/).
inline constexpr char kHelpFolderVariable[] = "VORN_HELP";

// The folders the manual `manual` is looked for in, in order, each once:
//   $VORN_HELP/<manual>, when `variable` (its value) is set and not empty;
//   <program folder>/../share/vorn/help/<manual>, an installed copy;
//   <program folder>/../../data/help/<manual>, build/bin of the source tree;
//   <install prefix>/share/vorn/help/<manual>, where this build installs;
//   <source tree>/data/help/<manual>, the tree this build was made from
//     (so a build folder anywhere, VORN_BUILD_DIR, finds its manual).
// An empty program folder leaves out the two folders beside the program.
std::vector<std::string> ManualFolders(std::string_view manual, std::string_view programFolder,
                                       const char* variable);

// The resolved path of `file` in the first folder that holds it as a
// regular file; empty when none does.
std::string FindManualPage(const std::vector<std::string>& folders, std::string_view file);

// What the user is told when no folder holds the page: the manual, the
// folders tried, one a line, and how to point elsewhere.
std::string ManualNotFoundText(std::string_view manualTitle, std::string_view file,
                               const std::vector<std::string>& folders);

// What the user is told when the page was found but no browser started.
std::string BrowserNotStartedText(std::string_view manualTitle, std::string_view path);

}  // namespace vorn
