/*
 * Exchanges whole messages over a TCP socket. Outgoing messages are encoded first and then written
 * out, while incoming bytes collect in m_stream until it yields a message. Socket and stream
 * belong together: Connect renews both, and Receive asks the stream before it touches the socket.
 */
#include "message/admin_connection.h"

#include <algorithm>
#include <cerrno>

#include "platform/socket.h"

namespace vorn::message {

bool SendAll(int fd, std::string_view bytes) { return vorn::platform::SendAll(fd, bytes.data(), bytes.size()); }

bool AdminConnection::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                              std::string* error) {
  Close();
  // Bytes left from an earlier connection would otherwise be decoded as the start of the new
  // server's first message.
  m_stream = MessageStream();
  m_fd = vorn::platform::ConnectTcp(host, port, timeout, error);
  // Blocking from here on: sends wait for room, bounded by the send time-out.
  if (m_fd >= 0) vorn::platform::SetSendTimeout(m_fd, kRequestTimeout);
  return m_fd >= 0;
}

bool AdminConnection::Send(const CVornAbstractTypeTransaction& message) {
  const std::string bytes = EncodeMessage(message);
  return !bytes.empty() && SendBytes(bytes);
}

bool AdminConnection::SendBytes(std::string_view bytes) { return m_fd >= 0 && SendAll(m_fd, bytes); }

AdminConnection::ReceiveStatus AdminConnection::Receive(DecodedMessage& received, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // One fixed deadline serves the whole call: with a time-out of 10000 ms and a first piece after
  // 4000 ms, the next wait is given 6000 ms.
  const auto deadline = Clock::now() + timeout;
  char buffer[16384];
  for (;;) {
    received = m_stream.Next();  // a message may already be waiting from the last read
    if (received.status == DecodeStatus::kComplete) return ReceiveStatus::kMessage;
    if (received.status == DecodeStatus::kInvalid) return ReceiveStatus::kInvalid;
    // Tested after the stream, so a message that was already read is still delivered once the
    // socket is closed.
    if (m_fd < 0) return ReceiveStatus::kClosed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = vorn::platform::WaitReadable(m_fd, std::max(left, std::chrono::milliseconds(0)));
    // The bytes of an unfinished message stay in m_stream, so a later call carries on from them.
    if (ready == 0) return ReceiveStatus::kTimeOut;
    if (ready < 0) return ReceiveStatus::kError;
    // EAGAIN matches none of the branches below and leads to another wait against the same
    // deadline.
    const int64_t got = vorn::platform::ReceiveSome(m_fd, buffer, sizeof buffer);
    if (got > 0) {
      m_stream.Append(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || errno == ECONNRESET) {
      return ReceiveStatus::kClosed;
    } else if (errno != EAGAIN) {
      return ReceiveStatus::kError;
    }
  }
}

void AdminConnection::Close() {
  vorn::platform::CloseSocket(m_fd);
  m_fd = -1;
}

const char* ReceiveStatusText(AdminConnection::ReceiveStatus status) {
  switch (status) {
    case AdminConnection::ReceiveStatus::kMessage: return "a message";
    case AdminConnection::ReceiveStatus::kTimeOut: return "no reply in time";
    case AdminConnection::ReceiveStatus::kClosed: return "the server closed the connection";
    case AdminConnection::ReceiveStatus::kInvalid: return "the server's reply cannot be decoded";
    case AdminConnection::ReceiveStatus::kError: return "the connection failed";
  }
  return "";
}

}  // namespace vorn::message
