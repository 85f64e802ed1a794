/*
 * Reads a date out of free text and packs dates into a number. The text is first cut into number
 * and word tokens, each remembering the separator before it. The parser then sets words apart from
 * numbers and takes the order of day, month and year from a month name, a four-digit first number
 * or a dot. Packing is a separate step that accepts a date from any source, so it makes range
 * checks of its own.
 */
#include "support/text/date_text.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Digits stay as text because their count matters later: four mark a full year, one or two a short
// one, and three are no year.
struct Token {
  bool number = false;
  std::string text;
  char separatorBefore = ' ';  // the separator met just before the token
};

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; }

constexpr std::array<const char*, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<const char*, 7> kWeekdays = {"monday", "tuesday", "wednesday", "thursday",
                                                  "friday", "saturday", "sunday"};

// Whether `word` (lower case) is `name` or a cut of it of three letters or
// more.
bool Abbreviates(const std::string& word, const char* name) {
  const std::string_view full(name);
  // "sept" passes for september; "ma" is too short to choose between march and may.
  return word.size() >= 3 && word.size() <= full.size() && full.compare(0, word.size(), word) == 0;
}

// Gives 1 to 12, or 0 for no month. Three letters already tell all twelve names apart, so the
// first hit is the only possible one.
int MonthOf(const std::string& word) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (Abbreviates(word, kMonths[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool IsWeekday(const std::string& word) {
  for (const char* name : kWeekdays) {
    if (Abbreviates(word, name)) return true;
  }
  return false;
}

// Splits the text into numbers and words; stops at a time of day (a number
// followed by ':'). False for a character that belongs to no date.
bool Tokenize(std::string_view text, std::vector<Token>& tokens) {
  char separator = ' ';
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSpace(c) || c == ',') {
      // A blank leaves the separator alone, so "5 - Dec" still remembers the dash. Of several
      // marks in a row the last one counts.
      if (c == ',') separator = ',';
      ++i;
      continue;
    }
    if (c == '/' || c == '-' || c == '.') {
      separator = static_cast<char>(c);
      ++i;
      continue;
    }
    Token token;
    token.separatorBefore = separator;
    if (std::isdigit(c)) {
      token.number = true;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) token.text += text[i++];
      // The hour itself is not pushed: "Dec 5 2024 10:00" leaves three tokens. A text that opens
      // with the time leaves none, and so names no date.
      if (i < text.size() && text[i] == ':') return true;  // a time of day: the date is over
      // Refuses run-together dates such as "20241205", and keeps every later std::stoi far from
      // overflow.
      if (token.text.size() > 4) return false;
    } else if (std::isalpha(c)) {
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        token.text += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
      }
    } else {
      return false;
    }
    tokens.push_back(std::move(token));
    separator = ' ';
  }
  return true;
}

// "05" gives 2005 and "85" gives 1985. The length decides, not the value: "0024" is the year 24.
// The -1 is turned away by the range check at the end of ParseDateText.
int ToYear(const Token& token) {
  const int value = std::stoi(token.text);
  if (token.text.size() == 4) return value;
  if (token.text.size() <= 2) return value < 30 ? 2000 + value : 1900 + value;
  return -1;  // three digits name no year
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be known to lie in 1 to 12.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<VornDate> ParseDateText(std::string_view text) {
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens)) return std::nullopt;
  // Words may be a weekday (skipped), one month name, or a time zone after
  // the date (skipped).
  std::vector<Token> numbers;
  int named_month = 0;
  for (const Token& token : tokens) {
    if (token.number) {
      numbers.push_back(token);
      continue;
    }
    // Only the first month name is taken; a later one is treated like any other word below.
    if (const int month = MonthOf(token.text); month != 0 && named_month == 0) {
      named_month = month;
      continue;
    }
    // An unknown word is passed over only when the date's numbers are complete: two beside a month
    // name, three without. "5 Dec 2024 GMT" is read, while "5th Dec 2024" is refused at "th".
    if (IsWeekday(token.text) || (!numbers.empty() && numbers.size() >= (named_month ? 2u : 3u))) continue;
    return std::nullopt;
  }

  VornDate date;
  if (named_month != 0) {
    if (numbers.size() < 2) return std::nullopt;
    date.month = named_month;
    if (numbers[0].text.size() == 4) {  // 2024 Dec 5
      date.year = std::stoi(numbers[0].text);
      date.day = std::stoi(numbers[1].text);
    } else {  // "Dec 5 2024" and "5 Dec 2024" alike
      date.day = std::stoi(numbers[0].text);
      date.year = ToYear(numbers[1]);
    }
  } else {
    if (numbers.size() < 3) return std::nullopt;
    if (numbers[0].text.size() == 4) {
      date.year = std::stoi(numbers[0].text);
      date.month = std::stoi(numbers[1].text);
      date.day = std::stoi(numbers[2].text);
    } else if (numbers[1].separatorBefore == '.') {
      // The mark before the second number decides: "05.12.2024" is 5 December, whereas
      // "05/12/2024" takes the next branch and is May 12.
      date.day = std::stoi(numbers[0].text);
      date.month = std::stoi(numbers[1].text);
      date.year = ToYear(numbers[2]);
    } else {
      date.month = std::stoi(numbers[0].text);
      date.day = std::stoi(numbers[1].text);
      date.year = ToYear(numbers[2]);
    }
  }
  // The order of the tests matters: the month is checked before DaysIn uses it as an index.
  if (date.year < 0 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > DaysIn(date.month, date.year)) {
    return std::nullopt;
  }
  return date;
}

std::optional<uint32_t> VornDateCode(const VornDate& date) {
  // The day is checked only against 31, whatever the month, so a hand-made 31 April gets a code
  // here although ParseDateText would refuse it.
  if (date.year < 1900 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  // The day fits in 5 bits and the month in 4, so the fields do not overlap, and with the year on
  // top the codes sort by date. 5 December 2024 gives 5 + 12 * 32 + 124 * 512 = 63877.
  return static_cast<uint32_t>(date.day) | static_cast<uint32_t>(date.month) << 5 |
         static_cast<uint32_t>(date.year - 1900) << 9;
}
