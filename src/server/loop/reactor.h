#pragma once
// The server's event loop: it stands where a desktop program has its
// window's message loop. One thread (the main thread) runs it; it owns the
// listening sockets, serialises the work that other threads post to it, turns
// SIGTERM and SIGINT into a call of the stop handler, and answers the
// connections that the query pool refused ("server busy") without ever
// blocking on them.
//
// Threads: Run on one thread; Post, Stop and Wake from any thread; every
// other call only on the loop's thread (or before Run starts).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::tarvind {

class Reactor {
 public:
  using AcceptHandler = std::function<void(int listen_fd)>;
  using SignalHandler = std::function<void(int signal_number)>;

  Reactor();
  ~Reactor();  // closes every descriptor it owns
  Reactor(const Reactor&) = delete;
  Reactor& operator=(const Reactor&) = delete;

  // Makes the loop's own descriptors. False with the reason in *error.
  bool Init(std::string* error);

  // Takes ownership of a listening socket; the handler runs on the loop's
  // thread whenever a connection is pending (it accepts it itself).
  void AddListener(int listen_fd, AcceptHandler on_accept);
  // Closes a listener added before.
  void CloseListener(int listen_fd);
  // Stops watching a listener for `pause`, then watches it again: for a
  // handler whose accept failed for want of descriptors or memory, which
  // would otherwise be called again at once, and again, at full CPU.
  void PauseListener(int listen_fd, std::chrono::milliseconds pause);

  // Calls `handler` on the loop's thread whenever `fd` is readable (and,
  // with SetInterest, writable; or only writable). The descriptor stays the caller's; Unwatch
  // before closing it. For connections served on the loop (the
  // administration port).
  using EventHandler = std::function<void(int fd, uint32_t events)>;
  bool Watch(int fd, EventHandler handler);
  // Which events of a watched descriptor call its handler: a connection
  // whose replies pile up stops being read until they are taken. Hang-ups
  // and errors are always reported.
  void SetInterest(int fd, bool readable, bool writable);
  void Unwatch(int fd);

  // Receives the signals of `signals` through the loop (they must be
  // blocked in every thread: call BlockSignals before making threads).
  bool WatchSignals(const sigset_t& signals, SignalHandler handler, std::string* error);
  // Blocks the signals in the calling thread (threads made later inherit it).
  static void BlockSignals(const sigset_t& signals);

  // Answers a connection with `answer` once its request has been read (up
  // to an empty line or its end; at once with `requestRead`), then closes it
  // gracefully. Takes the descriptor. Never blocks the loop. At most
  // kMaxAnswersHeld connections are held so; beyond that a connection gets
  // what of the answer its socket buffer takes at once, and is closed.
  void AnswerAndClose(int fd, std::string answer, bool requestRead = false);

  // Runs `work` on the loop's thread every `period` (first after one
  // period) until CancelTimer with the number it returns.
  int AddTimer(std::chrono::milliseconds period, std::function<void()> work);
  void CancelTimer(int id);

  // Runs `work` on the loop's thread (in the order posted); work posted
  // before Run (even before Init) runs when Run starts.
  void Post(std::function<void()> work);

  // Runs `work` on the loop's thread at the end of every turn, once the
  // events that woke the loop have been handled: for work that gathers what
  // one turn brought before it acts on it. One at a time (a later call
  // replaces it).
  void SetTurnEnd(std::function<void()> work) { m_turnEnd = std::move(work); }

  // Runs the loop until Stop. Returns at once when Stop came first.
  void Run();
  static constexpr size_t kMaxAnswersHeld = 1024;
  // Ends Run after the work in hand. Any thread.
  void Stop();
  bool IsStopping() const;

  // Connections being answered by AnswerAndClose right now.
  size_t PendingAnswers() const { return m_answers.size(); }

 private:
  struct Answer;

  void Wake();
  void HandleAnswerEvent(int fd, uint32_t events);
  void AdvanceAnswer(Answer& answer);
  void FinishAnswer(int fd);
  void ExpireAnswers();
  void RunPosted();
  int NextTimeoutMs() const;
  void ResumeListeners();
  void RunTimers();

  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
    std::function<void()> work;
  };

  int m_epoll = -1;
  // eventfd; atomic: work may be posted from other threads while Init runs
  std::atomic<int> m_wake{-1};
  int m_signal = -1;  // signalfd
  SignalHandler m_onSignal;
  std::map<int, AcceptHandler> m_listeners;
  std::map<int, EventHandler> m_watched;
  std::map<int, std::unique_ptr<Answer>> m_answers;
  std::map<int, std::chrono::steady_clock::time_point> m_paused;  // listener -> when it is watched again
  std::map<int, Timer> m_timers;
  int m_lastTimer = 0;
  std::function<void()> m_turnEnd;

  mutable std::mutex m_mutex;  // guards the two below
  std::vector<std::function<void()>> m_posted;
  bool m_stopping = false;
};

}  // namespace vorn::tarvind
