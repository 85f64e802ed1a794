#pragma once
// OUTC and OUTL: how each project's last update ended, asked for apart from
// the project list. DBLS carries the status number only, as every client
// of the protocol reads it; a client that also wants the outcome sends OUTC
// after EXST and is answered OUTL (docs/formats/admin-protocol.md).
#include <cstdint>
#include <string>
#include <vector>

#include "message/message_types.h"

namespace vorn::message {

// OUTC: asks for the outcomes; no field.
class CVornOUTCTransaction : public CVornAbstractTypeTransaction {
 public:
  CVornOUTCTransaction() : CVornAbstractTypeTransaction(MSG_OUTC) {}
};

// One project with a note about its last update.
struct UpdateOutcomeRow {
  static constexpr int32_t kFields = 2;
  std::string name;  // NAME
  // NOTE: "failed <seconds> <reason>", "limit <seconds> <limits>" or
  // "loss <seconds> <pages lost and why>" (UpdateNote).
  std::string note;
  void Visit(FieldVisitor& visitor);
};

// A note read back.
struct UpdateNote {
  enum Kind { kNone, kFailed, kAtLimit, kLoss };
  Kind kind = kNone;
  int64_t when = 0;  // seconds since 1970
  std::string text;  // the reason, the limits or the loss
};
UpdateNote ParseUpdateNote(const std::string& note);

// OUTL: the projects whose last update left a note (a project missing from
// it had a clean last update, or none since the note was cleared).
class CVornOutcomeList : public CVornAbstractTypeTransaction {
 public:
  CVornOutcomeList() : CVornAbstractTypeTransaction(MSG_OUTL) {}
  void AddRow(UpdateOutcomeRow row) { m_rows.push_back(std::move(row)); }
  const std::vector<UpdateOutcomeRow>& Rows() const { return m_rows; }
  // The note of a project; "" when it has none.
  std::string NoteOf(const std::string& name) const;
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::vector<UpdateOutcomeRow> m_rows;  // lOUT
};

}  // namespace vorn::message
