/*
 * Checks the calculation of a project's next update time from a unit, a mask of weekdays or
 * months, a time and a starting point. Tables of cases go through Check, which asks both the form
 * that fills in a result and the form that returns it. Results depend on the local time zone, so
 * the table tests fix one before they build their times.
 */
#include "support/project/update_schedule.h"

#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "project_files_test_util.h"

namespace {

using project_files_test::Local;
using project_files_test::ScopedTimeZone;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// A POSIX zone rule: one hour ahead of UTC, with summer time from the last Sunday in March to the
// last Sunday in October. Written out like this, it needs no zone database on the machine.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Weekday bits start with Monday at bit 0 and end with Sunday at bit 6, unlike tm_wday, where
// Sunday is 0.
constexpr short kMonday = 0x01;
constexpr short kWednesday = 0x04;
constexpr short kFriday = 0x10;
constexpr short kSunday = 0x40;

struct ScheduleCase {
  const char* name;
  SCHEDULE unit;
  short mask;
  // For a monthly schedule the whole days in this span are the day of the month, counted from 1; a
  // weekly one uses just the part below a day.
  seconds time;
  std::time_t from;
  std::time_t expected;  // 0: no next time
};

void Check(const ScheduleCase& c) {
  SCOPED_TRACE(c.name);
  // A value that no case expects: it must still be there when no next time is found, so callers
  // can rely on their variable being left alone.
  std::time_t next = 12345;
  const int found = GetNextUpdateTimeAfter(c.unit, c.mask, c.time, c.from, &next);
  if (c.expected == 0) {
    EXPECT_EQ(found, 0);
    EXPECT_EQ(next, 12345);
  } else {
    EXPECT_EQ(found, 1);
    EXPECT_EQ(next, c.expected) << "got " << std::asctime(std::localtime(&next));
  }
  // The server's form starts from the last update in the same way.
  EXPECT_EQ(GetNextUpdateTime(c.unit, c.mask, c.time, c.from), c.expected);
}

// 2024-01-15 is a Monday.
TEST(UpdateSchedule, Weekly) {
  ScopedTimeZone zone("UTC0");
  // The next time is strictly later than the start, so a start at exactly 03:00 on Monday gives
  // the Monday after. 0x0F80 has none of the seven weekday bits and counts as an empty mask.
  const ScheduleCase cases[] = {
      {"later today", SCHEDULE_WEEKLY, kMonday, hours(3), Local(2024, 1, 15, 2), Local(2024, 1, 15, 3)},
      {"at the time exactly: next week", SCHEDULE_WEEKLY, kMonday, hours(3), Local(2024, 1, 15, 3),
       Local(2024, 1, 22, 3)},
      {"Sunday after its time: the Sunday after", SCHEDULE_WEEKLY, kSunday, hours(8),
       Local(2024, 1, 21, 10), Local(2024, 1, 28, 8)},
      {"later this week", SCHEDULE_WEEKLY, kMonday | kFriday, hours(8) + minutes(30),
       Local(2024, 1, 17, 12), Local(2024, 1, 19, 8, 30)},
      {"roll-over into next week", SCHEDULE_WEEKLY, kMonday | kWednesday, hours(23) + seconds(59),
       Local(2024, 1, 20, 9), Local(2024, 1, 22, 23, 0, 59)},
      {"roll-over across a month and year end", SCHEDULE_WEEKLY, kMonday, hours(6),
       Local(2024, 12, 31, 9), Local(2025, 1, 6, 6)},
      {"days of the span are ignored", SCHEDULE_WEEKLY, kMonday, hours(24 * 3 + 3),
       Local(2024, 1, 15, 2), Local(2024, 1, 15, 3)},
      {"no weekday", SCHEDULE_WEEKLY, 0, hours(3), Local(2024, 1, 15, 2), 0},
      {"month bits only", SCHEDULE_WEEKLY, static_cast<short>(0x0F80), hours(3), Local(2024, 1, 15, 2), 0},
  };
  for (const ScheduleCase& c : cases) Check(c);
}

TEST(UpdateSchedule, Monthly) {
  ScopedTimeZone zone("UTC0");
  // 24 * 15 + 6 = 366 hours, read as day 15 at 06:00. Month bits start with January at 0x001, so
  // 0x004 is March, 0x008 April and 0x800 December.
  const seconds day15at6 = hours(24 * 15 + 6);
  const ScheduleCase cases[] = {
      {"January passed: next January", SCHEDULE_MONTHLY, 0x001, day15at6, Local(2024, 1, 20, 0),
       Local(2025, 1, 15, 6)},
      {"this month, later day", SCHEDULE_MONTHLY, 0x001, day15at6, Local(2024, 1, 10, 0),
       Local(2024, 1, 15, 6)},
      {"same day, later hour", SCHEDULE_MONTHLY, 0x001, day15at6, Local(2024, 1, 15, 5, 59, 59),
       Local(2024, 1, 15, 6)},
      {"a later month", SCHEDULE_MONTHLY, 0x001 | 0x004, day15at6, Local(2024, 1, 20, 0),
       Local(2024, 3, 15, 6)},
      {"December then January", SCHEDULE_MONTHLY, 0x800 | 0x001, hours(24 * 1), Local(2024, 12, 2, 0),
       Local(2025, 1, 1, 0)},
      {"31 April rolls over to 1 May", SCHEDULE_MONTHLY, 0x008, hours(24 * 31), Local(2024, 4, 1, 0),
       Local(2024, 5, 1, 0)},
      {"no month", SCHEDULE_MONTHLY, 0, day15at6, Local(2024, 1, 20, 0), 0},
  };
  for (const ScheduleCase& c : cases) Check(c);
}

TEST(UpdateSchedule, Never) {
  ScopedTimeZone zone("UTC0");
  const ScheduleCase cases[] = {
      {"no schedule", SCHEDULE_NONE, 0x7F, hours(3), Local(2024, 1, 15, 2), 0},
      {"unknown unit", static_cast<SCHEDULE>(3), 0x7F, hours(3), Local(2024, 1, 15, 2), 0},
  };
  for (const ScheduleCase& c : cases) Check(c);
  // This form takes no starting point and counts from the present; without a schedule it too
  // returns 0 and keeps the old value.
  std::time_t next = 5;
  EXPECT_EQ(GetNextUpdateTime(SCHEDULE_NONE, 0x7F, hours(3), &next), 0);
  EXPECT_EQ(next, 5);
}

// Daylight saving starts on 31 March 2024 and ends on 27 October 2024 in this
// zone: the update stays at 08:00 on the wall clock.
TEST(UpdateSchedule, DaylightSavingChangesDoNotMoveTheTime) {
  ScopedTimeZone zone(kCentralEurope);
  const std::time_t spring_from = Local(2024, 3, 29, 10);
  const std::time_t spring = Local(2024, 4, 1, 8);
  const std::time_t autumn_from = Local(2024, 10, 25, 10);
  const std::time_t autumn = Local(2024, 10, 28, 8);
  // Three days less two hours on the clock, one hour less in real time.
  EXPECT_EQ(spring - spring_from, (70 - 1) * 3600);
  // Adding 70 hours in plain seconds would land at 09:00 in spring and at 07:00 in autumn, so the
  // calculation has to work on calendar fields.
  EXPECT_EQ(autumn - autumn_from, (70 + 1) * 3600);
  const ScheduleCase cases[] = {
      {"weekly into summer time", SCHEDULE_WEEKLY, kMonday, hours(8), spring_from, spring},
      {"weekly into winter time", SCHEDULE_WEEKLY, kMonday, hours(8), autumn_from, autumn},
      {"monthly into summer time", SCHEDULE_MONTHLY, 0x008, hours(24 + 8), Local(2024, 3, 20, 10),
       Local(2024, 4, 1, 8)},
  };
  for (const ScheduleCase& c : cases) Check(c);
  std::time_t next = 0;
  ASSERT_EQ(GetNextUpdateTimeAfter(SCHEDULE_WEEKLY, kMonday, hours(8), spring_from, &next), 1);
  std::tm local{};
  localtime_r(&next, &local);
  EXPECT_EQ(local.tm_hour, 8);
  EXPECT_EQ(local.tm_isdst, 1);
}

TEST(UpdateSchedule, FromNowIsInTheFuture) {
  const std::time_t before = std::time(nullptr);
  std::time_t next = 0;
  ASSERT_EQ(GetNextUpdateTime(SCHEDULE_WEEKLY, 0x7F, hours(12), &next), 1);
  EXPECT_GT(next, before);
  // With all seven weekdays set, the next noon is about a day away at most; two days leave room
  // for a clock change, as the machine's own zone applies here.
  EXPECT_LE(next, before + 2 * 24 * 3600);
  // Never updated: the first scheduled time is long past, so it is due.
  const std::time_t due = GetNextUpdateTime(SCHEDULE_WEEKLY, kMonday, hours(3), std::time_t{0});
  EXPECT_GT(due, 0);
  EXPECT_LT(due, before);
}

}  // namespace
