#pragma once
// The scheduler page of the project wizard: what a definition's schedule
// shows, the day range of the monthly panel, and the SCHD, MASK, STIM and
// TIME values a finished page writes.
#include <cstdint>

#include "message/db_definition.h"

namespace vorn::brennick {

enum class ScheduleChoice { kNever = 0, kMonthly = 1, kDaily = 2 };  // the combo's order

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The choice that shows a definition's unit: DAIL daily, MNTH monthly,
// anything else never.
ScheduleChoice ChoiceOfUnit(int32_t unit);
// The time of day of STIM (STIM modulo one day).
TimeOfDay TimeOfSpan(int32_t span);
// The day of the month of a monthly STIM (STIM div one day).
int DayOfSpan(int32_t span);

int32_t DailySpan(const TimeOfDay& time);
int32_t MonthlySpan(int day, const TimeOfDay& time);

// Gregorian: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// The days the monthly panel offers for the checked months (bit 0 January
// .. bit 11 December): up to the shortest checked month, February in
// `year`; `enabled` false (and the day 1) when no month is checked.
struct DayRange {
  int last = 31;
  bool enabled = true;
};
DayRange MonthDayRange(int32_t monthMask, int year);
// The day moved into the range (at least 1; 1 when the range is disabled).
int ClampDay(int day, const DayRange& range);

inline constexpr int32_t kAllWeekdays = 0x7F;
inline constexpr int32_t kAllMonths = 0xFFF;

// Writes the schedule of a finished page into the definition: never gives
// ONCE with TIME 0; monthly MNTH with the months and ((day × 24 + hour) × 60
// + minute) × 60 + second; daily DAIL with the weekdays and the seconds into
// the day. False (nothing written) for monthly or daily without a month or
// a day checked.
bool WriteSchedule(vorn::message::ProjectDefinition& definition, ScheduleChoice choice, int32_t mask, int day,
                   const TimeOfDay& time);

}  // namespace vorn::brennick
