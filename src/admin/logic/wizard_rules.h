#pragma once
// The checks and defaults of the project wizard: project names, the
// predefined search fields, the download limits and the update flag.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message/definition_rules.h"

namespace vorn::brennick {

using vorn::message::kMaxProjectNameLength;

// The message that refuses a new project's name, or empty when it may be
// used. Tests in this order, a later hit replacing an earlier one: the
// server's name rule (message/definition_rules.h: 1 to 50 bytes of letters,
// digits, blanks inside and _-~@$&()+=), with the text the server refuses
// it with (WRNG 16); a name that equals an existing one without regard to
// case.
std::string ProjectNameError(std::string_view name, const std::vector<std::string>& existing);

// ASCII case-insensitive equality.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

struct PredefinedField {
  const char* name;
  const char* tagPath;
};
// Head, Body, Title, Heading1-3, Bold, Underline, Table, Full Text.
const std::vector<PredefinedField>& PredefinedFields();

// One download limit of the download page: checked with a number, or
// unchecked (0, no limit). The ranges are the server's (what it takes, the
// wizard takes).
struct LimitRange {
  int32_t low;
  int32_t high;
};
constexpr LimitRange RangeOf(const vorn::message::NumberRule& rule) { return {rule.low, rule.high}; }
inline constexpr LimitRange kDiskSpaceRange = RangeOf(vorn::message::kDiskLeftRule);   // DSPC, MB
inline constexpr LimitRange kFilesSizeRange = RangeOf(vorn::message::kMegabytesRule);  // FLSN, MB
inline constexpr LimitRange kMinutesRange = RangeOf(vorn::message::kMinutesRule);      // MINT
inline constexpr LimitRange kFileCountRange = RangeOf(vorn::message::kFilesRule);      // FLRS
inline constexpr LimitRange kDepthRange = RangeOf(vorn::message::kDepthRule);          // DDPT, 0: no limit
inline constexpr LimitRange kRetriesRange = RangeOf(vorn::message::kRetriesRule);      // RTTM

enum class LimitCheck { kOk, kEmpty, kOutOfRange };
// A checked limit's text: kEmpty (sent as 0) for no digits, kOutOfRange for
// a number outside the range; *value set when kOk.
LimitCheck CheckLimit(std::string_view text, LimitRange range, int32_t& value);

// The Starting URL's message, or empty when the server will take it: the
// server's own check, in the words the client shows for its refusal.
std::string StartUrlError(std::string_view url);

// The wizard's pages, in order.
enum class WizardPage { kName = 0, kFields, kDownload, kAdvanced, kSchedule };
// The page a refused definition sends the user back to: the name page when
// the name is refused or it or its web folder is taken, the fields page for
// the search fields, the download page for the Starting URL and the limits,
// the advanced page for the retries, the login and the patterns, else the
// last page (nothing of one page is at fault).
WizardPage PageOfRefusal(int32_t warningCode);

// UPDT of a finished wizard: always 1 for a new project; in edit mode 1
// only when the fields or the starting URL (compared without regard to
// case) changed.
int32_t UpdateFlag(bool editMode, bool fieldsChanged, std::string_view urlAtOpening, std::string_view url);

}  // namespace vorn::brennick
