/*
 * Turns a help topic into a page of the manual and opens that page in the browser. OpenHelp
 * gathers the folders, and HelpUrl looks up the topic's page in them and builds a URL for it.
 * Empty strings carry the outcome: an empty URL means no page was found, while an empty result
 * from OpenHelp means success.
 */
#include "admin/logic/help_pages.h"

#include <cstdlib>

#include "admin/logic/url_launch.h"
#include "platform/program_path.h"
#include "support/util/help_folders.h"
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
  // A value that is none of the enumerators still gets the contents page, so callers never see a
  // null file name.
  return {"index.html", ""};
}

std::vector<std::string> HelpFolders(std::string_view programFolder, const char* environment) {
  return ManualFolders("brennick", programFolder, environment);
}

std::string HelpUrl(HelpTopic topic, const std::vector<std::string>& folders) {
  const HelpPage page = HelpPageOf(topic);
  const std::string path = FindManualPage(folders, page.file);
  // The empty path must not become a URL, because OpenHelp recognises a missing page by the empty
  // string.
  return path.empty() ? std::string() : LocalFileUrl(path, page.section);
}

std::string OpenHelp(HelpTopic topic) {
  constexpr char kTitle[] = "The administrator's manual";
  const std::vector<std::string> folders =
      HelpFolders(vorn::platform::ProgramFolder(), std::getenv(kHelpFolderVariable));
  const std::string url = HelpUrl(topic, folders);
  if (url.empty()) return ManualNotFoundText(kTitle, HelpPageOf(topic).file, folders);
  return OpenManualUrl(url) ? std::string() : BrowserNotStartedText(kTitle, url);
}

}  // namespace vorn::brennick
