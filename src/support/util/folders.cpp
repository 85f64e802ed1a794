/*
 * Empties folders and copies their files by driving a CDirScan walk, and hands the choice of a
 * folder to a callback the program installs. The copy carries on past a failed file and reports it
 * at the end. The picker lives in one static object that SetFolderPicker fills and BrowseForFolder
 * calls.
 */
#include "support/util/folders.h"

#include <cerrno>

#include "platform/file_system.h"

#include "support/util/dir_scan.h"
#include "support/util/paths.h"

int CleanDirectory(const std::string& folder, int remove_root) {
  CDirScan scan(folder, "", 1);
  const int result = scan.DeleteSubtree(remove_root);
  if (!result && scan.GetLastError() != 0) errno = scan.GetLastError();
  return result;
}

int CopyAllFiles(const std::string& from, const std::string& to) {
  if (!CreatePath(to, 0)) return 0;
  CDirScan scan(from, "", 0);
  int all_copied = 1;
  std::string source;
  while (scan.FindNextFile(source)) {
    std::string target;
    // With "/out" as the target folder, "/in/a.htm" is copied to "/out/a.htm".
    ReplaceDir(source, to, target);
    if (!vorn::platform::CopyFile(source, target, 0666)) all_copied = 0;
  }
  // A source folder that cannot be read copies nothing: that is a failure.
  if (scan.GetLastError() != 0) all_copied = 0;
  return all_copied;
}

namespace {

FolderPicker& InstalledPicker() {
  static FolderPicker picker;
  return picker;
}

}  // namespace

void SetFolderPicker(FolderPicker picker) { InstalledPicker() = std::move(picker); }

int BrowseForFolder(void* owner, std::string& path, const std::string& title) {
  if (!InstalledPicker()) return 0;
  std::string chosen = path;
  // The picker works on a copy, so a cancelled dialog or an empty choice leaves `path` as it was.
  if (!InstalledPicker()(owner, title, chosen) || chosen.empty()) return 0;
  path = chosen;
  return 1;
}

