#pragma once
// Helpers of the runtime-services tests: a scratch folder with its own
// settings store, a settable clock with a fixed time zone, and file reading.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings_test.h"
#include "common/temp_folder.h"
#include "support/runtime/runtime_clock.h"

namespace runtime_test {

using vorn_test::ReadFile;
using vorn_test::WriteFile;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The clock of the runtime services, set by the test; local time is UTC.
inline std::atomic<std::time_t> g_now{1000000};  // 01/12/70 13:46:40 UTC
inline std::time_t TestNow() { return g_now.load(); }

class TestClock {
 public:
  explicit TestClock(std::time_t now = 1000000) {
    g_now = now;
    vorn::support::SetClockForTesting(&TestNow);
  }
  ~TestClock() { vorn::support::SetClockForTesting(nullptr); }
  void Set(std::time_t now) { g_now = now; }
  void Advance(std::time_t seconds) { g_now += seconds; }
  std::time_t Now() const { return g_now.load(); }
};

// A fresh folder per test, with VORN_REGISTRY naming a store file in it,
// and TZ set to UTC.
class ScratchTest : public vorn_test::ScratchSettingsTest {
 protected:
  ScratchTest() : ScratchSettingsTest("runtime") {}
  void SetUp() override {
    ScratchSettingsTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

}  // namespace runtime_test
