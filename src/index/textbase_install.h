#pragma once
// Where a textbase is built and how a finished one replaces the textbase
// that searches use.
//
// A textbase is the files under four folders of its root: TEXT, WORDS,
// INDEX and PRELOAD (work files "*.WRK" lie in the root only while a build
// runs). Nothing else in a root is ever touched here, so a textbase may
// share its folder with the project's own files.
//
// A run never builds over the textbase that searches use: it builds in a
// folder of its own (BuildFolderFor) and installs the result only when every
// pass succeeded. Installing is transactional: the new files are staged next
// to the old ones, each old file is moved aside and the new one renamed into
// place; any failure moves everything back, so the old textbase stays whole
// and searchable. Files of the old textbase that the new one does not have
// are removed once the new one is in place.
#include <string>
#include <vector>

namespace vorn::index {

// The textbase folders of a root.
inline constexpr const char* kTextbaseFolders[] = {"TEXT", "WORDS", "INDEX", "PRELOAD"};

// The build folder of a run whose textbase goes to `index_folder`: a hidden
// folder inside it, so that installing is a rename on one file system.
std::string BuildFolderFor(const std::string& index_folder);

// The textbase files under `root`, as sorted paths relative to it.
std::vector<std::string> ListTextbaseFiles(const std::string& root);

// Removes a stale textbase from a build folder: every file of the textbase
// folders and every "*.WRK" file in the root. False (errno set) when
// something could not be removed.
bool RemoveTextbaseFiles(const std::string& root);

// Installs the textbase built in `source` into `target`. With `move_files`
// the built files are renamed (source and target must lie on one file
// system, as a build folder from BuildFolderFor does); otherwise they are
// copied first into a staging folder in `target`, and the source files are
// deleted once the new textbase is in place (a failure leaves them).
// False with `error` set when the textbase could not be installed; `target`
// then holds the old textbase unchanged.
bool InstallTextbase(const std::string& source, const std::string& target, bool move_files, std::string& error);

}  // namespace vorn::index
