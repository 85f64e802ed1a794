#pragma once
// The codec of the administration protocol: typed message objects to bytes
// and back (docs/formats/admin-protocol.md).
//
// Messages carry no length prefix: where a message ends follows from its
// code and the layout of its fields. DecodeMessage therefore works on the
// bytes received so far and answers "complete (n bytes)", "need more" or
// "invalid"; a message split across reads and two messages in one read both
// decode (message_stream.h keeps the bytes between reads).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "message/message_types.h"

namespace vorn::message {

// An empty object of the class that carries `type` (null for LOOK and for
// types outside 0-24).
std::unique_ptr<CVornAbstractTypeTransaction> CreateMessage(int32_t type);

// The bytes of a message: header (code, count, revision of the code table)
// and fields in order. Empty for LOOK (it is never sent), for a type outside
// 0-24, and for a message longer than kMaxMessageSize (no peer would take it).
std::string EncodeMessage(const CVornAbstractTypeTransaction& message);

enum class DecodeStatus {
  kComplete,  // the first `size` bytes are one message
  kNeedMore,  // a message may still come: its bytes so far are all right
  kInvalid,   // the bytes can never be a message: unknown code, negative or
              // oversized length or count
};

struct DecodedMessage {
  DecodeStatus status = DecodeStatus::kNeedMore;
  size_t size = 0;            // the message's bytes, when complete
  size_t needed = 0;          // kNeedMore: the answer cannot change before this many bytes
  int32_t type = MSG_NONE;    // the header's type, once the header is in
  // When complete: the typed object; a WRNG with code 10 (versions conflict)
  // when the header's revision is not this program's; null for LOOK.
  std::unique_ptr<CVornAbstractTypeTransaction> message;
};

// Decodes the message at the start of `bytes`. Fields are read in the class's
// order by their tags: a field whose tag differs is left empty (0 for a
// number) and the next field is tried at the same position. Numbers are the
// leading decimal of their text, saturated to int32; an NCFG log level
// outside 1-4 reads as 1.
DecodedMessage DecodeMessage(std::string_view bytes);

// DecodeMessage without building the object: status, size, type and needed
// only, and no allocation per field or row.
DecodedMessage MeasureMessage(std::string_view bytes);

// One message as bytes and as a typed object: built from an object for
// sending, or parsed from one whole received message.
class CVornTransaction {
 public:
  CVornTransaction() = default;
  explicit CVornTransaction(std::string received) : m_buffer(std::move(received)) {}

  // Decodes the buffer as one message. 1 when it leaves an object (the
  // message, or a WRNG 10 for a revision mismatch); 0 when it leaves none
  // (unknown code, LOOK, or bytes that are short or invalid).
  int Parse();
  // Encodes the message into the buffer. 1 on success; 0 (length 0) for a
  // message that is never sent (see EncodeMessage).
  int Build(const CVornAbstractTypeTransaction& message);

  const char* GetBuffer() const { return m_buffer.data(); }
  int32_t GetLength() const { return static_cast<int32_t>(m_buffer.size()); }
  // The type parsed or built; MSG_NONE before either.
  int32_t GetType() const { return m_type; }
  // The parsed object; the caller owns it from then on.
  std::unique_ptr<CVornAbstractTypeTransaction> TakeMessage() { return std::move(m_message); }

 private:
  std::string m_buffer;
  int32_t m_type = MSG_NONE;
  std::unique_ptr<CVornAbstractTypeTransaction> m_message;
};

}  // namespace vorn::message
