#include "server/query_scheduler.h"

#include <algorithm>

#include "platform/thread_resources.h"
#include "search/query_budget.h"


namespace vorn::tarvind {
namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

bool IsExpensiveRequest(std::string_view request) {
  size_t line = 0;
  size_t start = 0;
  while (start <= request.size()) {
    size_t end = request.find('\n', start);
    if (end == std::string_view::npos) end = request.size();
    const std::string_view text = request.substr(start, end - start);
    if (line == 0) {
      size_t i = 0;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (text.substr(i, 1) != "1" || (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')) return false;
    } else if (line >= kFirstFieldLine && HasExpensiveOperator(text)) {
      return true;
    }
    ++line;
    start = end + 1;
  }
  return false;
}

QueryScheduler::QueryScheduler(CThreadPool& pool, Limits limits) : m_pool(pool), m_limits(limits) {}

QueryScheduler::~QueryScheduler() { Stop(); }

void QueryScheduler::Stop() {
  std::map<std::string, std::deque<WaitingTask>> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    dropped.swap(m_queues);
    m_waiting = 0;
  }
  // Deleted outside the lock: each closes its socket.
}

size_t QueryScheduler::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting;
}

int QueryScheduler::Running() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_running;
}

bool QueryScheduler::CanStartLocked(bool expensive) const {
  if (m_running >= m_limits.threads) return false;
  return !expensive || m_runningExpensive < m_limits.expensiveThreads;
}

void QueryScheduler::StartLocked(std::unique_ptr<SchedulableTask> task, bool expensive) {
  ++m_running;
  if (expensive) ++m_runningExpensive;
  task->SetOnDone([this, expensive] { Finished(expensive); });
  SchedulableTask* raw = task.release();
  // The pool may queue it for a moment: the thread whose task just ended
  // is still counted busy until its Run returns.
  if (m_pool.DoTask(raw, 1) != 0) return;
  // Refused (the pool is shutting down): the task is ours again.
  delete raw;
  --m_running;
  if (expensive) --m_runningExpensive;
}

void QueryScheduler::Submit(std::unique_ptr<SchedulableTask> task, const std::string& client, bool expensive,
                            std::vector<std::unique_ptr<SchedulableTask>>& refused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped) {
    refused.push_back(std::move(task));
    return;
  }
  // Nobody waits in its lane: it runs now.
  if (m_waiting == 0 && CanStartLocked(expensive)) {
    m_lastServed = client;
    StartLocked(std::move(task), expensive);
    return;
  }
  const auto now = Clock::now();
  if (m_limits.maxWait.count() > 0) {
    for (const auto& [name, queue] : m_queues) {
      if (!queue.empty() && now - queue.front().since > m_limits.maxWait) {
        refused.push_back(std::move(task));  // the queue is not moving: no point in joining it
        return;
      }
    }
  }
  if (m_waiting >= m_limits.maxWaiting) {
    // Full: the client that holds the most places gives up its newest one,
    // when it holds more than this client does.
    const auto own = m_queues.find(client);
    const size_t ownCount = own == m_queues.end() ? 0 : own->second.size();
    auto heaviest = m_queues.end();
    for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
      if (heaviest == m_queues.end() || it->second.size() > heaviest->second.size()) heaviest = it;
    }
    if (heaviest == m_queues.end() || heaviest == own || heaviest->second.size() <= ownCount) {
      refused.push_back(std::move(task));
      return;
    }
    refused.push_back(std::move(heaviest->second.back().task));
    heaviest->second.pop_back();
    --m_waiting;
    if (heaviest->second.empty()) m_queues.erase(heaviest);
  }
  m_queues[client].push_back(WaitingTask{std::move(task), expensive, now});
  ++m_waiting;
  DispatchLocked();
}

void QueryScheduler::Finished(bool expensive) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    if (expensive) --m_runningExpensive;
    if (!m_stopped) DispatchLocked();
  }
  // An expensive search's peak of memory need not stay with the process.
  // Giving the free heap back walks the heap and has every processor drop
  // the pages from its address cache, which cost a phrase search more than
  // the search itself: it is done only after a search whose work (counted
  // on this thread, which ran it) was large enough to leave a peak.
  const search::QueryWorkDone work = search::TakeLastQueryWork();
  if (expensive && (work.positions >= kPeakPositions || work.expansions >= kPeakExpansions)) {
    vorn::platform::ReleaseFreeMemory();
  }
}

void QueryScheduler::DispatchLocked() {
  while (m_waiting > 0 && m_running < m_limits.threads) {
    // The next client in turn (after the one served last) with a search
    // that may start now: its oldest such search.
    auto it = m_queues.upper_bound(m_lastServed);
    bool started = false;
    for (size_t seen = 0; seen < m_queues.size(); ++seen, ++it) {
      if (it == m_queues.end()) it = m_queues.begin();
      std::deque<WaitingTask>& queue = it->second;
      const auto runnable =
          std::find_if(queue.begin(), queue.end(), [&](const WaitingTask& w) { return CanStartLocked(w.expensive); });
      if (runnable == queue.end()) continue;
      std::unique_ptr<SchedulableTask> task = std::move(runnable->task);
      const bool expensive = runnable->expensive;
      queue.erase(runnable);
      --m_waiting;
      m_lastServed = it->first;
      // Leaves the loop before `it` moves on: it may name an erased entry.
      if (queue.empty()) m_queues.erase(it);
      StartLocked(std::move(task), expensive);
      started = true;
      break;
    }
    if (!started) return;  // only expensive searches wait, and their lane is full
  }
}

}  // namespace vorn::tarvind
