/*
 * Counts events per project in a map of fixed-size arrays and writes the totals to the log on
 * demand or after a set interval. Occured creates a project's record on its first event, and the
 * other operations only read, zero or print existing records. One mutex covers the map and the
 * time of the last dump, so whatever Dump calls while holding it must not come back into the same
 * object.
 */
#include "support/runtime/statistics.h"

#include "support/runtime/log.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/runtime_single.h"
#include "support/runtime/runtime_text.h"
#include "support/runtime/server_settings.h"

namespace {
// Guards the array index: 0 to 8 pass, anything else is turned away before the lock is taken.
bool ValidKind(int kind) { return kind >= 0 && kind < VornStatistic::kKinds; }

uint32_t ConfiguredDumpSeconds() {
  const OrvexConfig* config = OrvexConfig::GetOrvexConfig();
  // Hours to seconds: a period of 24 gives 86400. Without a settings object the 0 switches
  // periodic dumps off.
  return config ? config->GetDefaultDump() * 3600u : 0u;
}
}  // namespace

VornStatistic* VornStatistic::Singleton::GetTheObject(int lock) {
  return vorn::support::ProcessSingle<VornStatistic>::Get([lock] { return std::make_unique<VornStatistic>(lock); });
}

VornStatistic::VornStatistic(int lock) : VornStatistic(lock, ConfiguredDumpSeconds()) {}

VornStatistic::VornStatistic(int /*lock*/, uint32_t dump_interval_seconds)
    : m_dumpInterval(dump_interval_seconds), m_lastDump(vorn::support::Now()) {}

void VornStatistic::Occured(const std::string& project, int kind) {
  if (kind == 0 || !ValidKind(kind)) return;
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_counters[project][static_cast<size_t>(kind)];  // a new record starts at zeros
}

uint32_t VornStatistic::HowMany(const std::string& project, int kind) {
  if (!ValidKind(kind)) return 0;
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_counters.find(project);
  if (found == m_counters.end()) return 0;
  // Only an empty name goes on to the sum, which includes its own record: counts of 2 for the
  // empty name, 3 for "a" and 4 for "b" give 9.
  if (!project.empty()) return found->second[static_cast<size_t>(kind)];
  uint32_t sum = 0;
  for (const auto& [name, counters] : m_counters) sum += counters[static_cast<size_t>(kind)];
  return sum;
}

void VornStatistic::ResetDatBaseEvent(const std::string& project, int kind) {
  if (!ValidKind(kind)) return;
  std::lock_guard<std::mutex> guard(m_mutex);
  // The counters are zeroed but the records stay, so a later sum for the empty name still finds
  // its record.
  if (kind == 0) {
    for (auto& [name, counters] : m_counters)
      if (project.empty() || name == project) counters.fill(0);
    return;
  }
  if (project.empty()) return;
  const auto found = m_counters.find(project);
  if (found != m_counters.end()) found->second[static_cast<size_t>(kind)] = 0;
}

std::string VornStatistic::DumpText(const std::string& project, const std::array<uint32_t, kKinds>& c) {
  return vorn::support::Format(
      "Statistics for database '%s':\n"
      "\tPerformed queries:  %u\n"
      "\tRejected queries:   %u\n"
      "\tDictionary queries: %u\n"
      "\tDocuments viewed:   %u\n"
      "\tStart count:        %u\n"
      "\tStop count:         %u\n"
      "\tUpdates:            %u\n",
      project.c_str(), c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

void VornStatistic::Dump(VornLog* log, int force) {
  if (log == nullptr) return;
  std::lock_guard<std::mutex> guard(m_mutex);
  const int64_t now = vorn::support::Now();
  // Without a dump period only a forced dump writes: the counters are
  // shown to administrators on request, not written at every tick.
  if (!force && (m_dumpInterval <= 0 || now - m_lastDump < m_dumpInterval)) return;
  for (const auto& [project, counters] : m_counters) {
    // What was counted under no project name (requests naming no project
    // the server has) has no log of its own.
    if (project.empty()) continue;
    log->WriteFormattedMessage(1, project, 1, DumpText(project, counters));
  }
  // A forced dump restarts the period too: with an interval of 3600, one at 1000 puts the next
  // periodic dump at 4600 or later. The counters are not reset, so each dump shows running totals.
  m_lastDump = now;
}
