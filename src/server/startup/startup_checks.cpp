/*
 * Turns the start-up conditions into one sentence for the user, where an empty string means that
 * nothing is wrong. CTarvindApp checks the settings store first, then the log folder, and the
 * database and temporary folders only once it holds the instance mark. Any text returned goes to
 * ReportError and ends the start.
 */
#include "server/startup/startup_checks.h"

#include <unistd.h>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "support/util/registry.h"

namespace vorn::tarvind {

std::string SettingsStoreProblem(const vorn::platform::SettingsStore& store) {
  const std::string& path = store.Path();
  if (path.empty()) {
    return "No settings file: VORN_REGISTRY is not set and there is no home folder to look in. Set VORN_REGISTRY "
           "to the server's settings file.";
  }
  if (!vorn::platform::PathExists(path)) {
    return "The settings file '" + path +
           "' does not exist. Set VORN_REGISTRY to the server's settings file, or write its values there.";
  }
  // A folder or a device passes the existence test above, so it is told apart here before the
  // read.
  if (!vorn::platform::IsRegularFile(path)) return "The settings file '" + path + "' is not a file.";
  std::string error;
  vorn::platform::SettingsTree tree;
  if (!store.Read(tree, &error)) return "The settings file '" + path + "' cannot be read: " + error + ".";
  const std::string key = VornKeyPath(CVornRegistry::ORVEX_SERVER);
  if (tree.HasKey(key)) return {};
  std::string text;
  size_t skipped = 0;
  // The file is read a second time only to count the lines the parser skipped, since a damaged
  // line may be why the key is missing. With 3 skipped, "; 3 of its lines could not be read" is
  // added.
  if (vorn::platform::ReadFile(path, text)) vorn::platform::SettingsTree::Parse(text, &skipped);
  std::string problem = "The settings file '" + path + "' holds no server settings (the key \"" + key + "\")";
  if (skipped != 0) problem += "; " + std::to_string(skipped) + " of its lines could not be read";
  return problem + ".";
}

std::string FolderProblem(const std::vector<WrittenFolder>& folders) {
  for (const WrittenFolder& folder : folders) {
    if (folder.path.empty()) continue;
    const std::string named = "The folder '" + folder.path + "' (\"" + folder.setting + "\")";
    // Made now rather than at its first use, so that a folder that cannot be
    // made stops the start with its reason instead of failing every update.
    if (!vorn::platform::PathExists(folder.path) && !vorn::platform::MakeFolders(folder.path))
      return named + " does not exist and cannot be created: " + vorn::platform::LastErrorText() + ".";
    // An existing plain file skips the creation above and is caught here.
    if (!vorn::platform::IsFolder(folder.path)) return named + " is not a folder.";
    // Creating files in a folder takes search permission as well as write permission.
    if (vorn::platform::Files().Access(folder.path, W_OK | X_OK) != 0)
      return named + " is not writable: " + vorn::platform::LastErrorText() + ".";
  }
  return {};
}

}  // namespace vorn::tarvind
