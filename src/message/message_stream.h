#pragma once
// The bytes of one connection between reads: appended as they arrive, cut
// into whole messages as soon as each is complete. Used by the client's
// connection and by the server's administration port alike.
#include <cstddef>
#include <string>
#include <string_view>

#include "message/transaction.h"

namespace vorn::message {

class MessageStream {
 public:
  void Append(std::string_view bytes);

  // The next message: kComplete removes its bytes (the object may be null
  // for LOOK); kNeedMore keeps everything for the next Append; kInvalid
  // means the stream cannot be followed any further (there is no way to
  // find the next message), and every later call answers kInvalid too.
  DecodedMessage Next();

  // Bytes received and not yet taken as a message.
  size_t Buffered() const { return m_bytes.size() - m_pos; }
  bool Broken() const { return m_broken; }

 private:
  std::string m_bytes;
  size_t m_pos = 0;  // start of the first message not yet taken
  // Bytes from m_pos that the last attempt needed: nothing can change before
  // they are there, so a message arriving in small pieces is measured again
  // only when a field can have completed, and decoded once.
  size_t m_needed = 0;
  bool m_broken = false;
};

}  // namespace vorn::message
