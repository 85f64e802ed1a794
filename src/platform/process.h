#pragma once
// Starting other programs: always posix_spawn, never a shell, so no text
// of a setting or a file name is ever read as a command line. A started
// program gets the standard streams and no other open file of the caller.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn::platform {

// Starts `program` with `arguments` (what follows the program's name) and
// the process's environment, and does not wait for it: a thread of its own
// collects the child when it ends. A name without "/" is looked up in PATH.
// The child's process ID, or -1 with *error saying which program and why
// ("cannot start '/x/brennick': No such file or directory") and errno set.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   std::string* error = nullptr);
// Whether a program StartProgram started is still running (not yet
// collected).
bool IsProgramRunning(pid_t child);
// True when no process of that ID exists any more (any process, not only a
// child); a process of another user counts as running.
bool HasProcessEnded(pid_t process);

// Starts `program` as above and waits for it. Its exit status (0..255), or
// -1 when it could not be started or was ended by a signal (*error says
// which).
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string* error = nullptr);

}  // namespace vorn::platform
