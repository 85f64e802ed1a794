#pragma once
// The client side of the administration port: connect, send a whole
// message, receive whole messages. Used by vornadmin and the server's
// tests; the administration client (brennick) talks through Qt's sockets
// and the same message classes instead.
//
// Sends never raise SIGPIPE (MSG_NOSIGNAL) and write until every byte is out
// or the send time-out passes; receives join reads until a message is
// complete, so a message may arrive in any number of pieces and several may
// arrive in one read.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "message/message_stream.h"
#include "message/message_types.h"

namespace vorn::message {

// How long the client waits for the connection and for each reply.
inline constexpr std::chrono::milliseconds kRequestTimeout{10000};

// Writes every byte to a connected socket. False when the peer is gone, on
// an error, or when the socket's send time-out passes with bytes left.
bool SendAll(int fd, std::string_view bytes);

class AdminConnection {
 public:
  enum class ReceiveStatus {
    kMessage,  // a whole message (DecodedMessage::message may be null for LOOK)
    kTimeOut,  // no whole message within the time
    kClosed,   // the server ended the connection first
    kInvalid,  // the bytes cannot be a message; the connection is of no further use
    kError,    // the socket failed
  };

  AdminConnection() = default;
  ~AdminConnection() { Close(); }
  AdminConnection(const AdminConnection&) = delete;
  AdminConnection& operator=(const AdminConnection&) = delete;

  // Connects to host (a name or a dotted or IPv6 address) and port, trying
  // each address of the name until one answers within the time. False with
  // the reason in *error. A connection already open is closed first.
  bool Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout = kRequestTimeout,
               std::string* error = nullptr);
  bool IsConnected() const { return m_fd >= 0; }

  // Encodes and sends one message. False when nothing is to be sent (LOOK)
  // or the send failed.
  bool Send(const CVornAbstractTypeTransaction& message);
  // Sends bytes as they are (tests use it to send damaged messages).
  bool SendBytes(std::string_view bytes);

  // Waits at most `timeout` for the next whole message.
  ReceiveStatus Receive(DecodedMessage& received, std::chrono::milliseconds timeout = kRequestTimeout);

  void Close();
  int Descriptor() const { return m_fd; }

 private:
  int m_fd = -1;
  MessageStream m_stream;
};

// A short English text for a status (for error messages).
const char* ReceiveStatusText(AdminConnection::ReceiveStatus status);

}  // namespace vorn::message
