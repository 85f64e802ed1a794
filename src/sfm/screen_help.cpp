#include "sfm/screen_help.h"

#include <cstdlib>

#include "platform/file_system.h"
#include "platform/program_path.h"
#include "sfm/program_launch.h"
#include "support/util/url.h"

namespace vorn::calvora {

std::vector<std::string> ScreenHelpFolders(std::string_view programFolder, const char* environment) {
  std::vector<std::string> folders;
  if (environment != nullptr && *environment != '\0') folders.emplace_back(environment);
  if (!programFolder.empty()) {
    const std::string program(programFolder);
    folders.push_back(program + "/../share/vorn/help/vornscreen");
    folders.push_back(program + "/../../data/help/vornscreen");
  }
  return folders;
}

std::string ScreenHelpUrl(int context, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::string path = vorn::platform::RealPath(folder + "/index.html");
    if (!path.empty() && vorn::platform::IsRegularFile(path))
      return LocalFileUrl(path, "help-" + std::to_string(context < 0 ? 0 : context));
  }
  return {};
}

int OpenScreenHelp(int context) {
  const std::string url =
      ScreenHelpUrl(context, ScreenHelpFolders(vorn::platform::ProgramFolder(), std::getenv("VORNSCREEN_HELP")));
  // The URL is percent-encoded: it holds no blank that would split it.
  return !url.empty() && StartProgram("xdg-open", url) ? 1 : 0;
}

}  // namespace vorn::calvora
