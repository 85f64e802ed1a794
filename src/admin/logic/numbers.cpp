/*
 * Converts between typed or stored numbers and what the dialogs show. Values out of range are
 * mostly clamped to the nearest end, but PortFromText turns them into 0. The functions keep no
 * state, and ports go through the 64-bit parser before they are narrowed.
 */
#include "admin/logic/numbers.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vorn::brennick {

bool ParseLeadingNumber(std::string_view text, int64_t& number) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // The limit is tested before multiplying, so the sum cannot overflow; once at kMost the value
    // stays there however many digits follow.
    value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
  }
  // Since value is at most kMost, the negation cannot overflow; the lowest result is -kMost.
  number = negative ? -value : value;
  return true;
}

int32_t PortSpinStart(int64_t port) {
  if (port < kLowestPort) return kLowestPort;
  return port > kHighestPortSpin ? kHighestPortSpin : static_cast<int32_t>(port);
}

int32_t PortFromText(std::string_view text) {
  int64_t port = 0;
  if (!ParseLeadingNumber(text, port) || !ValidPort(port)) return 0;
  return static_cast<int32_t>(port);
}

int RefreshSteps(uint32_t rateMs) {
  if (rateMs == 0) return 0;
  // The minimum is taken while the value is still unsigned, so the cast to int cannot go negative.
  // A rate of 25000 gives 2 steps.
  return std::clamp(static_cast<int>(std::min<uint32_t>(rateMs / kRefreshStepMs, kMostRefreshSteps)),
                    kFewestRefreshSteps, kMostRefreshSteps);
}

uint32_t RefreshRateMs(int steps, bool disabled) {
  if (disabled) return 0;
  return static_cast<uint32_t>(std::clamp(steps, kFewestRefreshSteps, kMostRefreshSteps)) * kRefreshStepMs;
}

std::string RefreshRateLabel(int steps) { return std::to_string(steps * 10) + " sec"; }

int SeverityIndex(int32_t logLevel) {
  if (logLevel <= 0) return -1;
  // Level 3 gives index 1; a level above 4 would go below 0 and is held at 0.
  return std::max(0, 4 - logLevel);
}

int32_t LogLevelFromIndex(int index) {
  if (index < 0 || index >= 4) return 1;
  return 4 - index;
}

std::string FormatDuration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  // 90061 seconds give 25:01:01.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace vorn::brennick
