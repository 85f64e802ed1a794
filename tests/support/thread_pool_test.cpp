/*
 * Drives CThreadPool through task refusal, queueing, listing and shutdown, using tasks that tests
 * can hold in mid-run. A task handed to DoTask reports its start to Started, blocks on a Gate, and
 * counts its run and deletion in a Record. Tests wait for the starts before checking the queue,
 * since only then are the workers known to be busy, and then open the gate to let the pool drain.
 * Where DoTask returns 0 the task still belongs to the caller; otherwise the pool takes over its
 * scheduling and, depending on the task's flag, its deletion.
 */
#include "support/runtime/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/wait.h"
#include "support/runtime_test_util.h"

namespace {

// A latch the test opens; waits are bounded so a fault fails instead of hanging.
class Gate {
 public:
  // The gate stays open once opened, so tasks that arrive later pass straight through.
  void Open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Gives false if the bound runs out first. The predicate also covers an Open that came before
  // the wait, which would otherwise be a lost wakeup.
  bool Wait() {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, vorn_test::kWaitBound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts how many tasks started running, so the test can wait for it.
class Started {
 public:
  void Add(const std::string& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    names_.push_back(name);
    changed_.notify_all();
  }
  // Counts starts since this object was made, not tasks running now, so a later phase of a test
  // must add the earlier starts to its count.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, vorn_test::kWaitBound, [&] { return names_.size() >= count; });
  }
  // Returns a copy, so the caller can compare it after the lock is released while workers still
  // add names.
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> guard(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
};

// Shared by several tasks on different threads, hence the atomics. Tasks keep a reference and
// write to it from their destructors, so a Record must be declared before the pool that may delete
// them.
struct Record {
  std::atomic<int> runs{0};
  std::atomic<int> finished_runs{0};
  std::atomic<int> deletes{0};
  std::atomic<bool> deleted_while_running{false};
};

class TestTask : public CThreadPoolTask {
 public:
  TestTask(const std::string& name, Record& record, Started* started = nullptr, Gate* gate = nullptr,
           int auto_delete = 1)
      : CThreadPoolTask(name, auto_delete), record_(record), started_(started), gate_(gate) {}
  // The flag is still set here only if the task is destroyed between the start and the end of Run,
  // which is how a premature delete is detected.
  ~TestTask() override {
    if (running_) record_.deleted_while_running = true;
    ++record_.deletes;
  }
  int Run() override {
    running_ = true;
    ++record_.runs;
    // The start is reported before blocking on the gate; the other way round, a test waiting for
    // the start before opening the gate would time out.
    if (started_) started_->Add(GetDescription());
    if (gate_) gate_->Wait();
    if (after_gate_) after_gate_();
    ++record_.finished_runs;
    running_ = false;
    return 0;
  }
  // Set this before DoTask: a worker reads it without a lock.
  std::function<void()> after_gate_;

 private:
  Record& record_;
  Started* started_;
  Gate* gate_;
  std::atomic<bool> running_{false};
};

constexpr auto kBound = static_cast<uint32_t>(vorn_test::kWaitBound.count());  // ms, for waits that must succeed

TEST(ThreadPool, RefusesWithoutQueueingAndQueuesWhenAllowed) {
  Record record;
  Started started;
  Gate gate;
  {
    CThreadPool pool(2, 5000);
    EXPECT_EQ(pool.DoTask(new TestTask("a", record, &started, &gate), 0), 1u);
    EXPECT_EQ(pool.DoTask(new TestTask("b", record, &started, &gate), 0), 2u);
    ASSERT_TRUE(started.WaitFor(2));

    // Lives on the stack although its auto-delete flag is set, which works only because a refused
    // task is not deleted by the pool.
    TestTask refused("c", record);
    EXPECT_EQ(pool.DoTask(&refused, 0), 0u);  // busy, caller does not allow queueing
    EXPECT_EQ(refused.GetTaskID(), 0u);

    auto* queued = new TestTask("d", record, &started, &gate);
    // The refusal above used up no ID, so this task gets 3 and not 4.
    EXPECT_EQ(pool.DoTask(queued, 1), 3u);  // empty queue: queued; IDs count on
    EXPECT_EQ(pool.GetQueuedTasksCount(), 1);
    EXPECT_EQ(pool.GetRunningTasksCount(), 2);
    // A zero timeout polls: it reports a timeout at once while work remains, and the same call
    // below reports success after the drain.
    EXPECT_EQ(pool.WaitForTasksCompletion(0), CThreadPool::kWaitTimeout);

    gate.Open();
    EXPECT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
    EXPECT_EQ(pool.WaitForTasksCompletion(0), CThreadPool::kWaitSignalled);
    EXPECT_EQ(pool.GetRunningTasksCount(), 0);
    EXPECT_EQ(pool.GetPeakNumThreads(), 2);
    // Each finished task is deleted before the pool counts as all done; the
    // refused one is still ours.
    EXPECT_EQ(record.deletes, 3);
    EXPECT_EQ(record.runs, 3);
  }
}

TEST(ThreadPool, QueueingLimitsOnStaleQueues) {
  struct Case {
    const char* what;
    int max_wait;
    std::time_t newest_age;
    bool accepted;
    int max_queued = 0;
  };
  // The late task finds two tasks queued, so a bound of 2 refuses it and 3 admits it. With a 10
  // second limit, an age of 9 passes while 10 and 12 do not.
  const Case cases[] = {
      {"newest waited longer than the limit", 10, 12, false},
      {"newest waited exactly the limit", 10, 10, false},
      {"newest waited less than the limit", 10, 9, true},
      {"no limit", 0, 12, true},
      {"queue at its bound", 0, 0, false, 2},
      {"queue at its bound, the wait not yet over", 10, 1, false, 2},
      {"queue below its bound", 0, 12, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_test::TestClock clock(1000000);
    Record record;
    Started started;
    Gate gate;
    {
      CThreadPool pool(2, 5000);
      pool.SetMaxWaitSeconds(c.max_wait);
      pool.SetMaxQueuedTasks(c.max_queued);
      ASSERT_NE(pool.DoTask(new TestTask("run1", record, &started, &gate), 0), 0u);
      ASSERT_NE(pool.DoTask(new TestTask("run2", record, &started, &gate), 0), 0u);
      ASSERT_TRUE(started.WaitFor(2));
      // Two working threads: the first queued task is always taken (empty
      // queue), the second too (queue shorter than the working threads).
      ASSERT_NE(pool.DoTask(new TestTask("q1", record, &started, &gate), 1), 0u);
      ASSERT_NE(pool.DoTask(new TestTask("q2", record, &started, &gate), 1), 0u);

      // Both queued tasks were added at 1000000, so moving the clock to 1000012, for example,
      // makes the newest 12 seconds old without sleeping.
      clock.Set(1000000 + c.newest_age);
      auto* late = new TestTask("late", record, &started, &gate);
      const uint32_t id = pool.DoTask(late, 1);
      EXPECT_EQ(id != 0, c.accepted);
      if (id == 0) {
        EXPECT_EQ(pool.GetQueuedTasksCount(), 2);
        delete late;
      } else {
        // Four tasks were accepted before this one.
        EXPECT_EQ(id, 5u);
      }
      gate.Open();
      EXPECT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
    }
    EXPECT_EQ(record.runs, c.accepted ? 5 : 4);
  }
}

TEST(ThreadPool, QueueIsServedInOrder) {
  Record record;
  Started started;
  Gate gate;
  // With a single worker, start order is queue order; a second one could start tasks side by side
  // and make the recorded names unpredictable.
  CThreadPool pool(1, 5000);
  ASSERT_EQ(pool.DoTask(new TestTask("first", record, &started, &gate), 1), 1u);
  ASSERT_TRUE(started.WaitFor(1));
  for (const char* name : {"second", "third", "fourth"}) ASSERT_NE(pool.DoTask(new TestTask(name, record, &started), 1), 0u);
  gate.Open();
  ASSERT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
  EXPECT_EQ(started.Names(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(pool.GetPeakNumThreads(), 1);
}

TEST(ThreadPool, AutoDeleteAndRemovingQueuedTasks) {
  Record kept_record, queued_record;
  Started started;
  Gate gate;
  // Declared outside the pool's block so that it outlives the pool, which runs it but does not
  // delete it.
  TestTask kept("kept", kept_record, &started, &gate, /*auto_delete=*/0);
  {
    CThreadPool pool(1, 5000);
    ASSERT_NE(pool.DoTask(&kept, 1), 0u);
    ASSERT_TRUE(started.WaitFor(1));
    // Queued tasks are dropped whatever their flag.
    ASSERT_NE(pool.DoTask(new TestTask("q-keep", queued_record, nullptr, nullptr, 0), 1), 0u);
    ASSERT_NE(pool.DoTask(new TestTask("q-auto", queued_record), 1), 0u);
    pool.RemoveQueuedTasks();
    EXPECT_EQ(pool.GetQueuedTasksCount(), 0);
    // Both are gone, including the one created with auto-delete off, so a caller must not keep a
    // pointer to a queued task.
    EXPECT_EQ(queued_record.deletes, 2);
    gate.Open();
    ASSERT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
  }
  EXPECT_EQ(kept_record.runs, 1);
  EXPECT_EQ(kept_record.deletes, 0);  // not deleted by the pool
  EXPECT_EQ(queued_record.runs, 0);
}

TEST(ThreadPool, RunningTasksListShowsTasksAndIdleThreads) {
  Record record;
  Started started;
  // A second gate is needed because the first remains open after the warm-up and could not hold
  // the later task in place.
  Gate first_gate, second_gate;
  CThreadPool pool(2, 5000);
  // Two tasks at once make two workers; both go idle afterwards.
  ASSERT_NE(pool.DoTask(new TestTask("warm1", record, &started, &first_gate), 0), 0u);
  ASSERT_NE(pool.DoTask(new TestTask("warm2", record, &started, &first_gate), 0), 0u);
  ASSERT_TRUE(started.WaitFor(2));
  first_gate.Open();
  ASSERT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);

  auto* task = new TestTask("Query from 127.0.0.1", record, &started, &second_gate);
  task->SetDatabase("alpha");
  ASSERT_NE(pool.DoTask(task, 0), 0u);
  // Three, since the two warm-up tasks are already counted.
  ASSERT_TRUE(started.WaitFor(3));

  CTaskInfoArray list;
  // With keep set, the pool appends to this entry, giving 1 + 2 rows; without it the list is
  // rebuilt and holds just the two workers.
  list.Add({"old", "earlier item", 0});
  pool.GetRunningTasksList(list, /*keep=*/1);
  ASSERT_EQ(list.GetSize(), 3u);
  EXPECT_EQ(list[0].description, "earlier item");
  EXPECT_EQ(list[1].database, "alpha");
  EXPECT_EQ(list[1].description, "Query from 127.0.0.1");
  EXPECT_EQ(list[2].database, "N/A");
  EXPECT_EQ(list[2].description, "Query Thread (Idle)");

  pool.GetRunningTasksList(list, /*keep=*/0);
  EXPECT_EQ(list.GetSize(), 2u);
  second_gate.Open();
  EXPECT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
}

TEST(ThreadPool, ShutdownWaitsForRunningTasksAndDropsQueuedOnes) {
  Record running, queued, late;
  Started started;
  Gate gate;
  std::atomic<uint32_t> late_id{99};
  auto pool = std::make_unique<CThreadPool>(1, /*shutdown_wait_ms=*/10);
  // The task must not go through the unique_ptr: reset clears that pointer before destroying the
  // pool, and does so on another thread.
  CThreadPool* raw = pool.get();
  auto* task = new TestTask("long", running, &started, &gate);
  // A running task that hands the pool more work while the pool shuts down
  // (as download tasks do) is refused, and keeps its task.
  task->after_gate_ = [&] {
    auto* more = new TestTask("more", late);
    late_id = raw->DoTask(more, 1);
    if (late_id == 0) delete more;
  };
  ASSERT_NE(raw->DoTask(task, 1), 0u);
  ASSERT_TRUE(started.WaitFor(1));
  ASSERT_NE(raw->DoTask(new TestTask("queued", queued), 1), 0u);

  // Destruction blocks until the running task ends, and that task waits for a gate this thread
  // opens, so closing the pool here would stall.
  std::thread closer([&] { pool.reset(); });
  // Shutdown begins by dropping the queue; the running task is left alone.
  EXPECT_TRUE(vorn_test::WaitFor([&] { return queued.deletes != 0; }));
  EXPECT_EQ(queued.deletes, 1);
  EXPECT_EQ(queued.runs, 0);
  EXPECT_EQ(running.deletes, 0);
  gate.Open();
  closer.join();

  EXPECT_EQ(running.finished_runs, 1);
  EXPECT_EQ(running.deletes, 1);
  EXPECT_FALSE(running.deleted_while_running);
  EXPECT_EQ(late_id, 0u);
  EXPECT_EQ(late.runs, 0);
  EXPECT_EQ(late.deletes, 1);
}

TEST(ThreadPool, ShutdownOfAnIdlePoolEndsItsThreads) {
  Record record;
  for (int round = 0; round < 20; ++round) {
    CThreadPool pool(3, 5000);
    for (int i = 0; i < 6; ++i) {
      auto* task = new TestTask("t", record);
      if (pool.DoTask(task, 1) == 0) delete task;
    }
  }
  // 20 rounds of 6 tasks, deleted by the pool after running or when dropped at shutdown, or by the
  // loop when refused.
  EXPECT_EQ(record.deletes, 120);
}

// Several threads hand in short tasks, some refusable, some queueable:
// every accepted task runs once and is deleted once, and workers that come
// and go (woken for a task another worker took) are reaped on every path.
TEST(ThreadPool, ManySubmittersKeepEveryTaskAccountedFor) {
  Record record;
  std::atomic<int> accepted{0};
  {
    CThreadPool pool(3, 5000);
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s)
      submitters.emplace_back([&, s] {
        for (int i = 0; i < 500; ++i) {
          auto* task = new TestTask("t", record);
          // Adding s shifts the pattern, so the submitters do not all make their refusable calls
          // on the same i.
          if (pool.DoTask(task, (i + s) % 3 == 0 ? 0 : 1) != 0) {
            ++accepted;
          } else {
            delete task;
          }
        }
      });
    for (auto& submitter : submitters) submitter.join();
    EXPECT_EQ(pool.WaitForTasksCompletion(kBound), CThreadPool::kWaitSignalled);
    // Checked while the pool still exists and after the drain, so no accepted task can have been
    // dropped by shutdown instead of run.
    EXPECT_EQ(record.runs, accepted.load());
    EXPECT_LE(pool.GetPeakNumThreads(), 3);
  }
  // 4 submitters times 500 tasks, accepted or refused; a leak gives less and a double delete may
  // give more.
  EXPECT_EQ(record.deletes, 2000);
}

}  // namespace
