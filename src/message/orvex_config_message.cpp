/*
 * Walks the configuration's numbers and then its task rows in wire order, with one walk for
 * writing and reading.
 */
#include "message/orvex_config_message.h"

namespace vorn::message {

void CVornOrvexConfig::DBCnfg::Visit(FieldVisitor& visitor) {
  visitor.Text("NAME", name);
  visitor.Text("ACTV", activity);
  visitor.Number("TIME", time);
}

CVornOrvexConfig::CVornOrvexConfig() : CVornAbstractTypeTransaction(MSG_NCFG) {}

// The three outputs keep their old values when 0 is returned.
int CVornOrvexConfig::GetTask(int i, std::string& name, std::string& activity, int32_t& time) const {
  if (i < 0 || i >= GetTaskCount()) return 0;
  const DBCnfg& task = m_tasks[static_cast<size_t>(i)];
  name = task.name;
  activity = task.activity;
  time = task.time;
  return 1;
}

void CVornOrvexConfig::VisitFields(FieldVisitor& visitor) {
  OrvexConfigValues& v = m_values;
  visitor.Number("SPDR", v.spiderThreads);
  visitor.Number("SRCH", v.queryThreads);
  visitor.Number("ADPT", v.adminPort);
  visitor.Number("DUMP", v.dumpHours);
  visitor.Number("QRPT", v.queryPort);
  visitor.Number("LGWD", v.logLevel);
  // Only a reader corrects the level: a received 7 becomes 1, while a writer sends the stored
  // value as it stands.
  if (visitor.Reading() && (v.logLevel < 1 || v.logLevel > 4)) v.logLevel = 1;
  VisitRows(visitor, "lFLD", m_tasks);
}

}  // namespace vorn::message
