/*
 * Keeps the project rows in the order they were added and visits them as one list.
 */
#include "message/db_list.h"

#include "message/field_codec.h"

namespace vorn::message {

void DBList::Visit(FieldVisitor& visitor) {
  visitor.Text("NAME", name);
  visitor.Number("STAT", status);
  visitor.Number("LAST", last);
  visitor.Number("NEXT", next);
}

CVornDBList::CVornDBList(int capacity) : CVornAbstractTypeTransaction(MSG_DBLS) {
  if (capacity > 0) m_rows.reserve(static_cast<size_t>(capacity));
}

// The pointer leads into m_rows, so a later AddRow can leave it dangling.
const DBList* CVornDBList::GetRow(int i) const {
  return i >= 0 && i < GetRowCount() ? &m_rows[static_cast<size_t>(i)] : nullptr;
}

void CVornDBList::VisitFields(FieldVisitor& visitor) { VisitRows(visitor, "lDBS", m_rows); }

}  // namespace vorn::message
