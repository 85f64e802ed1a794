#pragma once
// What the screen program's status line says while a button's script runs
// and after it (toolkit-free, tested by tables): the busy text by the
// button's web action, then what could not be done (the form set's
// notice), the script's error, or nothing once the press has ended well.
#include <string>

class CWebAction;

namespace vorn::calvora::gui {

enum class PressKind { kSearch, kDictionary, kProximity, kReset, kOther };

PressKind PressKindOf(const CWebAction& action);
std::string PressBusyText(PressKind kind);
std::string PressOutcomeText(bool ran, const std::string& notice, const std::string& scriptError);

}  // namespace vorn::calvora::gui
