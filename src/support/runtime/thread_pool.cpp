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

CThreadPoolTask::CThreadPoolTask(const std::string& description, int auto_delete)
    : auto_delete_(auto_delete), m_description(description) {}

CThreadPoolTask::~CThreadPoolTask() = default;

void CThreadPoolTask::QueueNow() { queued_time_ = vorn::support::Now(); }
void CThreadPoolTask::StartNow() { start_time_ = vorn::support::Now(); }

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
    : max_threads_(max_threads), shutdown_wait_ms_(shutdown_wait_ms) {}

CThreadPool::~CThreadPool() {
  std::deque<CThreadPoolTask*> dropped;
  std::vector<Worker*> to_wake;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    shutting_down_ = true;
    dropped.swap(m_queue);
    for (Worker* worker : m_idle) {
      m_working.insert(worker);
      to_wake.push_back(worker);
    }
    m_idle.clear();
    if (!m_working.empty()) all_done_ = false;
  }
  for (CThreadPoolTask* task : dropped) delete task;
  for (Worker* worker : to_wake) worker->wake.release();

  if (WaitForTasksCompletion(shutdown_wait_ms_) == kWaitTimeout) {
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

bool CThreadPool::QueueAllowed() const {
  if (max_queued_ > 0 && m_queue.size() >= static_cast<size_t>(max_queued_)) return false;
  if (m_queue.empty()) return true;
  if (m_queue.size() < m_working.size()) return true;
  if (max_wait_seconds_ == 0) return true;
  const std::time_t waited = vorn::support::Now() - m_queue.back()->GetQueuedTime();
  return waited < max_wait_seconds_;
}

void CThreadPool::LeaveWorking(Worker* worker) {
  m_working.erase(worker);
  if (m_working.empty()) {
    all_done_ = true;
    all_done_changed_.notify_all();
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
  VORN_TRACE(kTraceMask, 0, "New task arrived: \"%s\".", task->GetDescription().c_str());

  // Workers that ended since the last call are joined on every way out,
  // after the lock is released.
  std::vector<std::unique_ptr<Worker>> finished;
  Worker* worker = nullptr;
  const uint32_t id = Accept(task, queue_if_busy, finished, worker);
  if (worker != nullptr) worker->wake.release();
  for (auto& done : finished) done->thread.join();
  return id;
}

uint32_t CThreadPool::Accept(CThreadPoolTask* task, int queue_if_busy,
                             std::vector<std::unique_ptr<Worker>>& finished, Worker*& worker) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (shutting_down_) return 0;
  ReapEnded(finished);

  if (!m_idle.empty()) {
    worker = m_idle.front();
    m_idle.pop_front();
    VORN_TRACE(kTraceMask, 0, "Activating suspended thread 0x%X.", worker->number);
  } else if (static_cast<int>(m_working.size()) < max_threads_) {
    auto made = std::make_unique<Worker>();
    made->number = g_next_worker_number.fetch_add(1);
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
               max_threads_);
  }

  if (worker != nullptr) {
    m_working.insert(worker);
    peak_threads_ = std::max(peak_threads_, static_cast<int>(m_working.size()));
    if (m_working.size() == 1) all_done_ = false;
  } else {
    VORN_TRACE(kTraceMask, 0, "No thread available for task \"%s\".", task->GetDescription().c_str());
    if (!queue_if_busy || !QueueAllowed()) return 0;
  }

  task->QueueNow();
  m_queue.push_back(task);
  const uint32_t id = ++last_task_id_;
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
        if (shutting_down_) {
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
      try {
        task->Run();
      } catch (...) {
        VORN_TRACE(kTraceMask, 1, "Task \"%s\" ended by an exception.", task->GetDescription().c_str());
      }
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_running.erase(task->GetTaskID());
      }
      // Deleted by its own thread, before the worker may count as done, so a
      // waiter released by WaitForTasksCompletion sees the task gone.
      if (task->GetAutoDelete()) delete task;
      task = nullptr;

      std::lock_guard<std::mutex> guard(m_lock);
      if (!m_queue.empty()) {
        task = m_queue.front();
        m_queue.pop_front();
        m_running[task->GetTaskID()] = task;
        continue;
      }
      LeaveWorking(worker);
      if (shutting_down_) {
        worker->ended = true;
        return;
      }
      m_idle.push_front(worker);
      break;
    }
    VORN_TRACE(kTraceMask, 0, "Thread 0x%X is idle, suspending...", worker->number);
  }
}

uint32_t CThreadPool::WaitForTasksCompletion(uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (ms == kInfinite) {
    all_done_changed_.wait(guard, [this] { return all_done_; });
    return kWaitSignalled;
  }
  return all_done_changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return all_done_; })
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
  for (size_t i = 0; i < m_idle.size(); ++i) array.Add({"N/A", "Query Thread (Idle)", now});
}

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
  return max_threads_;
}

void CThreadPool::SetMaxThreads(int max_threads) {
  std::lock_guard<std::mutex> guard(m_lock);
  max_threads_ = max_threads;
}

int CThreadPool::GetMaxWaitSeconds() {
  std::lock_guard<std::mutex> guard(m_lock);
  return max_wait_seconds_;
}

void CThreadPool::SetMaxWaitSeconds(int seconds) {
  std::lock_guard<std::mutex> guard(m_lock);
  max_wait_seconds_ = seconds;
}

int CThreadPool::GetMaxQueuedTasks() {
  std::lock_guard<std::mutex> guard(m_lock);
  return max_queued_;
}

void CThreadPool::SetMaxQueuedTasks(int count) {
  std::lock_guard<std::mutex> guard(m_lock);
  max_queued_ = count < 0 ? 0 : count;
}

int CThreadPool::GetPeakNumThreads() {
  std::lock_guard<std::mutex> guard(m_lock);
  return peak_threads_;
}

int CThreadPool::GetQueuedTasksCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_queue.size());
}
