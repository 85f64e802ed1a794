#pragma once
// NCFG: the server's configuration as GCFG answers it and NCFG sends it back:
// thread counts, ports, statistics period, log level, and the tasks the
// server is running.
#include <cstdint>
#include <string>
#include <vector>

#include "message/message_types.h"

namespace vorn::message {

// The six numbers of the configuration, wire tags beside.
struct OrvexConfigValues {
  int32_t spiderThreads = 0;  // SPDR
  int32_t queryThreads = 0;   // SRCH
  int32_t adminPort = 0;      // ADPT
  int32_t dumpHours = 0;      // DUMP: statistics written to the log every so many hours
  int32_t queryPort = 0;      // QRPT
  int32_t logLevel = 1;       // LGWD: 1 information .. 4 fatal error
};

class CVornOrvexConfig : public CVornAbstractTypeTransaction {
 public:
  // One running task.
  struct DBCnfg {
    static constexpr int32_t kFields = 3;
    std::string name;      // NAME: project or task name
    std::string activity;  // ACTV: what it is doing
    int32_t time = 0;      // TIME: seconds since it started
    void Visit(FieldVisitor& visitor);
  };

  // All numbers 0, log level 1, no task.
  CVornOrvexConfig();

  OrvexConfigValues& Values() { return m_values; }
  const OrvexConfigValues& Values() const { return m_values; }

  void AddTask(DBCnfg task) { m_tasks.push_back(std::move(task)); }
  // 1 with task i's values; 0 when i is outside the tasks.
  int GetTask(int i, std::string& name, std::string& activity, int32_t& time) const;
  int GetTaskCount() const { return static_cast<int>(m_tasks.size()); }
  const std::vector<DBCnfg>& Tasks() const { return m_tasks; }

  // A log level outside 1-4 reads as 1.
  void VisitFields(FieldVisitor& visitor) override;

 private:
  OrvexConfigValues m_values;
  std::vector<DBCnfg> m_tasks;  // lFLD
};

}  // namespace vorn::message
