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

// The folders the manual is looked for in, in order: $BRENNICK_HELP (when
// set and not empty), then <program folder>/../share/vorn/help/brennick (an
// installation), then <program folder>/../../data/help/brennick (the
// program in build/bin of the source tree).
std::vector<std::string> HelpFolders(std::string_view programFolder, const char* environment);

// The URL of a topic's page: in the first folder that holds the page's
// file; empty when none does.
std::string HelpUrl(HelpTopic topic, const std::vector<std::string>& folders);

// Opens the topic's page in the user's browser (xdg-open, no shell). False
// when the manual is not found or the browser could not start.
bool OpenHelp(HelpTopic topic);

}  // namespace vorn::brennick
