#pragma once
// Searches waiting for a query thread. The pool runs at most its number of
// threads at once; what cannot run yet waits here, in one queue per client
// (the peer's address), and the queues are served in turn, so a burst from
// one client cannot push everyone else's searches out. Expensive searches
// (wildcards, proximity) run on at most a few threads at a time: plain ones
// never wait behind a row of them.
//
// When the waiting room is full, a newcomer takes the place of the newest
// waiting search of the client that holds the most places, provided that
// client holds more than the newcomer's does; otherwise the newcomer is
// refused. Refused searches come back to the caller, who answers them
// "server busy".
//
// Threads: Submit on the event loop; a task's end (Finished) on its query
// thread. One lock guards the state; the pool is called under it (the pool
// never calls back into the scheduler while it holds its own lock).
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "support/runtime/thread_pool.h"

namespace vorn::tarvind {

// A pool task that says when it is over: the scheduler's thread count goes
// down and the next waiting search starts.
class SchedulableTask : public CThreadPoolTask {
 public:
  using CThreadPoolTask::CThreadPoolTask;
  void SetOnDone(std::function<void()> done) { m_onDone = std::move(done); }

 protected:
  // The last thing Run does.
  void Done() {
    if (m_onDone) m_onDone();
  }

 private:
  std::function<void()> m_onDone;
};

// Whether a request (as read from the query port) asks for a search whose
// work can be large: a search (type 1) whose query text holds a wildcard or
// proximity operator.
bool IsExpensiveRequest(std::string_view request);

class QueryScheduler {
 public:
  struct Limits {
    int threads = 10;          // searches running at once
    int expensiveThreads = 2;  // of them, expensive ones at most
    size_t maxWaiting = 40;    // searches waiting at once
    std::chrono::seconds maxWait{0};  // a queue older than this takes no more (0: no limit)
  };

  QueryScheduler(CThreadPool& pool, Limits limits);
  ~QueryScheduler();  // deletes the searches still waiting (their sockets close)
  QueryScheduler(const QueryScheduler&) = delete;
  QueryScheduler& operator=(const QueryScheduler&) = delete;

  // Runs the task now or lets it wait; the searches refused on its account
  // (the task itself, or the one whose place it took) are appended to
  // `refused`, still the caller's.
  void Submit(std::unique_ptr<SchedulableTask> task, const std::string& client, bool expensive,
              std::vector<std::unique_ptr<SchedulableTask>>& refused);

  // Drops the waiting searches and starts no more (shutdown, before the
  // pool waits for the running ones).
  void Stop();

  size_t Waiting() const;
  int Running() const;

 private:
  struct WaitingTask {
    std::unique_ptr<SchedulableTask> task;
    bool expensive = false;
    std::chrono::steady_clock::time_point since;
  };

  // A task has ended: its thread and lane are free again.
  void Finished(bool expensive);
  // Starts waiting searches while threads are free. Needs m_mutex.
  void DispatchLocked();
  // Hands one task to the pool, counted as running. Needs m_mutex.
  void StartLocked(std::unique_ptr<SchedulableTask> task, bool expensive);
  bool CanStartLocked(bool expensive) const;

  CThreadPool& m_pool;
  const Limits m_limits;
  mutable std::mutex m_mutex;
  int m_running = 0;
  int m_runningExpensive = 0;
  size_t m_waiting = 0;
  std::map<std::string, std::deque<WaitingTask>> m_queues;  // by client; none empty
  std::string m_lastServed;  // the client served last (the turn goes on after it)
  bool m_stopped = false;
};

}  // namespace vorn::tarvind
