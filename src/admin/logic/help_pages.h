#pragma once
// The administrator's manual: HTML pages installed with the program
// (data/help/brennick in the source tree, share/vorn/help/brennick when
// installed), one page (or a section of one) for each window. F1 and the
// Help command open the window's page in the user's web browser.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::brennick {

enum class HelpTopic {
  kContents,
  kConnecting,
  kServers,
  kProjects,
  kWizardName,
  kWizardFields,
  kWizardDownload,
  kWizardAdvanced,
  kWizardSchedule,
  kStatistics,
  kServerInfo,
};

// The page of a topic: a file of the manual and an optional "#section".
struct HelpPage {
  const char* file;
  const char* section;
};
HelpPage HelpPageOf(HelpTopic topic);

// The folders the manual is looked for in (ManualFolders of
// support/util/help_folders.h with "brennick"); `environment` is the value
// of VORN_HELP.
std::vector<std::string> HelpFolders(std::string_view programFolder, const char* environment);

// The URL of a topic's page: in the first folder that holds the page's
// file; empty when none does.
std::string HelpUrl(HelpTopic topic, const std::vector<std::string>& folders);

// Opens the topic's page in the user's browser (xdg-open, no shell). Empty
// when the browser started; else what the user is told: the folders tried
// when no folder holds the page, or that no browser could be started.
std::string OpenHelp(HelpTopic topic);

}  // namespace vorn::brennick
