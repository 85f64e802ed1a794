#pragma once
// Requests waiting for a query thread. The pool runs at most its number of
// threads at once; what cannot run yet waits here, in one of three lanes,
// each with a bounded waiting room of its own (request_cost.h chooses):
//   plain      cheap searches, pages of stored lists, dictionary pages, and
//              everything else that is cheap;
//   expensive  costly requests: searches with wildcards, proximity or many
//              words, and list pages that ask for many titles or extracts;
//   document   document answers (query type 3; document_turns.h tells how
//              they wait for their turn and their bytes).
// Expensive searches and documents run on at most a few threads each, and
// together they always leave some threads (the reserved ones) to plain
// requests: a plain request starts at once whenever a thread is free and no
// plain request waits before it, and otherwise it waits only behind other
// plain requests, never in a room that expensive searches or documents
// fill. So the cheap requests of a client, or of the gateway through which
// every visitor comes from one address, keep flowing beside that same
// address's expensive loops and large documents.
//
// Within a lane there is one queue per client (the peer's address), served
// in turn, so a burst from one client cannot push everyone else's requests
// out. A waiting request whose client has gone (its connection was reset,
// as the gateway's is when its visitor leaves) is dropped and counted
// instead of being served: before it would start, when its lane is full,
// and on DropGoneClients. A thread that comes free goes to the lanes in turn (after the lane
// served last), each within its limits, so no lane starves another.
//
// When a lane's waiting room is full, a newcomer takes the place of the
// newest waiting request of the client that holds the most places in that
// lane, provided that client holds more than the newcomer's does; when its
// own client holds the most (behind the gateway every visitor is one
// client), it takes the newest place of that client's request that waits
// most often, more than once, if it differs from it (a visitor's loop of
// one request);
// otherwise the newcomer is refused. Refused requests come back to the caller, who
// answers them "server busy".
//
// Threads: Submit on the event loop; a task's end (Done) and the document
// calls on its query thread. One lock guards the state; the pool is called
// under it (the pool never calls back into the scheduler while it holds its
// own lock).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/query_port/document_turns.h"
#include "server/query_port/request_cost.h"
#include "support/runtime/thread_pool.h"

namespace vorn::tarvind {

class QueryScheduler;

inline constexpr int kQueryLanes = 3;

// A pool task that says when it is over (the scheduler's thread count goes
// down and the next waiting request starts), and through which a document
// answer asks for its bytes.
class SchedulableTask : public CThreadPoolTask {
 public:
  using CThreadPoolTask::CThreadPoolTask;

  QueryLane GetLane() const { return m_lane; }
  // Whether the client of a waiting request has gone: nobody would read
  // its answer.
  virtual bool HasClientGone() const { return false; }
  // What names the request (empty: nothing does): the same key again has
  // what was learned last time, a document's size, or that a plain-looking
  // request outgrew its slice.
  // Read under the scheduler's lock on every submission: a reference to
  // what the task holds anyway, never a copy of the request.
  virtual const std::string& RequestKey() const {
    static const std::string kNone;
    return kNone;
  }

 protected:
  // The last thing Run does.
  void Done();
  // A task of the document lane whose document weighs `bytes`: true when
  // it may build it now (the bytes are held for it until Done); false when
  // they do not fit beside the documents being built: the task then writes
  // nothing, gives its request to WaitForDocumentBytes and ends. Always
  // true for a task that no scheduler runs, or of another lane.
  bool TakeDocumentBytes(uint64_t bytes);
  // Puts `again` (the same request, with its socket) back in the document
  // lane, first in line, to start once `bytes` fit.
  void WaitForDocumentBytes(std::unique_ptr<SchedulableTask> again, uint64_t bytes);
  // A plain request that has used up its slice of work (query_task.h):
  // true when it goes on where it is, counted in the expensive lane from
  // now on (that lane had a thread and nobody waited in it); false when it
  // must stop. Always true for a task that no scheduler runs, or of
  // another lane.
  bool MoveToExpensiveLane();
  // Hands `again` (the same request, with its socket, its work thrown away)
  // to the expensive lane, where it waits its turn like any costly
  // request; the requests refused on its account (itself when that room is
  // full, or the one whose place it took) come back in `refused`, to be
  // answered busy. Without a scheduler `again` comes back refused.
  void WaitInExpensiveLane(std::unique_ptr<SchedulableTask> again,
                           std::vector<std::unique_ptr<SchedulableTask>>& refused);

 private:
  friend class QueryScheduler;
  QueryScheduler* m_scheduler = nullptr;  // while it runs under one
  QueryLane m_lane = QueryLane::kPlain;
  std::string m_client;
  uint64_t m_bytes = 0;  // document bytes: held while it runs, needed while it waits again
};

class QueryScheduler {
 public:
  struct Limits {
    int threads = 10;          // requests running at once
    int expensiveThreads = 2;  // of them, expensive searches at most
    int documentThreads = DocumentTurns::kConcurrentDocuments;  // of them, documents at most
    int reservedThreads = 4;   // of them, kept for plain requests (at most threads - 1)
    size_t plainWaiting = 40;  // requests waiting at once, per lane
    size_t expensiveWaiting = 16;
    size_t documentWaiting = 32;
    uint64_t documentBytes = DocumentTurns::kDocumentBytes;  // large documents built at once weigh at most this
    uint64_t smallDocumentBytes = DocumentTurns::kSmallDocumentBytes;  // a document up to this is small
    std::chrono::seconds maxWait{0};  // a queue older than this takes no more (0: no limit)

    // The limits of a pool of `threads`: the expensive lane a quarter of
    // them, documents up to four (fewer on a small pool), the rest (at
    // least one, unless there is only one) reserved; `perThread` waiting
    // places per thread of each lane.
    static Limits ForThreads(int threads, size_t perThread);
  };

  QueryScheduler(CThreadPool& pool, Limits limits);
  ~QueryScheduler();  // deletes the requests still waiting (their sockets close)
  QueryScheduler(const QueryScheduler&) = delete;
  QueryScheduler& operator=(const QueryScheduler&) = delete;

  // Runs the task now or lets it wait in its lane; the requests refused on
  // its account (the task itself, or the one whose place it took) are
  // appended to `refused`, still the caller's. A plain request that
  // outgrew its slice before (by its RequestKey) goes to the expensive lane
  // at once: a loop of it costs the quick lane one slice, not one a turn.
  void Submit(std::unique_ptr<SchedulableTask> task, const std::string& client, QueryLane lane,
              std::vector<std::unique_ptr<SchedulableTask>>& refused);

  // Drops the waiting requests and starts no more (shutdown, before the
  // pool waits for the running ones).
  void Stop();
  // Drops the waiting requests whose clients have gone; how many. From a
  // timer of the event loop.
  size_t DropGoneClients();
  // Waiting requests dropped so far because their clients had gone.
  uint64_t GoneDropped() const;
  // Plain requests that used up their slice so far: those that went on in
  // the expensive lane where they were, and those handed to its room.
  uint64_t MovedOn() const;
  uint64_t HandedOver() const;

  // Whether a request of this key outgrew its slice of the quick lane in
  // the last kKnownCostlyFor; and noting that one did (on the event loop,
  // which answers some requests itself).
  bool IsKnownCostly(const std::string& key) const;
  void NoteCostly(const std::string& key);

  // Nothing runs or waits (and not stopped).
  bool IsIdle() const;
  size_t Waiting() const;
  size_t Waiting(QueryLane lane) const;
  int Running() const;
  int Running(QueryLane lane) const;
  // The bytes of the documents being built.
  uint64_t DocumentBytesHeld() const;
  const Limits& GetLimits() const { return m_limits; }

 private:
  friend class SchedulableTask;
  using Clock = std::chrono::steady_clock;

  struct WaitingTask {
    std::unique_ptr<SchedulableTask> task;
    Clock::time_point since;
  };
  // Waiting requests, one queue per client, served in turn.
  struct ClientQueues {
    std::map<std::string, std::deque<WaitingTask>> queues;  // by client; none empty
    std::string lastServed;  // the client served last (the turn goes on after it)
    size_t size = 0;
    // The oldest request of the next client in turn; null when none waits.
    SchedulableTask* Next() const;
    std::unique_ptr<SchedulableTask> PopNext();
    void Push(const std::string& client, WaitingTask waiting);
    // Moves the requests whose clients have gone to `gone`.
    void TakeGone(std::vector<std::unique_ptr<SchedulableTask>>& gone);
  };
  struct Lane {
    ClientQueues queued;  // requests of unknown cost or size
    size_t waiting = 0;   // queued, and in the document lane the sized documents
    int running = 0;
  };

  static Limits Checked(Limits limits);
  // A task has ended: its thread, lane and bytes are free again.
  void Finished(SchedulableTask& task);
  bool TakeDocumentBytes(SchedulableTask& task, uint64_t bytes);
  void WaitForDocumentBytes(std::unique_ptr<SchedulableTask> again, uint64_t bytes);
  bool MoveToExpensiveLane(SchedulableTask& task);
  void NoteCostlyLocked(const std::string& key);
  bool IsKnownCostlyLocked(const std::string& key) const;
  // Starts waiting requests while threads are free. Needs m_mutex.
  void DispatchLocked();
  // Starts one waiting request of the lane; false when none may start.
  // Needs m_mutex.
  bool DispatchLaneLocked(QueryLane lane);
  // Hands one task to the pool, counted as running in its lane. Needs
  // m_mutex.
  void StartLocked(std::unique_ptr<SchedulableTask> task, uint64_t bytes);
  // Whether a request of the lane (a document of unknown size) may start
  // now, thread counts only.
  bool HasThreadLocked(QueryLane lane) const;
  // The same for a document of `bytes` (0: unknown).
  bool HasDocumentThreadLocked(uint64_t bytes) const;
  // Requests of the heavy lanes counted against the threads they leave to
  // plain requests: every expensive one and every document but, while
  // large ones are built, the one in the turn kept for small documents.
  // Needs m_mutex.
  int HeavyRunningLocked() const;
  // The size a document request learned last time (0: none). Needs
  // m_mutex.
  uint64_t KnownSizeLocked(const SchedulableTask& task) const;
  // Requests running in every lane. Needs m_mutex.
  int RunningLocked() const;
  // Moves the waiting requests of the lane whose clients have gone to
  // `gone`, counted. Needs m_mutex.
  void TakeGoneLocked(QueryLane lane, std::vector<std::unique_ptr<SchedulableTask>>& gone);
  // Makes room in a full lane: false when the newcomer is refused, else a
  // waiting request may have given its place (appended to `refused`).
  // A place in the lane's room for `task`: true when it may wait there;
  // else the task is appended to `refused`. Those whose places it took are
  // appended too. Needs m_mutex.
  bool FindPlaceLocked(QueryLane lane, const std::string& client, std::unique_ptr<SchedulableTask>& task,
                       std::vector<std::unique_ptr<SchedulableTask>>& refused);
  // `key`: the newcomer's RequestKey.
  bool MakeRoomLocked(Lane& lane, size_t room, const std::string& client, const std::string& key,
                      std::vector<std::unique_ptr<SchedulableTask>>& refused);
  // When the newcomer's own client holds the most places: of that client's
  // request that waits most often (more than once) and differs from the
  // newcomer, the newest gives up its place (appended to `refused`); false
  // when there is none. Needs m_mutex.
  bool GiveUpRepeatLocked(Lane& lane, std::deque<WaitingTask>& queue, const std::string& key,
                          std::vector<std::unique_ptr<SchedulableTask>>& refused);
  Lane& LaneState(QueryLane lane) { return m_lanes[static_cast<int>(lane)]; }
  const Lane& LaneState(QueryLane lane) const { return m_lanes[static_cast<int>(lane)]; }

  CThreadPool& m_pool;
  const Limits m_limits;
  mutable std::mutex m_mutex;
  Lane m_lanes[kQueryLanes];
  DocumentTurns m_documents;
  // Large documents that know their size and wait for their bytes, by
  // client; counted in the document lane's waiting.
  ClientQueues m_sizedDocuments;
  // What requests learned, by RequestKey: the sizes of documents, and the
  // plain-looking requests that outgrew their slice; bounded (each cleared
  // when full).
  // A request is known costly for a while after it outgrew its slice (a
  // slice may be outgrown once by chance, a cold cache or a busy machine):
  // a loop of it costs the quick lane one slice a while.
  // Keyed by a hash of the key: a request may be long, and a collision
  // costs no more than a wrong first guess.
  std::unordered_map<size_t, uint64_t> m_knownSizes;
  std::unordered_map<size_t, std::chrono::steady_clock::time_point> m_knownCostly;
  static constexpr size_t kKnownRequests = 4096;
  static constexpr std::chrono::seconds kKnownCostlyFor{30};
  uint64_t m_goneDropped = 0;
  uint64_t m_movedOn = 0;
  uint64_t m_handedOver = 0;
  int m_lastLane = 0;  // the lane served last
  bool m_stopped = false;
};

}  // namespace vorn::tarvind
