/*
 * Passes the outcome rows and their notes through the field visitor, looks a project's note up by
 * name, and splits a note into kind, time and text.
 */
#include "message/update_outcomes.h"

#include "message/field_codec.h"

namespace vorn::message {

void UpdateOutcomeRow::Visit(FieldVisitor& visitor) {
  visitor.Text("NAME", name);
  visitor.Text("NOTE", note);
}

UpdateNote ParseUpdateNote(const std::string& note) {
  UpdateNote parsed;
  const size_t blank = note.find(' ');
  const std::string kind = note.substr(0, blank);
  if (kind == "failed") {
    parsed.kind = UpdateNote::kFailed;
  } else if (kind == "limit") {
    parsed.kind = UpdateNote::kAtLimit;
  } else if (kind == "loss") {
    parsed.kind = UpdateNote::kLoss;
  } else {
    return parsed;
  }
  // For "limit 1700 pages 500", rest is "1700 pages 500", when becomes 1700 and text "pages 500".
  // A note with no second blank leaves text empty.
  const std::string rest = blank == std::string::npos ? std::string() : note.substr(blank + 1);
  parsed.when = ParseLeadingNumber(rest);
  const size_t second = rest.find(' ');
  parsed.text = second == std::string::npos ? std::string() : rest.substr(second + 1);
  return parsed;
}

std::string CVornOutcomeList::NoteOf(const std::string& name) const {
  for (const UpdateOutcomeRow& row : m_rows) {
    if (row.name == name) return row.note;
  }
  return {};
}

void CVornOutcomeList::VisitFields(FieldVisitor& visitor) { VisitRows(visitor, "lOUT", m_rows); }

}  // namespace vorn::message
