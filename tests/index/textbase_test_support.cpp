/*
 * Gives the textbase tests their surroundings and their means of comparison. TextbaseTest makes a
 * temporary folder for each test, with a root and a tmp folder, and points a TextbaseFiles at
 * both; messages collect in a RecordingSink. LoadFixture turns a readable description into the
 * expected bytes, ReadFile fetches the real ones, and SameBytes compares the two and says where
 * they part.
 */
#include "textbase_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "index/textbase/file_io.h"

namespace vorn::textbase::test {

// Looks for a substring in the text of each message, so a test can name the fixed part and leave
// out paths or numbers.
bool RecordingSink::Saw(std::string_view part) const {
  for (const auto& m : messages) {
    if (m.second.find(part) != std::string::npos) return true;
  }
  return false;
}

void TextbaseTest::SetUp() {
  m_dir = vorn_test::MakeTempFolder("tbxtest");
  // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
  // folder name.
  ASSERT_FALSE(m_dir.empty());
  std::filesystem::create_directories(m_dir + "/root");
  std::filesystem::create_directories(m_dir + "/tmp");
  m_files = std::make_unique<TextbaseFiles>(m_sink);
  m_files->SetRoot(m_dir + "/root");
  m_files->SetTempFolder(m_dir + "/tmp");
}

void TextbaseTest::TearDown() {
  // TextbaseFiles goes first, while its run folder still exists and can be removed by it. The
  // error code then keeps a failed clean-up from throwing.
  m_files.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

std::vector<uint8_t> TextbaseTest::ReadPath(const std::string& path) const {
  // A file that cannot be opened gives an empty vector and no failure, so callers check the size
  // before they index.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> TextbaseTest::ReadFile(uint32_t code) const { return ReadPath(m_files->BuildTextbasePath(code)); }

bool TextbaseTest::Exists(uint32_t code) const { return m_files->Exists(code); }

namespace {
// Base 0 lets the prefix choose: 0x10 is 16, 10 is ten and 010 is octal 8. A token that is no
// number throws.
uint64_t ParseNumber(const std::string& token) { return std::stoull(token, nullptr, 0); }
}  // namespace

// Bare tokens are hex bytes, quoted ones plain text, and a few words take values. The line u16 32
// "Hi" repeat 2 ff gives 20 00 48 69 FF FF. Fatal assertions cannot be used in a function that
// returns a value, so the errors that would break parsing are followed by an explicit return of
// the bytes read so far.
std::vector<uint8_t> LoadFixture(const std::string& name) {
  const std::string path = std::string(VORN_SOURCE_DIR) + "/tests/index/fixtures/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "missing fixture " << path;
  std::vector<uint8_t> out;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // Tokens: words separated by blanks, or a quoted text; '#' ends the line.
    std::vector<std::pair<bool, std::string>> tokens;  // (quoted, token)
    for (size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        // Quoted text runs to the next quote on the same line and knows no escapes; blanks and '#'
        // inside it are kept.
        const size_t end = line.find('"', i + 1);
        EXPECT_NE(end, std::string::npos) << path << ":" << line_number << ": open quote";
        if (end == std::string::npos) return out;
        tokens.emplace_back(true, line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#') ++end;
        tokens.emplace_back(false, line.substr(i, end - i));
        i = end;
      }
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
      const auto& [quoted, t] = tokens[k];
      // Tested before the words, so a quoted "zero" is four letters and not a command.
      if (quoted) {
        out.insert(out.end(), t.begin(), t.end());
        continue;
      }
      if (t == "repeat") {
        EXPECT_LT(k + 2, tokens.size()) << path << ":" << line_number << ": repeat needs a count and a byte";
        if (k + 2 >= tokens.size()) return out;
        const uint64_t n = ParseNumber(tokens[k + 1].second);
        // The byte is read as hex whatever the count looks like: repeat 10 10 gives ten bytes of
        // 0x10.
        const auto byte = static_cast<uint8_t>(std::stoul(tokens[k + 2].second, nullptr, 16));
        out.insert(out.end(), n, byte);
        k += 2;
        continue;
      }
      const bool takes_value = t == "u16" || t == "u24" || t == "u32" || t == "zero" || t == "@";
      if (takes_value) {
        EXPECT_LT(k + 1, tokens.size()) << path << ":" << line_number << ": " << t << " without a value";
        if (k + 1 >= tokens.size()) return out;
        const uint64_t n = ParseNumber(tokens[++k].second);
        if (t == "zero") {
          out.insert(out.end(), n, 0);
        } else if (t == "@") {
          EXPECT_GE(n, out.size()) << path << ":" << line_number << ": offset lies behind";
          // Fills with zeros up to the given offset: @ 8192 after 5 bytes adds 8187. An offset
          // equal to the current size adds nothing.
          if (n > out.size()) out.insert(out.end(), n - out.size(), 0);
        } else {
          const int bytes = t == "u16" ? 2 : t == "u24" ? 3 : 4;
          // Low byte first, so u24 0x010203 becomes 03 02 01; higher bits are dropped.
          for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(n >> (8 * b)));
        }
        continue;
      }
      EXPECT_EQ(t.size(), 2u) << path << ":" << line_number << ": bad token " << t;
      out.push_back(static_cast<uint8_t>(std::stoul(t, nullptr, 16)));
    }
  }
  return out;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  // The common length is compared first, so a differing byte is reported in preference to a
  // differing size. The size message therefore means that one file is the beginning of the other.
  const size_t n = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      return ::testing::AssertionFailure() << "first difference at offset " << i << " (0x" << std::hex << i
                                           << "): expected 0x" << static_cast<int>(expected[i]) << ", got 0x"
                                           << static_cast<int>(actual[i]) << std::dec << "; sizes "
                                           << expected.size() << " and " << actual.size();
    }
  }
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "sizes differ: expected " << expected.size() << ", got " << actual.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vorn::textbase::test
