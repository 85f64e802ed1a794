#pragma once
// The help of a live search screen (a script's "Open Help", F1): the page
// of the search-screen manual installed with the programs
// (data/help/vornscreen in the source tree, share/vorn/help/vornscreen when
// installed), opened in the user's browser at the section of the help
// number ("#help-<n>").
#include <string>
#include <string_view>
#include <vector>

namespace vorn::calvora {

// The folders the page is looked for in (ManualFolders of
// support/util/help_folders.h with "vornscreen"); `environment` is the
// value of VORN_HELP.
std::vector<std::string> ScreenHelpFolders(std::string_view programFolder, const char* environment);

// The file:// URL of the page for a help number, from the first folder
// that holds it; empty when none does.
std::string ScreenHelpUrl(int context, const std::vector<std::string>& folders);

// Opens it with xdg-open (no shell). Empty when the browser started; else
// what the user is told: the folders tried when no folder holds the page,
// or that no browser could be started.
std::string OpenScreenHelp(int context);

}  // namespace vorn::calvora
