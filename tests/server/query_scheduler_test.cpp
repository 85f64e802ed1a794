// The waiting room of the query threads: clients take turns, a burst from
// one client gives way to the others, expensive searches keep to their
// lane. Tasks here wait for the test to let them end.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/query_scheduler.h"
#include "server_test_util.h"
#include "support/runtime/thread_pool.h"

namespace {

using server_test::WaitFor;
using vorn::tarvind::IsExpensiveRequest;
using vorn::tarvind::QueryScheduler;
using vorn::tarvind::SchedulableTask;

// What the tasks of one test share: which have started, and a gate that
// holds them until the test opens it.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;
  int openings = 0;  // tasks that may end

  void Open(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    openings += n;
    changed.notify_all();
  }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }
};

class GatedTask : public SchedulableTask {
 public:
  GatedTask(Board& board, std::string name) : SchedulableTask(name, 1), m_board(board), m_name(std::move(name)) {}
  int Run() override {
    {
      std::unique_lock<std::mutex> lock(m_board.mutex);
      m_board.started.push_back(m_name);
      m_board.changed.wait(lock, [&] { return m_board.openings > 0; });
      --m_board.openings;
    }
    Done();
    return 1;
  }

 private:
  Board& m_board;
  std::string m_name;
};

class QuerySchedulerTest : public ::testing::Test {
 protected:
  void Make(int threads, int expensive, size_t waiting) {
    m_pool = std::make_unique<CThreadPool>(threads, 1000);
    m_pool->SetMaxWaitSeconds(0);
    m_scheduler = std::make_unique<QueryScheduler>(*m_pool, QueryScheduler::Limits{threads, expensive, waiting, {}});
  }
  void TearDown() override {
    if (m_scheduler) m_scheduler->Stop();
    m_board.Open(1 << 20);
    m_pool.reset();
    m_scheduler.reset();
  }
  // Submits; the names of the tasks refused on its account.
  std::vector<std::string> Submit(const std::string& name, const std::string& client, bool expensive = false) {
    std::vector<std::unique_ptr<SchedulableTask>> refused;
    m_scheduler->Submit(std::make_unique<GatedTask>(m_board, name), client, expensive, refused);
    std::vector<std::string> names;
    for (const auto& task : refused) names.push_back(task->GetDescription());
    return names;
  }
  bool StartedCount(size_t n) {
    return WaitFor([&] { return m_board.Started().size() == n; });
  }

  Board m_board;
  std::unique_ptr<CThreadPool> m_pool;
  std::unique_ptr<QueryScheduler> m_scheduler;
};

TEST_F(QuerySchedulerTest, ABurstFromOneClientGivesWayToEveryOtherClient) {
  Make(2, 1, 8);
  int refused = 0;
  for (int i = 0; i < 300; ++i) refused += static_cast<int>(Submit("burst" + std::to_string(i), "10.0.0.1").size());
  ASSERT_TRUE(StartedCount(2));
  EXPECT_EQ(refused, 300 - 2 - 8);
  EXPECT_EQ(m_scheduler->Waiting(), 8u);
  // Eight other clients: each takes the place of the burst's newest.
  for (int i = 0; i < 8; ++i) {
    const std::vector<std::string> out = Submit("other" + std::to_string(i), "10.0.1." + std::to_string(i));
    ASSERT_EQ(out.size(), 1u) << i;
    EXPECT_EQ(out[0].rfind("burst", 0), 0u) << out[0];
  }
  // The burst holds no place now, every other client one: a second search
  // of one of them takes nobody's place.
  EXPECT_EQ(Submit("again", "10.0.1.0"), std::vector<std::string>{"again"});
  // Everything waiting runs; each other client's search among them.
  m_board.Open(2 + 8);
  ASSERT_TRUE(StartedCount(10));
  const std::vector<std::string> started = m_board.Started();
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(std::find(started.begin(), started.end(), "other" + std::to_string(i)), started.end()) << i;
  }
}

TEST_F(QuerySchedulerTest, ClientsTakeTurns) {
  Make(1, 1, 40);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Submit("a" + std::to_string(i), "A").empty());
  EXPECT_TRUE(Submit("b0", "B").empty());
  ASSERT_TRUE(StartedCount(1));
  for (size_t n = 2; n <= 5; ++n) {
    m_board.Open(1);
    ASSERT_TRUE(StartedCount(n));
  }
  // a0 ran at once; then B's turn came before A's second.
  EXPECT_EQ(m_board.Started(), (std::vector<std::string>{"a0", "b0", "a1", "a2", "a3"}));
}

TEST_F(QuerySchedulerTest, PlainSearchesDoNotWaitBehindExpensiveOnes) {
  Make(4, 1, 40);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Submit("x" + std::to_string(i), "A", true).empty());
  ASSERT_TRUE(StartedCount(1));
  // Three threads are free for plain searches, from any client, even the
  // one whose expensive searches wait.
  EXPECT_TRUE(Submit("p0", "A").empty());
  EXPECT_TRUE(Submit("p1", "B").empty());
  EXPECT_TRUE(Submit("p2", "C").empty());
  ASSERT_TRUE(StartedCount(4));
  // The three run side by side on their own threads: which of them tells
  // the board first is up to the system, not the scheduler.
  std::vector<std::string> started = m_board.Started();
  std::sort(started.begin() + 1, started.end());
  EXPECT_EQ(started, (std::vector<std::string>{"x0", "p0", "p1", "p2"}));
  EXPECT_EQ(m_scheduler->Waiting(), 9u);
}

TEST(ExpensiveRequestTest, WildcardAndProximityOperatorsMakeASearchExpensive) {
  struct Case {
    const char* request;
    bool expensive;
  };
  const std::vector<Case> cases = {
      {"1\nP\n0\n0\n1\n10\n0\nbrown fox\n", false},
      {"1\nP\n0\n0\n1\n10\n0\nbro*\n", true},
      {"1\nP\n0\n0\n1\n10\n1\n\nb?own\n", true},
      {"1\nP\n0\n0\n1\n10\n0\nbrown /s2 fox\n", true},
      {"1\nP\n0\n0\n1\n10\n0\nbrown NEAR fox\n", true},
      {"1\nP\n0\n0\n1\n10\n0\nnearly\n", false},
      {"1\nP\n0\n0\n1\n10\n0\nbrown ^ fox\n", true},
      // Not a search: the project and number lines are not looked at.
      {"10\nP*\n0\n10\n1\n", false},
      {"4\nP\n1\n0\n1\n10\n", false},
      {"11\nP\n0\n10\nab*\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsExpensiveRequest(c.request), c.expensive) << c.request;
}

}  // namespace
