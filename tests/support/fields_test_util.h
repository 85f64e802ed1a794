#pragma once
// Helpers of the field-definition and look-file tests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_file.h"

namespace fields_test {

inline std::string FieldFixture(const std::string& name) {
  return std::string(VORN_SOURCE_DIR) + "/tests/support/fixtures/fields/" + name;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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
