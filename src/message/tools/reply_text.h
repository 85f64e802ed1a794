#pragma once
// Replies as the text vornadmin prints: one project a line, and key=value
// lines for statistics and the server's configuration.
#include <cstdint>
#include <string>

#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/update_outcomes.h"

namespace vorn::vornadmin {

using vorn::message::CVornDBList;
using vorn::message::CVornDBSCTransaction;
using vorn::message::CVornOrvexConfig;
using vorn::message::CVornOutcomeList;
using vorn::message::OrvexConfigValues;

// The status part of a DBLS STAT: "running", "running, updating",
// "stopped", "stopped, updating", "not indexed", or "status N".
std::string ProjectStatusText(int32_t stat);
// Local time "YYYY-MM-DD HH:MM:SS"; "-" for 0.
std::string TimestampText(int32_t seconds);
// A duration as H:MM:SS (hours not wrapped at a day).
std::string DurationText(int32_t seconds);

// An outcome note (OUTL) as "last update failed at <time>: <reason>",
// "last update stopped at a limit at <time>: <limits>" or "last update lost
// pages at <time>: <pages and why>".
std::string UpdateNoteText(const std::string& note);
// name TAB status TAB "index ok"/"no index" TAB last update TAB next update,
// and TAB the last update's outcome when it left a note.
std::string ProjectListText(const CVornDBList& list, const CVornOutcomeList& outcomes);
std::string StatisticsText(const CVornDBSCTransaction& statistics);
// The six numbers as key=value (the keys `vornadmin config` takes), then
// one line per running task: task=activity TAB project TAB running time.
std::string ConfigurationText(const CVornOrvexConfig& config);

// The keys of the configuration's numbers, in printing order.
inline constexpr const char* kConfigKeys[] = {"spider-threads", "query-threads", "admin-port",
                                              "statistics-hours", "query-port", "log-level"};
// The number of a key; null for an unknown key.
int32_t* ConfigValue(OrvexConfigValues& values, std::string_view key);
// Whether a value is in the range the server's configuration takes for the
// key; the range's text in *range.
bool ConfigValueInRange(std::string_view key, int32_t value, std::string* range);

}  // namespace vorn::vornadmin
