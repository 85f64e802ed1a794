#pragma once
// Where a downloaded URL is stored: "<base>/<host>/<path>", the path's
// folders made as needed, a path ending in "/" stored as "default.html". An
// IPv6 host is its address in brackets ("<base>/[::1]/...").
//
// The name never leaves the base folder: the host and every component of
// the (decoded, dot-free) path are checked, and the folder made for the file
// must resolve to a place under the base folder. Bytes a file name should
// not hold ("\:*?"<>|", "%", blanks and control bytes) are written "%XX",
// so that the path below the host, read as a URL path, is the URL again.
//
// A URL's ";parameters" and "?query" (its variant) are part of the name,
// escaped, before the extension: "x.html?q=1" is stored as "x%3Fq=1.html".
//
// A file that stands where a folder is needed is renamed "<name>[1]" ...
// "<name>[100]" (never over another file); a file name already taken gets
// "[1]", "[3]", "[5]" ... before its extension, tried a bounded number of
// times. Files are created exclusively (owner read and write).
#include <string>
#include <utility>
#include <vector>

namespace vorn::spider {

struct LocalPlacement {
  std::string path;   // the created (empty) file; empty on failure
  int message = 0;    // on failure: 1 (folder) or 12 (file)
  std::string name;   // the folder or file the message names
  std::string error;  // the system's error text
  // Files moved aside ("<name>[n]") to make way for a folder: (from, to).
  std::vector<std::pair<std::string, std::string>> moved;
  int errorNumber = 0;  // its errno; 0 when the URL's name is at fault, not the disk
};

// The name "<base>/<host>/<escaped path>" before any folder is made, with
// the variant (";parameters" and "?query" as in the URL, or empty) before
// its extension; empty when the host or the path cannot be a local name.
std::string LocalName(const std::string& base, const std::string& host, const std::string& path,
                      const std::string& variant = {});

// Makes the folders and creates the file for the URL's host, decoded path
// and variant.
// Names longer than a file-system component (255 bytes), a path (4095) or
// the textbase's document record (260 bytes) fail with message 12.
LocalPlacement PlaceLocalFile(const std::string& base, const std::string& host, const std::string& path,
                              const std::string& variant = {});

// Bounds of the "[n]" searches.
inline constexpr int kMaxFolderRenames = 100;
inline constexpr int kMaxNameTries = 1000;

}  // namespace vorn::spider
