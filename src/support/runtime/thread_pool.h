#pragma once
// A bounded pool of worker threads with a first-in, first-out queue.
//
// Workers are made on demand up to the maximum, sleep when idle and are
// reused, the most recently idled first. A task that finds no free worker is
// queued only when the caller allows it and the queue is not too stale (see
// DoTask). One lock guards the pool's state; task bodies run without it.
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A unit of work. The pool deletes it after Run when its auto-delete flag is
// set; queued tasks that never ran are deleted whatever the flag.
// Description and database are read by GetRunningTasksList while the task
// runs: set them before handing the task to the pool.
class CThreadPoolTask {
 public:
  CThreadPoolTask();  // empty description, auto-delete 1
  CThreadPoolTask(const std::string& description, int auto_delete);
  virtual ~CThreadPoolTask();
  CThreadPoolTask(const CThreadPoolTask&) = delete;
  CThreadPoolTask& operator=(const CThreadPoolTask&) = delete;

  // The task's body, run on a worker thread.
  virtual int Run() = 0;

  const std::string& GetDescription() const { return m_description; }
  void SetDescription(const std::string& description) { m_description = description; }
  const std::string& GetDatabase() const { return m_database; }
  void SetDatabase(const std::string& database) { m_database = database; }
  uint32_t GetTaskID() const { return m_taskId; }
  void SetTaskID(uint32_t id) { m_taskId = id; }
  int GetAutoDelete() const { return m_autoDelete; }
  void SetAutoDelete(int auto_delete) { m_autoDelete = auto_delete; }
  std::time_t GetQueuedTime() const { return m_queuedTime; }
  void QueueNow();
  std::time_t GetStartTime() const { return m_startTime; }
  void StartNow();

 private:
  int m_autoDelete = 1;
  std::string m_description;
  std::string m_database;
  uint32_t m_taskId = 0;
  std::time_t m_queuedTime = 0;
  std::time_t m_startTime = 0;
};

// One line of GetRunningTasksList.
struct CTaskInfo {
  std::string database;
  std::string description;
  std::time_t time = 0;
};

class CTaskInfoArray {
 public:
  void Add(CTaskInfo item) { m_items.push_back(std::move(item)); }
  void RemoveAllItems() { m_items.clear(); }
  size_t GetSize() const { return m_items.size(); }
  const CTaskInfo& operator[](size_t index) const { return m_items[index]; }
  std::vector<CTaskInfo>::const_iterator begin() const { return m_items.begin(); }
  std::vector<CTaskInfo>::const_iterator end() const { return m_items.end(); }

 private:
  std::vector<CTaskInfo> m_items;
};

class CThreadPool {
 public:
  // Results of WaitForTasksCompletion, as the platform's wait functions give.
  static constexpr uint32_t kWaitSignalled = 0;
  static constexpr uint32_t kWaitTimeout = 258;
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  CThreadPool();  // 5 threads, shutdown wait 5000 ms
  CThreadPool(int max_threads, uint32_t shutdown_wait_ms);
  // Drops queued tasks, wakes idle workers so they end, and waits for every
  // worker to finish its running task and end. Running tasks are never
  // deleted under their thread and no thread is killed: a task that runs long
  // must watch its own stop flag. Past the shutdown wait, the wait goes on
  // (traced).
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // Hands a task to the pool: runs it on a free (idle or new) worker, else
  // queues it when queue_if_busy is non-zero, the queue is below its bound
  // (SetMaxQueuedTasks) and the queue is empty, or
  // shorter than the number of working threads, or the maximum wait is 0, or
  // the newest queued task has waited fewer seconds than the maximum wait.
  // Returns the task's ID (1, 2, 3, ... in order of acceptance), the task then
  // belonging to the pool; 0 when refused (also for null and during
  // shutdown), the task then still the caller's.
  uint32_t DoTask(CThreadPoolTask* task, int queue_if_busy);

  // Waits at most ms milliseconds (kInfinite: no limit) until no worker is
  // working; kWaitSignalled (0) when that happened, kWaitTimeout (258) if not.
  uint32_t WaitForTasksCompletion(uint32_t ms);

  int GetRunningTasksCount();
  // Unless keep, empties the array; then appends one item per running task
  // (database, description, start time) and one per idle worker ("N/A",
  // "Query Thread (Idle)", now).
  void GetRunningTasksList(CTaskInfoArray& array, int keep);
  // Deletes every task still waiting in the queue.
  void RemoveQueuedTasks();

  int GetMaxNumThreads();
  void SetMaxThreads(int max_threads);
  int GetMaxWaitSeconds();
  void SetMaxWaitSeconds(int seconds);  // 0: no limit on queueing
  // At most this many tasks wait in the queue; more are refused at once
  // whatever the wait rules say. 0 (the default): no bound.
  int GetMaxQueuedTasks();
  void SetMaxQueuedTasks(int count);
  int GetPeakNumThreads();
  int GetQueuedTasksCount();

 private:
  struct Worker;

  // DoTask's work under the lock: picks (or makes) a worker and queues the
  // task; returns its ID or 0. Ended workers are moved to `finished`.
  uint32_t Accept(CThreadPoolTask* task, int queue_if_busy, std::vector<std::unique_ptr<Worker>>& finished,
                  Worker*& worker);
  void WorkerMain(Worker* worker);
  void LeaveWorking(Worker* worker);  // needs m_lock
  bool QueueAllowed() const;          // needs m_lock
  void ReapEnded(std::vector<std::unique_ptr<Worker>>& out);  // needs m_lock

  std::mutex m_lock;
  std::condition_variable m_allDoneChanged;
  bool m_allDone = true;  // no worker working
  bool m_shuttingDown = false;

  int m_maxThreads = 5;
  int m_peakThreads = 0;
  int m_maxWaitSeconds = 0;
  int m_maxQueued = 0;
  uint32_t m_lastTaskId = 0;
  uint32_t m_shutdownWaitMs = 5000;

  std::deque<CThreadPoolTask*> m_queue;               // owned
  std::list<Worker*> m_idle;                          // most recently idled first
  std::map<uint32_t, CThreadPoolTask*> m_running;     // owned while running
  std::set<Worker*> m_working;
  std::vector<std::unique_ptr<Worker>> m_workers;     // every live thread
};
