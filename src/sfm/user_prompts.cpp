/*
 * Holds the process-wide choice of who answers the form library's prompts. One atomic pointer
 * names the installed object, and while it is null callers get the headless one, which answers
 * without waiting for anybody.
 */
#include "sfm/user_prompts.h"

#include <atomic>

#include "support/runtime/trace.h"

namespace vorn::calvora {

namespace {

HeadlessPrompts g_headless;
std::atomic<UserPrompts*> g_prompts{nullptr};

}  // namespace

int HeadlessPrompts::AskYesNo(const std::string& text, const std::string& caption) {
  VORN_TRACE(32, 2, "%s: %s (answered no)", caption.c_str(), text.c_str());
  return 0;
}

void HeadlessPrompts::ShowMessage(const std::string& text, const std::string& caption) {
  VORN_TRACE(32, 2, "%s: %s", caption.c_str(), text.c_str());
}

int HeadlessPrompts::ChooseFile(const std::string& title, const std::string&, std::string& path) {
  VORN_TRACE(32, 2, "%s: no file chosen", title.c_str());
  // Cleared so that a caller's earlier path cannot pass for a choice.
  path.clear();
  return 0;
}

void HeadlessPrompts::OpenHelp(int) {}

UserPrompts& GetUserPrompts() {
  UserPrompts* prompts = g_prompts.load();
  return prompts != nullptr ? *prompts : g_headless;
}

void SetUserPrompts(UserPrompts* prompts) { g_prompts.store(prompts); }

}  // namespace vorn::calvora
