#pragma once
// DBLS: the server's list of projects (the answer to EXST and ACTV).
#include <cstdint>
#include <string>
#include <vector>

#include "message/message_types.h"

namespace vorn::message {

// One project of the list.
struct DBList {
  static constexpr int32_t kFields = 4;
  std::string name;   // NAME
  int32_t status = 0; // STAT: (status << 1) | index-OK bit (see DBListStatus)
  int32_t last = 0;   // LAST: last index time, seconds since 1970
  int32_t next = 0;   // NEXT: next scheduled update, 0 when none
  // The last update's outcome travels apart, in OUTL (update_outcomes.h).
  void Visit(FieldVisitor& visitor);
};

// The status part of STAT (STAT >> 1).
enum DBListStatus : int32_t {
  DBLIST_RUNNING = 1,
  DBLIST_RUNNING_UPDATE = 2,  // running, an update queued or running
  DBLIST_STOPPED = 3,
  DBLIST_STOPPED_UPDATE = 4,  // stopped, an update queued or running
  DBLIST_NOT_LOADABLE = 5,    // not indexed
};

class CVornDBList : public CVornAbstractTypeTransaction {
 public:
  explicit CVornDBList(int capacity = 0);
  void AddRow(DBList row) { m_rows.push_back(std::move(row)); }
  // Row i, or null past the end.
  const DBList* GetRow(int i) const;
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::vector<DBList> m_rows;  // lDBS
};

}  // namespace vorn::message
