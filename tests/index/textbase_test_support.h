#pragma once
// Helpers of the textbase tests: a temporary textbase root, a sink that
// records messages, file access, and the hex fixtures that pin file bytes.
//
// Fixture files (tests/index/fixtures/*.hex) are hand-written byte lists:
//   # comment to the end of the line
//   12 ab ff          bytes in hex
//   u16 130  u32 0x80000000   little-endian values (decimal or 0x hex)
//   "text"            the bytes of a text (no escapes)
//   zero 20           that many zero bytes
//   repeat 510 ff     that many copies of one byte
//   @ 0x4000          zero bytes up to that offset (it must not lie behind)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/textbase/messages.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase::test {

class RecordingSink : public MessageSink {
 public:
  void Message(int level, std::string_view text) override { messages.emplace_back(level, std::string(text)); }
  void Status(std::string_view text) override { statuses.emplace_back(text); }
  void Progress(int value) override { progress.push_back(value); }
  bool Saw(std::string_view part) const;

  std::vector<std::pair<int, std::string>> messages;
  std::vector<std::string> statuses;
  std::vector<int> progress;
};

// A fresh textbase root and temporary folder, removed afterwards.
class TextbaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<uint8_t> ReadFile(uint32_t code) const;
  std::vector<uint8_t> ReadPath(const std::string& path) const;
  bool Exists(uint32_t code) const;

  std::string m_dir;
  RecordingSink m_sink;
  std::unique_ptr<TextbaseFiles> m_files;
};

// The bytes a fixture file describes; fails the test on a syntax error.
std::vector<uint8_t> LoadFixture(const std::string& name);

// Compares bytes and reports the first difference with its offset.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

}  // namespace vorn::textbase::test
