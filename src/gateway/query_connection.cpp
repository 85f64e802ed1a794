#include "gateway/query_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace gallun {
namespace {

// Non-blocking connect bounded by a poll, then back to blocking mode.
int ConnectOne(const addrinfo& address, std::chrono::milliseconds timeout) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd waiter{fd, POLLOUT, 0};
    do {
      result = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (result == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      result = 0;
    } else {
      result = -1;
    }
  }
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, flags);
  return fd;
}

void SetTimeout(int fd, int option, std::chrono::seconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count());
  ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

CQueryConnection::~CQueryConnection() {
  if (m_socket >= 0) ::close(m_socket);
}

bool CQueryConnection::Connect(const std::string& host, uint32_t port) {
  if (port == 0 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  for (const addrinfo* a = list; a != nullptr && m_socket < 0; a = a->ai_next) {
    m_socket = ConnectOne(*a, kConnectTimeout);
  }
  ::freeaddrinfo(list);
  if (m_socket < 0) return false;
  SetTimeout(m_socket, SO_RCVTIMEO, kReadTimeout);
  SetTimeout(m_socket, SO_SNDTIMEO, kReadTimeout);
  return true;
}

bool CQueryConnection::Send(const std::string& text) {
  if (m_socket < 0) return false;
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  // The server reads exactly the lines it needs; the end of input makes a
  // short request fail at once instead of waiting for more lines.
  ::shutdown(m_socket, SHUT_WR);
  return true;
}

std::ptrdiff_t CQueryConnection::Read(char* buffer, size_t size) {
  if (m_socket < 0) return -1;
  while (true) {
    const ssize_t n = ::recv(m_socket, buffer, size, 0);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

}  // namespace gallun
