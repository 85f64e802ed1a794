#pragma once
// The one way a test waits for another thread or process: it polls the very
// event it is about to check, until it has happened or the bound has passed.
// The bound only ends a wait for an event that never comes (a hang), so it
// is generous and says nothing about speed; a loaded machine just takes
// more polls. Never sleep a fixed time to let something happen: wait for
// what you then check (a line in a log, a file, a count, an answer).
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace vorn_test {

// Long enough for an indexing run of a sanitizer build on two busy cores.
inline constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(120);

// Lets the time between two polls pass: a plain sleep, or (for a window
// test) running the event loop meanwhile.
using WaitPause = std::function<void(std::chrono::milliseconds)>;

inline void SleepBetweenPolls(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// True as soon as `happened` holds; false when it still does not after
// `bound`. The polls start 1 ms apart and space out to 20 ms, so a quick
// event is seen at once and a slow one costs little.
inline bool WaitFor(const std::function<bool()>& happened, std::chrono::milliseconds bound = kWaitBound,
                    const WaitPause& pause = SleepBetweenPolls) {
  const auto end = std::chrono::steady_clock::now() + bound;
  std::chrono::milliseconds step(1);
  while (!happened()) {
    if (std::chrono::steady_clock::now() >= end) return happened();
    pause(step);
    step = std::min(step * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace vorn_test
