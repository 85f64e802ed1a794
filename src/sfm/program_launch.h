#pragma once
// Starting a program for a script's Run statement: through the platform
// (posix_spawn, never a shell), without waiting for it.
#include <string>
#include <vector>

namespace vorn::calvora {

// The arguments of a parameter text: split at blanks; a run in double
// quotes keeps its blanks, and "" inside it stands for one quote.
std::vector<std::string> SplitParameters(const std::string& parameters);

// Starts `file` (a path, or a bare name looked up in PATH) with the
// arguments of `parameters`; the new program gets the standard streams and
// no other open file. 1 when it started, 0 when it could not (errno tells
// why). The platform collects each program when it ends.
int StartProgram(const std::string& file, const std::string& parameters);
// The number of programs started here that are still running.
int ReapStartedPrograms();

}  // namespace vorn::calvora
