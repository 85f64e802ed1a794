/*
 * Wraps the thread CPU clock and glibc's heap trimming.
 */
#include "platform/thread_resources.h"

#include <malloc.h>
#include <time.h>

namespace vorn::platform {

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The 0 asks malloc_trim to keep no spare room at the top of the heap.
void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace vorn::platform
