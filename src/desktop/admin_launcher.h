#pragma once
// Administrate: starts the administration client. Its program is the
// settings value "AppPath" under the client's key; when that is not set,
// the default client beside the server's program.
#include <functional>
#include <string>

namespace vorn::desktop {

struct LaunchResult {
  bool started = false;
  std::string message;  // on failure: the text to show and log
};

// The program Administrate starts: "AppPath", else `defaultClient` in the
// folder of the running program; empty when neither is there.
std::string AdminClientPath(const std::string& defaultClient);

// Starts the client (posix_spawn, no arguments). On failure the message
// says what was wrong and, for a program that would not start, why.
LaunchResult LaunchAdminClient(const std::string& defaultClient);

}  // namespace vorn::desktop
