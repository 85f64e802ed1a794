#include "admin/logic/help_pages.h"

#include <cstdlib>

#include "admin/logic/url_launch.h"
#include "platform/file_system.h"
#include "platform/program_path.h"
#include "support/util/url.h"

namespace vorn::brennick {

HelpPage HelpPageOf(HelpTopic topic) {
  switch (topic) {
    case HelpTopic::kContents: return {"index.html", ""};
    case HelpTopic::kConnecting: return {"connecting.html", ""};
    case HelpTopic::kServers: return {"connecting.html", "servers"};
    case HelpTopic::kProjects: return {"projects.html", ""};
    case HelpTopic::kWizardName: return {"wizard.html", "name"};
    case HelpTopic::kWizardFields: return {"wizard.html", "fields"};
    case HelpTopic::kWizardDownload: return {"wizard.html", "download"};
    case HelpTopic::kWizardAdvanced: return {"wizard.html", "advanced"};
    case HelpTopic::kWizardSchedule: return {"schedules.html", ""};
    case HelpTopic::kStatistics: return {"statistics.html", ""};
    case HelpTopic::kServerInfo: return {"server.html", ""};
  }
  return {"index.html", ""};
}

std::vector<std::string> HelpFolders(std::string_view programFolder, const char* environment) {
  std::vector<std::string> folders;
  if (environment != nullptr && *environment != '\0') folders.emplace_back(environment);
  if (!programFolder.empty()) {
    const std::string program(programFolder);
    folders.push_back(program + "/../share/vorn/help/brennick");
    folders.push_back(program + "/../../data/help/brennick");
  }
  return folders;
}

std::string HelpUrl(HelpTopic topic, const std::vector<std::string>& folders) {
  const HelpPage page = HelpPageOf(topic);
  for (const std::string& folder : folders) {
    const std::string path = vorn::platform::RealPath(folder + "/" + page.file);
    if (!path.empty() && vorn::platform::IsRegularFile(path)) return LocalFileUrl(path, page.section);
  }
  return {};
}

bool OpenHelp(HelpTopic topic) {
  const std::string url =
      HelpUrl(topic, HelpFolders(vorn::platform::ProgramFolder(), std::getenv("BRENNICK_HELP")));
  return !url.empty() && OpenManualUrl(url);
}

}  // namespace vorn::brennick
