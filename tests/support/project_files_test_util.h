#pragma once
// Helpers of the project-file tests: a scratch folder, whole-file reads and
// writes, the checked-in fixtures, and a time zone fixed for one test.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/scoped_env.h"
#include "common/temp_folder.h"

namespace project_files_test {

// A scratch folder, removed with its files at the end.
class TempDir : public vorn_test::TempFolder {
 public:
  TempDir() : TempFolder("vorn-proj") {}
};

using vorn_test::ReadFile;
using vorn_test::ScopedTimeZone;
using vorn_test::WriteFile;

inline std::string Fixture(const std::string& name) {
  return std::string(VORN_SOURCE_DIR) + "/tests/support/fixtures/project/" + name;
}

// Local time of a wall-clock date, daylight saving as the zone says.
inline time_t Local(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

}  // namespace project_files_test
