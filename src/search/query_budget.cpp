#include "search/query_budget.h"

namespace {
thread_local QueryWorkBudget* t_budget = nullptr;
}  // namespace

void QueryWorkBudget::NoteField(int field) {
  if (field >= 0 && !m_exceeded) m_field = field;
}

bool QueryWorkBudget::ChargeExpansions(uint64_t n, int field) {
  NoteField(field);
  m_expansions += n;
  if (m_expansions > m_expansionLimit) m_exceeded = true;
  return !m_exceeded;
}

bool QueryWorkBudget::ChargePositions(uint64_t n, int field) {
  NoteField(field);
  m_positions += n;
  if (m_positions > m_positionLimit) m_exceeded = true;
  return !m_exceeded;
}

QueryWorkScope::QueryWorkScope(QueryWorkBudget& budget) : m_previous(t_budget) { t_budget = &budget; }

QueryWorkScope::~QueryWorkScope() { t_budget = m_previous; }

QueryWorkBudget* CurrentQueryWork() { return t_budget; }

bool QueryChargeExpansions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargeExpansions(n, field); }

bool QueryChargePositions(uint64_t n, int field) { return t_budget == nullptr || t_budget->ChargePositions(n, field); }

bool QueryWorkExceeded() { return t_budget != nullptr && t_budget->Exceeded(); }
