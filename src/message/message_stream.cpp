#include "message/message_stream.h"

namespace vorn::message {

void MessageStream::Append(std::string_view bytes) {
  if (m_broken) return;
  // Drop what has been taken before the buffer grows, so that a long-lived
  // connection keeps at most one message's worth of bytes.
  if (m_pos > 0) {
    m_bytes.erase(0, m_pos);
    m_pos = 0;
  }
  m_bytes.append(bytes);
}

DecodedMessage MessageStream::Next() {
  DecodedMessage decoded;
  if (m_broken) {
    decoded.status = DecodeStatus::kInvalid;
    return decoded;
  }
  if (Buffered() < m_needed) {
    decoded.status = DecodeStatus::kNeedMore;
    decoded.needed = m_needed;
    return decoded;
  }
  const std::string_view bytes = std::string_view(m_bytes).substr(m_pos);
  decoded = MeasureMessage(bytes);
  m_needed = decoded.status == DecodeStatus::kNeedMore ? decoded.needed : 0;
  if (decoded.status == DecodeStatus::kComplete) {
    // Decoded over every byte held, as it was measured: where a field's tag
    // is not the expected one, the reader looks at the four bytes that
    // follow, which may lie beyond the message's end. Cut at the end, the
    // same message would look incomplete and the stream would wait forever.
    decoded = DecodeMessage(bytes);
    m_pos += decoded.size;
    if (m_pos == m_bytes.size()) {
      m_bytes.clear();
      m_pos = 0;
    }
  } else if (decoded.status == DecodeStatus::kInvalid) {
    m_broken = true;
    m_bytes.clear();
    m_pos = 0;
  }
  return decoded;
}

}  // namespace vorn::message
