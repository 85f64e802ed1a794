/*
 * Runs a single-threaded event loop on epoll that serves listeners, watched descriptors, signals,
 * timers and work posted by other threads. It also sees refused connections through: their request
 * is read, a ready answer is sent, and the rest of their input is drained before the close. Run
 * waits no longer than the nearest deadline, dispatches what is ready, and then does the work that
 * depends on time. The mutex guards only the posted work and the stop flag; the other tables have
 * no lock and belong to the loop's thread. Init must succeed before descriptors are added, and
 * signals must be blocked before they are watched.
 */
#include "server/loop/reactor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/error_text.h"
#include "platform/socket.h"
#include "server/loop/socket_io.h"

namespace vorn::tarvind {
namespace {

using Clock = std::chrono::steady_clock;

// A refused client has usually sent its whole request by the time it is
// accepted; once its input pauses this long it is taken as complete, so the
// busy answer does not wait for a client that keeps its side open.
constexpr std::chrono::milliseconds kRequestPause{250};

}  // namespace

// State of one refused connection, which moves from reading to writing to draining and never back.
// The deadline belongs to the current phase and is set anew on entering the next one. The line is
// kept here because a request line may arrive split over several receives.
struct Reactor::Answer {
  enum Phase { kReading, kWriting, kDraining };
  int fd = -1;
  Phase phase = kReading;
  std::string answer;
  size_t sent = 0;
  std::string line;  // the request line being read
  bool sawInput = false;
  size_t drained = 0;
  Clock::time_point deadline;
};

Reactor::Reactor() = default;

// Closes the listeners and the refused connections, which the reactor owns. Watched descriptors
// are not closed; they stay with whoever registered them.
Reactor::~Reactor() {
  for (auto& [fd, answer] : m_answers) vorn::platform::CloseSocket(fd);
  for (auto& [fd, handler] : m_listeners) vorn::platform::CloseSocket(fd);
  if (m_signal >= 0) ::close(m_signal);
  if (m_wake >= 0) ::close(m_wake);
  if (m_epoll >= 0) ::close(m_epoll);
}

// On failure, whatever was already opened is kept in the members and closed by the destructor.
bool Reactor::Init(std::string* error) {
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_epoll < 0 || m_wake < 0) {
    if (error != nullptr) *error = "event loop: " + vorn::platform::LastErrorText();
    return false;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = m_wake;
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0) {
    if (error != nullptr) *error = "event loop: " + vorn::platform::LastErrorText();
    return false;
  }
  return true;
}

void Reactor::AddListener(int listen_fd, AcceptHandler on_accept) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listen_fd;
  ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, listen_fd, &event);
  m_listeners[listen_fd] = std::move(on_accept);
}

// Registers the listener for no events instead of removing it. Otherwise a connection left waiting
// would be reported again by each epoll_wait, and the loop would spin. A pause already running is
// not extended by a second call.
void Reactor::PauseListener(int listen_fd, std::chrono::milliseconds pause) {
  if (m_listeners.count(listen_fd) == 0 || m_paused.count(listen_fd) != 0) return;
  epoll_event event{};
  event.events = 0;
  event.data.fd = listen_fd;
  ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, listen_fd, &event);
  m_paused[listen_fd] = Clock::now() + pause;
}

void Reactor::ResumeListeners() {
  const auto now = Clock::now();
  for (auto it = m_paused.begin(); it != m_paused.end();) {
    if (it->second > now) {
      ++it;
      continue;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = it->first;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, it->first, &event);
    it = m_paused.erase(it);
  }
}

// The reactor owns the listening socket and closes it here. The pause entry goes first, so that
// ResumeListeners does not later touch a descriptor number that may have been reused.
void Reactor::CloseListener(int listen_fd) {
  m_paused.erase(listen_fd);
  if (m_listeners.erase(listen_fd) == 0) return;
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, listen_fd, nullptr);
  vorn::platform::CloseSocket(listen_fd);
}

bool Reactor::Watch(int fd, EventHandler handler) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) return false;
  // The handler is stored only after epoll has accepted the descriptor, so a false result leaves
  // nothing behind.
  m_watched[fd] = std::move(handler);
  return true;
}

void Reactor::SetInterest(int fd, bool readable, bool writable) {
  if (m_watched.count(fd) == 0) return;
  epoll_event event{};
  // With both flags false the descriptor stays registered, and epoll still reports errors and
  // hang-ups on it.
  event.events = (readable ? EPOLLIN : 0u) | (writable ? EPOLLOUT : 0u);
  event.data.fd = fd;
  ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
}

void Reactor::Unwatch(int fd) {
  if (m_watched.erase(fd) == 0) return;
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

// Changes the mask of the calling thread only, and new threads inherit it. So call this before
// other threads start: a signal left unblocked in one of them could be delivered there instead of
// through the signalfd.
void Reactor::BlockSignals(const sigset_t& signals) { ::pthread_sigmask(SIG_BLOCK, &signals, nullptr); }

bool Reactor::WatchSignals(const sigset_t& signals, SignalHandler handler, std::string* error) {
  m_signal = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (m_signal < 0) {
    if (error != nullptr) *error = "signals: " + vorn::platform::LastErrorText();
    return false;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = m_signal;
  ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signal, &event);
  m_onSignal = std::move(handler);
  return true;
}

// Takes over the socket on every path; the caller must not use it afterwards. With requestRead the
// reading phase is skipped.
void Reactor::AnswerAndClose(int fd, std::string answer, bool requestRead) {
  if (m_answers.size() >= kMaxAnswersHeld) {
    // No room to see it through: the short answer goes into the socket's
    // buffer at once, never nothing.
    if (vorn::platform::SetNonBlocking(fd, true)) {
      vorn::platform::SendSome(fd, answer.data(), answer.size());
      vorn::platform::ShutdownWrite(fd);
    }
    vorn::platform::CloseSocket(fd);
    return;
  }
  auto item = std::make_unique<Answer>();
  item->fd = fd;
  item->answer = std::move(answer);
  item->deadline = Clock::now() + kClientSilence;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  // The socket turns non-blocking: the loop must never wait on it.
  if (!vorn::platform::SetNonBlocking(fd, true) || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
    vorn::platform::CloseSocket(fd);
    return;
  }
  if (requestRead) item->phase = Answer::kWriting;
  Answer& ref = *item;
  m_answers[fd] = std::move(item);
  // Starts at once, since the request may already be waiting. The item may be finished and
  // destroyed inside this call, so the reference must not be used after it.
  AdvanceAnswer(ref);
}

void Reactor::HandleAnswerEvent(int fd, uint32_t /*events*/) {
  const auto found = m_answers.find(fd);
  if (found != m_answers.end()) AdvanceAnswer(*found->second);
}

// Moves one refused connection on as far as it can go without waiting.
void Reactor::AdvanceAnswer(Answer& a) {
  char buffer[4096];
  if (a.phase == Answer::kReading) {
    bool complete = false;
    for (;;) {
      const int64_t got = vorn::platform::ReceiveSome(a.fd, buffer, sizeof buffer);
      if (got > 0) {
        a.sawInput = true;
        // From the first input on, the long silence limit gives way to the short pause, which each
        // further piece renews.
        a.deadline = Clock::now() + kRequestPause;
        for (int64_t i = 0; i < got && !complete; ++i) {
          if (buffer[i] == '\n') {
            // Accepts both CRLF and bare LF. For "GET / HTTP/1.0\r\n\r\n" the first line is not
            // empty and is cleared; the second is only the '\r', becomes empty here and completes
            // the request.
            if (!a.line.empty() && a.line.back() == '\r') a.line.pop_back();
            complete = a.line.empty();  // an empty line ends the request
            a.line.clear();
          } else if (a.line.size() >= kMaxRequestLine) {
            FinishAnswer(a.fd);  // over-long line: drop the client
            // FinishAnswer has destroyed the state behind the reference, so nothing may follow but
            // the return.
            return;
          } else {
            a.line += buffer[i];
          }
        }
        if (complete) break;
        continue;
      }
      if (got == 0) break;  // the request ended
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // wait for more, or the pause
      FinishAnswer(a.fd);
      return;
    }
    a.phase = Answer::kWriting;
    a.deadline = Clock::now() + kClientSilence;
  }
  if (a.phase == Answer::kWriting) {
    while (a.sent < a.answer.size()) {
      const int64_t put = vorn::platform::SendSome(a.fd, a.answer.data() + a.sent, a.answer.size() - a.sent);
      if (put > 0) {
        a.sent += static_cast<size_t>(put);
        continue;
      }
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        epoll_event event{};
        // Waits for room to write only. With input still watched, unread data from the client
        // would wake the loop again and again.
        event.events = EPOLLOUT;
        event.data.fd = a.fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, a.fd, &event);
        return;
      }
      FinishAnswer(a.fd);
      return;
    }
    // Tells the client that the answer is complete while its input is still taken. Closing with
    // unread input would make TCP send a reset, which can discard the answer before the client has
    // read it.
    vorn::platform::ShutdownWrite(a.fd);
    a.phase = Answer::kDraining;
    a.deadline = Clock::now() + kDrainTime;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = a.fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, a.fd, &event);
  }
  // Draining: read and drop until the peer closes, the limit or the deadline.
  for (;;) {
    const int64_t got = vorn::platform::ReceiveSome(a.fd, buffer, sizeof buffer);
    if (got > 0) {
      a.drained += static_cast<size_t>(got);
      if (a.drained >= kDrainLimit) break;
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;
  }
  FinishAnswer(a.fd);
}

void Reactor::FinishAnswer(int fd) {
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
  vorn::platform::CloseSocket(fd);
  m_answers.erase(fd);
}

void Reactor::ExpireAnswers() {
  const auto now = Clock::now();
  // The due descriptors are collected first, because finishing an answer erases it from the map
  // being walked.
  std::vector<int> due;
  for (const auto& [fd, answer] : m_answers) {
    if (answer->deadline <= now) due.push_back(fd);
  }
  for (const int fd : due) {
    Answer& a = *m_answers[fd];
    if (a.phase == Answer::kReading && a.sawInput) {
      // The input paused: the request is complete. Answer it now.
      a.phase = Answer::kWriting;
      a.deadline = now + kClientSilence;
      AdvanceAnswer(a);
    } else {
      FinishAnswer(fd);  // silent client, stuck reader, or the drain time is over
    }
  }
}

int Reactor::AddTimer(std::chrono::milliseconds period, std::function<void()> work) {
  const int id = ++m_lastTimer;
  // The first run comes one full period from now, not at once.
  m_timers[id] = Timer{period, Clock::now() + period, std::move(work)};
  return id;
}

void Reactor::CancelTimer(int id) { m_timers.erase(id); }

void Reactor::RunTimers() {
  const auto now = Clock::now();
  std::vector<int> due;
  for (const auto& [id, timer] : m_timers) {
    if (timer.due <= now) due.push_back(id);
  }
  for (const int id : due) {
    const auto found = m_timers.find(id);
    if (found == m_timers.end()) continue;  // cancelled by an earlier one
    // The next run is counted from now, not from the missed due time, so a loop that was held up
    // runs the timer once and does not catch up. It is set before the work, which may remove this
    // entry.
    found->second.due = now + found->second.period;
    std::function<void()> work = found->second.work;  // the work may cancel its timer
    work();
  }
}

int Reactor::NextTimeoutMs() const {
  // With no deadline of any kind the wait is unlimited, and only a descriptor or Wake ends it.
  if (m_answers.empty() && m_paused.empty() && m_timers.empty()) return -1;
  auto earliest = Clock::time_point::max();
  for (const auto& [id, timer] : m_timers) earliest = std::min(earliest, timer.due);
  for (const auto& [fd, answer] : m_answers) earliest = std::min(earliest, answer->deadline);
  for (const auto& [fd, until] : m_paused) earliest = std::min(earliest, until);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
  if (left <= 0) return 0;
  // The cast to milliseconds rounds down, so one is added to avoid waking just before the
  // deadline: 249.6 ms left gives 249 and a wait of 250.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left) + 1;
}

void Reactor::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_posted.push_back(std::move(work));
  }
  Wake();
}

void Reactor::Wake() {
  const uint64_t one = 1;
  // Work posted before Init has no descriptor to write to; it stays queued, and Run takes it at
  // its start.
  if (m_wake >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
  }
}

void Reactor::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stopping = true;
  }
  Wake();
}

bool Reactor::IsStopping() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_stopping;
}

void Reactor::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The queue is taken under the lock but run outside it, so the work may itself call Post or
    // Stop without a deadlock. What it posts waits for the next round.
    work.swap(m_posted);
  }
  for (auto& item : work) item();
}

void Reactor::Run() {
  epoll_event events[32];
  RunPosted();
  while (!IsStopping()) {
    const int count = ::epoll_wait(m_epoll, events, 32, NextTimeoutMs());
    // An interrupted wait is no error: the loop over events is skipped and the timed work below
    // still runs.
    if (count < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == m_wake) {
        uint64_t value = 0;
        // One read resets the counter, however many wake-ups were added to it. It must come before
        // RunPosted: the other way round, work posted in between could lose its wake-up and lie in
        // the queue.
        [[maybe_unused]] const ssize_t got = ::read(m_wake, &value, sizeof value);
        RunPosted();
      } else if (fd == m_signal) {
        signalfd_siginfo info{};
        while (::read(m_signal, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          if (m_onSignal) m_onSignal(static_cast<int>(info.ssi_signo));
        }
      } else if (const auto listener = m_listeners.find(fd); listener != m_listeners.end()) {
        AcceptHandler handler = listener->second;  // the handler may close the listener
        handler(fd);
      } else if (const auto watched = m_watched.find(fd); watched != m_watched.end()) {
        EventHandler handler = watched->second;  // the handler may unwatch it
        handler(fd, events[i].events);
      } else {
        // Also gets events for descriptors that an earlier handler of the same batch has closed or
        // unwatched; an unknown one is ignored.
        HandleAnswerEvent(fd, events[i].events);
      }
      if (IsStopping()) break;
    }
    ExpireAnswers();
    ResumeListeners();
    RunTimers();
    if (m_turnEnd) m_turnEnd();
  }
  // Work that was posted before or during the last turn is still run once after the loop has
  // ended.
  RunPosted();
}

}  // namespace vorn::tarvind
