#pragma once
// Questions, messages, file dialogs and help: what the form library would
// show a user. A GUI library installs its own implementation; without one
// (the server's unattended road) every question is answered "no", every
// file dialog is cancelled and messages go to the trace.
#include <string>

namespace vorn::calvora {

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // A yes/no question; 1 for yes.
  virtual int AskYesNo(const std::string& text, const std::string& caption) = 0;
  // A message with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // A file to open; 1 with the path chosen, 0 when cancelled.
  virtual int ChooseFile(const std::string& title, const std::string& filter, std::string& path) = 0;
  // Opens the application's help at a context number.
  virtual void OpenHelp(int context) = 0;
};

// The prompts of a process without a user.
class HeadlessPrompts : public UserPrompts {
 public:
  int AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  int ChooseFile(const std::string& title, const std::string& filter, std::string& path) override;
  void OpenHelp(int context) override;
};

// The process's prompts: the headless ones until a GUI library installs its
// own (null restores the headless ones). The object must outlive its use.
UserPrompts& GetUserPrompts();
void SetUserPrompts(UserPrompts* prompts);

}  // namespace vorn::calvora
