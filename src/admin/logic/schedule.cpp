/*
 * Converts a definition's schedule to and from the values of the scheduler page. A span holds
 * seconds: the time of day alone for a daily schedule, and whole days on top of it for a monthly
 * one. TimeOfSpan and DayOfSpan take apart what DailySpan and MonthlySpan build.
 */
#include "admin/logic/schedule.h"

#include <algorithm>

namespace vorn::brennick {

using vorn::message::ProjectDefinition;

namespace {
constexpr int32_t kDay = 86400;
}

ScheduleChoice ChoiceOfUnit(int32_t unit) {
  if (unit == vorn::message::SCHEDULE_UNIT_DAILY) return ScheduleChoice::kDaily;
  if (unit == vorn::message::SCHEDULE_UNIT_MONTHLY) return ScheduleChoice::kMonthly;
  return ScheduleChoice::kNever;
}

TimeOfDay TimeOfSpan(int32_t span) {
  int32_t seconds = span % kDay;
  // The remainder of a negative span is negative; adding a day brings it back into range, so -1
  // gives 23:59:59.
  if (seconds < 0) seconds += kDay;
  return {seconds / 3600, seconds / 60 % 60, seconds % 60};
}

int DayOfSpan(int32_t span) { return span < 0 ? 0 : span / kDay; }

int32_t DailySpan(const TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

int32_t MonthlySpan(int day, const TimeOfDay& time) {
  // Day 15 at 08:30:00 gives 1326600; divided by 86400 that is 15 again, with 30600 seconds left,
  // which is 08:30:00.
  return ((day * 24 + time.hour) * 60 + time.minute) * 60 + time.second;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

DayRange MonthDayRange(int32_t monthMask, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  DayRange range;
  range.enabled = false;
  for (int month = 0; month < 12; ++month) {
    if ((monthMask & (1 << month)) == 0) continue;
    const int days = month == 1 && IsLeapYear(year) ? 29 : kDays[month];
    // The first checked month sets the limit and later ones can only lower it: January with April
    // gives 30.
    range.last = range.enabled ? std::min(range.last, days) : days;
    range.enabled = true;
  }
  if (!range.enabled) range.last = 1;
  return range;
}

int ClampDay(int day, const DayRange& range) {
  if (!range.enabled) return 1;
  return std::clamp(day, 1, range.last);
}

bool WriteSchedule(ProjectDefinition& definition, ScheduleChoice choice, int32_t mask, int day,
                   const TimeOfDay& time) {
  switch (choice) {
    case ScheduleChoice::kNever:
      definition.scheduleUnit = vorn::message::SCHEDULE_UNIT_ONCE;
      // Mask and span keep their former values here.
      definition.time = 0;
      return true;
    case ScheduleChoice::kMonthly:
      // Tested before the first assignment, so a refused page leaves the definition as it was.
      if ((mask & kAllMonths) == 0) return false;
      definition.scheduleUnit = vorn::message::SCHEDULE_UNIT_MONTHLY;
      definition.mask = mask & kAllMonths;
      definition.span = MonthlySpan(day, time);
      return true;
    case ScheduleChoice::kDaily:
      if ((mask & kAllWeekdays) == 0) return false;
      definition.scheduleUnit = vorn::message::SCHEDULE_UNIT_DAILY;
      definition.mask = mask & kAllWeekdays;
      definition.span = DailySpan(time);
      return true;
  }
  return false;
}

}  // namespace vorn::brennick
