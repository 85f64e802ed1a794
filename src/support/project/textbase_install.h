#pragma once
// Where a textbase is built and how a finished one replaces the textbase
// that searches use, so that neither a failure nor a crash at any moment
// leaves a mix of old and new files.
//
// A textbase is the files under four folders of its root: TEXT, WORDS,
// INDEX and PRELOAD (work files "*.WRK" lie in the root only while a build
// runs). Nothing else in a root is ever touched here, so a textbase may
// share its folder with the project's own files.
//
// Installing, under the root's install lock (".vorn-install.lock", an
// open-file-description lock that dies with its process):
//   1. stage the new files on the root's file system (renamed from a build
//      folder inside the root, or copied into ".vorn-install") and sync
//      every staged file and folder;
//   2. write the journal ".vorn-install.journal" (written aside, synced,
//      renamed into place, folder synced): from here on a crash is undone;
//   3. swap: each old file is renamed into ".vorn-replaced", each new one
//      into place; old files the new textbase lacks go aside too;
//   4. sync the folders, then remove the journal: this is the switch. The
//      backups and the staging folder are dropped afterwards.
// A failure in 3 or 4 puts the old files back at once (rollback). A crash
// before the journal is removed is rolled back by the next
// RecoverTextbaseInstall, which the search server runs before it opens a
// textbase and every install runs first; a crash after it leaves the new
// textbase whole, and recovery only drops the leftovers.
#include <memory>
#include <string>
#include <vector>

namespace vorn::project {

// The textbase folders of a root.
inline constexpr const char* kTextbaseFolders[] = {"TEXT", "WORDS", "INDEX", "PRELOAD"};

// The build folder of a run whose textbase goes to `indexFolder`: a hidden
// folder inside it, so that installing is a rename on one file system.
std::string BuildFolderFor(const std::string& indexFolder);

// The textbase files under `root`, as sorted paths relative to it.
std::vector<std::string> ListTextbaseFiles(const std::string& root);

// Removes a stale textbase from a build folder: every file of the textbase
// folders and every "*.WRK" file in the root. False (errno set) when
// something could not be removed.
bool RemoveTextbaseFiles(const std::string& root);

// Installs the textbase built in `source` into `target`. With `moveFiles`
// the built files are renamed (source and target must lie on one file
// system, as a build folder from BuildFolderFor does); otherwise they are
// copied into a staging folder in `target` first, and the source files are
// deleted once the new textbase is in place. False with `error` set when
// the textbase could not be installed: `target` then holds the old
// textbase, and `source` the new one, both whole.
bool InstallTextbase(const std::string& source, const std::string& target, bool moveFiles, std::string& error);

// The same install in its two halves, so that the slow one (copying and
// syncing the new files into the staging folder) runs while searches still
// use the old textbase, and only the swap needs them to stop: Stage takes
// the root's install lock and does step 1, Swap does steps 2 to 5 and
// gives the lock back. An install that was staged and never swapped is
// unstaged when the object ends (the build stays whole).
class TextbaseInstall {
 public:
  TextbaseInstall(std::string source, std::string target, bool moveFiles);
  ~TextbaseInstall();
  TextbaseInstall(const TextbaseInstall&) = delete;
  TextbaseInstall& operator=(const TextbaseInstall&) = delete;

  bool Stage(std::string& error);
  bool Swap(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Finishes what a crashed install left in `target`: rolls an interrupted
// swap back and removes staging and backup leftovers. True when `target`
// holds a whole textbase (or none) afterwards; false with `error` set when
// another process is installing into it right now, or when the journal
// cannot be read or the rollback fails (the textbase must not be opened).
bool RecoverTextbaseInstall(const std::string& target, std::string& error);

}  // namespace vorn::project
