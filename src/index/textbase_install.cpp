/*
 * Lists, clears and installs a textbase, with every file named by its path relative to a root. An
 * install takes the source's list, gets the new files ready under one staged root, then swaps them
 * into the target by renames. Two lists record which old files were moved aside and which new ones
 * were placed, and undoing a failed swap depends on them. Old files without a successor are
 * deleted only after the last swap, when nothing needs to be undone any more.
 */
#include "index/textbase_install.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/error_text.h"

namespace fs = std::filesystem;

namespace vorn::index {

namespace {
// Staging and backup folders of an install, inside the target root; they
// never hold anything between runs.
constexpr const char* kStagingFolder = ".vorn-install";
constexpr const char* kBackupFolder = ".vorn-replaced";
constexpr const char* kBuildFolder = ".vorn-build";

std::string Join(const std::string& root, const std::string& relative) {
  // An empty root leaves the path relative: "TEXT" stays "TEXT" and does not become "/TEXT".
  if (root.empty() || root.back() == '/') return root + relative;
  return root + "/" + relative;
}

bool MakeParent(const std::string& path, std::error_code& error) {
  fs::create_directories(fs::path(path).parent_path(), error);
  // create_directories also returns false when the folder already exists, so only the error code
  // tells success.
  return !error;
}

bool IsWorkFile(const fs::path& name) {
  std::string ext = name.extension().string();
  // Upper-casing lets "a.wrk" match as well as "a.WRK"; the unsigned char parameter keeps bytes
  // above 127 valid for toupper.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext == ".WRK";
}

void RemoveQuietly(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
}  // namespace

std::string BuildFolderFor(const std::string& index_folder) { return Join(index_folder, kBuildFolder); }

std::vector<std::string> ListTextbaseFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const char* folder : kTextbaseFolders) {
    const fs::path top = fs::path(Join(root, folder));
    std::error_code error;
    // A missing folder is skipped, so a root without any of them gives an empty list.
    if (!fs::is_directory(top, error)) continue;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file(error)) {
        // For example, "b.dat" in the subfolder "a" of TEXT is listed as "TEXT/a/b.dat".
        files.push_back(fs::path(folder).append(it->path().lexically_relative(top).string()).generic_string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool RemoveTextbaseFiles(const std::string& root) {
  bool all = true;
  std::error_code error;
  for (const char* folder : kTextbaseFolders) {
    // A folder that does not exist is no error here. After a failure the loop goes on, so errno
    // ends up with the last failure.
    fs::remove_all(Join(root, folder), error);
    if (error) {
      errno = error.value();
      all = false;
    }
  }
  if (fs::is_directory(root, error)) {
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      if (!IsWorkFile(it->path().filename())) continue;
      // A separate code, because an error in the loop's own would end the scan at the first file
      // that can't be removed.
      std::error_code remove_error;
      fs::remove(it->path(), remove_error);
      if (remove_error) {
        errno = remove_error.value();
        all = false;
      }
    }
  }
  return all;
}

bool InstallTextbase(const std::string& source, const std::string& target, bool move_files, std::string& error) {
  const std::vector<std::string> files = ListTextbaseFiles(source);
  const std::string staging = Join(target, kStagingFolder);
  const std::string backup = Join(target, kBackupFolder);
  RemoveQuietly(staging);
  RemoveQuietly(backup);

  auto fail = [&](const std::string& path, const std::error_code& why) {
    error = path + ": " + vorn::platform::ErrorText(why.value());
    return false;
  };

  // Stage: the new files, complete, on the target's file system.
  std::string staged_root = source;
  // When moving, the source itself serves as the staged root, so the swap below is the same for
  // both modes.
  if (!move_files) {
    staged_root = staging;
    for (const std::string& rel : files) {
      const std::string to = Join(staging, rel);
      std::error_code why;
      if (!MakeParent(to, why) ||
          !fs::copy_file(Join(source, rel), to, fs::copy_options::overwrite_existing, why)) {
        RemoveQuietly(staging);
        return fail(to, why);
      }
    }
  }

  // Swap file by file, remembering every step so that a failure can undo it.
  std::vector<std::string> moved_aside;
  std::vector<std::string> placed;
  // New files go back first, which frees their final paths for the old ones.
  auto undo = [&] {
    std::error_code ignored;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      fs::rename(Join(target, *it), Join(staged_root, *it), ignored);
    }
    for (auto it = moved_aside.rbegin(); it != moved_aside.rend(); ++it) {
      fs::rename(Join(backup, *it), Join(target, *it), ignored);
    }
    if (!move_files) RemoveQuietly(staging);
    RemoveQuietly(backup);
  };
  for (const std::string& rel : files) {
    const std::string final_path = Join(target, rel);
    std::error_code why;
    if (fs::exists(final_path, why)) {
      const std::string aside = Join(backup, rel);
      // rename returns nothing, so the comma expression yields its error code as the condition.
      if (!MakeParent(aside, why) || (fs::rename(final_path, aside, why), why)) {
        undo();
        return fail(final_path, why);
      }
      moved_aside.push_back(rel);
    }
    // If the second of files A and B fails here, placed holds A while moved_aside may hold both,
    // and undo restores each correctly.
    if (!MakeParent(final_path, why) || (fs::rename(Join(staged_root, rel), final_path, why), why)) {
      undo();
      return fail(final_path, why);
    }
    placed.push_back(rel);
  }

  // The new textbase is in place: drop what the old one had beyond it.
  const std::set<std::string> installed(files.begin(), files.end());
  // The staging and backup folders lie outside the textbase folders, so this list does not include
  // them.
  for (const std::string& rel : ListTextbaseFiles(target)) {
    if (installed.count(rel)) continue;
    std::error_code ignored;
    fs::remove(Join(target, rel), ignored);
  }
  RemoveQuietly(backup);
  if (!move_files) {
    RemoveQuietly(staging);
    for (const std::string& rel : files) {
      std::error_code ignored;
      fs::remove(Join(source, rel), ignored);
    }
  }
  return true;
}

}  // namespace vorn::index
