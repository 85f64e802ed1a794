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
  decoded = DecodeMessage(std::string_view(m_bytes).substr(m_pos));
  if (decoded.status == DecodeStatus::kComplete) {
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
