/*
 * Supplies the status texts of a button press: the action is sorted into a kind, the kind gives
 * the busy text, and the result of the run gives the text that replaces it.
 */
#include "sfm/gui/press_feedback.h"

#include "support/project/web_action.h"

namespace vorn::calvora::gui {

PressKind PressKindOf(const CWebAction& action) {
  // The first test that holds decides, even if a later one would too.
  if (action.IsSearchAction()) return PressKind::kSearch;
  if (action.IsOpenDictionaryAction()) return PressKind::kDictionary;
  if (action.IsProxAssistantAction()) return PressKind::kProximity;
  if (action.IsResetAction()) return PressKind::kReset;
  return PressKind::kOther;
}

std::string PressBusyText(PressKind kind) {
  switch (kind) {
    case PressKind::kSearch: return "Searching...";
    case PressKind::kDictionary: return "Opening the dictionary...";
    case PressKind::kProximity: return "Opening the proximity assistant...";
    case PressKind::kReset: return "Clearing the form...";
    case PressKind::kOther: break;
  }
  return "Running the button's script...";
}

std::string PressOutcomeText(bool ran, const std::string& notice, const std::string& scriptError) {
  // A notice comes first even when the script ran.
  if (!notice.empty()) return notice;
  if (!ran) return scriptError;
  return {};  // done: the busy text no longer holds
}

}  // namespace vorn::calvora::gui
