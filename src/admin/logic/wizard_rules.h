#pragma once
// The checks and defaults of the project wizard: project names, the
// predefined search fields, the download limits and the update flag.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::brennick {

inline constexpr size_t kMaxProjectNameLength = 50;

// The message that refuses a new project's name, or empty when it may be
// used. Tests in this order, a later hit replacing an earlier one: an
// illegal character (. \ / : ? * < > |), more than 50 bytes (the server's
// limit: the name becomes a folder and file names), a name
// that equals an existing one without regard to case.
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
// unchecked (0, no limit).
struct LimitRange {
  int32_t low;
  int32_t high;
};
inline constexpr LimitRange kDiskSpaceRange{0, 1000};       // DSPC, MB
inline constexpr LimitRange kFilesSizeRange{1, 1000000};    // FLSN, MB
inline constexpr LimitRange kMinutesRange{1, 1440};         // MINT
inline constexpr LimitRange kFileCountRange{0, 1000};       // FLRS
inline constexpr LimitRange kDepthRange{1, 30};             // DDPT
inline constexpr LimitRange kRetriesRange{1, 30};           // RTTM (spin only)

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
// the name or its web folder is taken, the download page for the Starting
// URL, else the last page (nothing of one page is at fault).
WizardPage PageOfRefusal(int32_t warningCode);

// UPDT of a finished wizard: always 1 for a new project; in edit mode 1
// only when the fields or the starting URL (compared without regard to
// case) changed.
int32_t UpdateFlag(bool editMode, bool fieldsChanged, std::string_view urlAtOpening, std::string_view url);

}  // namespace vorn::brennick
