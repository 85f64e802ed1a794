/*
 * Writes and reads the basic fields of a message. The writer appends to one string; the reader
 * moves a position through bytes it does not own, which must outlive it and any view it returns.
 * Reads pass through Need, which records the first failure, and after that further reads fail too.
 * A caller can therefore read several fields in a row and look at State afterwards.
 */
#include "message/field_codec.h"

#include <limits>

namespace vorn::message {

std::string FormatNumber(int32_t value) { return std::to_string(value); }

int32_t ParseLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range includes INT32_MIN.
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // "-12x" goes through -1 and -12 and stops at the "x". "2147483648" gives -2147483648, whose
    // negation exceeds the int32 range and is cut to 2147483647.
    value = value * 10 - (text[i] - '0');
    if (value < kLow) value = kLow - 1;  // saturated: stays below the range
  }
  if (!negative) {
    value = -value;
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(value);
  }
  return value < kLow ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(value);
}

void MessageWriter::PutTag(std::string_view tag) {
  // Tags and codes are exactly four bytes; a shorter one is padded with zero
  // bytes so the layout never shifts.
  for (size_t i = 0; i < kTagSize; ++i) m_bytes.push_back(i < tag.size() ? tag[i] : '\0');
}

void MessageWriter::PutInt(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  // Lowest byte first: 258 is written as the bytes 2, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void MessageWriter::WriteHeader(std::string_view code, int32_t count, int32_t revision) {
  PutTag(code);
  PutInt(count);
  PutInt(revision);
}

void MessageWriter::WriteText(std::string_view tag, std::string_view text) {
  PutTag(tag);
  PutInt(static_cast<int32_t>(text.size()));
  m_bytes.append(text);
}

void MessageWriter::WriteNumber(std::string_view tag, int32_t value) {
  PutTag(tag);
  PutInt(value);
}

bool MessageReader::Need(size_t n) {
  if (m_state != ReadState::kOk) return false;
  // The limit is tested before the bytes at hand, so an oversized length is invalid at once
  // instead of short. Testing n alone first keeps the sum from wrapping.
  if (n > kMaxMessageSize || m_pos + n > kMaxMessageSize) {
    m_state = ReadState::kInvalid;
    return false;
  }
  if (Remaining() < n) {
    m_state = ReadState::kShort;
    // Counted from the start of the message: at position 12 with 15 bytes given, a need of 8 sets
    // this to 20.
    m_needed = m_pos + n;
    return false;
  }
  return true;
}

int32_t MessageReader::IntAt(size_t at) const {
  uint32_t bits = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from spreading its sign into the
  // higher bits. Callers must have checked the four bytes with Need.
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(bits);
}

bool MessageReader::ReadHeader(MessageHeader& header) {
  if (!Need(kHeaderSize)) return false;
  header.code.assign(m_bytes.substr(m_pos, kTagSize));
  header.count = IntAt(m_pos + 4);
  header.revision = IntAt(m_pos + 8);
  m_pos += kHeaderSize;
  return true;
}

int MessageReader::ReadText(std::string_view tag, std::string& text) {
  std::string_view view;
  const int found = ReadTextView(tag, view);
  text.assign(view);
  return found;
}

int MessageReader::ReadTextView(std::string_view tag, std::string_view& text) {
  text = {};
  if (!Need(kTagSize)) return 0;
  if (m_bytes.substr(m_pos, kTagSize) != tag) return 0;  // not this field: try the next one here
  if (!Need(kNumberFieldSize)) return 0;
  const int32_t length = IntAt(m_pos + kTagSize);
  if (length < 0) {
    m_state = ReadState::kInvalid;
    return 0;
  }
  if (!Need(kNumberFieldSize + static_cast<size_t>(length))) return 0;
  text = m_bytes.substr(m_pos + kNumberFieldSize, static_cast<size_t>(length));
  // The position moves once the whole field is there, so a short read leaves it at the tag. A text
  // of 3 bytes advances it by 11.
  m_pos += kNumberFieldSize + static_cast<size_t>(length);
  return 1;
}

int32_t MessageReader::ReadNumber() {
  if (!Need(kNumberFieldSize)) return 0;
  const int32_t value = IntAt(m_pos + kTagSize);
  m_pos += kNumberFieldSize;
  return value;
}

}  // namespace vorn::message
