/*
 * Wraps the POSIX socket calls in free functions that work on plain descriptors and keep no state
 * between calls. A caller gets a descriptor from ListenTcp and AcceptConnection, from ConnectTcp
 * or from ConnectedPair, moves bytes with the receive and send functions, and gives it up through
 * CloseSocket or CloseGracefully. The poll waits that take a time-out turn it into a steady-clock
 * deadline first, so a retry after a signal waits only for the remainder. Failures show in the
 * return value, with details in errno or *error depending on the function.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/error_text.h"

namespace vorn::platform {

namespace {

// Splits milliseconds into whole seconds and the rest in microseconds: 1500 ms becomes tv_sec 1
// and tv_usec 500000.
timeval ToTimeval(std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return value;
}

using Clock = std::chrono::steady_clock;

// The remaining time as a poll argument. A passed deadline gives 0, because poll takes a negative
// number as "wait for ever"; the cap of 1 << 30 ms (about 12 days) keeps the value within an int.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Non-blocking connect bounded by the deadline, then back to blocking mode.
// The descriptor, or -1 with errno set.
int ConnectOne(const addrinfo& address, Clock::time_point deadline) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  // The error comes in by value, so close cannot overwrite the code the caller will find in errno.
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return -1;
  };
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(errno);
    int ready;
    do {
      pollfd waiter{fd, POLLOUT, 0};
      ready = ::poll(&waiter, 1, MillisecondsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return fail(ETIMEDOUT);
    if (ready < 0) return fail(errno);
    // Writable only means that the attempt is over. SO_ERROR tells how it ended, so a refused
    // connection is caught here and not at the first send.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
    if (error != 0) return fail(error);
  }
  if (!SetNonBlocking(fd, false)) return fail(errno);
  return fd;
}

}  // namespace

int ListenTcp(const std::string& address, uint16_t port, int backlog, std::string* error) {
  auto fail = [&](const char* what, int fd) {
    // The text is built before close, which could change errno.
    if (error != nullptr) *error = std::string(what) + ": " + LastErrorText();
    if (fd >= 0) ::close(fd);
    return -1;
  };
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (address.empty()) {
    where.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
    if (error != nullptr) *error = "invalid listening address '" + address + "'";
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket", -1);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("setsockopt", fd);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return fail("bind", fd);
  if (::listen(fd, backlog) != 0) return fail("listen", fd);
  return fd;
}

bool SendUnixDatagram(const std::string& path, const std::string& message, std::string* error) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The size must stay below that of sun_path, which leaves room for a terminating zero after a
  // file system path.
  if (path.empty() || path.size() >= sizeof where.sun_path || (path[0] != '/' && path[0] != '@')) {
    if (error != nullptr) *error = "unusable socket path '" + path + "'";
    return false;
  }
  // copy adds no terminator; the zero-initialised structure supplies it.
  path.copy(where.sun_path, path.size());
  if (path[0] == '@') where.sun_path[0] = '\0';
  // In the abstract namespace every byte within the length belongs to the name, so the unused
  // zeros of sun_path must not be counted. "@abc" gives the offset of sun_path plus 4.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error != nullptr) *error = "socket: " + LastErrorText();
    return false;
  }
  ssize_t sent;
  do {
    sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&where),
                    length);
  } while (sent < 0 && errno == EINTR);
  const bool whole = sent == static_cast<ssize_t>(message.size());
  if (!whole && error != nullptr) *error = "cannot send to '" + path + "': " + LastErrorText();
  ::close(fd);
  return whole;
}

// Lets a caller that passed port 0 to ListenTcp learn which port the kernel chose.
uint16_t LocalPort(int fd) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
  return ntohs(where.sin_port);
}

// sockaddr_storage has room for either IP family. Any other family, such as the local sockets of
// ConnectedPair, leaves address null and gives "".
std::string PeerAddress(int fd) {
  sockaddr_storage where{};
  socklen_t length = sizeof where;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = nullptr;
  if (where.ss_family == AF_INET) address = &reinterpret_cast<const sockaddr_in*>(&where)->sin_addr;
  if (where.ss_family == AF_INET6) address = &reinterpret_cast<const sockaddr_in6*>(&where)->sin6_addr;
  if (address == nullptr || ::inet_ntop(where.ss_family, address, text, sizeof text) == nullptr) return {};
  return text;
}

int AcceptConnection(int listenFd) {
  for (;;) {
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so leaving out
    // SOCK_NONBLOCK is what makes it blocking.
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -1;
  }
}

int ConnectTcp(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, std::string* error) {
  const std::string service = std::to_string(port);
  if (port == 0) {
    if (error != nullptr) *error = "cannot connect to " + host + " port 0";
    errno = EINVAL;
    return -1;
  }
  // One deadline covers all addresses and starts before the lookup. Time spent on resolving or on
  // a silent first address is therefore missing for the later ones.
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int looked = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (looked != 0) {
    if (error != nullptr) *error = "cannot resolve '" + host + "': " + ::gai_strerror(looked);
    // getaddrinfo reports through its own codes, so errno is given a fitting value here.
    errno = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  int lastError = ECONNREFUSED;
  for (const addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ConnectOne(*a, deadline);
    // Saved at once because later calls may change errno. When every address fails, the caller
    // sees the error of the last one tried.
    if (fd < 0) lastError = errno;
  }
  ::freeaddrinfo(list);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot connect to " + host + " port " + service + ": " + ErrorText(lastError);
    errno = lastError;
  }
  return fd;
}

int WaitReadable(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Only a negative remainder ends the wait, so a time-out of 0 normally still polls once: a
    // deadline missed by less than a millisecond truncates to 0.
    if (left.count() < 0) return 0;
    pollfd item{fd, POLLIN, 0};
    const int got = ::poll(&item, 1, static_cast<int>(left.count()));
    // Errors and hang-ups also count as ready; the recv that follows reports them.
    if (got > 0) return 1;
    if (got == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int64_t ReceiveSome(int fd, void* buffer, size_t n, bool dontWait) {
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, n, dontWait ? MSG_DONTWAIT : 0);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t ReceiveWithin(int fd, void* buffer, size_t n, std::chrono::milliseconds timeout) {
  const int ready = WaitReadable(fd, timeout);
  // A time-out leaves no errno of its own. For -1 the value set by poll is kept.
  if (ready == 0) errno = ETIMEDOUT;
  if (ready != 1) return -1;
  return ReceiveSome(fd, buffer, n);
}

int64_t SendSome(int fd, const void* buffer, size_t n) {
  for (;;) {
    const ssize_t put = ::send(fd, buffer, n, MSG_NOSIGNAL);
    if (put >= 0 || errno != EINTR) return put;
  }
}

// Continues after short sends: if 4096 of 10000 bytes are taken, the next call offers the
// remaining 5904. After false, part of the data may already have gone out, and the count is not
// reported.
bool SendAll(int fd, const void* buffer, size_t n) {
  const auto* p = static_cast<const char*>(buffer);
  size_t sent = 0;
  while (sent < n) {
    const int64_t put = SendSome(fd, p + sent, n - sent);
    if (put <= 0) return false;
    sent += static_cast<size_t>(put);
  }
  return true;
}

bool ConnectedPair(int& first, int& second) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  first = fds[0];
  second = fds[1];
  return true;
}

void ShutdownWrite(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

void CloseSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

bool HasConnectionEnded(int fd) {
  // poll ignores negative descriptors and would report nothing, so this case is answered first.
  if (fd < 0) return true;
  pollfd probe{fd, POLLIN, 0};
  if (::poll(&probe, 1, 0) != 1) return false;
  // A reset (or an error) closes both ways; an end of input alone (the
  // peer's shutdown of its side) shows as readable only.
  return (probe.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

void ResetOnClose(int fd) {
  if (fd < 0) return;
  // Lingering switched on with zero seconds makes close drop unsent data and reset the connection.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

void CloseGracefully(int fd, std::chrono::milliseconds drain, size_t drainLimit) {
  if (fd < 0) return;
  ShutdownWrite(fd);
  const auto deadline = std::chrono::steady_clock::now() + drain;
  size_t drained = 0;
  char buffer[4096];
  // The limit is checked between reads, so the last one may overshoot it: with a limit of 5000,
  // two full reads drain 8192 bytes. A limit of 0 goes straight to the close.
  while (drained < drainLimit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitReadable(fd, left) != 1) break;
    // Asking not to wait keeps a false readiness report from blocking past the deadline; the
    // EAGAIN it yields leads back to the timed wait.
    const int64_t got = ReceiveSome(fd, buffer, sizeof buffer, true);
    if (got > 0) {
      drained += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    break;  // the peer closed too, or the socket failed
  }
  ::close(fd);
}

bool SetNonBlocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// With idle 60 s, interval 10 s and 3 probes, a vanished peer is noticed after about 90 s. The
// calls stop at the first refusal, and options already set stay set.
bool EnableKeepAlive(int fd, std::chrono::seconds idle, std::chrono::seconds interval, int probes) {
  const int on = 1;
  const int idleSeconds = static_cast<int>(idle.count());
  const int intervalSeconds = static_cast<int>(interval.count());
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

// The limit holds for each send, not for a whole SendAll; when it expires with nothing sent,
// SendSome gives -1 with EAGAIN. A zero time-out means no limit.
void SetSendTimeout(int fd, std::chrono::milliseconds timeout) {
  const timeval value = ToTimeval(timeout);
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// When the limit expires, a blocking ReceiveSome gives -1 with EAGAIN, just as if it had been told
// not to wait. Zero again means no limit.
void SetReceiveTimeout(int fd, std::chrono::milliseconds timeout) {
  const timeval value = ToTimeval(timeout);
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

}  // namespace vorn::platform
