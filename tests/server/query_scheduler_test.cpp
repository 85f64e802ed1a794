// The waiting rooms of the query threads: plain requests, expensive
// searches and documents in lanes of their own, clients taking turns within
// a lane, a burst from one client giving way to the others, documents
// waiting for their bytes in the lane rather than on a thread. Tasks here
// wait for the test to let them end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/query/work_slice.h"
#include "server/query_port/query_scheduler.h"
#include "server_test_util.h"
#include "support/runtime/thread_pool.h"

namespace {

using server_test::WaitFor;
using vorn::tarvind::IsExpensiveRequest;
using vorn::tarvind::IsQuickRequest;
using vorn::tarvind::LaneOfRequest;
using vorn::tarvind::QueryLane;
using vorn::tarvind::QueryScheduler;
using vorn::tarvind::SchedulableTask;

constexpr QueryLane kPlain = QueryLane::kPlain;
constexpr QueryLane kExpensive = QueryLane::kExpensive;
constexpr QueryLane kDocument = QueryLane::kDocument;

// What the tasks of one test share: which have started, and gates that
// hold them until the test opens them (any task, or a task by name).
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;
  int openings = 0;              // tasks that may end, whichever they are
  std::set<std::string> opened;  // tasks that may end, by name
  std::set<std::string> gone;    // tasks whose clients have gone
  std::vector<std::string> holding;  // document tasks that took their bytes, in order

  void Open(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    openings += n;
    changed.notify_all();
  }
  void Open(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.insert(name);
    changed.notify_all();
  }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }
  std::vector<std::string> Holding() {
    std::lock_guard<std::mutex> lock(mutex);
    return holding;
  }
};

// A task that tells the board it started and waits for its gate. A task
// with a document size asks for its bytes first, as a document answer
// does: when they do not fit, it goes back to the lane as "<name>+" and
// ends at once.
class GatedTask : public SchedulableTask {
 public:
  GatedTask(Board& board, std::string name, uint64_t documentBytes = 0, std::string key = {})
      : SchedulableTask(name, 1), m_board(board), m_name(std::move(name)), m_documentBytes(documentBytes),
        m_key(std::move(key)) {}
  const std::string& RequestKey() const override { return m_key; }
  // Its client has gone when the board lists its name so.
  bool HasClientGone() const override {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    return m_board.gone.count(m_name) > 0;
  }
  int Run() override {
    {
      std::lock_guard<std::mutex> lock(m_board.mutex);
      m_board.started.push_back(m_name);
    }
    if (m_documentBytes > 0 && !TakeDocumentBytes(m_documentBytes)) {
      WaitForDocumentBytes(std::make_unique<GatedTask>(m_board, m_name + "+", m_documentBytes, m_key),
                           m_documentBytes);
      Done();
      return 0;
    }
    if (m_documentBytes > 0) {
      std::lock_guard<std::mutex> lock(m_board.mutex);
      m_board.holding.push_back(m_name);
    }
    {
      std::unique_lock<std::mutex> lock(m_board.mutex);
      m_board.changed.wait(lock, [&] { return m_board.openings > 0 || m_board.opened.count(m_name) > 0; });
      if (m_board.opened.erase(m_name) == 0) --m_board.openings;
    }
    Done();
    return 1;
  }

 private:
  Board& m_board;
  std::string m_name;
  uint64_t m_documentBytes;
  std::string m_key;
};

// A plain request whose work outgrows its slice at once, as a passage deep
// in a large page does: it asks to go on in the expensive lane; when it
// may not, it hands itself over as "<name>>" (a gated task of that lane)
// and ends; the requests refused on its account are noted "busy:<name>".
class OverSliceTask : public SchedulableTask {
 public:
  OverSliceTask(Board& board, std::string name)
      : SchedulableTask(name, 1), m_board(board), m_name(std::move(name)), m_key("request " + m_name) {}
  const std::string& RequestKey() const override { return m_key; }
  int Run() override {
    {
      std::lock_guard<std::mutex> lock(m_board.mutex);
      m_board.started.push_back(m_name);
    }
    if (!MoveToExpensiveLane()) {
      std::vector<std::unique_ptr<SchedulableTask>> refused;
      WaitInExpensiveLane(std::make_unique<GatedTask>(m_board, m_name + ">"), refused);
      {
        std::lock_guard<std::mutex> lock(m_board.mutex);
        for (const auto& busy : refused) m_board.started.push_back("busy:" + busy->GetDescription());
      }
      Done();
      return 0;
    }
    {
      std::unique_lock<std::mutex> lock(m_board.mutex);
      m_board.changed.wait(lock, [&] { return m_board.opened.count(m_name) > 0; });
      m_board.opened.erase(m_name);
    }
    Done();
    return 1;
  }

 private:
  Board& m_board;
  std::string m_name;
  std::string m_key;
};

QueryScheduler::Limits SmallLimits(int threads, int expensive, size_t waiting) {
  QueryScheduler::Limits limits;
  limits.threads = threads;
  limits.expensiveThreads = expensive;
  limits.documentThreads = 1;
  limits.reservedThreads = 0;
  limits.plainWaiting = waiting;
  limits.expensiveWaiting = waiting;
  limits.documentWaiting = waiting;
  return limits;
}

class QuerySchedulerTest : public ::testing::Test {
 protected:
  void Make(const QueryScheduler::Limits& limits) {
    m_pool = std::make_unique<CThreadPool>(limits.threads, 1000);
    m_pool->SetMaxWaitSeconds(0);
    m_scheduler = std::make_unique<QueryScheduler>(*m_pool, limits);
  }
  void Make(int threads, int expensive, size_t waiting) { Make(SmallLimits(threads, expensive, waiting)); }
  void TearDown() override { Shut(); }
  // Ends every task and makes the board new for the next scheduler.
  void Shut() {
    if (m_scheduler) m_scheduler->Stop();
    m_board.Open(1 << 20);
    m_pool.reset();
    m_scheduler.reset();
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.started.clear();
    m_board.openings = 0;
    m_board.opened.clear();
    m_board.gone.clear();
    m_board.holding.clear();
  }
  // Submits; the names of the tasks refused on its account.
  std::vector<std::string> Submit(const std::string& name, const std::string& client, QueryLane lane = kPlain,
                                  uint64_t documentBytes = 0, const std::string& key = {}) {
    return SubmitTask(std::make_unique<GatedTask>(m_board, name, documentBytes, key), client, lane);
  }
  std::vector<std::string> SubmitTask(std::unique_ptr<SchedulableTask> task, const std::string& client,
                                      QueryLane lane) {
    std::vector<std::unique_ptr<SchedulableTask>> refused;
    m_scheduler->Submit(std::move(task), client, lane, refused);
    std::vector<std::string> names;
    for (const auto& task : refused) names.push_back(task->GetDescription());
    return names;
  }
  bool StartedCount(size_t n) {
    return WaitFor([&] { return m_board.Started().size() == n; });
  }
  bool HasStarted(const std::string& name) {
    const std::vector<std::string> started = m_board.Started();
    return std::find(started.begin(), started.end(), name) != started.end();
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
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(HasStarted("other" + std::to_string(i))) << i;
}

// Behind the gateway every visitor is one client: a full room of one
// visitor's loop (the same request again and again) gives a place to
// another visitor's request; the loop's own next one is refused, and so is
// a newcomer when no request waits twice. The request that waits most
// often gives way.
TEST_F(QuerySchedulerTest, ALoopOfOneRequestGivesItsPlacesToOtherRequestsOfTheSameClient) {
  Make(1, 1, 4);
  EXPECT_TRUE(Submit("run", "G").empty());
  ASSERT_TRUE(StartedCount(1));
  for (const char* name : {"loop0", "loop1", "loop2", "loop3"}) EXPECT_TRUE(Submit(name, "G", kPlain, 0, "loop").empty());
  EXPECT_EQ(Submit("visitor", "G", kPlain, 0, "vacuum"), std::vector<std::string>{"loop3"});
  EXPECT_EQ(Submit("loop4", "G", kPlain, 0, "loop"), std::vector<std::string>{"loop4"});
  // Two visitors asking the same: the loop, which waits more often, gives
  // way, not the visitor's request that waits twice.
  EXPECT_EQ(Submit("visitor2", "G", kPlain, 0, "vacuum"), std::vector<std::string>{"loop2"});
  EXPECT_EQ(Submit("visitor3", "G", kPlain, 0, "index"), std::vector<std::string>{"loop1"});
  // Now "vacuum" waits most often: the loop's newcomer does not push it
  // out, a request that would wait less often does.
  EXPECT_EQ(Submit("loop5", "G", kPlain, 0, "loop"), std::vector<std::string>{"loop5"});
  EXPECT_EQ(Submit("visitor4", "G", kPlain, 0, "cursor"), std::vector<std::string>{"visitor2"});
  // Nothing waits twice: a newcomer is refused.
  EXPECT_EQ(Submit("visitor5", "G", kPlain, 0, "schema"), std::vector<std::string>{"visitor5"});
  m_board.Open(1 << 10);
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->IsIdle(); }));
  for (const char* name : {"loop0", "visitor", "visitor3", "visitor4"}) EXPECT_TRUE(HasStarted(name)) << name;
}

TEST_F(QuerySchedulerTest, ClientsTakeTurnsWithinALane) {
  for (const QueryLane lane : {kPlain, kExpensive, kDocument}) {
    SCOPED_TRACE(static_cast<int>(lane));
    Make(1, 1, 40);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Submit("a" + std::to_string(i), "A", lane).empty());
    EXPECT_TRUE(Submit("b0", "B", lane).empty());
    ASSERT_TRUE(StartedCount(1));
    for (size_t n = 2; n <= 5; ++n) {
      m_board.Open(1);
      ASSERT_TRUE(StartedCount(n));
    }
    // a0 ran at once; then B's turn came before A's second.
    EXPECT_EQ(m_board.Started(), (std::vector<std::string>{"a0", "b0", "a1", "a2", "a3"}));
    Shut();
  }
}

// Each row fills the lanes from one address (as the gateway's visitors
// all come) in the order given, every task held; then how many of each
// lane run, wait and were refused. Plain requests are never refused while
// their own room has places, whatever the other lanes hold.
TEST_F(QuerySchedulerTest, LanesCannotFillEachOthersThreadsOrWaitingRooms) {
  struct Burst {
    QueryLane lane;
    int count;
  };
  struct Row {
    const char* name;
    int threads, expensive, documents, reserved;
    std::vector<Burst> bursts;
    // per lane: plain, expensive, document
    int running[3];
    size_t waiting[3];
    int refused[3];
  };
  const std::vector<Row> rows = {
      {"fifty expensive loops, then plain", 10, 2, 4, 4, {{kExpensive, 50}, {kPlain, 8}},
       {8, 2, 0}, {0, 4, 0}, {0, 44, 0}},
      {"plain past the threads wait in their own room", 10, 2, 4, 4, {{kExpensive, 50}, {kPlain, 12}},
       {8, 2, 0}, {4, 4, 0}, {0, 44, 0}},
      {"thirty documents, then plain", 10, 2, 4, 4, {{kDocument, 30}, {kPlain, 6}},
       {6, 0, 4}, {0, 0, 4}, {0, 0, 22}},
      {"expensive and documents together leave the reserved threads", 6, 3, 3, 2,
       {{kExpensive, 5}, {kDocument, 5}, {kPlain, 3}}, {2, 3, 1}, {1, 2, 4}, {0, 0, 0}},
      {"plain first take every thread; the heavy lanes then wait", 4, 1, 1, 1,
       {{kPlain, 4}, {kExpensive, 1}, {kDocument, 1}}, {4, 0, 0}, {0, 1, 1}, {0, 0, 0}},
      {"one thread: nothing reserved, the lanes share it", 1, 1, 1, 0,
       {{kExpensive, 1}, {kPlain, 1}, {kDocument, 1}}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QueryScheduler::Limits limits;
    limits.threads = row.threads;
    limits.expensiveThreads = row.expensive;
    limits.documentThreads = row.documents;
    limits.reservedThreads = row.reserved;
    limits.plainWaiting = 4;
    limits.expensiveWaiting = 4;
    limits.documentWaiting = 4;
    Make(limits);
    int refused[3] = {0, 0, 0};
    int submitted = 0;
    for (const Burst& burst : row.bursts) {
      for (int i = 0; i < burst.count; ++i) {
        const std::string name = std::to_string(static_cast<int>(burst.lane)) + "-" + std::to_string(submitted++);
        refused[static_cast<int>(burst.lane)] += static_cast<int>(Submit(name, "127.0.0.1", burst.lane).size());
      }
    }
    const int running = row.running[0] + row.running[1] + row.running[2];
    ASSERT_TRUE(StartedCount(static_cast<size_t>(running)));
    for (const QueryLane lane : {kPlain, kExpensive, kDocument}) {
      const int i = static_cast<int>(lane);
      EXPECT_EQ(m_scheduler->Running(lane), row.running[i]) << "lane " << i;
      EXPECT_EQ(m_scheduler->Waiting(lane), row.waiting[i]) << "lane " << i;
      EXPECT_EQ(refused[i], row.refused[i]) << "lane " << i;
    }
    Shut();
  }
}

// A thread that comes free goes to the lanes in turn, whichever lane it
// came from: a row of plain requests does not starve the expensive lane,
// nor the other way round.
TEST_F(QuerySchedulerTest, AFreedThreadGoesToTheLanesInTurn) {
  Make(2, 2, 10);
  EXPECT_TRUE(Submit("x0", "A", kExpensive).empty());
  EXPECT_TRUE(Submit("p0", "A").empty());
  ASSERT_TRUE(StartedCount(2));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(Submit("p" + std::to_string(i), "A").empty());
    EXPECT_TRUE(Submit("x" + std::to_string(i), "A", kExpensive).empty());
  }
  EXPECT_EQ(m_scheduler->Waiting(kPlain), 3u);
  EXPECT_EQ(m_scheduler->Waiting(kExpensive), 3u);
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"x0", "x1"}, {"x1", "p1"}, {"p0", "x2"}, {"p1", "p2"}, {"p2", "x3"}, {"x2", "p3"}};
  size_t started = 2;
  for (const auto& [ends, starts] : steps) {
    m_board.Open(ends);
    ASSERT_TRUE(StartedCount(++started)) << ends;
    EXPECT_EQ(m_board.Started().back(), starts) << "after " << ends;
  }
}

// Documents whose bytes do not fit go back to the lane, first in line,
// and hold no thread while they wait; a document of unknown size does not
// pass them; one larger than the bound is built alone.
TEST_F(QuerySchedulerTest, DocumentsWaitForTheirBytesInTheLaneNotOnAThread) {
  // Three document turns, two of them for large documents; every size
  // above 2 is large here, and large ones weigh 10 at most together.
  QueryScheduler::Limits limits = SmallLimits(5, 1, 10);
  limits.documentThreads = 3;
  limits.reservedThreads = 1;
  limits.documentBytes = 10;
  limits.smallDocumentBytes = 2;
  Make(limits);
  EXPECT_TRUE(Submit("d0", "A", kDocument, 6).empty());
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->DocumentBytesHeld() == 6u; }));
  EXPECT_TRUE(Submit("d1", "B", kDocument, 6).empty());
  // d0 holds its 6; d1's 6 do not fit: it is back in the lane and its
  // thread is free.
  ASSERT_TRUE(WaitFor([&] { return HasStarted("d1") && m_scheduler->Running(kDocument) == 1; }));
  EXPECT_EQ(m_scheduler->Waiting(kDocument), 1u);
  EXPECT_FALSE(HasStarted("d1+"));
  // A document that learns it is large while d1 waits joins it, though its
  // bytes would fit.
  EXPECT_TRUE(Submit("d2", "C", kDocument, 3).empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("d2") && m_scheduler->Waiting(kDocument) == 2u; }));
  EXPECT_EQ(m_scheduler->DocumentBytesHeld(), 6u);
  // The free threads serve plain requests meanwhile.
  EXPECT_TRUE(Submit("p0", "A").empty());
  EXPECT_TRUE(Submit("p1", "A").empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("p0") && HasStarted("p1"); }));
  m_board.Open("p0");
  m_board.Open("p1");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Running(kPlain) == 0; }));
  // d0 ends: d1 comes back with its bytes taken for it, then d2 fits too.
  m_board.Open("d0");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("d1+") && HasStarted("d2+"); }));
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->DocumentBytesHeld() == 9u; }));
  EXPECT_EQ(m_scheduler->Running(kDocument), 2);
  EXPECT_EQ(m_scheduler->Waiting(kDocument), 0u);
  m_board.Open("d1+");
  m_board.Open("d2+");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Running() == 0; }));
  EXPECT_EQ(m_scheduler->DocumentBytesHeld(), 0u);

  // Larger than the bound: alone, once no other large one is held.
  EXPECT_TRUE(Submit("large", "A", kDocument, 4).empty());
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->DocumentBytesHeld() == 4u; }));
  EXPECT_TRUE(Submit("huge", "B", kDocument, 100).empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("huge") && m_scheduler->Running(kDocument) == 1; }));
  EXPECT_FALSE(HasStarted("huge+"));
  m_board.Open("large");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("huge+"); }));
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->DocumentBytesHeld() == 100u; }));
  // A small document is built beside it; a large one waits.
  EXPECT_TRUE(Submit("small", "C", kDocument, 1).empty());
  EXPECT_TRUE(Submit("after", "C", kDocument, 3).empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("small") && HasStarted("after"); }));
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Waiting(kDocument) == 1u; }));
  EXPECT_EQ(m_scheduler->DocumentBytesHeld(), 101u);
  m_board.Open("small");
  m_board.Open("huge+");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("after+"); }));
  m_board.Open("after+");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Running() == 0; }));
  EXPECT_EQ(m_scheduler->DocumentBytesHeld(), 0u);
}

// The case of 30 loops on a 4 MB page: one client's large documents fill
// the large turns and wait for their bytes; another client's small
// document is built at once beside them, before the large ones left, and
// large documents of two clients take turns.
TEST_F(QuerySchedulerTest, ASmallDocumentIsNotHeldBehindOtherClientsLargeOnes) {
  QueryScheduler::Limits limits = SmallLimits(8, 1, 20);
  limits.documentThreads = 4;
  limits.reservedThreads = 2;
  limits.documentBytes = 12;
  limits.smallDocumentBytes = 2;
  Make(limits);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Submit("a" + std::to_string(i), "A", kDocument, 4).empty());
  // Three large turns and 12 bytes: three of A's build (whichever of the
  // four started first asked first), the others wait sized.
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->DocumentBytesHeld() == 12u && m_scheduler->Waiting(kDocument) == 5u; }));
  const std::vector<std::string> holders = m_board.Holding();
  ASSERT_EQ(holders.size(), 3u);
  const auto startedAgain = [&](char client) {
    int count = 0;
    for (const std::string& name : m_board.Started()) count += name[0] == client && name.back() == '+';
    return count;
  };
  EXPECT_TRUE(Submit("b-large", "B", kDocument, 4).empty());
  EXPECT_TRUE(Submit("b-small", "B", kDocument, 1).empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("b-small"); }));
  EXPECT_EQ(startedAgain('a'), 0);
  m_board.Open("b-small");
  // A's next large one and B's take turns as bytes come free.
  m_board.Open(holders[0]);
  ASSERT_TRUE(WaitFor([&] { return HasStarted("b-large+") || startedAgain('a') == 1; }));
  m_board.Open(holders[1]);
  ASSERT_TRUE(WaitFor([&] { return HasStarted("b-large+") && startedAgain('a') == 1; }));
  // Both hold their bytes (with b-small, six have held theirs).
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 6u; }));
  EXPECT_EQ(startedAgain('a'), 1);
}

// A request whose client has gone is never started: dropped when its turn
// comes, when its room is full, or on the loop's sweep, and counted.
TEST_F(QuerySchedulerTest, AWaitingRequestOfAGoneClientIsDroppedAndCounted) {
  Make(1, 1, 3);
  EXPECT_TRUE(Submit("run", "A").empty());
  ASSERT_TRUE(StartedCount(1));
  for (const char* name : {"w0", "w1", "w2"}) EXPECT_TRUE(Submit(name, "B").empty());
  {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.gone.insert("w0");
  }
  // The room is full: the gone one gives its place, no one is refused.
  EXPECT_TRUE(Submit("w3", "B").empty());
  EXPECT_EQ(m_scheduler->GoneDropped(), 1u);
  EXPECT_EQ(m_scheduler->Waiting(kPlain), 3u);
  {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.gone.insert("w1");
    m_board.gone.insert("w3");
  }
  EXPECT_EQ(m_scheduler->DropGoneClients(), 2u);
  EXPECT_EQ(m_scheduler->Waiting(kPlain), 1u);
  EXPECT_TRUE(Submit("w4", "C").empty());
  {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.gone.insert("w2");
  }
  // Its turn comes: skipped for the next.
  m_board.Open("run");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("w4"); }));
  EXPECT_EQ(m_scheduler->GoneDropped(), 4u);
  for (const char* name : {"w0", "w1", "w2", "w3"}) EXPECT_FALSE(HasStarted(name)) << name;
}

// A plain request that outgrows its slice leaves the quick lane: it goes
// on in the expensive lane while that lane has a thread and nobody waits
// there; else it waits in the expensive room with its work thrown away, or
// is refused busy when that room is full. The plain threads are free again
// at once either way, for the same client's cheap requests too.
TEST_F(QuerySchedulerTest, ARequestOverItsSliceLeavesTheQuickLane) {
  QueryScheduler::Limits limits = SmallLimits(4, 1, 2);
  limits.reservedThreads = 1;
  Make(limits);
  EXPECT_TRUE(SubmitTask(std::make_unique<OverSliceTask>(m_board, "q0"), "G", kPlain).empty());
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->MovedOn() == 1u; }));
  EXPECT_EQ(m_scheduler->Running(kExpensive), 1);
  EXPECT_EQ(m_scheduler->Running(kPlain), 0);
  // The expensive lane's thread is taken: the next ones wait there, not on
  // a plain thread; the third finds the room full and is refused.
  for (const char* name : {"q1", "q2", "q3"}) {
    EXPECT_TRUE(SubmitTask(std::make_unique<OverSliceTask>(m_board, name), "G", kPlain).empty());
    ASSERT_TRUE(WaitFor([&] { return HasStarted(name) && m_scheduler->Running(kPlain) == 0; })) << name;
  }
  EXPECT_EQ(m_scheduler->HandedOver(), 3u);
  EXPECT_EQ(m_scheduler->Waiting(kExpensive), 2u);
  EXPECT_TRUE(HasStarted("busy:q3>"));
  // q0's request again: known costly, it goes to the expensive lane at once,
  // and finds its room full.
  EXPECT_EQ(Submit("q0-again", "G", kPlain, 0, "request q0"), std::vector<std::string>{"q0-again"});
  EXPECT_FALSE(HasStarted("q0-again"));
  // Three plain threads for the same client's cheap requests.
  for (const char* name : {"p0", "p1", "p2"}) EXPECT_TRUE(Submit(name, "G").empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("p0") && HasStarted("p1") && HasStarted("p2"); }));
  for (const char* name : {"p0", "p1", "p2"}) m_board.Open(name);
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Running(kPlain) == 0; }));
  // The one running in the expensive lane ends: the waiting ones follow,
  // once each, in the expensive lane.
  m_board.Open("q0");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("q1>"); }));
  EXPECT_EQ(m_scheduler->Running(kExpensive), 1);
  EXPECT_FALSE(HasStarted("q2>"));
  m_board.Open("q1>");
  ASSERT_TRUE(WaitFor([&] { return HasStarted("q2>"); }));
  m_board.Open("q2>");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->IsIdle(); }));
  EXPECT_EQ(m_scheduler->MovedOn(), 1u);
}

// Behind the gateway every visitor is one client: one address's large
// documents take every turn but the kept one, whatever their bytes allow,
// and its small document is built beside them. A document whose size was
// learned before is not even started until its bytes fit: it never takes
// the kept turn.
TEST_F(QuerySchedulerTest, OneAddressesLargeDocumentsLeaveTheKeptTurnToItsSmallOnes) {
  QueryScheduler::Limits limits = SmallLimits(8, 1, 20);
  limits.documentThreads = 4;
  limits.reservedThreads = 2;
  limits.documentBytes = 1000;  // never the bound here: the turns are
  limits.smallDocumentBytes = 2;
  Make(limits);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(Submit("a" + std::to_string(i), "G", kDocument, 4, "page-" + std::to_string(i)).empty());
  }
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 3u && m_scheduler->Waiting(kDocument) == 3u; }));
  EXPECT_EQ(m_scheduler->DocumentBytesHeld(), 12u);
  EXPECT_TRUE(Submit("small", "G", kDocument, 1, "small-page").empty());
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 4u; }));
  EXPECT_EQ(m_board.Holding().back(), "small");
  m_board.Open("small");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Running(kDocument) == 3; }));
  // The same page again: known large, it waits sized without a turn.
  const size_t startedBefore = m_board.Started().size();
  EXPECT_TRUE(Submit("again", "G", kDocument, 4, "page-0").empty());
  EXPECT_EQ(m_scheduler->Waiting(kDocument), 4u);
  EXPECT_EQ(m_scheduler->Running(kDocument), 3);
  EXPECT_EQ(m_board.Started().size(), startedBefore);
  // Its turn comes with its bytes, as the others' do.
  m_board.Open(1 << 10);
  ASSERT_TRUE(WaitFor([&] { return HasStarted("again"); }));
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->IsIdle(); }));
  EXPECT_FALSE(HasStarted("again+"));
}

// A pool of four threads: an expensive search and a large document take
// the two threads the heavy lanes may have; a small document still gets
// the kept turn, and a plain request a thread.
TEST_F(QuerySchedulerTest, ASmallPoolKeepsATurnForSmallDocuments) {
  Make(QueryScheduler::Limits::ForThreads(4, 4));
  const uint64_t large = 4u << 20;
  EXPECT_TRUE(Submit("e0", "G", kExpensive).empty());
  EXPECT_TRUE(Submit("big", "G", kDocument, large).empty());
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 1u && HasStarted("e0"); }));
  EXPECT_TRUE(Submit("big2", "G", kDocument, large, "big2").empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("big2") && m_scheduler->Waiting(kDocument) == 1u; }));
  EXPECT_TRUE(Submit("small", "G", kDocument, 1000).empty());
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 2u; }));
  EXPECT_EQ(m_board.Holding().back(), "small");
  EXPECT_TRUE(Submit("p0", "G").empty());
  ASSERT_TRUE(WaitFor([&] { return HasStarted("p0"); }));
  EXPECT_EQ(m_scheduler->Running(), 4);
}

// A large document that waits for its bytes and whose client has gone is
// dropped by the loop's sweep and when its turn comes, never built.
TEST_F(QuerySchedulerTest, AGoneClientsSizedDocumentLeavesTheWaitingRoom) {
  QueryScheduler::Limits limits = SmallLimits(4, 1, 10);
  limits.documentThreads = 2;
  limits.documentBytes = 10;
  limits.smallDocumentBytes = 2;
  Make(limits);
  EXPECT_TRUE(Submit("d0", "A", kDocument, 6).empty());
  ASSERT_TRUE(WaitFor([&] { return m_board.Holding().size() == 1u; }));
  EXPECT_TRUE(Submit("d1", "B", kDocument, 6).empty());
  EXPECT_TRUE(Submit("d2", "C", kDocument, 6).empty());
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->Waiting(kDocument) == 2u && m_scheduler->Running(kDocument) == 1; }));
  {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.gone.insert("d1+");
  }
  EXPECT_EQ(m_scheduler->DropGoneClients(), 1u);
  EXPECT_EQ(m_scheduler->Waiting(kDocument), 1u);
  {
    std::lock_guard<std::mutex> lock(m_board.mutex);
    m_board.gone.insert("d2+");
  }
  m_board.Open("d0");
  ASSERT_TRUE(WaitFor([&] { return m_scheduler->IsIdle(); }));
  EXPECT_EQ(m_scheduler->GoneDropped(), 2u);
  EXPECT_FALSE(HasStarted("d1+"));
  EXPECT_FALSE(HasStarted("d2+"));
}

// The slice's measure: bytes of pages before a parse, processor time for
// the rest; asked once when used up; a stop stays a stop.
TEST(WorkSliceTest, ASliceIsUsedUpByBytesOrTimeAndAsksOnce) {
  using vorn::search::CountSliceWork;
  using vorn::search::CountSliceWorkOften;
  using vorn::search::SliceStopped;
  using vorn::search::WorkSlice;
  using vorn::search::WorkSliceScope;
  EXPECT_TRUE(CountSliceWork(1u << 30));  // no slice: nothing is counted
  int asked = 0;
  {
    WorkSlice slice(std::chrono::hours(1), 100, [&] { return ++asked, false; });
    const WorkSliceScope scope(slice);
    EXPECT_TRUE(CountSliceWork(60));
    EXPECT_TRUE(CountSliceWork(40));
    EXPECT_FALSE(CountSliceWork(1));  // 101 bytes: over, and told to stop
    EXPECT_FALSE(CountSliceWorkOften());
    EXPECT_TRUE(SliceStopped());
    EXPECT_EQ(asked, 1);
  }
  EXPECT_FALSE(SliceStopped());
  {
    // Told to go on: from then on nothing stops it.
    WorkSlice slice(std::chrono::nanoseconds(0), 1u << 30, [&] { return ++asked, true; });
    const WorkSliceScope scope(slice);
    EXPECT_TRUE(CountSliceWorkOften());
    EXPECT_TRUE(CountSliceWork(1u << 31));
    EXPECT_TRUE(slice.IsUsedUp());
    EXPECT_FALSE(slice.Stopped());
    EXPECT_EQ(asked, 2);
  }
}

TEST(QueryLimitsTest, ThePoolIsSharedOutByItsSize) {
  struct Row {
    int threads;
    int expensive, documents, reserved;
    size_t plainWaiting, expensiveWaiting, documentWaiting;
  };
  const std::vector<Row> rows = {
      // From two threads on, two document turns: one kept for small ones.
      {1, 1, 1, 0, 4, 8, 8},        {2, 1, 2, 1, 8, 8, 16},      {3, 1, 2, 1, 12, 8, 16},
      {4, 1, 2, 2, 16, 8, 16},
      {10, 2, 4, 4, 40, 16, 32},    {20, 5, 4, 11, 80, 40, 32},
  };
  for (const Row& row : rows) {
    const QueryScheduler::Limits limits = QueryScheduler::Limits::ForThreads(row.threads, 4);
    EXPECT_EQ(limits.threads, row.threads);
    EXPECT_EQ(limits.expensiveThreads, row.expensive) << row.threads;
    EXPECT_EQ(limits.documentThreads, row.documents) << row.threads;
    EXPECT_EQ(limits.reservedThreads, row.reserved) << row.threads;
    EXPECT_EQ(limits.plainWaiting, row.plainWaiting) << row.threads;
    EXPECT_EQ(limits.expensiveWaiting, row.expensiveWaiting) << row.threads;
    EXPECT_EQ(limits.documentWaiting, row.documentWaiting) << row.threads;
  }
}

TEST(QueryLaneTest, EachRequestHasTheLaneOfWhatItAsks) {
  struct Case {
    std::string request;
    QueryLane lane;
  };
  const std::vector<Case> cases = {
      {"1\nP\n0\n0\n1\n10\n0\nbrown fox\n", kPlain},
      {"1\nP\n0\n0\n1\n10\n0\nbro*\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n1\n\nb?own\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\nbrown /s2 fox\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\nbrown NEAR fox\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\nnearly\n", kPlain},
      // "near" next to a parenthesis is the operator too.
      {"1\nP\n0\n0\n1\n10\n0\n(near fox)\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\nbrown (near\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\n(brown)near(fox)\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\n(nearby)\n", kPlain},
      {"1\nP\n0\n0\n1\n10\n0\nbrown ^ fox\n", kExpensive},
      // The type as the query task reads it: blanks, a sign, leading zeros.
      {"01\nP\n0\n0\n1\n10\n0\nbro*\n", kExpensive},
      {"+1\nP\n0\n0\n1\n10\n0\nbro*\n", kExpensive},
      {" 1\r\nP\n0\n0\n1\n10\n0\nbro*\n", kExpensive},
      {"10\nP\n0\n0\n1\n10\n0\nbro*\n", kPlain},
      // Documents, however they are written.
      {"3\nP\n1\n0\n1\n10\n0\n", kDocument},
      {"03\nP\n1\n0\n1\n10\n0\n", kDocument},
      {"+3\r\nP\n1\n0\n1\n10\n0\n", kDocument},
      {"3", kDocument},
      // Neither: the project and number lines are not looked at.
      {"10\nP*\n0\n10\n1\n", kPlain},
      {"4\nP\n1\n0\n1\n10\n", kPlain},
      {"11\nP\n0\n10\nab*\n", kPlain},
      {"5\nP\n1\n0\n1\n10\n0\n", kPlain},
      {"", kPlain},
      // The first guess only: a passage of a word deep in a large page, a
      // page of passages, first words, a dictionary page look plain; their
      // work is measured on the thread (ARequestOverItsSliceLeavesTheQuickLane).
      {"1\nP\n0\n0\n3\n10\n0\nzqbigend\n", kPlain},
      {"4\nP\n1001\n0\n3\n10\n", kPlain},
      {"1\nP\n0\n0\n2\n10\n0\nthe\n", kPlain},
      {"11\nP\n2\n100\nzqbigend\n", kPlain},
      // Costly by what the page asks for: many extracts or many titles.
      {"1\nP\n0\n0\n2\n100000\n0\nthe\n", kExpensive},
      {"1\nP\n0\n0\n3\n100\n0\nthe\n", kExpensive},
      {"1\nP\n0\n0\n2\n50\n0\nthe\n", kPlain},
      {"1\nP\n0\n0\n1\n100000\n0\nthe\n", kExpensive},
      {"1\nP\n0\n0\n1\n500\n0\nthe\n", kPlain},
      {"4\nP\n1001\n0\n2\n1000\n", kExpensive},
      {"5\nP\n1001\n0\n3\n1000\n0\n", kExpensive},
      {"3\nP\n1001\n0\n3\n100000\n0\n", kDocument},
      {"10\nP\n0\n100000\n0\n", kPlain},
      // Costly by its text: a long Boolean search.
      {"1\nP\n0\n0\n1\n10\n0\na b c d e f g h i j k l m n o p\n", kPlain},
      {"1\nP\n0\n0\n1\n10\n0\na b c d e f g h i j k l m n o p q\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n1\na or b or c or d or e or f\n(g or h) and not i\n", kExpensive},
      {"1\nP\n0\n0\n1\n10\n0\n" + std::string(600, 'x') + "\n", kExpensive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LaneOfRequest(c.request), c.lane) << c.request;
    EXPECT_EQ(IsExpensiveRequest(c.request), c.lane == kExpensive) << c.request;
  }
}

// The requests the event loop may answer itself: plain searches and pages
// of stored lists that list titles only, and dictionary pages; never
// documents, expensive searches, first words or passages.
TEST(QueryLaneTest, QuickRequestsListTitlesOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1\nP\n0\n0\n1\n10\n0\nbrown fox\n", true},
      {"1\nP\n0\n0\n01\n10\n0\nbrown fox\n", true},
      {"1\r\nP\r\n0\r\n0\r\n1\r\n10\r\n0\r\nbrown\r\n", true},
      {"1\nP\n0\n0\n2\n10\n0\nbrown fox\n", false},  // first words
      {"1\nP\n0\n0\n3\n10\n0\nbrown fox\n", false},  // passages
      {"1\nP\n0\n0\n1\n10\n0\nbro*\n", false},
      {"1\nP\n0\n0\n1\n10\n0\nbrown near fox\n", false},
      {"4\nP\n1001\n2\n1\n10\n", true},
      {"4\nP\n1001\n2\n3\n10\n", false},
      {"3\nP\n1001\n0\n1\n10\n1\n", false},  // a document
      {"5\nP\n1001\n0\n1\n10\n1\n", false},
      {"10\nP\n0\n10\n1\n", true},
      {"11\nP\n0\n10\nab*\n", true},
      // Cut short before the list type, or nothing at all.
      {"1\nP\n0\n0", false},
      {"1\nP\n0\n0\n", false},
      {"4\nP", false},
      {"", false},
      {"2\nP\n0\n0\n1\n10\n", false},
      // Titles only, but too many for the loop.
      {"1\nP\n0\n0\n1\n100000\n0\nthe\n", false},
      {"4\nP\n1001\n2\n1\n5000\n", false},
  };
  for (const auto& [request, quick] : cases) EXPECT_EQ(IsQuickRequest(request), quick) << request;
}

}  // namespace
