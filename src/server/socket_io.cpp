/*
 * Opens, accepts and closes IPv4 TCP sockets, and gives a connection line-wise input and buffered
 * output. Fill appends received bytes to m_input, from which ReadLine cuts lines; Write collects
 * bytes in m_output until Flush sends them. m_state and m_writeFailed record how input ended and
 * that output was lost; nothing here sets either back, so they decide all later calls. Close
 * flushes first and then chooses between an abrupt and a drained close from these two.
 */
#include "server/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/error_text.h"

namespace tarvind {
namespace {

constexpr size_t kOutputBlock = 4096;

// Waits until fd is readable or the time is up; 1 readable, 0 time-out,
// -1 error.
int WaitReadable(int fd, std::chrono::milliseconds timeout) {
  // A fixed deadline keeps signals that interrupt poll from stretching the wait: each round asks
  // only for the rest. A rest of 0.4 ms is cut to 0 and still gets one immediate poll.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return 0;
    pollfd item{fd, POLLIN, 0};
    const int got = ::poll(&item, 1, static_cast<int>(left.count()));
    if (got > 0) return 1;
    if (got == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

int OpenListeningSocket(const std::string& address, uint16_t port, int backlog, std::string* error) {
  auto fail = [&](const char* what, int fd) {
    // The text is made before close, which could change errno.
    if (error != nullptr) *error = std::string(what) + ": " + vorn::platform::LastErrorText();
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

// Tells which port the kernel chose when the socket was bound to port 0. The result is in host
// byte order; 0 means failure.
uint16_t LocalPort(int fd) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
  return ntohs(where.sin_port);
}

int AcceptConnection(int listen_fd) {
  for (;;) {
    // Linux does not pass the listener's non-blocking flag on to the accepted socket.
    // QueryConnection relies on blocking sends, since its send time-out has no effect otherwise.
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -1;
  }
}

bool AcceptFailedForResources(int error_number) {
  return error_number == EMFILE || error_number == ENFILE || error_number == ENOBUFS || error_number == ENOMEM;
}

// Ends the output first, then reads and drops what the peer still sends. Closing with unread input
// makes TCP send a reset, which can destroy the answer before the peer has read it. Time and
// kDrainLimit both bound this, so a talkative peer cannot hold the caller.
void CloseGracefully(int fd, std::chrono::milliseconds drain) {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + drain;
  size_t drained = 0;
  char buffer[4096];
  while (drained < kDrainLimit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitReadable(fd, left) != 1) break;
    // Readiness from poll is no promise, so this recv must not block; EAGAIN goes back to the
    // deadline check.
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      drained += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    break;  // the peer closed too, or the socket failed
  }
  ::close(fd);
}

QueryConnection::QueryConnection(int fd, std::chrono::milliseconds silence) : m_fd(fd), m_silence(silence) {
  // A peer that stops reading must not hold a pool thread for ever.
  timeval limit{};
  // For example, 2500 ms becomes 2 s and 500000 microseconds. A limit of zero means no time-out to
  // the socket.
  limit.tv_sec = static_cast<time_t>(silence.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((silence.count() % 1000) * 1000);
  if (m_fd >= 0) ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

QueryConnection::~QueryConnection() { Close(); }

bool QueryConnection::Fill() {
  if (m_state != ReadResult::kLine) return false;
  // Drops the consumed lines so that the buffer does not grow with the connection. ReadLine
  // searches anew after each Fill, so no offset goes stale.
  if (m_inputPos > 0) {
    m_input.erase(0, m_inputPos);
    m_inputPos = 0;
  }
  const int ready = WaitReadable(m_fd, m_silence);
  if (ready != 1) {
    m_state = ReadResult::kAbort;
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      m_input.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got == 0) {
      m_state = ReadResult::kEnd;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) {
      m_state = ReadResult::kEnd;  // the peer is gone: its request ended
      return false;
    }
    m_state = ReadResult::kAbort;
    return false;
  }
}

QueryConnection::ReadResult QueryConnection::ReadLine(std::string& line) {
  for (;;) {
    const size_t end = m_input.find('\n', m_inputPos);
    if (end != std::string::npos) {
      if (end - m_inputPos > kMaxRequestLine) break;
      line.assign(m_input, m_inputPos, end - m_inputPos);
      m_inputPos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadResult::kLine;
    }
    if (m_input.size() - m_inputPos > kMaxRequestLine) break;
    if (!Fill()) {
      if (m_state == ReadResult::kEnd && m_inputPos < m_input.size()) {
        // The end of input cuts the last line short: it still counts.
        line.assign(m_input, m_inputPos, std::string::npos);
        m_inputPos = m_input.size();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return ReadResult::kLine;
      }
      return m_state;
    }
  }
  // Emptying the buffer makes the abort final: the next call finds no line, and Fill refuses
  // because m_state is no longer kLine.
  m_state = ReadResult::kAbort;
  m_input.clear();
  m_inputPos = 0;
  return m_state;
}

bool QueryConnection::ReadLine(std::string& line, bool* aborted) {
  const ReadResult result = ReadLine(line);
  if (aborted != nullptr) *aborted = result == ReadResult::kAbort;
  return result == ReadResult::kLine;
}

bool QueryConnection::Write(std::string_view bytes) {
  if (bytes.empty()) return !m_writeFailed;
  // Set even when the bytes are then dropped or still wait in the buffer: it records an attempt,
  // not a delivery.
  m_answered = true;
  if (m_writeFailed) return false;
  m_output.append(bytes);
  if (m_output.size() >= kOutputBlock) return Flush();
  return true;
}

bool QueryConnection::Flush() {
  size_t sent = 0;
  while (!m_writeFailed && sent < m_output.size()) {
    const ssize_t put = ::send(m_fd, m_output.data() + sent, m_output.size() - sent, MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      m_writeFailed = true;  // gone, or stopped reading for the whole send time-out
    }
  }
  m_output.clear();
  return !m_writeFailed;
}

void QueryConnection::Close() {
  if (m_fd < 0) return;
  // Must come before the choice below, because a failed send here sets m_writeFailed.
  Flush();
  if (m_state == ReadResult::kAbort || m_writeFailed) {
    ::close(m_fd);  // nothing more to say to this peer
  } else {
    CloseGracefully(m_fd);
  }
  m_fd = -1;
}

// Skips white space, takes one optional sign and reads digits up to the first other character. "
// -12abc" gives -12, and text without digits gives 0.
int ParseLenientNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n' ||
                              text[at] == '\f' || text[at] == '\v'))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Holding the value at 2147483648 keeps the next multiplication within long long, however many
    // digits follow. It is one above INT_MAX so that "-2147483648" still gives INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace tarvind
