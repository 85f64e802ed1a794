#pragma once
// vornadmin: the administration client for scripts and headless machines.
// One run logs in, carries out one command, logs out and prints the reply
// as text.
#include <ostream>
#include <string>
#include <vector>

namespace vorn::vornadmin {

enum ExitCode : int {
  kExitOk = 0,
  kExitRefused = 1,       // the server answered WRNG
  kExitLoginFailed = 2,   // LIDN: unknown user or wrong password
  kExitLoginInUse = 3,    // LIIU: another administrator is logged in
  kExitNoAnswer = 4,      // no connection, no reply in time, or a reply that is not the expected one
  kExitUsage = 64,        // bad command line or definition file
};

// The usage text.
std::string UsageText();

// Runs vornadmin with its arguments (without the program name); the reply
// goes to `out`, diagnostics to `err`. Returns the exit code.
int RunAdminTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vorn::vornadmin
