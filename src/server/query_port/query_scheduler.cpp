#include "server/query_port/query_scheduler.h"

#include <algorithm>

#include "platform/thread_resources.h"
#include "search/query/query_budget.h"

namespace vorn::tarvind {
namespace {

// The work after which a search may leave a peak of free heap worth giving
// back: an eighth of the default budget (hits take 16 bytes a position, and
// an expansion a word's document set).
constexpr uint64_t kPeakPositions = search::QueryWorkBudget::kDefaultPositions / 8;
constexpr uint64_t kPeakExpansions = search::QueryWorkBudget::kDefaultExpansions / 8;

}  // namespace

// ---- SchedulableTask

void SchedulableTask::Done() {
  if (m_scheduler != nullptr) m_scheduler->Finished(*this);
}

bool SchedulableTask::TakeDocumentBytes(uint64_t bytes) {
  return m_scheduler == nullptr || m_scheduler->TakeDocumentBytes(*this, bytes);
}

void SchedulableTask::WaitForDocumentBytes(std::unique_ptr<SchedulableTask> again, uint64_t bytes) {
  if (m_scheduler == nullptr) return;  // never asked to wait: `again` goes, and its socket closes
  again->m_client = m_client;
  m_scheduler->WaitForDocumentBytes(std::move(again), bytes);
}

bool SchedulableTask::MoveToExpensiveLane() {
  return m_scheduler == nullptr || m_scheduler->MoveToExpensiveLane(*this);
}

void SchedulableTask::WaitInExpensiveLane(std::unique_ptr<SchedulableTask> again,
                                          std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  if (m_scheduler == nullptr) {
    refused.push_back(std::move(again));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_scheduler->m_mutex);
    ++m_scheduler->m_handedOver;
  }
  m_scheduler->Submit(std::move(again), m_client, QueryLane::kExpensive, refused);
}

// ---- QueryScheduler

QueryScheduler::Limits QueryScheduler::Limits::ForThreads(int threads, size_t perThread) {
  Limits limits;
  limits.threads = std::max(1, threads);
  limits.expensiveThreads = std::max(1, limits.threads / 4);
  const int documents = std::clamp(limits.threads * 2 / 5, 1, DocumentTurns::kConcurrentDocuments);
  // Two turns at least (one kept for small documents) whenever there are
  // two threads; the kept one is not taken from the reserved threads.
  limits.documentThreads = std::max(documents, std::min(2, limits.threads));
  limits.reservedThreads =
      limits.threads == 1 ? 0
                          : std::clamp(limits.threads - limits.expensiveThreads - documents, 1, limits.threads - 1);
  limits.plainWaiting = static_cast<size_t>(limits.threads) * perThread;
  // Requests of the heavy lanes run long: more of them wait for each thread.
  limits.expensiveWaiting = static_cast<size_t>(limits.expensiveThreads) * perThread * 2;
  limits.documentWaiting = static_cast<size_t>(limits.documentThreads) * perThread * 2;
  return limits;
}

QueryScheduler::Limits QueryScheduler::Checked(Limits limits) {
  limits.threads = std::max(1, limits.threads);
  limits.expensiveThreads = std::clamp(limits.expensiveThreads, 1, limits.threads);
  limits.documentThreads = std::clamp(limits.documentThreads, 1, limits.threads);
  limits.reservedThreads = std::clamp(limits.reservedThreads, 0, limits.threads - 1);
  return limits;
}

QueryScheduler::QueryScheduler(CThreadPool& pool, Limits limits)
    : m_pool(pool),
      m_limits(Checked(limits)),
      m_documents(m_limits.documentThreads, m_limits.documentBytes, m_limits.smallDocumentBytes) {}

QueryScheduler::~QueryScheduler() { Stop(); }

// ---- ClientQueues

SchedulableTask* QueryScheduler::ClientQueues::Next() const {
  if (queues.empty()) return nullptr;
  auto it = queues.upper_bound(lastServed);
  if (it == queues.end()) it = queues.begin();
  return it->second.front().task.get();
}

std::unique_ptr<SchedulableTask> QueryScheduler::ClientQueues::PopNext() {
  if (queues.empty()) return nullptr;
  // The next client in turn (after the one served last): its oldest request.
  auto it = queues.upper_bound(lastServed);
  if (it == queues.end()) it = queues.begin();
  std::unique_ptr<SchedulableTask> task = std::move(it->second.front().task);
  it->second.pop_front();
  --size;
  lastServed = it->first;
  if (it->second.empty()) queues.erase(it);
  return task;
}

void QueryScheduler::ClientQueues::Push(const std::string& client, WaitingTask waiting) {
  queues[client].push_back(std::move(waiting));
  ++size;
}

void QueryScheduler::ClientQueues::TakeGone(std::vector<std::unique_ptr<SchedulableTask>>& gone) {
  for (auto it = queues.begin(); it != queues.end();) {
    std::deque<WaitingTask>& queue = it->second;
    for (auto at = queue.begin(); at != queue.end();) {
      if (at->task->HasClientGone()) {
        gone.push_back(std::move(at->task));
        at = queue.erase(at);
        --size;
      } else {
        ++at;
      }
    }
    it = queue.empty() ? queues.erase(it) : std::next(it);
  }
}

// ---- QueryScheduler

void QueryScheduler::Stop() {
  std::vector<ClientQueues> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    for (Lane& lane : m_lanes) {
      dropped.push_back(std::move(lane.queued));
      lane.queued = ClientQueues();
      lane.waiting = 0;
    }
    dropped.push_back(std::move(m_sizedDocuments));
    m_sizedDocuments = ClientQueues();
  }
  // Deleted outside the lock: each closes its socket.
}

void QueryScheduler::TakeGoneLocked(QueryLane laneOf, std::vector<std::unique_ptr<SchedulableTask>>& gone) {
  const size_t before = gone.size();
  Lane& lane = LaneState(laneOf);
  lane.queued.TakeGone(gone);
  if (laneOf == QueryLane::kDocument) m_sizedDocuments.TakeGone(gone);
  lane.waiting -= gone.size() - before;
  m_goneDropped += gone.size() - before;
}

size_t QueryScheduler::DropGoneClients() {
  std::vector<std::unique_ptr<SchedulableTask>> gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped) return 0;
  for (int lane = 0; lane < kQueryLanes; ++lane) TakeGoneLocked(static_cast<QueryLane>(lane), gone);
  return gone.size();  // each closes its socket as it goes (a close of a reset connection does not wait)
}

uint64_t QueryScheduler::GoneDropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_goneDropped;
}

uint64_t QueryScheduler::MovedOn() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_movedOn;
}

uint64_t QueryScheduler::HandedOver() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handedOver;
}

bool QueryScheduler::MoveToExpensiveLane(SchedulableTask& task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (task.m_lane != QueryLane::kPlain) return true;
  // The same request again goes to the expensive lane at once.
  NoteCostlyLocked(task.RequestKey());
  // It goes on where it is only on a thread the expensive lane could give
  // now, and never ahead of costly requests waiting for one.
  const Lane& expensive = LaneState(QueryLane::kExpensive);
  if (m_stopped || expensive.waiting != 0 || expensive.running >= m_limits.expensiveThreads ||
      HeavyRunningLocked() >= m_limits.threads - m_limits.reservedThreads) {
    return false;
  }
  --LaneState(QueryLane::kPlain).running;
  ++LaneState(QueryLane::kExpensive).running;
  task.m_lane = QueryLane::kExpensive;
  ++m_movedOn;
  return true;
}

void QueryScheduler::NoteCostlyLocked(const std::string& key) {
  if (key.empty()) return;
  if (m_knownCostly.size() >= kKnownRequests) m_knownCostly.clear();
  m_knownCostly[std::hash<std::string>()(key)] = Clock::now();
}

bool QueryScheduler::IsKnownCostlyLocked(const std::string& key) const {
  if (key.empty()) return false;
  const auto found = m_knownCostly.find(std::hash<std::string>()(key));
  return found != m_knownCostly.end() && Clock::now() - found->second < kKnownCostlyFor;
}

void QueryScheduler::NoteCostly(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  NoteCostlyLocked(key);
}

bool QueryScheduler::IsKnownCostly(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return IsKnownCostlyLocked(key);
}

bool QueryScheduler::IsIdle() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped || RunningLocked() != 0) return false;
  for (const Lane& lane : m_lanes) {
    if (lane.waiting != 0) return false;
  }
  return true;
}

size_t QueryScheduler::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t waiting = 0;
  for (const Lane& lane : m_lanes) waiting += lane.waiting;
  return waiting;
}

size_t QueryScheduler::Waiting(QueryLane lane) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return LaneState(lane).waiting;
}

int QueryScheduler::Running() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return RunningLocked();
}

int QueryScheduler::RunningLocked() const {
  int running = 0;
  for (const Lane& lane : m_lanes) running += lane.running;
  return running;
}

int QueryScheduler::Running(QueryLane lane) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return LaneState(lane).running;
}

uint64_t QueryScheduler::DocumentBytesHeld() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_documents.BytesHeld();
}

int QueryScheduler::HeavyRunningLocked() const {
  const int documents = LaneState(QueryLane::kDocument).running;
  const int large = m_documents.LargeRunning();
  // The kept turn is outside the count only while large documents are
  // built: what it guards small documents against.
  const int kept = large > 0 && documents > large ? 1 : 0;
  return LaneState(QueryLane::kExpensive).running + documents - kept;
}

bool QueryScheduler::HasThreadLocked(QueryLane lane) const {
  if (lane == QueryLane::kDocument) return HasDocumentThreadLocked(0);
  if (RunningLocked() >= m_limits.threads) return false;
  if (lane == QueryLane::kPlain) return true;
  // Together the heavy lanes leave the reserved threads to plain requests.
  return HeavyRunningLocked() < m_limits.threads - m_limits.reservedThreads &&
         LaneState(QueryLane::kExpensive).running < m_limits.expensiveThreads;
}

bool QueryScheduler::HasDocumentThreadLocked(uint64_t bytes) const {
  if (RunningLocked() >= m_limits.threads || LaneState(QueryLane::kDocument).running >= m_documents.Turns()) {
    return false;
  }
  if (HeavyRunningLocked() < m_limits.threads - m_limits.reservedThreads) return true;
  // The turn kept for small documents, when it is free and large ones are
  // built, is taken beside the heavy lanes' threads, by a document not
  // known to be large.
  const int large = m_documents.LargeRunning();
  const bool keptFree = large > 0 && LaneState(QueryLane::kDocument).running == large;
  return keptFree && !m_documents.IsLarge(bytes);
}

uint64_t QueryScheduler::KnownSizeLocked(const SchedulableTask& task) const {
  const std::string& key = task.RequestKey();
  if (key.empty()) return 0;
  const auto found = m_knownSizes.find(std::hash<std::string>()(key));
  return found == m_knownSizes.end() ? 0 : found->second;
}

void QueryScheduler::StartLocked(std::unique_ptr<SchedulableTask> task, uint64_t bytes) {
  const QueryLane lane = task->m_lane;
  ++LaneState(lane).running;
  if (lane == QueryLane::kDocument) m_documents.Start(bytes);
  task->m_bytes = bytes;
  task->m_scheduler = this;
  SchedulableTask* raw = task.release();
  // The pool may queue it for a moment: the thread whose task just ended
  // is still counted busy until its Run returns.
  if (m_pool.DoTask(raw, 1) != 0) return;
  // Refused (the pool is shutting down): the task is ours again.
  --LaneState(lane).running;
  if (lane == QueryLane::kDocument) m_documents.End(bytes);
  delete raw;
}

bool QueryScheduler::MakeRoomLocked(Lane& lane, size_t room, const std::string& client, const std::string& key,
                                    std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  if (lane.waiting < room) return true;
  // Full: the client that holds the most places gives up its newest one,
  // when it holds more than this client does.
  auto& queues = lane.queued.queues;
  const auto own = queues.find(client);
  const size_t ownCount = own == queues.end() ? 0 : own->second.size();
  auto heaviest = queues.end();
  for (auto it = queues.begin(); it != queues.end(); ++it) {
    if (heaviest == queues.end() || it->second.size() > heaviest->second.size()) heaviest = it;
  }
  if (heaviest == queues.end()) return false;
  if (heaviest == own || heaviest->second.size() <= ownCount) {
    return own != queues.end() && GiveUpRepeatLocked(lane, own->second, key, refused);
  }
  refused.push_back(std::move(heaviest->second.back().task));
  heaviest->second.pop_back();
  --lane.queued.size;
  --lane.waiting;
  if (heaviest->second.empty()) queues.erase(heaviest);
  return true;
}

bool QueryScheduler::GiveUpRepeatLocked(Lane& lane, std::deque<WaitingTask>& queue, const std::string& key,
                                        std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  // Behind the gateway every visitor is this one client: the request that
  // waits most often (one visitor's loop) gives its newest place to a
  // request that would wait less often, so the loop does not shut out the
  // other visitors (and a loop's newcomer never pushes out a visitor).
  // Requests are counted by reference to the keys the tasks hold: a room
  // full of long requests copies none of them.
  std::map<std::string_view, int> counts;
  for (const WaitingTask& waiting : queue) {
    const std::string& waitingKey = waiting.task->RequestKey();
    if (!waitingKey.empty()) ++counts[waitingKey];
  }
  std::string_view most;
  // The newcomer would wait this often, with itself.
  int mostCount = std::max(1, (key.empty() ? 0 : counts[key]) + 1);
  for (const auto& [waitingKey, count] : counts) {
    if (count > mostCount && waitingKey != key) {
      most = waitingKey;
      mostCount = count;
    }
  }
  if (most.empty()) return false;
  for (size_t at = queue.size(); at-- > 0;) {
    if (queue[at].task->RequestKey() != most) continue;
    refused.push_back(std::move(queue[at].task));
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
    --lane.queued.size;
    --lane.waiting;
    break;  // the queue still holds the repeated request: it is not empty
  }
  return true;
}

bool QueryScheduler::FindPlaceLocked(QueryLane laneOf, const std::string& client,
                                     std::unique_ptr<SchedulableTask>& task,
                                     std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  Lane& lane = LaneState(laneOf);
  const size_t room = laneOf == QueryLane::kPlain       ? m_limits.plainWaiting
                      : laneOf == QueryLane::kExpensive ? m_limits.expensiveWaiting
                                                        : m_limits.documentWaiting;
  // A full room first lets go of the requests nobody waits for any more.
  if (lane.waiting >= room) {
    std::vector<std::unique_ptr<SchedulableTask>> gone;
    TakeGoneLocked(laneOf, gone);
  }
  if (MakeRoomLocked(lane, room, client, task->RequestKey(), refused)) return true;
  refused.push_back(std::move(task));
  return false;
}

void QueryScheduler::Submit(std::unique_ptr<SchedulableTask> task, const std::string& client, QueryLane laneOf,
                            std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped) {
    refused.push_back(std::move(task));
    return;
  }
  if (laneOf == QueryLane::kPlain && !m_knownCostly.empty()) {
    if (IsKnownCostlyLocked(task->RequestKey())) {
      laneOf = QueryLane::kExpensive;
    }
  }
  task->m_lane = laneOf;
  task->m_client = client;
  task->m_bytes = 0;
  Lane& lane = LaneState(laneOf);
  // A document known to be large waits with the sized ones from the start:
  // it never takes the turn kept for small documents.
  if (const uint64_t known = laneOf == QueryLane::kDocument ? KnownSizeLocked(*task) : 0;
      m_documents.IsLarge(known)) {
    if (!FindPlaceLocked(laneOf, client, task, refused)) return;
    task->m_bytes = known;
    m_sizedDocuments.Push(client, WaitingTask{std::move(task), Clock::now()});
    ++lane.waiting;
    DispatchLocked();
    return;
  }
  // Nobody waits in its lane: it runs now, when its lane may start one.
  if (lane.waiting == 0 && HasThreadLocked(laneOf) &&
      (laneOf != QueryLane::kDocument || m_documents.CanStartUnknown())) {
    lane.queued.lastServed = client;
    StartLocked(std::move(task), 0);
    return;
  }
  const auto now = Clock::now();
  if (m_limits.maxWait.count() > 0) {
    for (const auto& [name, queue] : lane.queued.queues) {
      if (now - queue.front().since > m_limits.maxWait) {
        refused.push_back(std::move(task));  // the queue is not moving: no point in joining it
        return;
      }
    }
  }
  if (!FindPlaceLocked(laneOf, client, task, refused)) return;
  lane.queued.Push(client, WaitingTask{std::move(task), now});
  ++lane.waiting;
  DispatchLocked();
}

void QueryScheduler::Finished(SchedulableTask& task) {
  const QueryLane lane = task.m_lane;
  // An expensive search's peak of memory need not stay with the process.
  // Giving the free heap back walks the heap and has every processor drop
  // the pages from its address cache, which cost a phrase search more than
  // the search itself: it is done only after a search whose work (counted
  // on this thread, which ran it) was large enough to leave a peak. It is
  // done while the thread still counts as running: a request started on
  // its account would wait in the pool until this thread is free, behind
  // the whole walk.
  const search::QueryWorkDone work = search::TakeLastQueryWork();
  if (lane == QueryLane::kExpensive && (work.positions >= kPeakPositions || work.expansions >= kPeakExpansions)) {
    vorn::platform::ReleaseFreeMemory();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  --LaneState(lane).running;
  if (lane == QueryLane::kDocument) m_documents.End(task.m_bytes);
  task.m_bytes = 0;
  task.m_scheduler = nullptr;
  if (!m_stopped) DispatchLocked();
}

bool QueryScheduler::TakeDocumentBytes(SchedulableTask& task, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (task.m_lane != QueryLane::kDocument) return true;
  const uint64_t held = task.m_bytes;
  if (const std::string key = task.RequestKey(); !key.empty()) {
    if (m_knownSizes.size() >= kKnownRequests) m_knownSizes.clear();
    m_knownSizes[std::hash<std::string>()(key)] = bytes;
  }
  if (m_documents.IsLarge(bytes) && !m_documents.IsLarge(held)) {
    // A document that learns it is large while large ones wait for their
    // bytes joins them: it does not pass them.
    if (m_sizedDocuments.size != 0) return false;
    // One that started in the kept turn beside the heavy lanes' threads
    // leaves it at once.
    if (HeavyRunningLocked() >= m_limits.threads - m_limits.reservedThreads) return false;
  }
  if (!m_documents.Resize(held, bytes)) return false;
  task.m_bytes = bytes;
  if (bytes < held && !m_stopped) DispatchLocked();  // bytes came free
  return true;
}

void QueryScheduler::WaitForDocumentBytes(std::unique_ptr<SchedulableTask> again, uint64_t bytes) {
  again->m_lane = QueryLane::kDocument;
  again->m_bytes = bytes;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped) return;  // shutting down: dropped, its socket closes
  const std::string client = again->m_client;
  m_sizedDocuments.Push(client, WaitingTask{std::move(again), Clock::now()});
  ++LaneState(QueryLane::kDocument).waiting;
  DispatchLocked();
}

void QueryScheduler::DispatchLocked() {
  while (RunningLocked() < m_limits.threads) {
    // The next lane in turn that may start one of its requests.
    bool started = false;
    for (int step = 1; step <= kQueryLanes && !started; ++step) {
      const int lane = (m_lastLane + step) % kQueryLanes;
      if (DispatchLaneLocked(static_cast<QueryLane>(lane))) {
        m_lastLane = lane;
        started = true;
      }
    }
    if (!started) return;  // what waits is held by its lane's limits
  }
}

bool QueryScheduler::DispatchLaneLocked(QueryLane laneOf) {
  Lane& lane = LaneState(laneOf);
  if (lane.waiting == 0 || !HasThreadLocked(laneOf)) return false;
  std::unique_ptr<SchedulableTask> task;
  uint64_t bytes = 0;
  // Requests whose clients have gone are dropped on the way.
  const auto gone = [&](std::unique_ptr<SchedulableTask>& popped) {
    if (!popped->HasClientGone()) return false;
    ++m_goneDropped;
    popped.reset();  // its socket closes
    return true;
  };
  while (!task) {
    if (laneOf == QueryLane::kDocument) {
      // Large documents that know their size, clients in turn; the next
      // one holds back the other large ones until its bytes fit, not the
      // documents of unknown size (which may be small).
      if (const SchedulableTask* sized = m_sizedDocuments.Next();
          sized != nullptr && m_documents.CanStart(sized->m_bytes) && HasDocumentThreadLocked(sized->m_bytes)) {
        bytes = sized->m_bytes;
        task = m_sizedDocuments.PopNext();
        --lane.waiting;
        if (gone(task)) continue;
        break;
      }
      if (!m_documents.CanStartUnknown()) return false;
    }
    bytes = 0;
    task = lane.queued.PopNext();
    if (!task) return false;
    --lane.waiting;
    if (gone(task)) continue;
  }
  StartLocked(std::move(task), bytes);
  return true;
}

}  // namespace vorn::tarvind
