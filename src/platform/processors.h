#pragma once
// How many processors this process may run on.

namespace vorn::platform {

// The processors of the process's CPU affinity set (so a process pinned to
// one core counts one); the machine's count when the set cannot be read;
// never less than 1.
int UsableProcessors();

}  // namespace vorn::platform
