#include "server/query_port/query_request_reader.h"

#include <cerrno>

#include "platform/socket.h"
#include "server/loop/reactor.h"
#include "server/loop/socket_io.h"
#include "server/pages/error_page.h"
#include "server/pages/page_text.h"

namespace vorn::tarvind {
namespace {

// Field numbers are 8-bit: a search names fields 0 to 254.
constexpr int kHighestField = 254;
// How often requests past their deadline are looked for.
constexpr std::chrono::milliseconds kExpirySweep{250};

// Lines after the project name, by query type (a search's field lines come
// when its highest field number is known).
int LinesAfterProject(int type) {
  switch (type) {
    case 1: return 5;  // resNo, pageNo, listType, titleCount, highest field
    case 3:
    case 5: return 5;  // resNo, pageNo, listType, titleCount, position
    case 4: return 4;
    case 10:
    case 11: return 3;
    default: return 0;
  }
}

}  // namespace

bool RequestLineCounter::AddLine(std::string_view line) {
  ++m_lines;
  if (m_lines == 1) {
    m_type = ParseLenientNumber(line);
    m_needed = 2 + LinesAfterProject(m_type);
  } else if (m_type == 1 && m_lines == 7) {
    const int highest = ParseLenientNumber(line);
    // A field number out of range is answered without reading further.
    if (highest >= 0 && highest <= kHighestField) m_needed = 7 + highest + 1;
  }
  return IsComplete();
}

QueryRequestReader::QueryRequestReader(Reactor& reactor, RequestHandler onRequest, size_t maxHeld,
                                       std::chrono::milliseconds deadline)
    : m_reactor(reactor), m_onRequest(std::move(onRequest)), m_maxHeld(maxHeld < 1 ? 1 : maxHeld),
      m_deadline(deadline) {
  m_timer = m_reactor.AddTimer(kExpirySweep, [this] { ExpireDue(); });
}

QueryRequestReader::~QueryRequestReader() {
  m_reactor.CancelTimer(m_timer);
  while (!m_pending.empty()) Drop(m_pending.begin()->first);
}

void QueryRequestReader::Add(int fd) {
  // A full table makes room: the oldest connection has had the longest to
  // send its request (a working client needs a moment), so it goes.
  while (m_pending.size() >= m_maxHeld && !m_byAge.empty()) Refuse(m_byAge.begin()->second);
  if (!vorn::platform::SetNonBlocking(fd, true) ||
      !m_reactor.Watch(fd, [this](int ready, uint32_t) { OnReadable(ready); })) {
    vorn::platform::CloseSocket(fd);
    return;
  }
  Pending& pending = m_pending[fd];
  pending.deadline = Clock::now() + m_deadline;
  pending.age = m_nextAge++;
  m_byAge[pending.age] = fd;
  OnReadable(fd);  // the request may be there already
}

bool QueryRequestReader::ScanLines(Pending& pending, bool* bad) {
  *bad = false;
  for (;;) {
    const size_t end = pending.bytes.find('\n', pending.lineStart);
    if (end == std::string::npos) break;
    std::string_view line(pending.bytes.data() + pending.lineStart, end - pending.lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pending.lineStart = end + 1;
    if (line.size() > kMaxRequestLine) {
      *bad = true;
      return false;
    }
    if (pending.lines.AddLine(line)) {
      // Anything after the request is not read by the query anyway.
      m_bytesHeld -= pending.bytes.size() - pending.lineStart;
      pending.bytes.resize(pending.lineStart);
      return true;
    }
  }
  *bad = pending.bytes.size() - pending.lineStart > kMaxRequestLine;
  return false;
}

void QueryRequestReader::OnReadable(int fd) {
  const auto found = m_pending.find(fd);
  if (found == m_pending.end()) return;
  Pending& pending = found->second;
  char buffer[4096];
  for (;;) {
    const int64_t got = vorn::platform::ReceiveSome(fd, buffer, sizeof buffer);
    if (got > 0 && pending.tooLong) {
      if (DropInput(fd, pending, static_cast<size_t>(got))) return;
      continue;
    }
    if (got > 0) {
      const size_t size = static_cast<size_t>(got);
      if (pending.bytes.size() + size > kMaxRequestBytes) {
        StartDropping(pending);
        pending.dropped += size;
        continue;
      }
      // Too much held in all: the greediest connections go, not the one
      // that happens to read now (a plain search among floods).
      if (!MakeRoom(fd, size)) return;
      pending.bytes.append(buffer, size);
      m_bytesHeld += size;
      bool bad = false;
      if (ScanLines(pending, &bad)) {
        Hand(fd);
        return;
      }
      if (bad) StartDropping(pending);
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;  // more later
    // The client ended its side (or is gone): what came is its request.
    if (got == 0 && pending.tooLong) {
      AnswerTooLong(fd);
    } else if (got == 0 && !pending.bytes.empty()) {
      Hand(fd);
    } else {
      Drop(fd);
    }
    return;
  }
}

void QueryRequestReader::StartDropping(Pending& pending) {
  m_bytesHeld -= pending.bytes.size();
  pending.dropped = pending.bytes.size();
  pending.bytes.clear();
  pending.bytes.shrink_to_fit();
  pending.tooLong = true;
}

bool QueryRequestReader::DropInput(int fd, Pending& pending, size_t bytes) {
  pending.dropped += bytes;
  if (pending.dropped < kMaxDroppedRequestBytes) return false;
  AnswerTooLong(fd);
  return true;
}

const std::string& TooLongAnswer() {
  static const std::string page =
      ErrorPage("The search is too long", "<P>" + EscapeForHTML(kTooLongText) + "</P>", "javascript:history.back()");
  return page;
}

void QueryRequestReader::AnswerTooLong(int fd) {
  Forget(fd);
  // Whatever it still sends is read and dropped after the answer.
  m_reactor.AnswerAndClose(fd, TooLongAnswer(), true);
}

void QueryRequestReader::Hand(int fd) {
  std::string request = std::move(m_pending[fd].bytes);
  m_bytesHeld -= request.size();
  Forget(fd);
  vorn::platform::SetNonBlocking(fd, false);
  m_onRequest(fd, std::move(request));
}

void QueryRequestReader::Drop(int fd) {
  const auto found = m_pending.find(fd);
  if (found == m_pending.end()) return;
  m_bytesHeld -= found->second.bytes.size();
  Forget(fd);
  vorn::platform::CloseSocket(fd);
}

void QueryRequestReader::Refuse(int fd) {
  if (m_busyAnswer.empty()) {
    Drop(fd);
    return;
  }
  const auto found = m_pending.find(fd);
  if (found == m_pending.end()) return;
  m_bytesHeld -= found->second.bytes.size();
  Forget(fd);
  // The rest of its request is read and dropped after the answer.
  m_reactor.AnswerAndClose(fd, m_busyAnswer, true);
}

bool QueryRequestReader::MakeRoom(int fd, size_t more) {
  while (m_bytesHeld + more > kMaxRequestBytesHeld) {
    int largest = fd;
    size_t largestSize = m_pending[fd].bytes.size() + more;
    for (const auto& [other, pending] : m_pending) {
      if (pending.bytes.size() > largestSize) {
        largest = other;
        largestSize = pending.bytes.size();
      }
    }
    Refuse(largest);
    if (largest == fd) return false;
  }
  return true;
}

void QueryRequestReader::Forget(int fd) {
  const auto found = m_pending.find(fd);
  if (found == m_pending.end()) return;
  m_reactor.Unwatch(fd);
  m_byAge.erase(found->second.age);
  m_pending.erase(found);
}

void QueryRequestReader::ExpireDue() {
  // Deadlines follow the order of arrival: the oldest are due first.
  const auto now = Clock::now();
  while (!m_byAge.empty()) {
    const int fd = m_byAge.begin()->second;
    if (m_pending[fd].deadline > now) break;
    if (m_pending[fd].tooLong) {
      AnswerTooLong(fd);  // it never ended its side: it hears why now
    } else {
      Drop(fd);
    }
  }
}

}  // namespace vorn::tarvind
