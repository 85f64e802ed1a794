/*
 * Counts the work a thread's query does against fixed limits. A scope puts its budget in a
 * thread-local pointer and restores the previous one on exit, leaving the final counts for one
 * later read. The free functions forward to the installed budget and grant the work when there is
 * none. Once a limit is passed the budget stays spent.
 */
#include "search/query_budget.h"

#include "platform/thread_resources.h"

namespace vorn::search {

namespace {
thread_local QueryWorkBudget* t_budget = nullptr;
thread_local QueryWorkDone t_lastWork;
}  // namespace

void QueryWorkBudget::NoteField(int field) {
  // Noted before the count grows, so the charge that passes the limit still records its own field.
  if (field >= 0 && !m_exceeded) m_field = field;
}

void QueryWorkBudget::StartClock() {
  if (m_cpuStart.count() < 0) m_cpuStart = vorn::platform::ThreadCpuTime();
}

bool QueryWorkBudget::WithinTime(uint64_t n) {
  if (m_cpuStart.count() < 0) return true;
  m_sinceCheck += n;
  if (m_sinceCheck < kCpuCheckEvery) return true;
  m_sinceCheck = 0;
  return vorn::platform::ThreadCpuTime() - m_cpuStart <= m_cpuLimit;
}

bool QueryWorkBudget::ChargeExpansions(uint64_t n, int field) {
  NoteField(field);
  // With the weight of 64, 64 expansions reach the 4,096 units at which the clock is read.
  m_expansions += n;
  // An expansion costs a look-up in the word index: worth many positions.
  if (m_expansions > m_expansionLimit || !WithinTime(n * 64)) m_exceeded = true;
  return !m_exceeded;
}

bool QueryWorkBudget::ChargePositions(uint64_t n, int field) {
  NoteField(field);
  m_positions += n;
  if (m_positions > m_positionLimit || !WithinTime(n)) m_exceeded = true;
  return !m_exceeded;
}

QueryWorkScope::QueryWorkScope(QueryWorkBudget& budget) : m_previous(t_budget) {
  budget.StartClock();
  t_budget = &budget;
}

QueryWorkScope::~QueryWorkScope() {
  if (t_budget != nullptr) t_lastWork = QueryWorkDone{t_budget->GetExpansions(), t_budget->GetPositions()};
  t_budget = m_previous;
}

QueryWorkDone TakeLastQueryWork() {
  const QueryWorkDone last = t_lastWork;
  t_lastWork = QueryWorkDone{};
  return last;
}

QueryWorkBudget* CurrentQueryWork() { return t_budget; }

bool QueryChargeExpansions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargeExpansions(n, field); }

bool QueryChargePositions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargePositions(n, field); }

bool QueryWorkExceeded() { return t_budget != nullptr && t_budget->Exceeded(); }

}  // namespace vorn::search
