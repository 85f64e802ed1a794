#pragma once
// The form library's questions, messages and file dialogs as Qt dialogs,
// for a GUI program that shows screens (installed with SetUserPrompts).
#include "sfm/user_prompts.h"

namespace vorn::calvora::gui {

class QtUserPrompts : public UserPrompts {
 public:
  int AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  int ChooseFile(const std::string& title, const std::string& filter, std::string& path) override;
  // No help files are installed on this system: the request is traced.
  void OpenHelp(int context) override;
};

}  // namespace vorn::calvora::gui
