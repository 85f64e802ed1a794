/*
 * Formats decoded replies as text with free functions that keep no state. The list and
 * configuration texts are put together from the smaller status, time and note helpers. The
 * configuration's numbers are reached by key through ConfigValue, which depends on the order of
 * kConfigKeys, while the range check looks its keys up by name.
 */
#include "message/tools/reply_text.h"

#include <cstdio>
#include <ctime>

namespace vorn::vornadmin {

using namespace vorn::message;

std::string ProjectStatusText(int32_t stat) {
  // Bit 0 is a separate flag, which ProjectListText prints as the index column, and the state sits
  // above it. A stat of 7 is state 3 with the flag set.
  switch (stat >> 1) {
    case DBLIST_RUNNING: return "running";
    case DBLIST_RUNNING_UPDATE: return "running, updating";
    case DBLIST_STOPPED: return "stopped";
    case DBLIST_STOPPED_UPDATE: return "stopped, updating";
    case DBLIST_NOT_LOADABLE: return "not indexed";
    default: return "status " + std::to_string(stat >> 1);
  }
}

std::string TimestampText(int32_t seconds) {
  if (seconds == 0) return "-";
  const std::time_t when = seconds;
  std::tm local{};
  // A time that cannot be broken down is printed as the plain number of seconds.
  if (::localtime_r(&when, &local) == nullptr) return std::to_string(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string DurationText(int32_t seconds) {
  // Negative durations print as 0:00:00. For 90061 seconds the parts are 25 hours, 1 minute and 1
  // second, giving 25:01:01.
  const int64_t s = seconds < 0 ? 0 : seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

std::string UpdateNoteText(const std::string& note) {
  const UpdateNote parsed = ParseUpdateNote(note);
  const std::string when = TimestampText(static_cast<int32_t>(parsed.when));
  switch (parsed.kind) {
    case UpdateNote::kFailed: return "last update failed at " + when + ": " + parsed.text;
    case UpdateNote::kAtLimit: return "last update stopped at a limit at " + when + ": " + parsed.text;
    case UpdateNote::kLoss: return "last update lost pages at " + when + ": " + parsed.text;
    // A note of any other kind is passed through unchanged, without the time worked out above.
    default: return note;
  }
}

std::string ProjectListText(const CVornDBList& list, const CVornOutcomeList& outcomes) {
  std::string text;
  for (int i = 0; i < list.GetRowCount(); ++i) {
    const DBList& row = *list.GetRow(i);
    text += row.name + "\t" + ProjectStatusText(row.status) + "\t" + ((row.status & 1) ? "index ok" : "no index") +
            "\t" + TimestampText(row.last) + "\t" + TimestampText(row.next);
    // Outcomes arrive in a list of their own and are matched by project name. The column is left
    // out when there is no note, so a line has five or six columns.
    if (const std::string note = outcomes.NoteOf(row.name); !note.empty()) text += "\t" + UpdateNoteText(note);
    text += "\n";
  }
  return text;
}

std::string StatisticsText(const CVornDBSCTransaction& statistics) {
  const CVornDBSCTransaction::Counts& c = statistics.GetCounts();
  return "project=" + statistics.GetProjectName() + "\nsearches=" + std::to_string(c.searches) +
         "\ndocuments-shown=" + std::to_string(c.shown) + "\nupdates=" + std::to_string(c.updates) +
         "\nrejected-requests=" + std::to_string(c.rejected) +
         "\ndictionary-requests=" + std::to_string(c.dictionary) + "\nhours=" + std::to_string(c.hours) + "\n";
}

int32_t* ConfigValue(OrvexConfigValues& values, std::string_view key) {
  // The order must match kConfigKeys, since the position of the key found there selects the
  // pointer: "statistics-hours" is at index 3 and so reaches dumpHours. The pointers lead into the
  // caller's values, so the result can be written through and lives as long as they do.
  int32_t* const numbers[] = {&values.spiderThreads, &values.queryThreads, &values.adminPort,
                              &values.dumpHours,     &values.queryPort,    &values.logLevel};
  for (size_t i = 0; i < std::size(kConfigKeys); ++i) {
    if (key == kConfigKeys[i]) return numbers[i];
  }
  return nullptr;
}

bool ConfigValueInRange(std::string_view key, int32_t value, std::string* range) {
  // The ranges of the administration client's configuration page and ports
  // dialog.
  struct Range {
    std::string_view key;
    int32_t low, high;
  };
  static constexpr Range kRanges[] = {{"spider-threads", 0, 100}, {"query-threads", 0, 100},
                                      {"admin-port", 1, 65000},    {"statistics-hours", 12, 168},
                                      {"query-port", 1, 65000},    {"log-level", 1, 4}};
  for (const Range& r : kRanges) {
    if (r.key != key) continue;
    // Set before the value is judged, so a caller can name the limits in its message: 11 for
    // "statistics-hours" returns false with "12..168". An unknown key returns false and leaves
    // *range alone.
    if (range != nullptr) *range = std::to_string(r.low) + ".." + std::to_string(r.high);
    return value >= r.low && value <= r.high;
  }
  return false;
}

std::string ConfigurationText(const CVornOrvexConfig& config) {
  // A copy, because ConfigValue needs a mutable object. Its result is used below without a null
  // check, which holds as long as every entry of kConfigKeys has its pointer there.
  OrvexConfigValues values = config.Values();
  std::string text;
  for (const char* key : kConfigKeys) text += std::string(key) + "=" + std::to_string(*ConfigValue(values, key)) + "\n";
  for (const CVornOrvexConfig::DBCnfg& task : config.Tasks()) {
    text += "task=" + task.activity + "\t" + task.name + "\t" + DurationText(task.time) + "\n";
  }
  return text;
}

}  // namespace vorn::vornadmin
