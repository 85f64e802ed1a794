/*
 * Reads the time through one process-wide function pointer, falling back to the system clock, and
 * formats times as local text.
 */
#include "support/runtime/runtime_clock.h"

#include <atomic>

namespace vorn::support {

namespace {
std::atomic<ClockFunction> g_test_clock{nullptr};
}

std::time_t Now() {
  // Loaded once, so the pointer tested is also the one called, even if it is reset meanwhile.
  if (ClockFunction clock = g_test_clock.load(std::memory_order_acquire)) return clock();
  return std::time(nullptr);
}

void SetClockForTesting(ClockFunction clock) { g_test_clock.store(clock, std::memory_order_release); }

std::string FormatLogTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

}  // namespace vorn::support
