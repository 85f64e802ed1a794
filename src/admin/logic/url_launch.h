#pragma once
// Opening a URL that the server sent in the desktop's browser.
#include <functional>
#include <string>
#include <string_view>

namespace vorn::brennick {

// True for an http:// or https:// URL (scheme without regard to case)
// with something after the scheme.
bool IsWebUrl(std::string_view url);

// Opens a web URL with xdg-open (posix_spawn, no shell); anything else is
// refused. False when the URL was refused or the program could not start.
bool OpenWebUrl(const std::string& url);

// What a URL command does with the server's answer to its GURL: the URL
// (`url`, or null when the answer was a warning with `warningCode`) is
// opened when it is a web URL. Empty when it was opened; else the text to
// show the administrator: the warning's text, "Invalid URL" for an address
// that is no web URL (such as "/project/project.html" from a server without
// a web root address), or why the browser could not be started.
std::string OpenServerUrl(const std::string* url, int warningCode);

// Opens a file:// URL of the installed manual with xdg-open; anything
// else is refused (help_pages.h builds these URLs).
bool OpenManualUrl(const std::string& url);

// Tests replace the launcher to see what would be opened; an empty
// function restores xdg-open. Only web URLs and the manual's reach it.
void SetUrlLauncher(std::function<bool(const std::string&)> launcher);

}  // namespace vorn::brennick
