#pragma once
// F1 in a window opens the manual's page for it; a page that cannot be
// opened is said in a message box.
#include <functional>

#include "admin/logic/help_pages.h"

class QWidget;

namespace vorn::brennick {

// Opens the topic's page; tells the user when the manual is missing or the
// browser did not start.
void ShowHelp(QWidget* parent, HelpTopic topic);
// F1 anywhere in the window (its children included) shows `topic()`'s page.
void AddHelpKey(QWidget* window, std::function<HelpTopic()> topic);
inline void AddHelpKey(QWidget* window, HelpTopic topic) {
  AddHelpKey(window, [topic] { return topic; });
}

}  // namespace vorn::brennick
