/*
 * Judges what a user entered in the wizard and turns a server's warning code into the page to go
 * back to. The functions keep no state between calls: each works from its arguments, and the text
 * checks answer with a message that is empty when the input passes.
 */
#include "admin/logic/wizard_rules.h"

#include <cctype>

#include "admin/logic/numbers.h"
#include "message/warning_text.h"

namespace vorn::brennick {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower takes only values of unsigned char (or EOF), so a byte above 127 in a signed char
    // must be cast first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string ProjectNameError(std::string_view name, const std::vector<std::string>& existing) {
  // The server's own rule and its text: what the wizard lets through, the
  // server takes, and a refusal reads the same from either.
  std::string error;
  using namespace vorn::message;
  if (!IsNewProjectName(name)) error = WarningCodeToText(WRNG_PROJECT_NAME);
  for (const std::string& other : existing) {
    if (SameTextIgnoringCase(name, other)) error = "A project with this name already exists";
  }
  return error;
}

const std::vector<PredefinedField>& PredefinedFields() {
  // Built on the first call and shared afterwards, so the returned reference stays valid while the
  // program runs.
  static const std::vector<PredefinedField> kFields = {
      {"Head", "*<HEAD>*"},         {"Body", "*<BODY>*"},   {"Title", "*<TITLE>*"}, {"Heading1", "*<H1>*"},
      {"Heading2", "*<H2>*"},       {"Heading3", "*<H3>*"}, {"Bold", "*<B>*"},      {"Underline", "*<U>*"},
      {"Table", "*<TABLE>*"},       {"Full Text", "*"},
  };
  return kFields;
}

LimitCheck CheckLimit(std::string_view text, LimitRange range, int32_t& value) {
  int64_t number = 0;
  // The caller's value is left untouched on both failures, so sending 0 for an empty text is up to
  // the caller.
  if (!ParseLeadingNumber(text, number)) return LimitCheck::kEmpty;
  // Compared as 64 bits before narrowing: 4294967297 cut to 32 bits would be 1 and could pass as
  // in range.
  if (number < range.low || number > range.high) return LimitCheck::kOutOfRange;
  value = static_cast<int32_t>(number);
  return LimitCheck::kOk;
}

int32_t UpdateFlag(bool editMode, bool fieldsChanged, std::string_view urlAtOpening, std::string_view url) {
  if (!editMode) return 1;
  return fieldsChanged || !SameTextIgnoringCase(urlAtOpening, url) ? 1 : 0;
}

std::string StartUrlError(std::string_view url) {
  if (vorn::message::IsCrawlableStartUrl(url)) return {};
  return vorn::message::WarningCodeToText(vorn::message::WRNG_START_URL);
}

WizardPage PageOfRefusal(int32_t warningCode) {
  switch (warningCode) {
    case vorn::message::WRNG_PROJECT_EXISTS:
    case vorn::message::WRNG_WEB_FOLDER_TAKEN:
      return WizardPage::kName;
    case vorn::message::WRNG_PROJECT_NAME:
      return WizardPage::kName;
    case vorn::message::WRNG_START_URL:
    case vorn::message::WRNG_NUMBER_RANGE:
      return WizardPage::kDownload;
    case vorn::message::WRNG_NO_ATTEMPTS:
    case vorn::message::WRNG_LOGIN_OR_PATTERN:
      return WizardPage::kAdvanced;
    case vorn::message::WRNG_SEARCH_FIELDS:
      return WizardPage::kFields;
    default:
      return WizardPage::kSchedule;
  }
}

}  // namespace vorn::brennick
