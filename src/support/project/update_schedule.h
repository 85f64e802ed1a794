#pragma once
// When a project's scheduled update is next due.
//
// A schedule is a unit, a mask and a time span:
//   SCHEDULE_WEEKLY   mask bits 0-6 = Monday .. Sunday; the span's hours,
//                     minutes and seconds are the time of day (its days are
//                     ignored).
//   SCHEDULE_MONTHLY  mask bits 0-11 = January .. December; the span's days
//                     are the day of the month, then the time of day. A day
//                     the month lacks rolls over as mktime does (31 April is
//                     1 May; day 0 is the last day of the month before).
// The answer is the earliest such local time strictly later than the start
// point. It is computed on the calendar (mktime, daylight saving decided by
// the zone), so an update set for 08:00 stays at 08:00 across a change of
// daylight saving time. TZ decides the zone.
#include <chrono>
#include <cstdint>
#include <ctime>

enum SCHEDULE : std::int32_t {
  SCHEDULE_NONE = 0,
  SCHEDULE_WEEKLY = 1,
  SCHEDULE_MONTHLY = 2,
};

// The next time after `from`. Non-zero with *next set when there is one; 0
// (next untouched) for SCHEDULE_NONE or an unknown unit, a mask without a
// day or month bit, or a time the calendar cannot represent.
int GetNextUpdateTimeAfter(SCHEDULE unit, short mask, std::chrono::seconds time, std::time_t from,
                           std::time_t* next);

// The next time after now (the schedule shown to an administrator).
int GetNextUpdateTime(SCHEDULE unit, short mask, std::chrono::seconds time, std::time_t* next);

// The search server's form: the first scheduled time after the last update
// (`last`, 0 for never), or 0 when the schedule has none. An update is due
// when this time is not later than now; a project whose last update is older
// than its latest scheduled time is therefore due at once, and one that was
// never updated is due at the first check.
std::time_t GetNextUpdateTime(SCHEDULE unit, short mask, std::chrono::seconds span, std::time_t last);
