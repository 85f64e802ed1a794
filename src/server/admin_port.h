#pragma once
// The administration connections on the event loop: each connection's bytes
// are cut into messages, each message gets its one reply from the handlers,
// replies are sent without ever blocking the loop. A connection ends when
// the peer closes it, on an error, after a reply that asks for it, when the
// stream cannot be followed, when the peer stops reading its replies, or
// after kIdleTimeout without a message; whichever way it ends, the
// handlers hear of it (so a vanished client never keeps the session).
//
// Threads: everything on the loop's thread.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "message/message_stream.h"

namespace tarvind {

class AdminHandlers;
class Reactor;

class AdminPort {
 public:
  static constexpr std::chrono::minutes kIdleTimeout{30};
  // Replies not yet taken by the peer beyond this: the peer is dropped.
  static constexpr size_t kMaxPendingOutput = 1 << 20;

  AdminPort(Reactor& reactor, AdminHandlers& handlers) : m_reactor(reactor), m_handlers(handlers) {}
  ~AdminPort();  // closes every connection
  AdminPort(const AdminPort&) = delete;
  AdminPort& operator=(const AdminPort&) = delete;

  // Takes a newly accepted connection.
  void Accept(int fd);
  // Ends the connections that have been idle for kIdleTimeout.
  void ExpireIdle();
  size_t ConnectionCount() const { return m_connections.size(); }

 private:
  struct Connection {
    int fd = -1;
    vorn::message::MessageStream stream;
    std::string output;  // reply bytes not yet sent
    bool closeAfterSend = false;
    std::chrono::steady_clock::time_point lastActivity;
  };

  void OnEvent(int fd, uint32_t events);
  // False when the connection has ended.
  bool ReadAndServe(Connection& connection);
  bool Flush(Connection& connection);
  void Queue(Connection& connection, const std::string& bytes);
  void Close(int fd);

  Reactor& m_reactor;
  AdminHandlers& m_handlers;
  std::map<int, std::unique_ptr<Connection>> m_connections;
};

}  // namespace tarvind
