#pragma once
// Numbers the administrator types or reads: ports, the refresh rate, the
// log level, the statistics period, task durations.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::brennick {

// The leading decimal number of a text: blanks skipped, an optional sign,
// digits (saturated to the int64 range). False when there are no digits.
bool ParseLeadingNumber(std::string_view text, int64_t& number);

// Ports are 1..65535 wherever they are typed.
inline constexpr int32_t kLowestPort = 1;
inline constexpr int32_t kHighestPort = 65535;
inline constexpr int32_t kDefaultServerPort = 1050;
inline bool ValidPort(int64_t port) { return port >= kLowestPort && port <= kHighestPort; }
// A typed port: its leading number, 0 when it has no digits or lies
// outside 1..65535 (a port cell cleared on the keypad stores 0).
int32_t PortFromText(std::string_view text);

// The "Ports" dialog takes ports 1..65000. Its spin buttons run 1..32767
// and start at the port, or at 32767 when the port is larger (1 below 1).
inline constexpr int32_t kHighestDialogPort = 65000;
inline constexpr int32_t kHighestPortSpin = 32767;
inline bool ValidDialogPort(int64_t port) { return port >= kLowestPort && port <= kHighestDialogPort; }
int32_t PortSpinStart(int64_t port);

// The refresh-rate slider works in steps of 10 seconds, 1..30.
inline constexpr uint32_t kRefreshStepMs = 10000;
inline constexpr int kFewestRefreshSteps = 1;
inline constexpr int kMostRefreshSteps = 30;
inline constexpr uint32_t kDefaultRefreshMs = 10000;
// Slider steps of a rate: 0 (disabled) only for 0; a rate below one step is
// one step, above the slider's end the end.
int RefreshSteps(uint32_t rateMs);
// The rate chosen in the dialog: 0 when disabled, else steps × 10 s.
uint32_t RefreshRateMs(int steps, bool disabled);
// The slider's label: "60 sec" for 6 steps.
std::string RefreshRateLabel(int steps);

// The severity combo shows "Fatal", "Error", "Warning", "Information" for
// LGWD 4..1: its index is 4 - LGWD (at least 0); -1 (none) for LGWD 0 or
// below.
int SeverityIndex(int32_t logLevel);
// LGWD of a combo index: 4 - index, and 1 when no item (or an index past
// the items) is chosen.
int32_t LogLevelFromIndex(int index);

// The statistics period is checked to 12..168 hours; thread counts 0..100.
inline constexpr int32_t kFewestDumpHours = 12;
inline constexpr int32_t kMostDumpHours = 168;
inline constexpr int32_t kMostThreads = 100;

// A task's running time as "%H:%M:%S"; from a day on, the hours are the
// total hours ("25:00:00"). Negative times show as 00:00:00.
std::string FormatDuration(int64_t seconds);

// True when more than `limitMs` have passed between the two times: the
// request time-out fires at the first check after the limit.
inline bool LimitPassed(int64_t startMs, int64_t nowMs, int64_t limitMs) { return nowMs - startMs > limitMs; }

}  // namespace vorn::brennick
