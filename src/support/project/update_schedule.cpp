#include "support/project/update_schedule.h"

#include <cerrno>
#include <climits>

namespace {

struct TimeOfDay {
  long long days;
  int hours;
  int minutes;
  int seconds;
};

TimeOfDay Split(std::chrono::seconds span) {
  long long total = span.count();
  if (total < 0) total = 0;
  return {total / 86400, static_cast<int>((total / 3600) % 24), static_cast<int>((total / 60) % 60),
          static_cast<int>(total % 60)};
}

// Local time of a calendar date (fields may roll over) at a time of day.
bool MakeLocal(int year, int month, long long mday, const TimeOfDay& t, std::time_t& out) {
  if (mday > INT_MAX / 2 || mday < INT_MIN / 2) return false;
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = month;
  tm.tm_mday = static_cast<int>(mday);
  tm.tm_hour = t.hours;
  tm.tm_min = t.minutes;
  tm.tm_sec = t.seconds;
  tm.tm_isdst = -1;  // let the zone decide: a wall-clock time, not an offset
  errno = 0;
  const std::time_t result = std::mktime(&tm);
  if (result == static_cast<std::time_t>(-1) && errno != 0) return false;
  out = result;
  return true;
}

// Days in order from the start point's date: the first set weekday whose
// time is later wins. Eight days cover "same weekday next week"; one more
// covers a time of day that a daylight-saving gap pushed back.
bool NextWeekly(short mask, const TimeOfDay& t, const std::tm& now, std::time_t from,
                std::time_t& next) {
  if ((mask & 0x7F) == 0) return false;
  for (int offset = 0; offset <= 8; ++offset) {
    const int weekday = (now.tm_wday + 6 + offset) % 7;  // 0 = Monday
    if ((mask & (1 << weekday)) == 0) continue;
    std::time_t candidate;
    if (!MakeLocal(now.tm_year, now.tm_mon, now.tm_mday + offset, t, candidate)) return false;
    if (candidate > from) {
      next = candidate;
      return true;
    }
  }
  return false;
}

// Months in order from January of the start point's year, then the next
// year; a day that rolls back into an earlier month (day 0) can make a
// month's time fall before the start, so each candidate is compared as a
// time rather than by its month.
bool NextMonthly(short mask, const TimeOfDay& t, const std::tm& now, std::time_t from,
                 std::time_t& next) {
  if ((mask & 0xFFF) == 0) return false;
  for (int year = now.tm_year; year <= now.tm_year + 2; ++year) {
    for (int month = 0; month < 12; ++month) {
      if ((mask & (1 << month)) == 0) continue;
      std::time_t candidate;
      if (!MakeLocal(year, month, t.days, t, candidate)) return false;
      if (candidate > from) {
        next = candidate;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int GetNextUpdateTimeAfter(SCHEDULE unit, short mask, std::chrono::seconds time, std::time_t from,
                           std::time_t* next) {
  if (unit != SCHEDULE_WEEKLY && unit != SCHEDULE_MONTHLY) return 0;
  std::tm now{};
  if (::localtime_r(&from, &now) == nullptr) return 0;
  const TimeOfDay t = Split(time);
  std::time_t result = 0;
  const bool found = unit == SCHEDULE_WEEKLY ? NextWeekly(mask, t, now, from, result)
                                             : NextMonthly(mask, t, now, from, result);
  if (!found) return 0;
  if (next != nullptr) *next = result;
  return 1;
}

int GetNextUpdateTime(SCHEDULE unit, short mask, std::chrono::seconds time, std::time_t* next) {
  return GetNextUpdateTimeAfter(unit, mask, time, std::time(nullptr), next);
}

std::time_t GetNextUpdateTime(SCHEDULE unit, short mask, std::chrono::seconds span, std::time_t last) {
  std::time_t next = 0;
  return GetNextUpdateTimeAfter(unit, mask, span, last, &next) ? next : 0;
}
