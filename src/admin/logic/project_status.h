#pragma once
// How the projects window shows a row of the server's project list: the
// status text and icon of a STAT value, the operation Stop/Start asks for,
// the texts of the replies to project operations, and update times.
#include <cstdint>
#include <string>

namespace vorn::brennick {

// STAT = (status << 1) | index-OK bit.
inline int32_t StatusOf(int32_t stat) { return stat >> 1; }
inline bool IndexOk(int32_t stat) { return (stat & 1) != 0; }

// "No status", "Running", "Running/Updating", "Stopped", "Stopped/Updating",
// "Not indexed" for status 0-5; empty for any other.
std::string StatusText(int32_t stat);

// The status column's text with the last update's outcome (DBList::note):
// "Running, last update failed" or "Running, stopped at a limit"; the
// status alone when the note is empty.
std::string StatusWithOutcomeText(int32_t stat, const std::string& note);
// The whole outcome for the column's tool tip: "Last update failed at
// <time>: <reason>", "Last update stopped at a limit at <time>: <limits>";
// empty when the note is.
std::string OutcomeToolTip(const std::string& note);

// The status icons, in the order the image list holds them.
enum StatusIcon : int {
  kIconNoStatus = 0,
  kIconStopped = 1,
  kIconRunning = 2,
  kIconRunningUpdating = 3,
  kIconStoppedUpdating = 4,
  kIconNotIndexed = 5,
  kIconNone = -1,  // a STAT value outside 0-11 has no icon of its own
};
StatusIcon StatusIconOf(int32_t stat);

// The CHNG operation of Stop/Start: 1 (stop) for a running project (status
// 1 or 2), else 0 (start).
int32_t StopStartOperation(int32_t stat);

// The status-bar text after a project operation (0-3) succeeded.
std::string OperationDoneText(int32_t operation);

// An update time: "Never" for 0, else the local time in the "%c" form.
std::string UpdateTimeText(int32_t secondsSince1970);

}  // namespace vorn::brennick
