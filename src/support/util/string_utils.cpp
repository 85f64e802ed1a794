/*
 * Stateless helpers that quote, split, search, rewrite and format text. Those taking a non-const
 * string reference change the caller's own string, and the ones that return that reference can be
 * chained. ReadFileName is built for repeated calls: it advances the caller's cursor, so the next
 * call goes on where the last one stopped. Both date functions convert through LocalTime and leave
 * an empty text when it fails.
 */
#include "support/util/string_utils.h"

#include <cstdarg>
#include <cstdio>

#include "platform/error_text.h"

std::string QuoteString(const std::string& text, std::string_view characters) {
  if (text.find_first_of(characters) == std::string::npos) return text;
  return '"' + text + '"';
}

std::string QuoteString(const std::string& text, char c) { return c + text + c; }

std::string QuoteString(const std::string& text, char open, char close) { return open + text + close; }

std::string StripQuotes(const std::string& text, char q) {
  if (text.size() >= 2 && text.front() == q && text.back() == q) return text.substr(1, text.size() - 2);
  return text;
}

// The cursor is stored only after a whole name was read. From "a,b",c the first call gives a,b and
// leaves the cursor on c; the second gives c and leaves it on the final NUL, where further calls
// give empty names.
std::string ReadFileName(const char*& cursor) {
  if (cursor == nullptr) return {};
  const char* p = cursor;
  std::string name;
  if (*p == '"') {
    const char* close = p + 1;
    while (*close != '\0' && *close != '"') ++close;
    if (*close != '"') return {};
    name.assign(p + 1, close);
    p = close + 1;
  } else {
    const char* end = p;
    while (*end != '\0' && *end != ',') ++end;
    name.assign(p, end);
    p = end;
  }
  if (*p == ',') ++p;
  cursor = p;
  return name;
}

int ReverseFind(std::string_view text, std::string_view part) {
  // rfind reports the text's size for an empty part, which would pass for a match.
  if (part.empty()) return -1;
  const auto pos = text.rfind(part);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string& TruncateString(std::string& text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

std::string& ReplaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

std::string& ReplaceOneOfChars(std::string& text, std::string_view set, char to) {
  for (char& c : text) {
    if (set.find(c) != std::string_view::npos) c = to;
  }
  return text;
}

namespace {
// Fixed set: the locale must not decide what separates words.
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

void SmartStrncopy(std::string& out, std::string_view text, size_t n) {
  out.clear();
  bool in_space = false;
  for (const char c : text) {
    // Tested before each append, so n = 0 gives an empty text. With n = 3, the text blank, a, tab,
    // tab gives blank, a, blank.
    if (out.size() >= n) break;
    if (IsWhiteSpace(c)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out += c;
      in_space = false;
    }
  }
}

std::string NumToCString(int64_t n) { return std::to_string(n); }

std::string GetErrorMessage(int code) { return vorn::platform::ErrorText(code); }

namespace {
bool LocalTime(std::time_t time, std::tm& parts) { return localtime_r(&time, &parts) != nullptr; }
}  // namespace

void GetDateString(std::time_t time, std::string& out) {
  std::tm t{};
  out.clear();
  if (!LocalTime(time, t)) return;
  char buffer[64];
  // tm_mon counts from 0 and tm_year from 1900: 0, 5 and 124 print as 01/05/2024.
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  out = buffer;
}

void GetDateTimeString(std::time_t time, std::string& out) {
  std::tm t{};
  out.clear();
  if (!LocalTime(time, t)) return;
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%d  %02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                t.tm_hour, t.tm_min);
  out = buffer;
}

void DebugString(const char* format, ...) {
  char buffer[100];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fputs(buffer, stderr);
}
