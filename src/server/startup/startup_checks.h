#pragma once
// What keeps the search server from starting, said as its cause: checked
// before anything else starts, so that a broken settings file is not
// reported as a port that cannot be opened.
#include <string>
#include <vector>

namespace vorn::platform {
class SettingsStore;
}

namespace vorn::tarvind {

// Empty when the store's file can be read and holds the server's key
// ("Orvex Server"); else why not: no file named (no home folder and no
// VORN_REGISTRY), the file missing, unreadable, or without that key (with
// the lines that could not be read, when there were any).
std::string SettingsStoreProblem(const vorn::platform::SettingsStore& store);

// One folder the server writes into, with the setting that names it.
struct WrittenFolder {
  std::string setting;
  std::string path;
};
// Empty when every named folder is a folder the server may write into (an
// empty path, not set, is passed over; a missing one is made here); else
// the first that is not, and why (also one that cannot be made).
std::string FolderProblem(const std::vector<WrittenFolder>& folders);

}  // namespace vorn::tarvind
