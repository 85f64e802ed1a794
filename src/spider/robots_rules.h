#pragma once
// robots.txt: the paths a site asks this spider not to fetch.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::spider {

// The most of a robots.txt that is read; the rest is ignored.
inline constexpr size_t kRobotsSizeCap = 512 * 1024;

// Who a spider is in a robots.txt, in lower case: its full name, the
// User-Agent it sends ("orvex spider"), and its product token, the name as
// one word as robots.txt groups name their agents ("orvexspider").
struct RobotsAgent {
  std::string name;
  std::string token;
};
// The agent of a spider that sends `userAgent`: "Orvex Spider" is "orvex
// spider" with the token "orvexspider".
RobotsAgent RobotsAgentOf(std::string_view userAgent);

// The Disallow paths of the first group for `agent`. A group is one or
// more "User-agent:" lines in a row (blank lines and comments between them
// do not count) and the lines after them up to the next "User-agent:"
// line; it is this spider's when one of its agent values, cut at "#",
// trimmed and lower-cased, is "*", contains the agent's full name, or
// begins with its product token followed by no other letter, "_" or "-"
// ("OrvexSpider/2.0" is ours, "OrvexSpider-News" is not). The group after
// this spider's ends the reading. Field names are matched without regard
// to case, after leading blanks, with blanks or tabs allowed before the
// colon ("User-agent : *"). Values are cut at "#", trimmed, and their
// %-escapes decoded; empty ones are dropped. Other lines ("Allow:",
// "Sitemap:", junk) are ignored.
std::vector<std::string> ParseRobotsTxt(std::string_view text, const RobotsAgent& agent);

// Whether the path begins with none of the rules (exact bytes).
bool IsPathAllowed(const std::string& path, const std::vector<std::string>& rules);

}  // namespace vorn::spider
