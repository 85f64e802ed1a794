#pragma once
// The field primitives of an administration message, little-endian:
//   header       4-byte code, int32 field count, int32 revision
//   text field   4-byte tag, int32 length, that many bytes (no terminator)
//   number field 4-byte tag, int32 value (heads of lists and rows only)
// Numbers other than list heads travel as text fields of their decimal form.
//
// The reader never reads past the bytes it was given. It tells apart bytes
// that stop short of a field ("short": more may still arrive) from bytes
// that can never be a message ("invalid": a negative or oversized length or
// count), so that a stream decoder can wait for the rest or give up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::message {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kTagSize = 4;
inline constexpr size_t kNumberFieldSize = 8;
// The largest message accepted (8 times the 8191 bytes every peer has always
// had to fit in). A message's length follows from its code and fields only,
// so this bound is what turns a damaged length into "invalid" rather than a
// wait for bytes that never come or a huge allocation. It also bounds the
// work of decoding a message that arrives in many small pieces.
inline constexpr size_t kMaxMessageSize = 64 * 1024;

struct MessageHeader {
  std::string code;  // the 4 code bytes as received
  int32_t count = 0;
  int32_t revision = 0;
};

// The decimal text of a number ("%ld" form).
std::string FormatNumber(int32_t value);
// The leading decimal number of a text: leading blanks, an optional sign,
// then digits; 0 without digits. Values beyond int32 saturate.
int32_t ParseLeadingNumber(std::string_view text);

class MessageWriter {
 public:
  void WriteHeader(std::string_view code, int32_t count, int32_t revision);
  void WriteText(std::string_view tag, std::string_view text);
  void WriteNumber(std::string_view tag, int32_t value);

  const std::string& Bytes() const { return m_bytes; }
  std::string Take() { return std::move(m_bytes); }

 private:
  void PutTag(std::string_view tag);
  void PutInt(int32_t value);

  std::string m_bytes;
};

enum class ReadState {
  kOk,
  kShort,    // the bytes end inside a field
  kInvalid,  // the bytes cannot be (the start of) a message
};

class MessageReader {
 public:
  explicit MessageReader(std::string_view bytes) : m_bytes(bytes) {}

  // False when fewer than 12 bytes are there.
  bool ReadHeader(MessageHeader& header);
  // 1 with the text when the next field's tag is `tag`. 0 with the text
  // emptied when the tag differs (the position stays, so the next field is
  // tried at the same place) or when the read failed.
  int ReadText(std::string_view tag, std::string& text);
  // ReadText without a copy: the text as a view into the bytes.
  int ReadTextView(std::string_view tag, std::string_view& text);
  // A number field; its tag is not checked. 0 when the read failed.
  int32_t ReadNumber();

  size_t Position() const { return m_pos; }
  size_t Remaining() const { return m_bytes.size() - m_pos; }
  ReadState State() const { return m_state; }
  // After kShort: how many bytes (from the start) the failed read needed.
  size_t Needed() const { return m_needed; }
  bool Good() const { return m_state == ReadState::kOk; }
  // Marks the message invalid (a check above the field level failed).
  void SetInvalid() { m_state = ReadState::kInvalid; }

 private:
  // Whether n more bytes are there; otherwise the state becomes kShort, or
  // kInvalid when they would take the message past kMaxMessageSize.
  bool Need(size_t n);
  int32_t IntAt(size_t at) const;

  std::string_view m_bytes;
  size_t m_pos = 0;
  ReadState m_state = ReadState::kOk;
  size_t m_needed = 0;
};

}  // namespace vorn::message
