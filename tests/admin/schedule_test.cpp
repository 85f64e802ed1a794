// The scheduler page's values: spans, the monthly panel's day range with
// Gregorian leap years, and what a finished page writes.
#include <gtest/gtest.h>

#include "admin/logic/schedule.h"

namespace {

using namespace vorn::brennick;
using vorn::message::ProjectDefinition;

// A span counts seconds: 8:30 is 8 * 3600 + 30 * 60 = 30600, and the monthly form adds whole days,
// 15 * 86400 + 30600 = 1326600. The day is multiplied as it stands, not less one, so the 1st
// already lies at 86400.
TEST(Schedule, Spans) {
  EXPECT_EQ(DailySpan({8, 30, 0}), 30600);
  EXPECT_EQ(MonthlySpan(15, {8, 30, 0}), 1326600);
  const TimeOfDay time = TimeOfSpan(1326600);
  EXPECT_EQ(time.hour, 8);
  EXPECT_EQ(time.minute, 30);
  EXPECT_EQ(time.second, 0);
  EXPECT_EQ(DayOfSpan(1326600), 15);
  // 86399 is the last second below a whole day; packing the parts as hhmmss checks all three at
  // once.
  const TimeOfDay last = TimeOfSpan(86399);
  EXPECT_EQ(last.hour * 10000 + last.minute * 100 + last.second, 235959);
}

// Two units share kNever, so the mapping cannot be reversed: WriteSchedule turns kNever back into
// ONCE, even where the unit was NONE.
TEST(Schedule, ChoiceOfUnit) {
  EXPECT_EQ(ChoiceOfUnit(vorn::message::SCHEDULE_UNIT_NONE), ScheduleChoice::kNever);
  EXPECT_EQ(ChoiceOfUnit(vorn::message::SCHEDULE_UNIT_ONCE), ScheduleChoice::kNever);
  EXPECT_EQ(ChoiceOfUnit(vorn::message::SCHEDULE_UNIT_DAILY), ScheduleChoice::kDaily);
  EXPECT_EQ(ChoiceOfUnit(vorn::message::SCHEDULE_UNIT_MONTHLY), ScheduleChoice::kMonthly);
}

TEST(Schedule, LeapYearsAreGregorian) {
  struct Case {
    int year;
    bool leap;
  };
  // 1900 and 2100 divide by 100 but not by 400 and are common years; 2000 and 2400 divide by 400
  // and are leap years.
  const Case cases[] = {{2024, true}, {2023, false}, {1900, false}, {2000, true}, {2100, false}, {2400, true}};
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(Schedule, DayRangeFollowsTheCheckedMonths) {
  constexpr int32_t kJanuary = 1 << 0, kFebruary = 1 << 1, kApril = 1 << 3, kDecember = 1 << 11;
  struct Case {
    int32_t mask;
    int year;
    int last;
    bool enabled;
  };
  // The shortest checked month sets the last day: January with April gives 30, all months in 2024
  // give 29. An empty mask gives a disabled range that ends at 1.
  const Case cases[] = {
      {kFebruary, 2024, 29, true}, {kFebruary, 2023, 28, true}, {kFebruary, 2000, 29, true},
      {kFebruary, 1900, 28, true}, {kApril, 2023, 30, true},    {kJanuary | kDecember, 2023, 31, true},
      {kJanuary | kApril, 2023, 30, true}, {kAllMonths, 2024, 29, true}, {0, 2024, 1, false},
  };
  for (const Case& c : cases) {
    const DayRange range = MonthDayRange(c.mask, c.year);
    EXPECT_EQ(range.last, c.last) << c.mask << " " << c.year;
    EXPECT_EQ(range.enabled, c.enabled) << c.mask;
  }
  // The 31st with only February checked in a leap year shows the 29th.
  EXPECT_EQ(ClampDay(31, MonthDayRange(kFebruary, 2024)), 29);
  EXPECT_EQ(ClampDay(0, MonthDayRange(kJanuary, 2024)), 1);
  // Without a month the range is just day 1, so 17 falls to 1.
  EXPECT_EQ(ClampDay(17, MonthDayRange(0, 2024)), 1);
}

TEST(Schedule, FinishedPageWritesTheDefinition) {
  ProjectDefinition never;
  never.time = 1700000000;
  never.span = 5;
  ASSERT_TRUE(WriteSchedule(never, ScheduleChoice::kNever, 0, 0, {}));
  EXPECT_EQ(never.scheduleUnit, vorn::message::SCHEDULE_UNIT_ONCE);
  EXPECT_EQ(never.time, 0);

  ProjectDefinition daily;
  daily.time = 1700000000;
  ASSERT_TRUE(WriteSchedule(daily, ScheduleChoice::kDaily, 0x15, 0, {8, 30, 0}));
  EXPECT_EQ(daily.scheduleUnit, vorn::message::SCHEDULE_UNIT_DAILY);
  EXPECT_EQ(daily.mask, 0x15);
  EXPECT_EQ(daily.span, 30600);
  EXPECT_EQ(daily.time, 1700000000);  // passed through

  ProjectDefinition monthly;
  ASSERT_TRUE(WriteSchedule(monthly, ScheduleChoice::kMonthly, 0x801, 15, {8, 30, 0}));
  EXPECT_EQ(monthly.scheduleUnit, vorn::message::SCHEDULE_UNIT_MONTHLY);
  EXPECT_EQ(monthly.mask, 0x801);
  EXPECT_EQ(monthly.span, 1326600);

  // An empty mask is refused for both repeating choices, and the definition keeps its initial
  // unit.
  ProjectDefinition untouched;
  EXPECT_FALSE(WriteSchedule(untouched, ScheduleChoice::kMonthly, 0, 15, {}));
  EXPECT_FALSE(WriteSchedule(untouched, ScheduleChoice::kDaily, 0, 0, {}));
  EXPECT_EQ(untouched.scheduleUnit, vorn::message::SCHEDULE_UNIT_NONE);
}

}  // namespace
