/*
 * Runs tasks on a limited set of reusable threads, with a shared queue between callers and
 * workers. DoTask reserves an idle or new worker under the lock, appends the task to the queue and
 * then wakes that worker. A worker takes whatever is at the front, which need not be the task it
 * was woken for, and goes on until the queue is empty. One lock guards the queue, the worker lists
 * and the running map, while tasks run and are deleted outside it. A worker counts as working from
 * its reservation until it leaves, and waiting for completion rests on that count.
 */
#include "support/runtime/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <system_error>
#include <thread>

#include "support/runtime/runtime_clock.h"
#include "support/runtime/trace.h"

namespace {
constexpr uint32_t kTraceMask = 0x80;
// Numbers that name workers in the trace, unique in the process.
std::atomic<uint32_t> g_next_worker_number{1};
}  // namespace

CThreadPoolTask::CThreadPoolTask() = default;

// With auto_delete set, the worker deletes the task after Run; otherwise a task that has run is
// left to its owner.
CThreadPoolTask::CThreadPoolTask(const std::string& description, int auto_delete)
    : m_autoDelete(auto_delete), m_description(description) {}

CThreadPoolTask::~CThreadPoolTask() = default;

void CThreadPoolTask::QueueNow() { m_queuedTime = vorn::support::Now(); }
void CThreadPoolTask::StartNow() { m_startTime = vorn::support::Now(); }

// A worker sleeps on its own semaphore rather than being suspended: a wake-up
// given after the worker released the lock but before it sleeps is kept.
struct CThreadPool::Worker {
  uint32_t number = 0;
  std::thread thread;
  std::binary_semaphore wake{0};
  bool ended = false;  // under m_lock: the thread has left its loop
};

CThreadPool::CThreadPool() = default;

CThreadPool::CThreadPool(int max_threads, uint32_t shutdown_wait_ms)
    : m_maxThreads(max_threads), m_shutdownWaitMs(shutdown_wait_ms) {}

CThreadPool::~CThreadPool() {
  std::deque<CThreadPoolTask*> dropped;
  std::vector<Worker*> to_wake;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_shuttingDown = true;
    dropped.swap(m_queue);
    // Idle workers are counted as working before they are woken, so the wait below covers them
    // too. Each then finds the queue empty, sees m_shuttingDown and leaves its loop.
    for (Worker* worker : m_idle) {
      m_working.insert(worker);
      to_wake.push_back(worker);
    }
    m_idle.clear();
    if (!m_working.empty()) m_allDone = false;
  }
  // A task still in the queue belongs to the pool and is deleted whatever its auto-delete flag
  // says.
  for (CThreadPoolTask* task : dropped) delete task;
  for (Worker* worker : to_wake) worker->wake.release();

  // The timed wait only decides whether a trace line is written; running tasks are never cut off,
  // and the second wait has no limit.
  if (WaitForTasksCompletion(m_shutdownWaitMs) == kWaitTimeout) {
    int still;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      still = static_cast<int>(m_running.size());
    }
    VORN_TRACE(kTraceMask, 1, "Waiting for %d running task(s) to finish.", still);
    WaitForTasksCompletion(kInfinite);
  }
  // Every worker has left its loop (or is about to): join them all.
  for (auto& worker : m_workers)
    if (worker->thread.joinable()) worker->thread.join();
}

// Asked only when no worker could be reserved; the caller holds m_lock. The length limit comes
// first, and 0 means none. A queue shorter than the number of working threads is then accepted
// without looking at the time. Otherwise the age of the newest queued task counts: with a limit of
// 30 seconds, 29 is accepted and 30 refused.
bool CThreadPool::QueueAllowed() const {
  if (m_maxQueued > 0 && m_queue.size() >= static_cast<size_t>(m_maxQueued)) return false;
  if (m_queue.empty()) return true;
  if (m_queue.size() < m_working.size()) return true;
  if (m_maxWaitSeconds == 0) return true;
  const std::time_t waited = vorn::support::Now() - m_queue.back()->GetQueuedTime();
  return waited < m_maxWaitSeconds;
}

// Call with m_lock held. m_allDone turns true only when the last worker leaves, which releases the
// waiters.
void CThreadPool::LeaveWorking(Worker* worker) {
  m_working.erase(worker);
  if (m_working.empty()) {
    m_allDone = true;
    m_allDoneChanged.notify_all();
  }
}

void CThreadPool::ReapEnded(std::vector<std::unique_ptr<Worker>>& out) {
  auto ended = std::stable_partition(m_workers.begin(), m_workers.end(),
                                     [](const std::unique_ptr<Worker>& w) { return !w->ended; });
  for (auto it = ended; it != m_workers.end(); ++it) out.push_back(std::move(*it));
  m_workers.erase(ended, m_workers.end());
}

uint32_t CThreadPool::DoTask(CThreadPoolTask* task, int queue_if_busy) {
  if (task == nullptr) return 0;
  // Traced before Accept, because once the task is queued another worker may run and delete it.
  VORN_TRACE(kTraceMask, 0, "New task arrived: \"%s\".", task->GetDescription().c_str());

  // Workers that ended since the last call are joined on every way out,
  // after the lock is released.
  std::vector<std::unique_ptr<Worker>> finished;
  Worker* worker = nullptr;
  const uint32_t id = Accept(task, queue_if_busy, finished, worker);
  // Woken after the lock is released, so the worker does not run straight into a held lock. It is
  // already in m_working, so no other call can pick it meanwhile.
  if (worker != nullptr) worker->wake.release();
  for (auto& done : finished) done->thread.join();
  return id;
}

uint32_t CThreadPool::Accept(CThreadPoolTask* task, int queue_if_busy,
                             std::vector<std::unique_ptr<Worker>>& finished, Worker*& worker) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_shuttingDown) return 0;
  ReapEnded(finished);

  // Workers go idle at the front of this list and are taken from the front, so the one that worked
  // last is reused first.
  if (!m_idle.empty()) {
    worker = m_idle.front();
    m_idle.pop_front();
    VORN_TRACE(kTraceMask, 0, "Activating suspended thread 0x%X.", worker->number);
  } else if (static_cast<int>(m_working.size()) < m_maxThreads) {
    auto made = std::make_unique<Worker>();
    made->number = g_next_worker_number.fetch_add(1);
    // The thread gets a raw pointer, which stays valid because moving the unique_ptr does not move
    // the Worker. If no thread can be started, worker stays null and the task is treated as if all
    // threads were busy.
    try {
      // The new thread sleeps until woken, like a suspended thread.
      made->thread = std::thread(&CThreadPool::WorkerMain, this, made.get());
      worker = made.get();
      m_workers.push_back(std::move(made));
      VORN_TRACE(kTraceMask, 0, "Created new thread 0x%X.", worker->number);
    } catch (const std::system_error&) {
      VORN_TRACE(kTraceMask, 1, "_beginthreadex() failed.");
    }
  } else {
    VORN_TRACE(kTraceMask, 0, "%d threads already running (%d max).", static_cast<int>(m_working.size()),
               m_maxThreads);
  }

  if (worker != nullptr) {
    // Counted before it wakes, so simultaneous calls cannot both use the last free place: with a
    // limit of 2 and one working, the first caller makes it 2 and the next finds no room.
    m_working.insert(worker);
    m_peakThreads = std::max(m_peakThreads, static_cast<int>(m_working.size()));
    if (m_working.size() == 1) m_allDone = false;
  } else {
    VORN_TRACE(kTraceMask, 0, "No thread available for task \"%s\".", task->GetDescription().c_str());
    // The queue limits apply only here; a task with a reserved worker is always accepted. On 0 the
    // pool has not kept the task, so it remains the caller's.
    if (!queue_if_busy || !QueueAllowed()) return 0;
  }

  // Time and ID are set under the same lock as the push, so no worker can take the task before it
  // has both.
  task->QueueNow();
  m_queue.push_back(task);
  const uint32_t id = ++m_lastTaskId;
  task->SetTaskID(id);
  return id;
}

void CThreadPool::WorkerMain(Worker* worker) {
  for (;;) {
    worker->wake.acquire();  // made asleep, and asleep whenever idle
    CThreadPoolTask* task = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_queue.empty()) {
        // Woken, but a worker that finished meanwhile took the task. Under
        // load this happens all the time: the worker sleeps again with the
        // idle ones, since ending it would make a later task start a thread.
        LeaveWorking(worker);
        if (m_shuttingDown) {
          worker->ended = true;
          return;
        }
        m_idle.push_front(worker);
        continue;
      }
      task = m_queue.front();
      m_queue.pop_front();
      m_running[task->GetTaskID()] = task;
    }

    for (;;) {
      task->StartNow();
      // An exception leaving a thread's function would end the process; caught here, it costs only
      // this task, and the bookkeeping below still runs.
      try {
        task->Run();
      } catch (...) {
        VORN_TRACE(kTraceMask, 1, "Task \"%s\" ended by an exception.", task->GetDescription().c_str());
      }
      {
        // Taken out of m_running before the delete, since GetRunningTasksList uses the pointers in
        // that map under this lock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_running.erase(task->GetTaskID());
      }
      // Deleted by its own thread, before the worker may count as done, so a
      // waiter released by WaitForTasksCompletion sees the task gone.
      if (task->GetAutoDelete()) delete task;
      task = nullptr;

      std::lock_guard<std::mutex> guard(m_lock);
      // Checking the queue and leaving m_working happen under one lock, so a task queued while all
      // threads are busy is either seen here or finds this worker idle.
      if (!m_queue.empty()) {
        task = m_queue.front();
        m_queue.pop_front();
        m_running[task->GetTaskID()] = task;
        continue;
      }
      LeaveWorking(worker);
      if (m_shuttingDown) {
        worker->ended = true;
        return;
      }
      m_idle.push_front(worker);
      break;
    }
    VORN_TRACE(kTraceMask, 0, "Thread 0x%X is idle, suspending...", worker->number);
  }
}

// The predicate covers both a pool that is already done and a wake-up without cause. A task must
// not wait for its own pool with kInfinite: its worker stays in m_working until Run returns.
uint32_t CThreadPool::WaitForTasksCompletion(uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (ms == kInfinite) {
    m_allDoneChanged.wait(guard, [this] { return m_allDone; });
    return kWaitSignalled;
  }
  return m_allDoneChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_allDone; })
             ? kWaitSignalled
             : kWaitTimeout;
}

int CThreadPool::GetRunningTasksCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_running.size());
}

void CThreadPool::GetRunningTasksList(CTaskInfoArray& array, int keep) {
  if (!keep) array.RemoveAllItems();
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& [id, task] : m_running) array.Add({task->GetDatabase(), task->GetDescription(), task->GetStartTime()});
  const std::time_t now = vorn::support::Now();
  // Each idle worker adds a placeholder row with the current time as its start, so the list can be
  // longer than the count of running tasks.
  for (size_t i = 0; i < m_idle.size(); ++i) array.Add({"N/A", "Query Thread (Idle)", now});
}

// Running tasks are not affected. The queue is swapped out under the lock and deleted after it, so
// task destructors do not run with m_lock held; a worker already woken finds nothing and goes
// idle.
void CThreadPool::RemoveQueuedTasks() {
  std::deque<CThreadPoolTask*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    dropped.swap(m_queue);
  }
  for (CThreadPoolTask* task : dropped) delete task;
}

int CThreadPool::GetMaxNumThreads() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_maxThreads;
}

// The limit is checked only when a new thread would be made; lowering it ends no existing worker.
void CThreadPool::SetMaxThreads(int max_threads) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_maxThreads = max_threads;
}

int CThreadPool::GetMaxWaitSeconds() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_maxWaitSeconds;
}

void CThreadPool::SetMaxWaitSeconds(int seconds) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_maxWaitSeconds = seconds;
}

int CThreadPool::GetMaxQueuedTasks() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_maxQueued;
}

void CThreadPool::SetMaxQueuedTasks(int count) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A negative count becomes 0, which QueueAllowed reads as no limit.
  m_maxQueued = count < 0 ? 0 : count;
}

int CThreadPool::GetPeakNumThreads() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_peakThreads;
}

// Includes tasks whose worker has been woken but has not fetched them yet.
int CThreadPool::GetQueuedTasksCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_queue.size());
}
