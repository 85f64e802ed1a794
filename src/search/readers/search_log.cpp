/*
 * Turns printf-style calls into whole strings and passes them to the shared log, which drops them
 * when it does not want the severity.
 */
#include "search/readers/search_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "search/readers/database.h"
#include "support/runtime/log.h"

namespace vorn::search {

namespace {

std::string FormatV(const char* format, va_list args) {
  // Measuring uses up a va_list, so it runs on a copy and leaves args unread for the second pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // The extra byte takes the terminating zero, which the returned string leaves out: "abc" gives n
  // = 3 and a buffer of 4.
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

void Write(uint32_t severity, const std::string& project, const std::string& text) {
  VornLog* log = VornLog::GetLog();
  if (log != nullptr && log->Wants(severity)) log->WriteFormattedMessage(severity, project, 1, text);
}

}  // namespace

void VornSearchError(const CVornDatabase* db, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  Write(3, db != nullptr ? db->GetIndexName() : std::string(), text);
}

void VornSearchLog(uint32_t severity, const std::string& project, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  Write(severity, project, text);
}

}  // namespace vorn::search
