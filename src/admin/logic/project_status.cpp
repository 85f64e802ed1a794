/*
 * Turns the numbers and notes of a project row into texts, icons and operation codes. The status
 * lies above the lowest bit of the STAT value, so most functions shift that bit out before they
 * choose. The outcome of the last update comes from a note, which the column text and the tool tip
 * parse separately.
 */
#include "admin/logic/project_status.h"

#include <ctime>

#include "message/update_outcomes.h"

namespace vorn::brennick {

std::string StatusText(int32_t stat) {
  static const char* const kTexts[] = {"No status", "Running",          "Running/Updating",
                                       "Stopped",   "Stopped/Updating", "Not indexed"};
  const int32_t status = StatusOf(stat);
  // Keeps the index inside the six texts; a negative value stays negative after the shift and is
  // caught here too.
  if (status < 0 || status > 5) return {};
  return kTexts[status];
}

std::string StatusWithOutcomeText(int32_t stat, const std::string& note) {
  const message::UpdateNote parsed = message::ParseUpdateNote(note);
  switch (parsed.kind) {
    case message::UpdateNote::kFailed: return StatusText(stat) + ", last update failed";
    case message::UpdateNote::kAtLimit: return StatusText(stat) + ", stopped at a limit";
    case message::UpdateNote::kLoss: return StatusText(stat) + ", last update lost pages";
    // A note of any other kind adds nothing to the status.
    default: return StatusText(stat);
  }
}

std::string OutcomeToolTip(const std::string& note) {
  const message::UpdateNote parsed = message::ParseUpdateNote(note);
  // Worked out before the kind is known; the default case leaves it unused.
  const std::string when = UpdateTimeText(static_cast<int32_t>(parsed.when));
  switch (parsed.kind) {
    case message::UpdateNote::kFailed: return "Last update failed at " + when + ": " + parsed.text;
    case message::UpdateNote::kAtLimit: return "Last update stopped at a limit at " + when + ": " + parsed.text;
    case message::UpdateNote::kLoss: return "Last update lost pages at " + when + ": " + parsed.text;
    default: return {};
  }
}

StatusIcon StatusIconOf(int32_t stat) {
  static const StatusIcon kIcons[] = {kIconNoStatus,        kIconRunning,        kIconRunningUpdating,
                                      kIconStopped,         kIconStoppedUpdating, kIconNotIndexed};
  // Tests the unshifted value: 11 is the highest, as 11 >> 1 is 5, the last entry of the table.
  if (stat < 0 || stat > 11) return kIconNone;
  // The table is in status order, which differs from the enum's image order: status 1 (running)
  // gives icon 2, status 3 (stopped) icon 1.
  return kIcons[stat >> 1];
}

int32_t StopStartOperation(int32_t stat) {
  const int32_t status = StatusOf(stat);
  return status == 1 || status == 2 ? 1 : 0;
}

std::string OperationDoneText(int32_t operation) {
  switch (operation) {
    case 0: return "Project status was changed to running";
    case 1: return "Project has been stopped";
    case 2: return "Project has been queued for an update";
    case 3: return "Project has been removed";
    default: return "Unknown status";
  }
}

std::string UpdateTimeText(int32_t secondsSince1970) {
  if (secondsSince1970 == 0) return "Never";
  const std::time_t when = secondsSince1970;
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return {};
  char text[128];
  // strftime returns 0 when the text does not fit, and the length n then makes the result empty.
  const size_t n = std::strftime(text, sizeof text, "%c", &local);
  return std::string(text, n);
}

}  // namespace vorn::brennick
