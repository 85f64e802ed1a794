/*
 * Turns a help number into a started browser in a chain: list the folders, find the page and build
 * its URL, then start the opener. A failed step ends the chain and returns its message, so an
 * empty result means success.
 */
#include "sfm/screen_help.h"

#include <cstdlib>

#include "platform/program_path.h"
#include "sfm/program_launch.h"
#include "support/util/help_folders.h"
#include "support/util/url.h"

namespace vorn::calvora {

namespace {
constexpr char kPage[] = "index.html";
}

std::vector<std::string> ScreenHelpFolders(std::string_view programFolder, const char* environment) {
  return ManualFolders("vornscreen", programFolder, environment);
}

std::string ScreenHelpUrl(int context, const std::vector<std::string>& folders) {
  const std::string path = FindManualPage(folders, kPage);
  // A negative help number is taken as 0: -3 gives the fragment help-0.
  return path.empty() ? std::string() : LocalFileUrl(path, "help-" + std::to_string(context < 0 ? 0 : context));
}

std::string OpenScreenHelp(int context) {
  constexpr char kTitle[] = "The help of the search screen";
  const std::vector<std::string> folders =
      ScreenHelpFolders(vorn::platform::ProgramFolder(), std::getenv(kHelpFolderVariable));
  const std::string url = ScreenHelpUrl(context, folders);
  if (url.empty()) return ManualNotFoundText(kTitle, kPage, folders);
  // The URL is percent-encoded: it holds no blank that would split it.
  return StartProgram("xdg-open", url) ? std::string() : BrowserNotStartedText(kTitle, url);
}

}  // namespace vorn::calvora
