#pragma once
// ADDB and INFR: a project definition, sent by the administration client to
// create or change a project and returned by the server for editing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message/message_types.h"

namespace vorn::message {

// Schedule units; SCHD carries them as four-letter names.
enum ProjectScheduleUnit : int32_t {
  SCHEDULE_UNIT_NONE = 0,   // "NONE"
  SCHEDULE_UNIT_DAILY = 1,  // "DAIL": MASK bit 0 Monday .. bit 6 Sunday, STIM seconds into the day
  SCHEDULE_UNIT_MONTHLY = 2,  // "MNTH": MASK bit 0 January .. bit 11 December,
                              // STIM ((day * 24 + hour) * 60 + minute) * 60 + second
  SCHEDULE_UNIT_ONCE = 3,   // "ONCE": with TIME 0, "never"
};

// The name of a unit; "NONE" for a number outside 0-3.
std::string_view ScheduleUnitName(int32_t unit);
// The unit of a name; false for an unknown name.
bool ScheduleUnitFromName(std::string_view name, int32_t& unit);

// The values of a definition other than its search fields, wire tags beside.
struct ProjectDefinition {
  std::string name;           // DBNM project name
  std::string rootUrl;        // URLN
  int32_t depthHint = 0;      // DPTH: carried along, not used by the server
  int32_t scheduleUnit = SCHEDULE_UNIT_NONE;  // SCHD (as its name)
  int32_t time = 0;           // TIME schedule time, seconds since 1970
  int32_t span = 0;           // STIM schedule time span, seconds
  int32_t mask = 0;           // MASK day or month mask
  int32_t robots = 0;         // NTQT obey robots rules (0/1)
  std::string user;           // NAME web-site user name
  std::string password;       // PSWD web-site password
  std::string exclude;        // NRTR exclude patterns
  std::string include;        // ORTR include patterns
  int32_t subtreeOnly = 0;    // STWN stay within the root's subtree (0/1)
  int32_t maxFiles = 0;       // FLRS
  int32_t maxMinutes = 0;     // MINT
  int32_t updateNow = 0;      // UPDT known project: 1 queue an update, 0 re-read its configuration
  int32_t retries = 0;        // RTTM
  int32_t minDiskLeft = 0;    // DSPC least free disk space to leave, MB
  int32_t depth = 0;          // DDPT spider depth
  int32_t maxMegabytes = 0;   // FLSN most megabytes to download
};

class CDBDefinitionType : public CVornAbstractTypeTransaction {
 public:
  // One search field.
  struct Field {
    static constexpr int32_t kFields = 2;
    std::string name;     // FNAM
    std::string tagPath;  // FTAG
    void Visit(FieldVisitor& visitor);
  };

  // MSG_ADDB (a request) or MSG_INFR (a definition read back).
  explicit CDBDefinitionType(int32_t type = MSG_ADDB);
  CDBDefinitionType(const CDBDefinitionType&) = default;
  CDBDefinitionType& operator=(const CDBDefinitionType&) = default;

  ProjectDefinition& Values() { return m_values; }
  const ProjectDefinition& Values() const { return m_values; }

  // Inserts a field before position index (at the end when index is outside
  // the fields).
  void AddField(int index, std::string name, std::string tagPath);
  // 1 with field i; 0 when i is outside the fields.
  int GetField(int i, std::string& name, std::string& tagPath) const;
  // Removes count fields from index on: 0, or -1 (nothing removed) when the
  // range lies outside the fields.
  int RemoveFields(int index, int count);
  int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
  const std::vector<Field>& Fields() const { return m_fields; }

  void VisitFields(FieldVisitor& visitor) override;

 private:
  ProjectDefinition m_values;
  std::vector<Field> m_fields;  // lFLD
};

}  // namespace vorn::message
