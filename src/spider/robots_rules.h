#pragma once
// robots.txt: the paths a site asks this spider not to fetch.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::spider {

// The most of a robots.txt that is read; the rest is ignored.
inline constexpr size_t kRobotsSizeCap = 512 * 1024;

// The Disallow paths of the first group for `agent` (lower case). A group
// is one or more "User-agent:" lines in a row (blank lines and comments
// between them do not count) and the lines after them up to the next
// "User-agent:" line; it is this spider's when one of its agent values, cut
// at "#", trimmed and lower-cased, is "*" or contains the agent name. The
// group after this spider's ends the reading. Field names are matched
// without regard to case, after leading blanks. Values are cut at "#",
// trimmed, and their %-escapes decoded; empty ones are dropped.
std::vector<std::string> ParseRobotsTxt(std::string_view text, const std::string& agent);

// Whether the path begins with none of the rules (exact bytes).
bool IsPathAllowed(const std::string& path, const std::vector<std::string>& rules);

}  // namespace vorn::spider
