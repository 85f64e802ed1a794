/*
 * Holds a project definition and describes its wire form once, in VisitFields, so one sequence of
 * calls serves both reading and writing. The order of those calls is the order of the fields in
 * the message, with the list of search fields last. The schedule unit is a number in memory and a
 * name on the wire, translated both ways through one table.
 */
#include "message/db_definition.h"

namespace vorn::message {

namespace {
// Indexed by the unit's number, so the order must match ProjectScheduleUnit, and the 4 in both
// lookups must match the length.
constexpr std::string_view kUnitNames[] = {"NONE", "DAIL", "MNTH", "ONCE"};
}

std::string_view ScheduleUnitName(int32_t unit) {
  return unit >= 0 && unit < 4 ? kUnitNames[unit] : kUnitNames[SCHEDULE_UNIT_NONE];
}

bool ScheduleUnitFromName(std::string_view name, int32_t& unit) {
  for (int32_t i = 0; i < 4; ++i) {
    if (name == kUnitNames[i]) {
      unit = i;
      return true;
    }
  }
  return false;
}

void CDBDefinitionType::Field::Visit(FieldVisitor& visitor) {
  visitor.Text("FNAM", name);
  visitor.Text("FTAG", tagPath);
}

CDBDefinitionType::CDBDefinitionType(int32_t type) : CVornAbstractTypeTransaction(type) {}

void CDBDefinitionType::AddField(int index, std::string name, std::string tagPath) {
  // With three fields, index 1 inserts before the second, while -1 and 3 both append.
  const auto at = index >= 0 && index < GetFieldCount() ? m_fields.begin() + index : m_fields.end();
  m_fields.insert(at, Field{std::move(name), std::move(tagPath)});
}

int CDBDefinitionType::GetField(int i, std::string& name, std::string& tagPath) const {
  if (i < 0 || i >= GetFieldCount()) return 0;
  name = m_fields[static_cast<size_t>(i)].name;
  tagPath = m_fields[static_cast<size_t>(i)].tagPath;
  return 1;
}

int CDBDefinitionType::RemoveFields(int index, int count) {
  // Comparing count with what is left after index avoids the sum of the two, which could overflow.
  // With three fields, index 2 and count 2 fail because 2 > 1, while index 3 and count 0 pass and
  // remove nothing.
  if (index < 0 || count < 0 || index > GetFieldCount() || count > GetFieldCount() - index) return -1;
  m_fields.erase(m_fields.begin() + index, m_fields.begin() + index + count);
  return 0;
}

void CDBDefinitionType::VisitFields(FieldVisitor& visitor) {
  ProjectDefinition& v = m_values;
  visitor.Text("DBNM", v.name);
  visitor.Text("URLN", v.rootUrl);
  visitor.Number("DPTH", v.depthHint);
  // The schedule travels as the unit's name; an unknown name leaves unit and
  // time as they were (the time field is still read, to stay in step).
  std::string unitName(ScheduleUnitName(v.scheduleUnit));
  // Read into a copy, because v.time may change only together with a known unit: SCHD "WEEK" with
  // TIME 100 changes neither.
  int32_t time = v.time;
  visitor.Text("SCHD", unitName);
  visitor.Number("TIME", time);
  if (visitor.Reading()) {
    int32_t unit = 0;
    if (ScheduleUnitFromName(unitName, unit)) {
      v.scheduleUnit = unit;
      v.time = time;
    }
  }
  visitor.Number("STIM", v.span);
  visitor.Number("MASK", v.mask);
  visitor.Number("NTQT", v.robots);
  visitor.Text("NAME", v.user);
  visitor.Text("PSWD", v.password);
  visitor.Text("NRTR", v.exclude);
  visitor.Text("ORTR", v.include);
  visitor.Number("STWN", v.subtreeOnly);
  visitor.Number("FLRS", v.maxFiles);
  visitor.Number("MINT", v.maxMinutes);
  visitor.Number("UPDT", v.updateNow);
  visitor.Number("RTTM", v.retries);
  visitor.Number("DSPC", v.minDiskLeft);
  visitor.Number("DDPT", v.depth);
  visitor.Number("FLSN", v.maxMegabytes);
  VisitRows(visitor, "lFLD", m_fields);
}

}  // namespace vorn::message
