#include "message/db_list.h"

#include "message/field_codec.h"

namespace vorn::message {

void DBList::Visit(FieldVisitor& visitor) {
  visitor.Text("NAME", name);
  if (visitor.Reading()) {
    std::string text;
    visitor.Text("STAT", text);
    if (visitor.Measuring() || !visitor.Good()) return VisitTimes(visitor);
    status = ParseLeadingNumber(text);
    // The note follows the number's digits and one blank.
    size_t at = text.find_first_not_of(" \t");
    if (at != std::string::npos && (text[at] == '-' || text[at] == '+')) ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    note = at < text.size() && text[at] == ' ' ? text.substr(at + 1) : std::string();
  } else {
    std::string text = FormatNumber(status);
    if (!note.empty()) text += " " + note;
    visitor.Text("STAT", text);
  }
  VisitTimes(visitor);
}

void DBList::VisitTimes(FieldVisitor& visitor) {
  visitor.Number("LAST", last);
  visitor.Number("NEXT", next);
}

CVornDBList::CVornDBList(int capacity) : CVornAbstractTypeTransaction(MSG_DBLS) {
  if (capacity > 0) m_rows.reserve(static_cast<size_t>(capacity));
}

const DBList* CVornDBList::GetRow(int i) const {
  return i >= 0 && i < GetRowCount() ? &m_rows[static_cast<size_t>(i)] : nullptr;
}

UpdateNote ParseUpdateNote(const std::string& note) {
  UpdateNote parsed;
  const size_t blank = note.find(' ');
  const std::string kind = note.substr(0, blank);
  if (kind == "failed") {
    parsed.kind = UpdateNote::kFailed;
  } else if (kind == "limit") {
    parsed.kind = UpdateNote::kAtLimit;
  } else {
    return parsed;
  }
  const std::string rest = blank == std::string::npos ? std::string() : note.substr(blank + 1);
  parsed.when = ParseLeadingNumber(rest);
  const size_t second = rest.find(' ');
  parsed.text = second == std::string::npos ? std::string() : rest.substr(second + 1);
  return parsed;
}

void CVornDBList::VisitFields(FieldVisitor& visitor) { VisitRows(visitor, "lDBS", m_rows); }

}  // namespace vorn::message
