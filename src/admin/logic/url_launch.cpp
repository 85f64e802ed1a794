/*
 * Checks text against a few permitted URL prefixes and hands what passes to one launcher: the
 * function set through SetUrlLauncher, else xdg-open. The checks run before the launcher is looked
 * up, so a replaced launcher gets the same URLs xdg-open would.
 */
#include "admin/logic/url_launch.h"

#include "admin/logic/wizard_rules.h"
#include "message/warning_text.h"
#include "platform/process.h"

namespace vorn::brennick {

namespace {

// The one shared slot, built on first use. It starts empty, and an empty function tests false,
// which selects xdg-open.
std::function<bool(const std::string&)>& Launcher() {
  static std::function<bool(const std::string&)> launcher;
  return launcher;
}

// The browser may outlive the window; the platform collects the helper
// when it ends.
bool SpawnXdgOpen(const std::string& url) { return vorn::platform::StartProgram("xdg-open", {url}) > 0; }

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
  // Tested here although OpenWebUrl tests again: its false alone would not tell a refused URL from
  // a browser that did not start.
  if (!IsWebUrl(*url)) return WarningCodeToText(vorn::message::WRNG_INVALID_URL);
  if (!OpenWebUrl(*url)) return "The browser could not be started for " + *url;
  return {};
}

bool OpenManualUrl(const std::string& url) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test, and
  // one that minds case.
  if (url.rfind("file:///", 0) != 0) return false;
  if (Launcher()) return Launcher()(url);
  return SpawnXdgOpen(url);
}

void SetUrlLauncher(std::function<bool(const std::string&)> launcher) { Launcher() = std::move(launcher); }

}  // namespace vorn::brennick
