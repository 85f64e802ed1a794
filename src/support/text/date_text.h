#pragma once
// Dates written in documents and queries, read the one way that the indexer
// (date fields) and the query parser share, and their 32-bit date code.
//
// Accepted forms (date only; a time of day after the date is ignored):
//   2024-12-05   2024/12/05   2024.12.05      year first (four digits)
//   12/05/2024   12-05-2024   12/05/24        month, day, year
//   05.12.2024   05.12.24                     day, month, year
//   December 5, 2024   Dec 5 2024   5 December 2024   5-Dec-2024
//   Thu, 05 Dec 2024 10:00:00 GMT             a weekday name is skipped
// Month names are English, whole or cut to at least three letters, in any
// case. Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
#include <cstdint>
#include <optional>
#include <string_view>

struct VornDate {
  int day = 0;    // 1-31
  int month = 0;  // 1-12
  int year = 0;   // four digits
};

// The date a text names; nothing when it names none (or an impossible day,
// such as 31 April or 29 February 2023). Blanks and the no-break space
// 0xA0 count as white space.
std::optional<VornDate> ParseDateText(std::string_view text);

// The date code: day | month << 5 | (year - 1900) << 9, the full year kept.
// Nothing for a year before 1900 (it has no code). The indexer stores
// code + 1 as the key of a date field's value lists.
std::optional<uint32_t> VornDateCode(const VornDate& date);
