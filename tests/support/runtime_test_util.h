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
#include <sstream>
#include <string>
#include <vector>

#include "support/runtime_clock.h"

namespace runtime_test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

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
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    store_ = folder_ + "/registry.reg";
    const char* old = std::getenv("VORN_REGISTRY");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    ::setenv("VORN_REGISTRY", store_.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    had_old_ ? ::setenv("VORN_REGISTRY", old_.c_str(), 1) : ::unsetenv("VORN_REGISTRY");
    std::filesystem::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  std::string store_;
  bool had_old_ = false;
  std::string old_;
};

}  // namespace runtime_test
