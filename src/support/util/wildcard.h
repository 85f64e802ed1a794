#pragma once
// Wildcard matching of names.
#include <string_view>

// Non-zero when `text` matches `pattern`, compared byte by byte (case as
// given). "?" matches any one character, "*" any run of at most
// WILDCARD_MAX_RUN characters, and every other character itself. An empty
// pattern matches only an empty text. Runs in time proportional to
// pattern length times text length, whatever the pattern.
int MatchWildcard(std::string_view pattern, std::string_view text);

inline constexpr size_t WILDCARD_MAX_RUN = 1000;
