#pragma once
// The administration connections on the event loop: each connection's bytes
// are cut into messages, each message gets its one reply from the handlers,
// replies are sent without ever blocking the loop. A connection ends when
// the peer closes it, on an error, after a reply that asks for it, when the
// stream cannot be followed, when a message once begun does not come whole
// within kMessageTime, when the peer stops reading its replies, when it has
// not logged in within kLoginTime, or after kIdleTimeout without a message;
// whichever way it ends, the handlers hear of it (so a vanished or stuck
// client never keeps the session).
//
// Connections that have not logged in are capped (the oldest goes when a
// new one comes past the cap): strangers cannot take the descriptors that
// the searches and the administrator need.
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
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kIdleTimeout{30};
  // A connection that has not logged in within this is closed.
  static constexpr std::chrono::seconds kLoginTime{10};
  static constexpr size_t kDefaultMaxBeforeLogin = 8;
  // A message whose first bytes came must be whole within this: a partial
  // message never holds a connection (nor the session it may hold).
  static constexpr std::chrono::seconds kMessageTime{10};
  // Replies not yet taken by the peer beyond this: the peer is dropped.
  static constexpr size_t kMaxPendingOutput = 1 << 20;
  // How often the deadlines above are looked at.
  static constexpr std::chrono::milliseconds kSweepPeriod{250};

  // `maxBeforeLogin`: connections not logged in held at once (at least 1).
  AdminPort(Reactor& reactor, AdminHandlers& handlers, size_t maxBeforeLogin = kDefaultMaxBeforeLogin);
  ~AdminPort();  // closes every connection
  AdminPort(const AdminPort&) = delete;
  AdminPort& operator=(const AdminPort&) = delete;

  // Takes a newly accepted connection.
  void Accept(int fd);
  // Ends the connections whose time is over (idle, or a message left
  // partial). Runs on a timer of the loop; callable any time on the loop.
  void ExpireIdle();
  size_t ConnectionCount() const { return m_connections.size(); }

 private:
  struct Connection {
    int fd = -1;
    vorn::message::MessageStream stream;
    std::string output;  // reply bytes not yet sent
    bool closeAfterSend = false;
    Clock::time_point accepted;
    // A connection without the session is closed at this time; it starts
    // again after a logout and after a refused login.
    Clock::time_point loginDeadline;
    Clock::time_point lastActivity;
    // When the bytes of a message not yet whole began to wait (max: none).
    Clock::time_point partialSince = Clock::time_point::max();
  };

  void OnEvent(int fd, uint32_t events);
  // False when the connection has ended.
  bool ReadAndServe(Connection& connection);
  // Answers the whole messages buffered.
  void Serve(Connection& connection);
  bool Flush(Connection& connection);
  void Queue(Connection& connection, const std::string& bytes);
  void Close(int fd);
  // Makes room for one more connection that has not logged in.
  void EvictBeyondCap();

  Reactor& m_reactor;
  AdminHandlers& m_handlers;
  std::map<int, std::unique_ptr<Connection>> m_connections;
  size_t m_maxBeforeLogin;
  int m_sweepTimer = 0;
};

}  // namespace tarvind
