#pragma once
// Reports of the search library. A reader that cannot read what it needs
// writes one line to the shared log (severity 3, under the database's index
// name) and gives its caller "nothing found"; developer detail goes to the
// trace.
#include <cstdint>
#include <string>

namespace vorn::search {

class CVornDatabase;

// Trace category of the search library's lines.
inline constexpr uint32_t VORN_SEARCH_TRACE = 8;

// printf-style line to the shared log at severity 3 under the database's
// index name (the program's own log when db is null).
void VornSearchError(const CVornDatabase* db, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same under an explicit project name and severity.
void VornSearchLog(uint32_t severity, const std::string& project, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vorn::search
