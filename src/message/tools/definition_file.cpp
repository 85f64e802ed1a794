/*
 * Converts project definitions between INI text and CDBDefinitionType by handing a visitor to the
 * definition's own VisitFields, so one field list drives both directions. In each visitor a row
 * counter picks the section: 0 is [Project], and every RowHead moves on to the next [FieldN]. The
 * first error is kept and decides the result. Reading fills a local definition, then compares the
 * file's names with those the visitor asked for; writing walks a copy. The caller's output is
 * assigned only after everything has succeeded.
 */
#include "message/tools/definition_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

#include "message/definition_rules.h"
#include "platform/ini_file.h"

namespace vorn::vornadmin {

using namespace vorn::message;
namespace {

constexpr char kProjectSection[] = "Project";

std::string FieldSection(int row) { return "Field" + std::to_string(row); }

// What each key means, for the comments of a printed file.
const std::map<std::string_view, std::string_view>& KeyComments() {
  static const std::map<std::string_view, std::string_view> comments = {
      {"DBNM", "project name"},
      {"URLN", "root URL"},
      {"DPTH", "carried along; the server does not use it"},
      {"SCHD", "schedule: NONE, DAIL (daily), MNTH (monthly) or ONCE (with TIME 0: never)"},
      {"TIME", "schedule time, seconds since 1970"},
      {"STIM", "DAIL: seconds into the day; MNTH: ((day * 24 + hour) * 60 + minute) * 60 + second"},
      {"MASK", "DAIL: bit 0 Monday .. bit 6 Sunday; MNTH: bit 0 January .. bit 11 December"},
      {"NTQT", "obey robots rules (0/1)"},
      {"NAME", "web-site user name"},
      {"PSWD", "web-site password"},
      {"NRTR", "exclude patterns"},
      {"ORTR", "include patterns"},
      {"STWN", "stay within the root's subtree (0/1)"},
      {"FLRS", "most files to download"},
      {"MINT", "most minutes of spidering"},
      {"UPDT", "known project: 1 update now, 0 re-read its configuration"},
      {"RTTM", "download attempts per page, 1 to 30 (5 when left out)"},
      {"DSPC", "least free disk space to leave (MB)"},
      {"DDPT", "spider depth"},
      {"FLSN", "most megabytes to download"},
      {"FNAM", "field name"},
      {"FTAG", "tag path"},
  };
  return comments;
}

// Takes the definition's values out of the file, walking the definition's
// own field list so that the keys are exactly the wire tags.
class IniReadingVisitor : public FieldVisitor {
 public:
  explicit IniReadingVisitor(const vorn::platform::IniFile& file) : m_file(file) {}
  bool Reading() const override { return true; }
  bool Good() const override { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  const std::map<std::string, std::set<std::string>>& KnownKeys() const { return m_known; }

  void Text(const char* tag, std::string& text) override {
    if (!Good()) return;
    const std::string section = Section();
    // Noted before the lookup, so a key the file leaves out still counts as known.
    // ReadDefinitionFile later rejects whatever is not in this map.
    m_known[section].insert(tag);
    const auto value = m_file.Find(section, tag);
    text = value ? std::string(*value) : std::string();
    if (std::string_view(tag) == "SCHD") {
      int32_t unit = 0;
      if (value && !ScheduleUnitFromName(text, unit)) Fail("SCHD must be NONE, DAIL, MNTH or ONCE, not '" + text + "'");
      // The empty string set above is no schedule name, so a missing SCHD becomes NONE here.
      if (!value) text = "NONE";
    }
  }

  void Number(const char* tag, int32_t& value) override {
    if (!Good()) return;
    const std::string section = Section();
    m_known[section].insert(tag);
    // A page is tried at least once: retries left out take the wizard's
    // default, never 0.
    value = std::string_view(tag) == "RTTM" ? kDefaultRetries : 0;
    const auto text = m_file.Find(section, tag);
    // An empty value counts as left out and keeps the default: "FLRS=" gives 0 and "RTTM=" gives
    // kDefaultRetries, while "FLRS=12x" is an error.
    if (text && !text->empty() && !ParseWholeNumber(*text, value)) {
      Fail("[" + section + "] " + tag + " is not a whole number: '" + std::string(*text) + "'");
    }
  }

  // The file holds no count, so it is found by probing [Field1], [Field2] and so on until one is
  // absent. With Field1, Field2 and Field4 the count is 2, and Field4, never visited, is then
  // refused as an unknown section.
  void ListHead(const char*, int32_t& count) override {
    count = 0;
    while (m_file.HasSection(FieldSection(count + 1))) ++count;
  }

  // From here on Section() names this row. It never returns to [Project], so the project's own
  // fields must be visited before the first row.
  void RowHead(int32_t) override { ++m_row; }

 private:
  std::string Section() const { return m_row == 0 ? kProjectSection : FieldSection(m_row); }
  void Fail(std::string reason) {
    // Only the first reason is kept. It also turns Good() false, which makes the remaining Text
    // and Number calls return at once.
    if (m_error.empty()) m_error = std::move(reason);
  }

  // Held by reference: the IniFile must outlive the visitor.
  const vorn::platform::IniFile& m_file;
  int m_row = 0;
  std::string m_error;
  std::map<std::string, std::set<std::string>> m_known;  // section -> keys read
};

// Writes the values as INI lines, each after its comment.
class IniWritingVisitor : public FieldVisitor {
 public:
  bool Reading() const override { return false; }
  bool Good() const override { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  std::string Take() { return std::move(m_text); }

  void Text(const char* tag, std::string& text) override { Put(tag, text); }
  void Number(const char* tag, int32_t& value) override { Put(tag, std::to_string(value)); }
  void ListHead(const char*, int32_t&) override {}
  // The counter is raised before use, so the first row becomes [Field1], where ListHead of the
  // reading side starts probing. The [Project] header is already in the initial text.
  void RowHead(int32_t) override { m_text += "\n[" + FieldSection(++m_row) + "]\n"; }

 private:
  void Put(std::string_view tag, const std::string& value) {
    // A line break would end the value early and leave the rest to be read as a line of its own.
    // The key is skipped and the error makes WriteDefinitionFile fail as a whole.
    if (value.find_first_of("\r\n") != std::string::npos) {
      if (m_error.empty()) m_error = std::string(tag) + " holds a line break and cannot be written";
      return;
    }
    m_text += "; ";
    // at() throws for a tag without an entry, so a field added to the definition also needs its
    // line in KeyComments.
    m_text += KeyComments().at(tag);
    m_text += "\n";
    m_text += tag;
    m_text += "=";
    m_text += Quoted(value);
    m_text += "\n";
  }

  // The INI reader trims blanks and drops one pair of enclosing quotes:
  // such values are written inside quotes to read back as they are.
  static std::string Quoted(const std::string& value) {
    if (value.empty()) return value;
    const bool blankEdge = value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t';
    // A value "x" that includes its quotes is written as ""x"", and the reader drops just the
    // outer pair. A lone quote character is no pair, hence the size check, and stays as it is.
    const bool quoteEdge = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blankEdge || quoteEdge ? "\"" + value + "\"" : value;
  }

  std::string m_text = "; A project definition: vornadmin add FILE sends it to the server.\n[Project]\n";
  int m_row = 0;
  std::string m_error;
};

}  // namespace

bool ParseWholeNumber(std::string_view text, int32_t& value) {
  // std::from_chars accepts a minus sign but no plus sign, so a leading one is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end check refuses trailing characters such as the blank in "12 ", and the error check
  // refuses overflow such as 2147483648. On failure the caller's value is left untouched.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

bool ReadDefinitionFile(std::string_view text, CDBDefinitionType& definition, std::string* error) {
  auto fail = [&](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  const vorn::platform::IniFile file(text);
  if (!file.HasSection(kProjectSection)) return fail("the file has no [Project] section");
  // Filled in place of the caller's definition, which therefore keeps its old contents when a
  // later check fails.
  CDBDefinitionType read(MSG_ADDB);
  IniReadingVisitor visitor(file);
  // This walk also collects KnownKeys, so it has to come before the check for unknown names below.
  read.VisitFields(visitor);
  if (!visitor.Good()) return fail(visitor.Error());
  const auto& known = visitor.KnownKeys();
  for (const std::string& section : file.SectionNames()) {
    // The sections are searched with the INI reader's own name comparison, because the map's find
    // would demand the exact spelling.
    const auto keys = std::find_if(known.begin(), known.end(), [&](const auto& entry) {
      return vorn::platform::IniNameEqual()(entry.first, section);
    });
    if (keys == known.end()) return fail("unknown section [" + section + "]");
    for (std::string key : file.KeyNames(section)) {
      // The known keys are the upper-case wire tags, so "dbnm" in the file has to become DBNM
      // before the lookup.
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (keys->second.count(key) == 0) return fail("unknown key " + key + " in [" + section + "]");
    }
  }
  if (read.Values().name.empty()) return fail("DBNM (the project name) is missing");
  definition = read;
  return true;
}

bool WriteDefinitionFile(const CDBDefinitionType& definition, std::string& text, std::string* error) {
  IniWritingVisitor visitor;
  // VisitFields hands out its values by non-const reference and cannot run on the const argument,
  // so a copy is walked.
  CDBDefinitionType copy(definition);
  copy.VisitFields(visitor);
  if (!visitor.Good()) {
    if (error != nullptr) *error = visitor.Error();
    return false;
  }
  text = visitor.Take();
  return true;
}

}  // namespace vorn::vornadmin
