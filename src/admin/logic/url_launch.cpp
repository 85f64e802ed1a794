#include "admin/logic/url_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "admin/logic/wizard_rules.h"
#include "message/warning_text.h"

extern char** environ;

namespace brennick {

namespace {

std::function<bool(const std::string&)>& Launcher() {
  static std::function<bool(const std::string&)> launcher;
  return launcher;
}

bool SpawnXdgOpen(const std::string& url) {
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // The browser may outlive the window; collect the helper when it ends.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace

bool IsWebUrl(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.size() > scheme.size() && SameTextIgnoringCase(url.substr(0, scheme.size()), scheme)) return true;
  }
  return false;
}

bool OpenWebUrl(const std::string& url) {
  if (!IsWebUrl(url)) return false;
  if (Launcher()) return Launcher()(url);
  return SpawnXdgOpen(url);
}

std::string OpenServerUrl(const std::string* url, int warningCode) {
  using vorn::message::WarningCodeToText;
  if (url == nullptr) return WarningCodeToText(warningCode);
  if (!IsWebUrl(*url)) return WarningCodeToText(vorn::message::WRNG_INVALID_URL);
  if (!OpenWebUrl(*url)) return "The browser could not be started for " + *url;
  return {};
}

bool OpenManualUrl(const std::string& url) {
  if (url.rfind("file:///", 0) != 0) return false;
  if (Launcher()) return Launcher()(url);
  return SpawnXdgOpen(url);
}

void SetUrlLauncher(std::function<bool(const std::string&)> launcher) { Launcher() = std::move(launcher); }

}  // namespace brennick
