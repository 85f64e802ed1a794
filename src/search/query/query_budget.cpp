/*
 * Counts the work of a query on the current thread and tells it to stop at a limit. QueryWorkScope
 * installs a budget in t_budget, and the free charging functions use that one; with none installed
 * they allow everything. The first limit hit is recorded by Spend and stays, so later charges
 * return false too.
 */
#include "search/query/query_budget.h"

#include <limits>

#include "platform/thread_resources.h"
#include "search/query/work_slice.h"

namespace vorn::search {

namespace {
thread_local QueryWorkBudget* t_budget = nullptr;
thread_local QueryWorkDone t_lastWork;
}  // namespace

void QueryWorkBudget::NoteField(int field) {
  // Frozen once exceeded, so m_field keeps the last field noted up to then.
  if (field >= 0 && !m_exceeded) m_field = field;
}

void QueryWorkBudget::StartClock() {
  // Negative means not started; a second scope on the same budget keeps the first start.
  if (m_cpuStart.count() < 0) m_cpuStart = vorn::platform::ThreadCpuTime();
}

bool QueryWorkBudget::WithinTime(uint64_t n) {
  if (m_cpuStart.count() < 0) return true;
  m_sinceCheck += n;
  // The clock is read only after kCpuCheckEvery units of work, so an overrun is noticed at the
  // next reading, not at once.
  if (m_sinceCheck < kCpuCheckEvery) return true;
  m_sinceCheck = 0;
  return vorn::platform::ThreadCpuTime() - m_cpuStart <= m_cpuLimit;
}

void QueryWorkBudget::Spend(Limit limit, std::string_view term, uint64_t wanted) {
  if (m_exceeded) return;
  m_exceeded = true;
  m_limit = limit;
  m_term = term;
  m_wanted = wanted;
}

// Ten expansions count as 640 units towards the next clock reading, against 10 for ten positions.
bool QueryWorkBudget::ChargeExpansions(uint64_t n, int field) {
  NoteField(field);
  m_expansions += n;
  // An expansion costs a look-up in the word index: worth many positions.
  if (m_expansions > m_expansionLimit) {
    Spend(Limit::kExpansions, m_current, n);
  } else if (!WithinTime(n * 64)) {
    Spend(Limit::kTime, m_current, 0);
  } else if (!CountSliceWorkOften()) {
    Spend(Limit::kSlice, m_current, 0);
  }
  return !m_exceeded;
}

bool QueryWorkBudget::ChargePositions(uint64_t n, int field) {
  NoteField(field);
  m_positions += n;
  if (m_positions > m_positionLimit) {
    Spend(Limit::kPositions, m_current, m_positions);
  } else if (!WithinTime(n)) {
    Spend(Limit::kTime, m_current, 0);
  } else if (!CountSliceWorkOften()) {
    Spend(Limit::kSlice, m_current, 0);
  }
  return !m_exceeded;
}

bool QueryWorkBudget::FitsPositions(uint64_t n, std::string_view term) {
  // Asks without charging. Subtracting keeps a huge n from overflowing the sum, and the test
  // before it keeps the subtraction from wrapping. With a limit of 1000 and 900 used, 100 fits;
  // 101 does not and marks the budget exceeded.
  if (!m_exceeded && m_positions <= m_positionLimit && n <= m_positionLimit - m_positions) return true;
  Spend(Limit::kPositions, term, m_positions + n);
  return false;
}

QueryWorkScope::QueryWorkScope(QueryWorkBudget& budget) : m_previous(t_budget) {
  budget.StartClock();
  t_budget = &budget;
}

QueryWorkScope::~QueryWorkScope() {
  // With nested scopes the outer one ends last, so its totals replace the inner ones.
  if (t_budget != nullptr) t_lastWork = QueryWorkDone{t_budget->GetExpansions(), t_budget->GetPositions()};
  t_budget = m_previous;
}

QueryWorkTerm::QueryWorkTerm(std::string_view term) {
  if (t_budget == nullptr) return;
  m_previous = t_budget->GetCurrentTerm();
  t_budget->SetCurrentTerm(term);
}

// Restores the outer term in whatever budget is current, so a term must end before the scope it
// was opened in.
QueryWorkTerm::~QueryWorkTerm() {
  if (t_budget != nullptr) t_budget->SetCurrentTerm(m_previous);
}

QueryWorkDone TakeLastQueryWork() {
  const QueryWorkDone last = t_lastWork;
  t_lastWork = QueryWorkDone{};
  return last;
}

QueryWorkBudget* CurrentQueryWork() { return t_budget; }

bool QueryChargeExpansions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargeExpansions(n, field); }

bool QueryChargePositions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargePositions(n, field); }

bool QueryFitsPositions(uint64_t n, std::string_view term) {
  return t_budget == nullptr || t_budget->FitsPositions(n, term);
}

uint64_t QueryPositionsLeft() {
  if (t_budget == nullptr) return std::numeric_limits<uint64_t>::max();
  if (t_budget->Exceeded() || t_budget->GetPositions() >= t_budget->GetPositionLimit()) return 0;
  return t_budget->GetPositionLimit() - t_budget->GetPositions();
}

bool QueryWorkExceeded() { return t_budget != nullptr && t_budget->Exceeded(); }

}  // namespace vorn::search
