#pragma once
// What a project definition must be for the server to take it: a name that
// can name the project's folders, files and web address, a Starting URL that
// the spider can crawl, and numbers within their ranges. The server refuses a
// definition that breaks a rule with the WRNG code of that rule; the
// administration client's wizard checks the same rules before it sends.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "message/db_definition.h"
#include "support/project/field_list.h"

namespace vorn::message {

// Longest project name, in bytes.
inline constexpr size_t kMaxProjectNameLength = 50;
// The characters a new project's name may hold besides the ASCII letters
// and digits (and bytes above 127, the letters of other scripts in UTF-8):
// each can stand as it is in a file name and in a URL's path (a blank is
// sent as %20), so the name is its own folder, file stem and web address.
inline constexpr std::string_view kProjectNameMarks = "_-~@$&()+= ";

// A name the server takes for a new project: 1 to kMaxProjectNameLength
// bytes, each a letter, a digit, one of kProjectNameMarks or a byte above
// 127, and no blank first or last. ("bad name!" is refused for its "!".)
bool IsNewProjectName(std::string_view name);

// Whether a Starting URL (URLN) can be crawled: "http://" (in any case), a
// host name or address (letters, digits, "-" and "." or an IPv6 address in
// brackets, "http://[::1]:8080/"), an optional port 1-65535, then a path
// with no blank, control character, double quote or bracket. A folder
// path, a file: URL, https and any other text are refused (nothing is put
// in front of it). What this takes, the server writes into the project's
// files as it is, and the spider fetches.
bool IsCrawlableStartUrl(std::string_view url);

// The retries of a new definition when nothing else is said (RTTM).
inline constexpr int32_t kDefaultRetries = 5;

// One number of the definition and the values the server takes.
struct NumberRule {
  const char* tag;                      // the wire tag
  int32_t ProjectDefinition::*value;    // where it is held
  int32_t low;
  int32_t high;
};
inline constexpr int32_t kNoUpperLimit = std::numeric_limits<int32_t>::max();
// RTTM: how many times a page is tried; at least once.
inline constexpr NumberRule kRetriesRule{"RTTM", &ProjectDefinition::retries, 1, 30};
// DDPT, DSPC, FLSN, MINT, FLRS: 0 is no limit.
inline constexpr NumberRule kDepthRule{"DDPT", &ProjectDefinition::depth, 0, kNoUpperLimit};
inline constexpr NumberRule kDiskLeftRule{"DSPC", &ProjectDefinition::minDiskLeft, 0, kNoUpperLimit};
inline constexpr NumberRule kMegabytesRule{"FLSN", &ProjectDefinition::maxMegabytes, 0, kNoUpperLimit};
inline constexpr NumberRule kMinutesRule{"MINT", &ProjectDefinition::maxMinutes, 0, kNoUpperLimit};
inline constexpr NumberRule kFilesRule{"FLRS", &ProjectDefinition::maxFiles, 0, kNoUpperLimit};

inline bool InRange(const NumberRule& rule, int64_t value) { return value >= rule.low && value <= rule.high; }

// The WRNG code of the first rule the definition breaks (name, Starting
// URL, retries, the other numbers), or -1 when it breaks none. The name
// rule holds for a new project only: a project made before keeps its name.
int32_t BrokenDefinitionRule(const ProjectDefinition& values, bool newProject);

// A text the project's files keep as it was sent (each text is one value of
// an INI-style file): no line break, NUL or "]" (which could end the value
// or begin a section in a less careful reader), and no blank, tab or double
// quote first or last (a value loses them).
bool IsKeepableText(std::string_view text);

// The search fields a definition may have: the field numbers but those of
// the three fields the server adds ("All Fields", "References" and the
// hidden "ResultListTitle").
inline constexpr int kMaxSearchFields = VORN_FIELD_COUNT - 3;

// The WRNG code of the first rule the definition's texts break, or -1: the
// user name, password and patterns (WRNG_LOGIN_OR_PATTERN) must be
// keepable texts; the search fields (WRNG_SEARCH_FIELDS) at most
// kMaxSearchFields, each with a name that no other field and none of the
// three the server adds has (in any case), with a keepable name and tag
// path. `detail`, when given, gets what broke the rule, for the log.
int32_t BrokenTextRule(const CDBDefinitionType& definition, std::string* detail = nullptr);

}  // namespace vorn::message
