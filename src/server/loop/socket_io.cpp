/*
 * Carries one query over a blocking socket: request bytes are buffered and cut into lines, and
 * answer bytes are gathered into blocks before they are sent. Reading goes to the socket just when
 * the buffer holds no full line; the state it ends in is sticky and later decides between an
 * abrupt and a graceful close. A failed send is remembered too, and output after it is dropped. A
 * descriptor of -1 marks a connection that has closed, handed its socket over or never had one,
 * which makes closing again harmless.
 */
#include "server/loop/socket_io.h"

#include <cerrno>
#include <climits>

#include "platform/socket.h"

namespace vorn::tarvind {

namespace {
// A result page goes out in one send, so its client wakes once for it.
constexpr size_t kOutputBlock = 64 * 1024;
}  // namespace

bool AcceptFailedForResources(int error_number) {
  return error_number == EMFILE || error_number == ENFILE || error_number == ENOBUFS || error_number == ENOMEM;
}

QueryConnection::QueryConnection(int fd, std::chrono::milliseconds silence) : m_fd(fd), m_silence(silence) {
  // A peer that stops reading must not hold a pool thread for ever.
  platform::SetSendTimeout(m_fd, silence);
}

QueryConnection::QueryConnection(int fd, std::string request, std::chrono::milliseconds silence)
    : QueryConnection(fd, silence) {
  m_input = std::move(request);
  m_requestInHand = true;
}

QueryConnection::QueryConnection(KeepAnswer, std::string request)
    : m_fd(-1), m_silence(0), m_input(std::move(request)), m_requestInHand(true), m_keepAnswer(true) {}

QueryConnection::~QueryConnection() { Close(); }

// ReadLine calls this once the buffer holds no full line. A state other than kLine is final, so
// nothing is read after an end or an abort. A request in hand ends here without touching the
// socket.
bool QueryConnection::Fill() {
  if (m_state != ReadResult::kLine) return false;
  if (m_requestInHand) {
    m_state = ReadResult::kEnd;
    return false;
  }
  // Drops the lines already handed out, so the buffer keeps no more than the unfinished one;
  // offsets taken before this call no longer hold.
  if (m_inputPos > 0) {
    m_input.erase(0, m_inputPos);
    m_inputPos = 0;
  }
  // The silence limit covers each wait, not the whole request.
  const int ready = platform::WaitReadable(m_fd, m_silence);
  if (ready != 1) {
    m_state = ReadResult::kAbort;
    return false;
  }
  char buffer[4096];
  for (;;) {
    const int64_t got = platform::ReceiveSome(m_fd, buffer, sizeof buffer);
    if (got > 0) {
      m_input.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got == 0) {
      m_state = ReadResult::kEnd;
      return false;
    }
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
      // The limit counts a carriage return but not the line feed: 65536 bytes pass, 65537 abort.
      if (end - m_inputPos > kMaxRequestLine) break;
      line.assign(m_input, m_inputPos, end - m_inputPos);
      m_inputPos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadResult::kLine;
    }
    // Bounds the buffer when no line feed ever comes.
    if (m_input.size() - m_inputPos > kMaxRequestLine) break;
    if (!Fill()) {
      if (m_state == ReadResult::kEnd && m_inputPos < m_input.size()) {
        // The end of input cuts the last line short: it still counts.
        line.assign(m_input, m_inputPos, std::string::npos);
        // Marks the tail as consumed, so the next call returns kEnd.
        m_inputPos = m_input.size();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return ReadResult::kLine;
      }
      return m_state;
    }
  }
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
  m_answered = true;
  if (m_writeFailed) return false;
  if (m_keepAnswer) {
    m_output.append(bytes);
    return true;
  }
  // Small pieces collect until a block is full; a piece of 64 KiB or more flushes the queue first,
  // or its bytes would overtake earlier ones.
  if (bytes.size() < kOutputBlock) {
    m_output.append(bytes);
    return m_output.size() < kOutputBlock || Flush();
  }
  // A big piece (a whole document) goes out from where it is, not copied.
  if (!Flush()) return false;
  return SendAll(bytes);
}

bool QueryConnection::SendAll(std::string_view bytes) {
  size_t sent = 0;
  while (!m_writeFailed && sent < bytes.size()) {
    const int64_t put = platform::SendSome(m_fd, bytes.data() + sent, bytes.size() - sent);
    if (put > 0) {
      sent += static_cast<size_t>(put);
    } else {
      m_writeFailed = true;  // gone, or stopped reading for the whole send time-out
    }
  }
  return !m_writeFailed;
}

bool QueryConnection::Flush() {
  if (m_keepAnswer) return true;
  SendAll(m_output);
  m_output.clear();
  return !m_writeFailed;
}

int QueryConnection::Release() {
  if (m_answered) return -1;
  const int fd = m_fd;
  // With -1 here the destructor's Close leaves the caller's socket alone.
  m_fd = -1;
  return fd;
}

int QueryConnection::EndAnswer() {
  if (m_fd < 0) return -1;
  Flush();
  const int fd = m_fd;
  m_fd = -1;
  if (m_state == ReadResult::kAbort || m_writeFailed) {
    platform::CloseSocket(fd);
    return -1;
  }
  platform::ShutdownWrite(fd);
  return fd;
}

void QueryConnection::Close() {
  if (m_fd < 0) return;
  Flush();
  if (m_state == ReadResult::kAbort || m_writeFailed) {
    platform::CloseSocket(m_fd);  // nothing more to say to this peer
  } else {
    platform::CloseGracefully(m_fd, kDrainTime, kDrainLimit);
  }
  m_fd = -1;
}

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
    // Holding the value at 2147483648, one above INT_MAX, keeps long long from overflowing on
    // endless digits and still lets -2147483648 through; without a minus sign it becomes
    // 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace vorn::tarvind
