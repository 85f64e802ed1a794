/*
 * Steps through a document set by remembering the current text number and asking the set for its
 * neighbour at each move. The constructors add a holder and the destructor releases it, so the set
 * outlives the cursor.
 */
#include "search/results/result_cursor.h"

#include "search/results/result_list.h"
#include "search/results/result_set.h"

namespace vorn::search {

CVornResultListCursor::CVornResultListCursor(CVornRealResultList* set) : m_set(set) {
  if (m_set != nullptr) m_set->AddRef();
}

CVornResultListCursor::CVornResultListCursor(const CVornResultList& list) : m_set(list.GetSet()) {
  if (m_set != nullptr) m_set->AddRef();
}

CVornResultListCursor::~CVornResultListCursor() {
  if (m_set != nullptr) m_set->Release();
}

int32_t CVornResultListCursor::First() {
  m_current = m_set != nullptr ? m_set->First() : -1;
  return m_current;
}

int32_t CVornResultListCursor::Next() {
  if (m_set == nullptr || m_current < 0) return -1;
  m_current = m_set->Next(static_cast<uint32_t>(m_current));
  return m_current;
}

int32_t CVornResultListCursor::Prev() {
  if (m_set == nullptr || m_current < 0) return -1;
  m_current = m_set->Prev(static_cast<uint32_t>(m_current));
  return m_current;
}

// In a set of 3, 7 and 9 with the cursor on 7, removing 7 moves it to 9, or to 3 when 9 is gone
// too. A cursor with no current text starts at the first.
int32_t CVornResultListCursor::Current() {
  if (m_set == nullptr) return -1;
  if (m_current >= 0 && m_set->Test(static_cast<uint32_t>(m_current))) return m_current;
  int32_t t = m_current >= 0 ? m_set->Next(static_cast<uint32_t>(m_current)) : m_set->First();
  if (t < 0 && m_current >= 0) t = m_set->Prev(static_cast<uint32_t>(m_current));
  m_current = t;
  return m_current;
}

}  // namespace vorn::search
