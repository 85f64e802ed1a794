#pragma once
// Wall-clock time of the runtime services (trace, log, statistics, thread
// pool, access file), with a hook so tests can set the time.
#include <ctime>
#include <string>

namespace vorn::support {

// Seconds since 1970, from the test clock when one is set, else the system.
std::time_t Now();

// Installs a test clock (nullptr restores the system clock). Process-wide.
using ClockFunction = std::time_t (*)();
void SetClockForTesting(ClockFunction clock);

// Local date and time as the trace and the log write them ("%x %X").
std::string FormatLogTime(std::time_t when);

}  // namespace vorn::support
