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

#include "common/settings_env.h"
#include "common/temp_folder.h"
#include "support/runtime_clock.h"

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
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("runtime");
    ASSERT_FALSE(scratch_->Folder().empty());
    folder_ = scratch_->Folder();
    store_ = scratch_->Store();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override { scratch_.reset(); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::optional<vorn_test::ScratchSettings> scratch_;
  std::string folder_;
  std::string store_;
};

}  // namespace runtime_test
