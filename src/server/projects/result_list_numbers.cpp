/*
 * Hands out result-list numbers and ties a list's bytes to its number by a stamp at their end.
 * Start reads the folder's mark and leaves the slot at its last value, so the first Next moves to
 * a new generation and marks it before returning a number. Later calls only count the slot up, all
 * under one mutex. The two stamp functions use none of this state.
 */
#include "server/projects/result_list_numbers.h"

#include <charconv>
#include <cstdint>

#include "platform/file_system.h"
#include "server/log/server_log.h"

namespace vorn::tarvind {
namespace {

constexpr std::string_view kStampMagic = "LISTSTMP";
constexpr size_t kStampSize = kStampMagic.size() + 4;

}  // namespace

void AppendResultListStamp(std::string& bytes, int number) {
  bytes += kStampMagic;
  const auto value = static_cast<uint32_t>(number);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

int ResultListStamp(std::string_view bytes) {
  if (bytes.size() < kStampSize) return 0;
  const std::string_view stamp = bytes.substr(bytes.size() - kStampSize);
  if (stamp.substr(0, kStampMagic.size()) != kStampMagic) return 0;
  uint32_t value = 0;
  // Reads from the last byte back to the first after the magic, so the highest byte enters first:
  // 5001 is stored as 89 13 00 00 and comes back as 0x1389.
  for (size_t i = kStampSize; i > kStampMagic.size(); --i) value = (value << 8) | static_cast<unsigned char>(stamp[i - 1]);
  return value >= 1 && value <= 0x7FFFFFFFu ? static_cast<int>(value) : 0;
}

void ResultListNumbers::Start(const std::string& folder) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_folder = folder;
  m_generation = 0;
  m_slot = kResultListSlots;
  std::string text;
  if (folder.empty() || !vorn::platform::ReadFile(folder + "/" + kMarkName, text)) return;
  // A mark that does not read as a generation counts as none.
  int generation = 0;
  // Parsing stops at the newline that WriteMark puts after the digits.
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), generation);
  if (read.ec == std::errc() && generation > 0 && generation <= kHighestResultGeneration) m_generation = generation;
}

int ResultListNumbers::Next() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_slot >= kResultListSlots) {
    m_slot = 0;
    m_generation = m_generation >= kHighestResultGeneration ? 1 : m_generation + 1;
    WriteMark();
  }
  ++m_slot;
  // With a mark of 4, the first call gives 1 + 1000 * 5 = 5001, which ResultListSlot maps back to
  // slot 1.
  return m_slot + kResultListSlots * m_generation;
}

void ResultListNumbers::WriteMark() {
  if (m_folder.empty()) return;
  const std::string path = m_folder + "/" + kMarkName;
  std::string error;
  if (!vorn::platform::ReplaceFileAtomically(path, std::to_string(m_generation) + "\n", &error))
    TARVIND_TRACE("Cannot mark the result-list generation in '" + path + "'" + (error.empty() ? "" : ": " + error));
}

}  // namespace vorn::tarvind
