/*
 * Builds the list of folders a manual may be in, finds a page in them, and words the messages for
 * when that fails. ManualFolders sets the order of preference and FindManualPage follows it, so an
 * earlier folder wins even when a later one holds the page too. ManualNotFoundText takes the same
 * kind of list to show the user where the page was sought.
 */
#include "support/util/help_folders.h"

#include <algorithm>

#include "platform/file_system.h"

#ifndef VORN_HELP_SOURCE_DIR
#define VORN_HELP_SOURCE_DIR ""
#endif
#ifndef VORN_HELP_INSTALL_DIR
#define VORN_HELP_INSTALL_DIR ""
#endif

namespace vorn {

std::vector<std::string> ManualFolders(std::string_view manual, std::string_view programFolder,
                                       const char* variable) {
  std::vector<std::string> folders;
  const auto add = [&](std::string_view root) {
    // Without this check an empty root would become a folder directly under "/", such as
    // "/brennick".
    if (root.empty()) return;
    // "/opt/help//" and "brennick" give "/opt/help/brennick", the same text as without the extra
    // slashes, which the duplicate test below relies on.
    std::string folder(root);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/";
    folder += manual;
    // Folders are compared as text, so two spellings of one folder, one of them through "..", both
    // stay.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  };
  if (variable != nullptr) add(variable);
  if (!programFolder.empty()) {
    const std::string program(programFolder);
    add(program + "/../share/vorn/help");
    add(program + "/../../data/help");
  }
  add(VORN_HELP_INSTALL_DIR);
  add(VORN_HELP_SOURCE_DIR);
  return folders;
}

std::string FindManualPage(const std::vector<std::string>& folders, std::string_view file) {
  for (const std::string& folder : folders) {
    const std::string path = vorn::platform::RealPath(folder + "/" + std::string(file));
    if (!path.empty() && vorn::platform::IsRegularFile(path)) return path;
  }
  return {};
}

std::string ManualNotFoundText(std::string_view manualTitle, std::string_view file,
                               const std::vector<std::string>& folders) {
  std::string text = std::string(manualTitle) + " could not be opened: no folder holds its page " +
                     std::string(file) + ". Looked in:";
  for (const std::string& folder : folders) text += "\n  " + folder;
  text += "\nSet " + std::string(kHelpFolderVariable) +
          " to the folder that holds the manuals (data/help of the source tree, or share/vorn/help of an "
          "installation) and start the program again.";
  return text;
}

std::string BrowserNotStartedText(std::string_view manualTitle, std::string_view path) {
  return std::string(manualTitle) + " is at " + std::string(path) +
         ", but no web browser could be started for it (xdg-open).";
}

}  // namespace vorn
