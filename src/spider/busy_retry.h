#pragma once
// A site that answers "busy" (429 Too Many Requests, 502, 503 or 504 from a
// server restarting or overloaded, or behind a proxy) is asked again after a
// pause rather than at once: the pause the answer's Retry-After names
// (seconds or an HTTP date), within a bound, else 1, 2, 4, 8 seconds. A page
// still busy after kBusyRetries pauses, or once its pauses would pass
// kBusyWaitTotalSeconds, is lost to the site.
#include <ctime>
#include <string>

namespace vorn::spider {

inline constexpr int kBusyRetries = 4;
inline constexpr int kBusyWaitMaxSeconds = 30;    // one pause, also when Retry-After asks for more
inline constexpr int kBusyWaitTotalSeconds = 60;  // all pauses of one page

bool IsBusyStatus(int status);

// The pause before busy retry number `retry` (0 for the first), in whole
// seconds, at least 1 (never again in the same second) and at most
// kBusyWaitMaxSeconds. `retryAfter` is the answer's Retry-After value ("" when
// none); a date is taken against `now`; a value that is neither counts as none.
int BusyPauseSeconds(int retry, const std::string& retryAfter, std::time_t now);

// The pause before the next busy retry of a page that has had `retries`
// of them, `waited` seconds in all; 0 when the page is to be given up: it
// had kBusyRetries, or this pause would take its pauses past
// kBusyWaitTotalSeconds.
int NextBusyPause(int retries, int waited, const std::string& retryAfter, std::time_t now);

}  // namespace vorn::spider
