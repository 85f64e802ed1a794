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

namespace vorn::tarvind {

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
  // Replies not yet taken by the peer beyond this: the connection is not
  // read, nor its requests served, until the peer takes them.
  static constexpr size_t kMaxPendingOutput = 256 * 1024;
  // Replies that the peer does not take for this long: it is dropped.
  static constexpr std::chrono::seconds kSendStall{60};
  // Reads of one connection per event (8 KiB each), so one busy client
  // cannot keep the loop from the others.
  static constexpr int kReadsPerEvent = 8;
  // Refused logins on one connection: the first kFreeLoginFailures are
  // answered at once, each later one kFailedLoginDelay later than the one
  // before; after kLoginAttempts the connection is closed.
  static constexpr int kFreeLoginFailures = 2;
  static constexpr int kLoginAttempts = 5;
  static constexpr std::chrono::seconds kFailedLoginDelay{1};
  // Lines about refused logins in the server's log, per minute at most.
  static constexpr int kFailedLoginLinesPerMinute = 10;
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
    // When a send last made progress (or replies began to wait).
    Clock::time_point lastSendProgress;
    // Nothing is read, served or sent before this (a refused login's delay).
    Clock::time_point heldUntil = Clock::time_point::min();
    int failedLogins = 0;
    // Serving stopped at the output cap (or a delay) with bytes left in the
    // stream that may hold whole requests.
    bool unserved = false;
  };

  void OnEvent(int fd, uint32_t events);
  // Sends, serves and reads as far as the connection can go now. False when
  // the connection has ended.
  bool Pump(Connection& connection);
  bool ReadAndServe(Connection& connection);
  // Answers the whole messages buffered, up to the output cap.
  void Serve(Connection& connection);
  // Sends what the peer takes; sets which events the connection waits for.
  bool Flush(Connection& connection);
  void Queue(Connection& connection, const std::string& bytes);
  // Whether the connection is neither read nor served now.
  static bool Paused(const Connection& connection, Clock::time_point now);
  // A refused login: logged (at a bounded rate), slowed, and after a few
  // the connection's last.
  void LoginRefused(Connection& connection, const vorn::message::DecodedMessage& request,
                    vorn::message::CVornAbstractTypeTransaction& reply);
  void Close(int fd);
  // Makes room for one more connection that has not logged in.
  void EvictBeyondCap();

  Reactor& m_reactor;
  AdminHandlers& m_handlers;
  std::map<int, std::unique_ptr<Connection>> m_connections;
  size_t m_maxBeforeLogin;
  Clock::time_point m_logWindowStart;
  int m_linesInWindow = 0;
  int m_unloggedFailures = 0;
  int m_sweepTimer = 0;
};

}  // namespace vorn::tarvind
