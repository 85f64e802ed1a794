/*
 * Builds the spider's message texts from a table indexed by message number. SpiderText looks the
 * format up and fills its conversions from left to right with strings the caller has already made,
 * so a "%d" takes text just as "%s" does. StatusText sits on top of it and picks the message for
 * an HTTP status. Nothing is kept between calls, and the table is constant.
 */
#include "spider/spider_strings.h"

#include <array>
#include <string_view>

namespace vorn::spider {
namespace {

// The position is the message number, so the order must match SpiderMessage; the empty entry 0
// makes the numbers start at 1. A new message needs its enum value, its text and a larger array
// size together: with too few texts the last entries would be null pointers, which SpiderText
// cannot turn into a string_view. Entry 48 is two adjacent literals joined into one; a comma
// between them would shift what follows.
constexpr std::array<const char*, 50> kTexts = {
    "",
    "Cannot create directory '%s': %s",
    "Total downloaded files reached %d Mb. Quitting...",
    "Number of downloaded files reached %d. Quitting...",
    "Total spidering time reached %d minutes. Quitting...",
    "Failed to load settings from file '%s'.",
    "Cannot check free space on disk: %s. Quitting...",
    "Free disk space is below %d Mb. Quitting...",
    "URL not in the subtree of starting URL: %s",
    "URL matches exclude wildcard '%s': %s",
    "URL matches none of specified wildcards: %s",
    "URL disallowed by \"robots.txt\": %s",
    "Cannot open destination file \"%s\": %s.",
    "Opening URL: %s",
    "Opening URL (retry #%d): %s",
    "Document will not be indexed due to <META> tag: %s",
    "Invalid base \"%s\" found in: %s",
    "Invalid link \"%s\" found in: %s",
    "%s redirected with no new location.",
    "%s redirected to %s.",
    "%s redirected to invalid URL %s.",
    "URL is not a text resource (content type \"%s\"); skipping: %s",
    "%s => %s",
    "Cannot open %s: %s.",
    "Links from this document will not be followed due to <META> tag: %s",
    "401 Access denied",
    "403 Forbidden",
    "404 Not found",
    "408 Request timed out",
    "410 The resource is no longer available",
    "500 Internal server error",
    "HTTP error %lu",
    "Cannot connect to server %s",
    "Aborting all downloads currently in progress...",
    "Cannot open %s",
    "%s is the page of %s again; it is kept once.",
    "%s is larger than %d Kb; skipping.",
    "%s redirected more than %d times; not followed.",
    "Cannot save the downloaded files on this computer (\"%s\": %s)",
    "The site could not be reached for %d of the %d pages tried (%s)",
    "The crawl stopped at a limit: %s.",
    "%d document(s) larger than Max Document Size (%d Kb) were skipped.",
    "Cannot download %s for a reason of this computer (%s)",
    "%s redirected to %s: https:// sites are not crawled (only http:// addresses are).",
    "%s is a UTF-16 page, which is not indexed; skipping.",
    "%s answered %s; trying again in %d s.",
    "%d of the %d pages tried could not be fetched (%s).",
    "%s redirects in a loop (through %s); no page.",
    "%d more link(s) to addresses outside the crawl's bounds were not logged (%d address(es), each logged once "
    "above).",
    "%d of the %d pages tried answered 404 or 410: pages the site removed, not counted as lost.",
};

}  // namespace

std::string SpiderText(int number, std::initializer_list<std::string> values) {
  if (number <= 0 || number >= static_cast<int>(kTexts.size())) return {};
  const std::string_view format = kTexts[static_cast<size_t>(number)];
  auto next = values.begin();
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    size_t conversionLength = 0;
    for (std::string_view conversion : {"%s", "%d", "%lu"}) {
      // Near the end of the format substr returns fewer characters, which simply do not match. A
      // "%" that begins none of the three conversions is copied as it is, so "%%" stays two
      // characters.
      if (format.substr(i, conversion.size()) == conversion) conversionLength = conversion.size();
    }
    if (conversionLength == 0) {
      out += format[i];
      continue;
    }
    // With too few values the conversion is dropped and leaves nothing in its place; surplus
    // values are ignored.
    if (next != values.end()) out += *next++;
    // The loop's own ++i takes the last step: in "HTTP error %lu" the conversion starts at 11, i
    // becomes 13, then 14, the end.
    i += conversionLength - 1;
  }
  return out;
}

std::string StatusText(int status) {
  switch (status) {
    case 401: return SpiderText(kMsgStatus401);
    case 403: return SpiderText(kMsgStatus403);
    case 404: return SpiderText(kMsgStatus404);
    case 408: return SpiderText(kMsgStatus408);
    case 410: return SpiderText(kMsgStatus410);
    case 500: return SpiderText(kMsgStatus500);
    // A status without a text of its own keeps its number: 503 gives "HTTP error 503".
    default: return SpiderText(kMsgHttpError, {std::to_string(status)});
  }
}

}  // namespace vorn::spider
