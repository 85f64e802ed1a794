#pragma once
// Opening a URL that the server sent in the desktop's browser.
#include <functional>
#include <string>
#include <string_view>

namespace brennick {

// True for an http:// or https:// URL (scheme without regard to case)
// with something after the scheme.
bool IsWebUrl(std::string_view url);

// Opens a web URL with xdg-open (posix_spawn, no shell); anything else is
// refused. False when the URL was refused or the program could not start.
bool OpenWebUrl(const std::string& url);

// Tests replace the launcher to see what would be opened; an empty
// function restores xdg-open. Only web URLs reach it.
void SetUrlLauncher(std::function<bool(const std::string&)> launcher);

}  // namespace brennick
