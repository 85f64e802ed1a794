#pragma once
// Depth-first walk over the files of a folder tree, with a filter list.
#include <memory>
#include <string>
#include <vector>

// Walks a folder: each folder's entries in byte order of their names, a
// subfolder entered as soon as its entry is met (when the scan is
// recursive). Symbolic links to folders are never entered, so a walk never
// leaves the tree it was given; links to files count as files.
// Not thread-safe; one walk per object.
class CDirScan {
 public:
  CDirScan();  // recursive by default, no scan in progress
  // Starts a scan at once (see Scan).
  CDirScan(const std::string& folder, const std::string& filters, int recursive = 1);
  ~CDirScan();
  CDirScan(const CDirScan&) = delete;
  CDirScan& operator=(const CDirScan&) = delete;

  // Ends any scan in progress and starts a new one at `folder`. `filters`
  // is a list of wildcard patterns separated by ";" or "," (empty: every
  // file); names and patterns are compared in lower case (ASCII).
  void Scan(const std::string& folder, const std::string& filters = "", int recursive = 1);

  // 1 and the full path (folder + "/" + name) of the next matching regular
  // file; 0 when the walk is over.
  int FindNextFile(std::string& path);

  // Closes all open listings and forgets the folder and the filters.
  void Cleanup();

  // Walks the rest of the scan like FindNextFile, deleting every matching
  // file (and every symbolic link, which is never followed) instead of
  // returning it; each subfolder is removed once its listing ends, the
  // starting folder too when `remove_root` is non-zero. A folder that still
  // holds files stays. Refuses (0, errno EINVAL) an empty folder path and
  // any folder that resolves to "/". Returns 1 when every deletion it tried
  // succeeded (folders left non-empty do not count), else 0.
  int DeleteSubtree(int remove_root);

  // The errno value of the walk's last failed system call, 0 when none.
  int GetLastError() const { return m_lastError; }

 private:
  struct Listing;
  bool Matches(const std::string& name) const;
  bool OpenTop();
  // Advances the walk; returns 1 with `path` at the next matching file.
  // With `deleting`, files are deleted and folders removed instead.
  int Walk(std::string& path, bool deleting, int remove_root, bool& all_deleted);

  std::string m_folder;
  std::vector<std::string> m_filters;
  int m_recursive = 1;
  std::vector<std::unique_ptr<Listing>> m_listings;
  bool m_started = false;
  int m_lastError = 0;
};
