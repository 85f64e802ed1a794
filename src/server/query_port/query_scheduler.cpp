#include "server/query_port/query_scheduler.h"

#include <algorithm>

#include "platform/thread_resources.h"
#include "search/query/query_budget.h"
#include "server/loop/socket_io.h"

namespace vorn::tarvind {
namespace {

// The work after which a search may leave a peak of free heap worth giving
// back: an eighth of the default budget (hits take 16 bytes a position, and
// an expansion a word's document set).
constexpr uint64_t kPeakPositions = search::QueryWorkBudget::kDefaultPositions / 8;
constexpr uint64_t kPeakExpansions = search::QueryWorkBudget::kDefaultExpansions / 8;

// The lines of a request: type, project, five numbers, then the field texts.
constexpr size_t kFirstFieldLine = 7;

bool HasExpensiveOperator(std::string_view text) {
  if (text.find_first_of("*?!/^|") != std::string_view::npos) return true;
  // "near" as a word, in any case.
  for (size_t at = 0; at + 4 <= text.size(); ++at) {
    const bool start = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '(';
    const bool end = at + 4 == text.size() || text[at + 4] == ' ' || text[at + 4] == '\t' || text[at + 4] == ')';
    if (!start || !end) continue;
    std::string word(text.substr(at, 4));
    std::transform(word.begin(), word.end(), word.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (word == "near") return true;
  }
  return false;
}

// The query type: the first line, read as the query task reads it.
int RequestType(std::string_view request) {
  return ParseLenientNumber(request.substr(0, std::min(request.find('\n'), request.size())));
}

}  // namespace

bool IsExpensiveRequest(std::string_view request) {
  if (RequestType(request) != 1) return false;
  size_t line = 0;
  size_t start = 0;
  while (start <= request.size()) {
    size_t end = request.find('\n', start);
    if (end == std::string_view::npos) end = request.size();
    if (line >= kFirstFieldLine && HasExpensiveOperator(request.substr(start, end - start))) return true;
    ++line;
    start = end + 1;
  }
  return false;
}

bool IsQuickRequest(std::string_view request) {
  const int type = RequestType(request);
  if (type == 10 || type == 11) return true;
  if (type != 1 && type != 4) return false;
  if (type == 1 && IsExpensiveRequest(request)) return false;
  // The list type (line 5): titles only.
  size_t start = 0;
  for (int line = 0; line < 4; ++line) {
    const size_t end = request.find('\n', start);
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
  const size_t end = std::min(request.find('\n', start), request.size());
  return ParseLenientNumber(request.substr(start, end - start)) == 1;
}

QueryLane LaneOfRequest(std::string_view request) {
  if (RequestType(request) == 3) return QueryLane::kDocument;
  return IsExpensiveRequest(request) ? QueryLane::kExpensive : QueryLane::kPlain;
}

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

// ---- QueryScheduler

QueryScheduler::Limits QueryScheduler::Limits::ForThreads(int threads, size_t perThread) {
  Limits limits;
  limits.threads = std::max(1, threads);
  limits.expensiveThreads = std::max(1, limits.threads / 4);
  limits.documentThreads = std::clamp(limits.threads * 2 / 5, 1, DocumentTurns::kConcurrentDocuments);
  limits.reservedThreads =
      limits.threads == 1
          ? 0
          : std::clamp(limits.threads - limits.expensiveThreads - limits.documentThreads, 1, limits.threads - 1);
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
      m_documents(m_limits.documentThreads, m_limits.documentBytes) {}

QueryScheduler::~QueryScheduler() { Stop(); }

void QueryScheduler::Stop() {
  std::vector<std::map<std::string, std::deque<WaitingTask>>> dropped;
  std::deque<WaitingTask> droppedDocuments;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    for (Lane& lane : m_lanes) {
      dropped.push_back(std::move(lane.queues));
      lane.queues.clear();
      lane.waiting = 0;
    }
    droppedDocuments.swap(m_sizedDocuments);
  }
  // Deleted outside the lock: each closes its socket.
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

bool QueryScheduler::HasThreadLocked(QueryLane lane) const {
  if (RunningLocked() >= m_limits.threads) return false;
  switch (lane) {
    case QueryLane::kPlain:
      return true;
    case QueryLane::kExpensive:
    case QueryLane::kDocument: {
      // Together they leave the reserved threads to plain requests.
      const int expensive = LaneState(QueryLane::kExpensive).running;
      const int documents = LaneState(QueryLane::kDocument).running;
      if (expensive + documents >= m_limits.threads - m_limits.reservedThreads) return false;
      return lane == QueryLane::kExpensive ? expensive < m_limits.expensiveThreads
                                            : documents < m_documents.Turns();
    }
  }
  return false;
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

bool QueryScheduler::MakeRoomLocked(Lane& lane, size_t room, const std::string& client,
                                    std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  if (lane.waiting < room) return true;
  // Full: the client that holds the most places gives up its newest one,
  // when it holds more than this client does.
  const auto own = lane.queues.find(client);
  const size_t ownCount = own == lane.queues.end() ? 0 : own->second.size();
  auto heaviest = lane.queues.end();
  for (auto it = lane.queues.begin(); it != lane.queues.end(); ++it) {
    if (heaviest == lane.queues.end() || it->second.size() > heaviest->second.size()) heaviest = it;
  }
  if (heaviest == lane.queues.end() || heaviest == own || heaviest->second.size() <= ownCount) return false;
  refused.push_back(std::move(heaviest->second.back().task));
  heaviest->second.pop_back();
  --lane.waiting;
  if (heaviest->second.empty()) lane.queues.erase(heaviest);
  return true;
}

void QueryScheduler::Submit(std::unique_ptr<SchedulableTask> task, const std::string& client, QueryLane laneOf,
                            std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped) {
    refused.push_back(std::move(task));
    return;
  }
  task->m_lane = laneOf;
  task->m_client = client;
  task->m_bytes = 0;
  Lane& lane = LaneState(laneOf);
  // Nobody waits in its lane: it runs now, when its lane may start one.
  if (lane.waiting == 0 && HasThreadLocked(laneOf) &&
      (laneOf != QueryLane::kDocument || m_documents.CanStartUnknown())) {
    lane.lastServed = client;
    StartLocked(std::move(task), 0);
    return;
  }
  const auto now = Clock::now();
  if (m_limits.maxWait.count() > 0) {
    for (const auto& [name, queue] : lane.queues) {
      if (now - queue.front().since > m_limits.maxWait) {
        refused.push_back(std::move(task));  // the queue is not moving: no point in joining it
        return;
      }
    }
  }
  const size_t room = laneOf == QueryLane::kPlain       ? m_limits.plainWaiting
                      : laneOf == QueryLane::kExpensive ? m_limits.expensiveWaiting
                                                        : m_limits.documentWaiting;
  if (!MakeRoomLocked(lane, room, client, refused)) {
    refused.push_back(std::move(task));
    return;
  }
  lane.queues[client].push_back(WaitingTask{std::move(task), now});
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
  m_sizedDocuments.push_back(WaitingTask{std::move(again), Clock::now()});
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
  if (laneOf == QueryLane::kDocument) {
    // Documents that know their size go first, in order: one whose bytes
    // do not fit yet holds back every document after it.
    if (!m_sizedDocuments.empty()) {
      const uint64_t bytes = m_sizedDocuments.front().task->m_bytes;
      if (!m_documents.CanStart(bytes)) return false;
      std::unique_ptr<SchedulableTask> task = std::move(m_sizedDocuments.front().task);
      m_sizedDocuments.pop_front();
      --lane.waiting;
      StartLocked(std::move(task), bytes);
      return true;
    }
    if (!m_documents.CanStartUnknown()) return false;
  }
  // The next client in turn (after the one served last): its oldest request.
  auto it = lane.queues.upper_bound(lane.lastServed);
  if (it == lane.queues.end()) it = lane.queues.begin();
  std::unique_ptr<SchedulableTask> task = std::move(it->second.front().task);
  it->second.pop_front();
  --lane.waiting;
  lane.lastServed = it->first;
  if (it->second.empty()) lane.queues.erase(it);
  StartLocked(std::move(task), 0);
  return true;
}

}  // namespace vorn::tarvind
