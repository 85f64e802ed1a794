#include "spider/busy_retry.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace vorn::spider {
namespace {

// Seconds named by a Retry-After value, or -1 when it names none.
long long RetryAfterSeconds(const std::string& value, std::time_t now) {
  if (value.empty()) return -1;
  if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    // Digits beyond what any bound needs say "a long time".
    return value.size() > 9 ? kBusyWaitMaxSeconds : std::stoll(value);
  }
  // An HTTP date in any of its three forms; libcurl reads them all.
  const std::time_t when = curl_getdate(value.c_str(), &now);
  if (when == static_cast<std::time_t>(-1)) return -1;
  return std::max<long long>(0, static_cast<long long>(when) - static_cast<long long>(now));
}

}  // namespace

bool IsBusyStatus(int status) { return status == 429 || status == 502 || status == 503 || status == 504; }

int BusyPauseSeconds(int retry, const std::string& retryAfter, std::time_t now) {
  long long seconds = RetryAfterSeconds(retryAfter, now);
  if (seconds < 0) seconds = 1LL << std::clamp(retry, 0, 5);
  return static_cast<int>(std::clamp<long long>(seconds, 1, kBusyWaitMaxSeconds));
}

int NextBusyPause(int retries, int waited, const std::string& retryAfter, std::time_t now) {
  const int pause = BusyPauseSeconds(retries, retryAfter, now);
  if (retries >= kBusyRetries || waited + pause > kBusyWaitTotalSeconds) return 0;
  return pause;
}

}  // namespace vorn::spider
