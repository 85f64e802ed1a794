#include "server/admin_port/admin_port.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "message/replies.h"
#include "message/requests.h"
#include "message/warning_text.h"
#include "server/admin_port/admin_handlers.h"
#include "platform/socket.h"
#include "server/loop/reactor.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"

namespace vorn::tarvind {

using namespace vorn::message;

AdminPort::AdminPort(Reactor& reactor, AdminHandlers& handlers, size_t maxBeforeLogin)
    : m_reactor(reactor), m_handlers(handlers), m_maxBeforeLogin(std::max<size_t>(maxBeforeLogin, 1)) {
  m_sweepTimer = m_reactor.AddTimer(kSweepPeriod, [this] { ExpireIdle(); });
}

AdminPort::~AdminPort() {
  m_reactor.CancelTimer(m_sweepTimer);
  while (!m_connections.empty()) Close(m_connections.begin()->first);
}

void AdminPort::Accept(int fd) {
  if (!platform::SetNonBlocking(fd, true)) {
    platform::CloseSocket(fd);
    return;
  }
  // A client whose machine vanished without closing is noticed by the
  // kernel's keepalive probes within a few minutes.
  platform::EnableKeepAlive(fd, std::chrono::seconds(60), std::chrono::seconds(20), 3);
  EvictBeyondCap();
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->accepted = Clock::now();
  connection->lastActivity = connection->accepted;
  connection->loginDeadline = connection->accepted + kLoginTime;
  m_connections[fd] = std::move(connection);
  if (!m_reactor.Watch(fd, [this](int ready, uint32_t events) { OnEvent(ready, events); })) Close(fd);
}

void AdminPort::EvictBeyondCap() {
  size_t strangers = 0;
  int oldest = -1;
  Clock::time_point oldestTime = Clock::time_point::max();
  for (const auto& [fd, connection] : m_connections) {
    if (m_handlers.HoldsSession(fd)) continue;
    ++strangers;
    if (connection->accepted < oldestTime) {
      oldestTime = connection->accepted;
      oldest = fd;
    }
  }
  if (strangers < m_maxBeforeLogin || oldest < 0) return;
  TARVIND_TRACE("Administration connections before login at their cap: the oldest is closed");
  Close(oldest);
}

void AdminPort::ExpireIdle() {
  const auto now = Clock::now();
  std::vector<int> idle;
  std::vector<int> stuck;
  for (const auto& [fd, connection] : m_connections) {
    const bool stranger = !m_handlers.HoldsSession(fd);
    if (connection->lastActivity < now - kIdleTimeout || (stranger && connection->loginDeadline < now)) {
      idle.push_back(fd);
    } else if (!connection->closeAfterSend && !Paused(*connection, now) &&
               connection->partialSince != Clock::time_point::max() && connection->partialSince < now - kMessageTime) {
      stuck.push_back(fd);
    }
  }
  for (const auto& [fd, connection] : m_connections) {
    // A peer that takes none of its replies for this long.
    if (!connection->output.empty() && connection->lastSendProgress < now - kSendStall &&
        connection->heldUntil <= now)
      idle.push_back(fd);
  }
  for (const int fd : idle) Close(fd);
  // Refused logins whose delay is over: their replies go out now.
  std::vector<int> released;
  for (const auto& [fd, connection] : m_connections) {
    if (connection->heldUntil != Clock::time_point::min() && connection->heldUntil <= now) released.push_back(fd);
  }
  for (const int fd : released) {
    const auto found = m_connections.find(fd);
    if (found == m_connections.end()) continue;
    Connection& connection = *found->second;
    connection.heldUntil = Clock::time_point::min();
    connection.lastSendProgress = now;
    Pump(connection);
  }
  // A message that stays partial: told as a wrong request, then closed.
  for (const int fd : stuck) {
    const auto found = m_connections.find(fd);
    if (found == m_connections.end()) continue;
    Connection& connection = *found->second;
    TARVIND_TRACE("Administration connection closed: a message stayed incomplete");
    Queue(connection, EncodeMessage(CVornWRNGReply(WRNG_WRONG_REQUEST)));
    connection.closeAfterSend = true;
    // The session is free at once, even while the reply waits to be taken.
    m_handlers.ConnectionClosed(fd);
    Flush(connection);
  }
}

void AdminPort::OnEvent(int fd, uint32_t events) {
  const auto found = m_connections.find(fd);
  if (found == m_connections.end()) return;
  // Hang-up or error: nothing can be read or sent any more.
  if ((events & (EPOLLHUP | EPOLLERR)) != 0) {
    Close(fd);
    return;
  }
  Pump(*found->second);
}

bool AdminPort::Pump(Connection& connection) { return Flush(connection) && ReadAndServe(connection); }

bool AdminPort::Paused(const Connection& connection, Clock::time_point now) {
  return connection.output.size() >= kMaxPendingOutput || connection.heldUntil > now;
}

bool AdminPort::ReadAndServe(Connection& connection) {
  const int fd = connection.fd;
  char buffer[8192];
  // What was held back first, then new bytes, as long as the replies are
  // taken.
  if (!Paused(connection, Clock::now())) Serve(connection);
  for (int reads = 0; reads < kReadsPerEvent && !connection.closeAfterSend && !Paused(connection, Clock::now());
       ++reads) {
    const int64_t got = platform::ReceiveSome(fd, buffer, sizeof buffer, true);
    if (got == 0) {
      Close(fd);
      return false;
    }
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      Close(fd);
      return false;
    }
    connection.lastActivity = Clock::now();
    connection.stream.Append(std::string_view(buffer, static_cast<size_t>(got)));
    Serve(connection);
  }
  return Flush(connection);
}

void AdminPort::Serve(Connection& connection) {
  // Requests that come after one that ends the connection are not served.
  connection.unserved = false;
  while (!connection.closeAfterSend) {
    if (Paused(connection, Clock::now())) {
      connection.unserved = true;  // whole requests may wait in the stream
      break;
    }
    DecodedMessage received = connection.stream.Next();
    if (received.status == DecodeStatus::kNeedMore) {
      if (connection.stream.Buffered() == 0) {
        connection.partialSince = Clock::time_point::max();
      } else if (connection.partialSince == Clock::time_point::max()) {
        connection.partialSince = Clock::now();
      }
      break;
    }
    connection.partialSince = Clock::time_point::max();
    if (received.status == DecodeStatus::kInvalid) {
      // There is no way to find where the next message begins.
      Queue(connection, EncodeMessage(CVornWRNGReply(WRNG_WRONG_REQUEST)));
      connection.closeAfterSend = true;
      break;
    }
    const bool heldSession = m_handlers.HoldsSession(connection.fd);
    const AdminHandlers::Reply reply = m_handlers.Dispatch(connection.fd, received);
    if (heldSession && !m_handlers.HoldsSession(connection.fd)) {
      connection.loginDeadline = Clock::now() + kLoginTime;  // logged out: the login clock starts again
    }
    if (!reply) continue;
    if (reply->GetType() == MSG_LIDN) LoginRefused(connection, received, *reply);
    std::string bytes = EncodeMessage(*reply);
    // A reply too long for any peer to take is answered as a wrong request,
    // never with silence.
    if (bytes.empty()) bytes = EncodeMessage(CVornWRNGReply(WRNG_WRONG_REQUEST));
    Queue(connection, bytes);
    if (reply->GetCloseAfterSend() != 0) connection.closeAfterSend = true;
  }
}

void AdminPort::LoginRefused(Connection& connection, const DecodedMessage& request,
                             CVornAbstractTypeTransaction& reply) {
  const auto now = Clock::now();
  ++connection.failedLogins;
  if (connection.failedLogins >= kLoginAttempts) reply.SetCloseAfterSend(1);
  if (connection.failedLogins > kFreeLoginFailures) {
    connection.heldUntil = now + kFailedLoginDelay * (connection.failedLogins - kFreeLoginFailures);
    connection.loginDeadline = connection.heldUntil + kLoginTime;
  }
  // The log names the user and the peer, but a flood of guesses must not
  // flood the log: a few lines a minute, then one count of the rest.
  if (now - m_logWindowStart >= std::chrono::minutes(1)) {
    if (m_unloggedFailures > 0) {
      ServerLog(kWarning, "", FormatText("%d more refused administrator logins were not logged", {m_unloggedFailures}));
    }
    m_logWindowStart = now;
    m_linesInWindow = 0;
    m_unloggedFailures = 0;
  }
  if (m_linesInWindow >= kFailedLoginLinesPerMinute) {
    ++m_unloggedFailures;
    return;
  }
  ++m_linesInWindow;
  std::string name;
  if (const auto* login = dynamic_cast<const CVornLGINTransaction*>(request.message.get())) name = login->GetName();
  if (name.size() > 64) name.resize(64);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // one log line, whatever was sent
  }
  const std::string peer = platform::PeerAddress(connection.fd);
  ServerLog(kWarning, "", FormatText("Refused administrator login for user '%s' from %s",
                                     {name, peer.empty() ? std::string("an unknown address") : peer}));
}

void AdminPort::Queue(Connection& connection, const std::string& bytes) {
  if (connection.output.empty()) connection.lastSendProgress = Clock::now();
  connection.output += bytes;
}

bool AdminPort::Flush(Connection& connection) {
  const int fd = connection.fd;
  const auto now = Clock::now();
  if (connection.heldUntil > now) {
    m_reactor.SetInterest(fd, false, false);  // the sweep lets it go on
    return true;
  }
  while (!connection.output.empty()) {
    const int64_t put = platform::SendSome(fd, connection.output.data(), connection.output.size());
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (put <= 0) {
      Close(fd);
      return false;
    }
    connection.output.erase(0, static_cast<size_t>(put));
    connection.lastSendProgress = now;
  }
  if (connection.output.empty() && connection.closeAfterSend) {
    Close(fd);
    return false;
  }
  // Read while the replies are taken. Requests already buffered are served
  // when the output has room again: the writable event brings the
  // connection back even when the peer sends nothing more.
  const bool paused = Paused(connection, now);
  m_reactor.SetInterest(fd, !connection.closeAfterSend && !paused,
                        !connection.output.empty() || (connection.unserved && !connection.closeAfterSend));
  return true;
}

void AdminPort::Close(int fd) {
  const auto found = m_connections.find(fd);
  if (found == m_connections.end()) return;
  m_reactor.Unwatch(fd);
  m_handlers.ConnectionClosed(fd);
  m_connections.erase(found);
  platform::CloseSocket(fd);
}

}  // namespace vorn::tarvind
