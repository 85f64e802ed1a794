#include "message/admin_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::message {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Polls one descriptor until `events` or the deadline: 1 ready, 0 time-out,
// -1 error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd item{fd, events, 0};
    const int got = ::poll(&item, 1, MillisecondsLeft(deadline));
    if (got > 0) return 1;
    if (got == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// Connects one address within the deadline; the descriptor, or -1 with
// errno set.
int ConnectOne(const addrinfo& address, Clock::time_point deadline) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return -1;
  };
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(errno);
    const int ready = WaitFor(fd, POLLOUT, deadline);
    if (ready == 0) return fail(ETIMEDOUT);
    if (ready < 0) return fail(errno);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
    if (error != 0) return fail(error);
  }
  // Blocking from here on: sends wait for room, bounded by the send time-out.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(kRequestTimeout.count() / 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

}  // namespace

bool SendAll(int fd, std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool AdminConnection::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                              std::string* error) {
  Close();
  m_stream = MessageStream();
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port);
  const int looked = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
  if (looked != 0) {
    if (error != nullptr) *error = "cannot resolve '" + host + "': " + ::gai_strerror(looked);
    return false;
  }
  int lastError = ECONNREFUSED;
  for (const addrinfo* address = addresses; address != nullptr && m_fd < 0; address = address->ai_next) {
    m_fd = ConnectOne(*address, deadline);
    if (m_fd < 0) lastError = errno;
  }
  ::freeaddrinfo(addresses);
  if (m_fd < 0 && error != nullptr) {
    *error = "cannot connect to " + host + " port " + service + ": " + std::strerror(lastError);
  }
  return m_fd >= 0;
}

bool AdminConnection::Send(const CVornAbstractTypeTransaction& message) {
  const std::string bytes = EncodeMessage(message);
  return !bytes.empty() && SendBytes(bytes);
}

bool AdminConnection::SendBytes(std::string_view bytes) { return m_fd >= 0 && SendAll(m_fd, bytes); }

AdminConnection::ReceiveStatus AdminConnection::Receive(DecodedMessage& received, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  char buffer[16384];
  for (;;) {
    received = m_stream.Next();  // a message may already be waiting from the last read
    if (received.status == DecodeStatus::kComplete) return ReceiveStatus::kMessage;
    if (received.status == DecodeStatus::kInvalid) return ReceiveStatus::kInvalid;
    if (m_fd < 0) return ReceiveStatus::kClosed;
    const int ready = WaitFor(m_fd, POLLIN, deadline);
    if (ready == 0) return ReceiveStatus::kTimeOut;
    if (ready < 0) return ReceiveStatus::kError;
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      m_stream.Append(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || errno == ECONNRESET) {
      return ReceiveStatus::kClosed;
    } else if (errno != EINTR && errno != EAGAIN) {
      return ReceiveStatus::kError;
    }
  }
}

void AdminConnection::Close() {
  if (m_fd >= 0) ::close(m_fd);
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
