#pragma once
// Helpers of the field-definition and look-file tests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_folder.h"
#include "platform/temp_file.h"

namespace fields_test {

inline std::string FieldFixture(const std::string& name) {
  return std::string(VORN_SOURCE_DIR) + "/tests/support/fixtures/fields/" + name;
}

using vorn_test::ReadFile;
using vorn_test::WriteFile;

// A scratch folder removed with everything in it at the end of the test.
class Scratch {
 public:
  Scratch() { EXPECT_TRUE(m_dir.Create("vorn-fields-")); }
  std::string File(const std::string& name) const { return m_dir.Path() + "/" + name; }
  const std::string& Path() const { return m_dir.Path(); }

 private:
  vorn::platform::TempDirectory m_dir;
};

}  // namespace fields_test
