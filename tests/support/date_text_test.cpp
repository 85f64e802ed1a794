// Dates as documents and queries write them, and their date codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/text/date_text.h"

namespace {

// Runs ParseDateText over a table of spellings, each paired with its expected day, month and year
// or with zeros for refusal, then checks how VornDateCode packs such dates into sortable numbers.
struct Case {
  const char* text;
  int day, month, year;  // 0, 0, 0: no date
};

TEST(DateText, ReadsTheCommonForms) {
  // Separators decide the order: 12/05/2024 and 12-05-2024 put the month first, 05.12.2024 the
  // day. So 13/01/2024 is refused as month 13, not reread as 13 January.
  const Case cases[] = {
      {"2024-12-05", 5, 12, 2024},
      {"2024/12/05", 5, 12, 2024},
      {"12/05/2024", 5, 12, 2024},
      {"12-05-2024", 5, 12, 2024},
      {"05.12.2024", 5, 12, 2024},
      {"05.12.24", 5, 12, 2024},
      {"1/2/99", 2, 1, 1999},
      {"December 5, 2024", 5, 12, 2024},
      {"Dec 5 2024", 5, 12, 2024},
      {"5 december 2024", 5, 12, 2024},
      {"5-Dec-2024", 5, 12, 2024},
      {"Thu, 05 Dec 2024 10:00:00 GMT", 5, 12, 2024},
      {"2024-02-29", 29, 2, 2024},
      {"\xA0" "2024-12-05\xA0", 5, 12, 2024},
      {"2023-02-29", 0, 0, 0},
      {"31 April 2024", 0, 0, 0},
      {"13/01/2024", 0, 0, 0},
      {"2024-12", 0, 0, 0},
      {"yesterday", 0, 0, 0},
      {"Decx 5 2024", 0, 0, 0},
      {"12345-01-01", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<VornDate> date = ParseDateText(c.text);
    if (c.year == 0) {
      EXPECT_FALSE(date.has_value()) << c.text;
      continue;
    }
    // ASSERT leaves the test here, since the lines below dereference the optional; later cases
    // then don't run.
    ASSERT_TRUE(date.has_value()) << c.text;
    EXPECT_EQ(date->day, c.day) << c.text;
    EXPECT_EQ(date->month, c.month) << c.text;
    EXPECT_EQ(date->year, c.year) << c.text;
  }
}

TEST(DateText, CodesKeepTheFullYear) {
  // Day from bit 0, month from bit 5, years since 1900 from bit 9: 5 + 384 + 63488 = 63877.
  EXPECT_EQ(VornDateCode({5, 12, 2024}), 5u | 12u << 5 | 124u << 9);
  EXPECT_EQ(VornDateCode({1, 1, 1900}), 1u | 1u << 5);
  // 2028 and 1900 are 128 years apart: their codes differ.
  EXPECT_NE(VornDateCode({1, 1, 2028}), VornDateCode({1, 1, 1900}));
  EXPECT_FALSE(VornDateCode({31, 12, 1899}).has_value());
  // Later dates have greater codes, so value lists sort by date.
  EXPECT_LT(*VornDateCode({31, 12, 2023}), *VornDateCode({1, 1, 2024}));
  // The month outweighs the day: 63550 against 63553.
  EXPECT_LT(*VornDateCode({30, 1, 2024}), *VornDateCode({1, 2, 2024}));
}

}  // namespace
