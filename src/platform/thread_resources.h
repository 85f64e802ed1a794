#pragma once
// What the calling thread has used, and memory given back to the system.
#include <chrono>

namespace vorn::platform {

// The processor time the calling thread has used so far (0 when it cannot
// be read).
std::chrono::nanoseconds ThreadCpuTime();

// Gives the heap's free memory back to the system where it can (after work
// whose peak need not stay).
void ReleaseFreeMemory();

}  // namespace vorn::platform
