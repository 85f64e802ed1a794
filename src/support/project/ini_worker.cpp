/*
 * Stores numbers, colours, yes/no flags, strings, lists and times as text under INI section and
 * key names, and parses them back. The typed getters and setters meet in Read and Write, which use
 * the open batch's copy in memory if there is one and otherwise the file m_filename names. Fail
 * turns a failed access into a return of 0 or an exception, depending on m_throw. BeginBatch loads
 * the copy, edits then collect in it, and CommitBatch replays them on the file. Copies of a worker
 * share one batch, so its open flag tells the others when one of them has ended it.
 */
#include "support/project/ini_worker.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/file_system.h"

using vorn::platform::IniFile;

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
// Unlike isspace, the test ignores the locale and accepts negative char values.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One "%d" conversion of scanf: white space, a sign, at least one digit.
// Saturates instead of scanf's undefined overflow.
bool ScanInt(std::string_view& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // i is a local position, so a failed conversion leaves text as it was, blanks and sign included.
  if (i == digits) return false;
  value = vorn::platform::ParseIniInt(text.substr(start, i - start));
  text.remove_prefix(i);
  return true;
}

// scanf over a format of "%d", blanks (any white space, also none) and
// literal characters; returns the number of conversions made.
int ScanInts(std::string_view text, std::string_view format, int* values, int max_values) {
  int count = 0;
  // The format drives the loop. "12:30" against "%d:%d:%d" converts 12, matches the colon,
  // converts 30, then finds no second colon and returns 2. Text left over after the format is
  // ignored.
  for (std::size_t f = 0; f < format.size(); ++f) {
    if (format[f] == '%' && f + 1 < format.size() && format[f + 1] == 'd') {
      // The count is tested first, so nothing is written past values[max_values - 1].
      if (count == max_values || !ScanInt(text, values[count])) return count;
      ++count;
      ++f;
    } else if (IsSpace(format[f])) {
      while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    } else {
      // A literal must match at once, while "%d" skips blanks itself: "12: 30" fits "%d:%d", but
      // "12 :30" stops after one conversion.
      if (text.empty() || text.front() != format[f]) return count;
      text.remove_prefix(1);
    }
  }
  return count;
}

}  // namespace

// ---- VornINIException ------------------------------------------------------

VornINIException::VornINIException(std::string filename)
    : VornINIException(std::move(filename), static_cast<std::uint32_t>(errno)) {}

VornINIException::VornINIException(std::string filename, std::uint32_t error_code)
    : m_filename(std::move(filename)), m_error(error_code) {}

std::string VornINIException::GetMessage() const { return "No message for now"; }

// Returns a literal rather than calling GetMessage, which builds a string and could throw inside a
// noexcept function.
const char* VornINIException::what() const noexcept { return "No message for now"; }

// ---- Batch -----------------------------------------------------------------

struct INIWorker::Batch {
  enum class Op { kSet, kDeleteKey, kDeleteSection, kClear };
  struct Edit {
    Op op;
    std::string section;
    std::string key;
    std::string value;
  };

  // Shared by Do and CommitBatch, so an edit has the same effect in memory as when it is replayed.
  static bool Apply(IniFile& file, const Edit& edit) {
    switch (edit.op) {
      case Op::kSet: return file.Set(edit.section, edit.key, edit.value);
      case Op::kDeleteKey: return file.DeleteKey(edit.section, edit.key);
      case Op::kDeleteSection: return file.DeleteSection(edit.section);
      case Op::kClear: file.Clear(); return true;
    }
    return false;
  }

  // Applies to the copy in memory and remembers the edit for the commit,
  // which replays the edits on the file as it is then.
  bool Do(Edit edit) {
    // A refused edit is not recorded, so the commit replays only edits that worked on the copy.
    if (!Apply(file, edit)) return false;
    edits.push_back(std::move(edit));
    return true;
  }

  std::string path;
  IniFile file;
  // Kept in call order, since the order matters: a kClear after a kSet removes the value, a kClear
  // before it does not.
  std::vector<Edit> edits;
  bool open = true;  // false once a copy committed or discarded it
};

// ---- INIWorker -------------------------------------------------------------

INIWorker::INIWorker() = default;

INIWorker::INIWorker(std::string filename, int throw_exception)
    : m_filename(std::move(filename)), m_throw(throw_exception) {}

INIWorker::~INIWorker() = default;

void INIWorker::SetFilename(std::string filename) {
  m_filename = std::move(filename);
  m_batch.reset();  // copies on the old file keep the batch
}

// Expects errno to be set by the caller. It is saved first because copying the file name into the
// exception may allocate and change it. The 0 lets callers write "return Fail()".
int INIWorker::Fail() {
  int error = errno;
  if (m_throw) throw VornINIException(m_filename, static_cast<std::uint32_t>(error));
  return 0;
}

// Lets go of a batch that another copy of the worker has ended, so that later calls work on the
// file again. Call this before touching m_batch.
INIWorker::Batch* INIWorker::ActiveBatch() {
  if (m_batch && !m_batch->open) m_batch.reset();
  return m_batch.get();
}

// Being const, this only tests the flag and leaves a closed batch for ActiveBatch to drop.
bool INIWorker::InBatch() const { return m_batch && m_batch->open; }

// On failure value keeps its old content, so callers must not use it without checking the result.
// Never raises by itself; the callers decide that.
bool INIWorker::Read(std::string_view section, std::string_view key, std::string& value) {
  if (ActiveBatch()) {
    std::optional<std::string_view> found = m_batch->file.Find(section, key);
    if (!found) {
      errno = ENOENT;
      return false;
    }
    // Find gives a view, so the text is copied out before later edits can change what it points
    // to.
    value.assign(*found);
    return true;
  }
  std::optional<std::string> found = vorn::platform::ReadIniString(m_filename, section, key);
  if (!found) return false;
  value = std::move(*found);
  return true;
}

// Number rule: a missing key or an empty value is a failure (raised with the
// throw flag), because no number can be made of it.
int INIWorker::ReadNumberText(std::string_view section, std::string_view key, std::string& text) {
  if (!Read(section, key, text)) {
    Unread(key);
    return Fail();
  }
  // ENODATA tells an empty value from a missing key. Any other text passes, digits or not; turning
  // it into a number is left to the caller.
  if (text.empty()) {
    Unread(key);
    errno = ENODATA;
    return Fail();
  }
  return 1;
}

// Notes the key that could not be read and returns 0 without raising, so getters can end with it.
// A later successful read does not clear the note.
int INIWorker::Unread(std::string_view key) {
  m_unreadKey.assign(key);
  return 0;
}

// String rule: the marker comes back for a missing key, so a missing key
// reads as absent without raising, while an empty value raises.
int INIWorker::ReadStringText(std::string_view section, std::string_view key, std::string& text) {
  const bool found = Read(section, key, text);
  // Saved before the string work below, which could change errno.
  const int read_error = errno;
  if (!found) text = m_default;
  // Text is empty here for a stored empty value, or for a missing key when the marker itself is
  // empty; found picks the matching errno.
  if (text.empty()) {
    Unread(key);
    errno = found ? ENODATA : read_error;
    Fail();
    return 0;
  }
  // A stored value equal to the marker also counts as absent, because the two can't be told apart
  // here.
  if (text == m_default) {
    text.clear();
    return Unread(key);
  }
  // The length is at least 1 here, so callers can use the result as a success flag.
  return text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
}

// In a batch, success means only that the copy in memory changed; the file follows at CommitBatch.
int INIWorker::Write(std::string_view section, std::string_view key, std::string_view value) {
  bool ok = ActiveBatch() ? m_batch->Do({Batch::Op::kSet, std::string(section), std::string(key),
                                   std::string(value)})
                    : vorn::platform::WriteIniString(m_filename, section, key, value);
  return ok ? 1 : Fail();
}

// ---- Writers ---------------------------------------------------------------

int INIWorker::PutNum(std::string_view section, std::string_view key, int value) {
  return Write(section, key, std::to_string(value));
}
int INIWorker::PutNum(std::string_view key, int value) { return PutNum(m_section, key, value); }

int INIWorker::PutString(std::string_view section, std::string_view key, std::string_view value) {
  return Write(section, key, value);
}
int INIWorker::PutString(std::string_view key, std::string_view value) {
  return PutString(m_section, key, value);
}

int INIWorker::PutColor(std::string_view section, std::string_view key, std::uint32_t rgb) {
  char text[48];
  // The lowest byte comes first: 0x010203 is written as "3 2 1". GetColor relies on the same
  // order.
  std::snprintf(text, sizeof text, "%d %d %d", static_cast<int>(rgb & 0xFF),
                static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
  return Write(section, key, text);
}
int INIWorker::PutColor(std::string_view key, std::uint32_t rgb) {
  return PutColor(m_section, key, rgb);
}

int INIWorker::PutBoolean(std::string_view section, std::string_view key, int value) {
  return Write(section, key, value ? "YES" : "NO");
}
int INIWorker::PutBoolean(std::string_view key, int value) {
  return PutBoolean(m_section, key, value);
}

// For key "Recent" and two items this writes "Recent Size" as 2, then "Recent Item 0" and "Recent
// Item 1". Outside a batch each of these is a separate write to the file.
int INIWorker::PutStringArray(std::string_view section, std::string_view key,
                              const std::vector<std::string>& items) {
  const std::string base(key);
  if (!Write(section, base + " Size", std::to_string(items.size()))) return 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!Write(section, base + " Item " + std::to_string(i), items[i])) return 0;
  }
  return 1;
}
int INIWorker::PutStringArray(std::string_view key, const std::vector<std::string>& items) {
  return PutStringArray(m_section, key, items);
}

// Writes local time, day before month: 3 February 2024 at 14:05:09 becomes "14:05:09 03/02/2024".
// GetTime parses this same layout.
int INIWorker::PutTime(std::string_view key, std::time_t time) {
  std::tm local{};
  char text[64];
  if (::localtime_r(&time, &local) == nullptr ||
      std::strftime(text, sizeof text, "%H:%M:%S %d/%m/%Y", &local) == 0) {
    // strftime reports failure only by returning 0, so errno is set here for Fail.
    errno = EOVERFLOW;
    return Fail();
  }
  return Write(m_section, key, text);
}

int INIWorker::PutTimeSpan(std::string_view key, std::chrono::seconds span) {
  return Write(m_section, key, std::to_string(static_cast<long long>(span.count())));
}

// ---- Readers ---------------------------------------------------------------

int INIWorker::GetNum(std::string_view key) { return GetNum(m_section, key); }

// A result of 0 may be a stored 0 or a failed read; the overload with a reference parameter tells
// them apart.
int INIWorker::GetNum(std::string_view section, std::string_view key) {
  std::string text;
  if (!ReadNumberText(section, key, text)) return 0;
  return vorn::platform::ParseIniInt(text);
}

int INIWorker::GetNum(std::string_view key, int& value) {
  std::string text;
  if (!ReadNumberText(m_section, key, text)) return 0;
  value = vorn::platform::ParseIniInt(text);
  return 1;
}

void INIWorker::GetNum(std::string_view key, int& value, int default_value) {
  std::string text;
  // Uses Read directly, so a missing or empty value neither raises nor touches m_unreadKey. Text
  // that is not a number still goes to the parser and does not select the default.
  value = (Read(m_section, key, text) && !text.empty()) ? vorn::platform::ParseIniInt(text)
                                                        : default_value;
}

int INIWorker::GetColor(std::string_view key, std::uint32_t& rgb) {
  return GetColor(m_section, key, rgb);
}

int INIWorker::GetColor(std::string_view section, std::string_view key, std::uint32_t& rgb) {
  std::string text;
  if (!ReadStringText(section, key, text)) return 0;
  int c[3] = {0, 0, 0};
  // The count is ignored, so missing parts stay 0: "255 128" gives 0x0080FF. Each part is then cut
  // to its low byte, which turns 256 into 0.
  ScanInts(text, "%d %d %d", c, 3);
  rgb = static_cast<std::uint32_t>(c[0] & 0xFF) | static_cast<std::uint32_t>(c[1] & 0xFF) << 8 |
        static_cast<std::uint32_t>(c[2] & 0xFF) << 16;
  return 1;
}

int INIWorker::GetBoolean(std::string_view key, int& value) {
  return GetBoolean(m_section, key, value);
}

int INIWorker::GetBoolean(std::string_view section, std::string_view key, int& value) {
  std::string text;
  if (!ReadStringText(section, key, text)) return 0;
  if (text == "YES") {
    value = 1;
    return 1;
  }
  if (text == "NO") {
    value = 0;
    return 1;
  }
  // The comparison is exact, so "yes" or "1" ends here: value is untouched and nothing is raised.
  return Unread(key);
}

void INIWorker::GetBoolean(std::string_view key, int& value, int default_value) {
  std::string text;
  if (!Read(m_section, key, text)) text.clear();
  value = text == "YES" ? 1 : text == "NO" ? 0 : default_value;
}

int INIWorker::GetString(std::string_view key, std::string& text) {
  return GetString(m_section, key, text);
}

int INIWorker::GetString(std::string_view section, std::string_view key, std::string& text) {
  return ReadStringText(section, key, text);
}

// Returns the length of a stored text, or 0 when the default was used. Never goes through Fail, so
// the throw flag has no effect.
int INIWorker::GetStringWithDefault(std::string_view key, std::string& text,
                                    std::string_view default_text) {
  if (Read(m_section, key, text) && !text.empty() && text != m_default) {
    return text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
  }
  text.assign(default_text);
  return 0;
}

int INIWorker::GetStringArray(std::string_view key, std::vector<std::string>& items) {
  return GetStringArray(m_section, key, items);
}

int INIWorker::GetStringArray(std::string_view section, std::string_view key,
                              std::vector<std::string>& items) {
  items.clear();
  const std::string base(key);
  std::string text;
  if (!ReadNumberText(section, base + " Size", text)) return 0;
  const int count = vorn::platform::ParseIniInt(text);
  // A count of 0 or less skips the loop and yields an empty list with success.
  for (int i = 0; i < count; ++i) {
    // A missing or empty item ends the read; the items before it stay in the list.
    if (!ReadStringText(section, base + " Item " + std::to_string(i), text)) return 0;
    items.push_back(std::move(text));
  }
  return 1;
}

int INIWorker::GetTime(std::string_view key, std::time_t& time) {
  std::string text;
  if (!ReadStringText(m_section, key, text)) return 0;
  int v[6];
  // All six fields are required; a shorter or differently separated text leaves time unchanged.
  if (ScanInts(text, "%d:%d:%d %d/%d/%d", v, 6) != 6) return Unread(key);
  // Bound the fields so that the arithmetic below cannot overflow; mktime
  // rolls smaller excesses over into the next unit.
  for (int x : v) {
    if (x < -1000000 || x > 1000000) return 0;
  }
  std::tm local{};
  local.tm_hour = v[0];
  local.tm_min = v[1];
  local.tm_sec = v[2];
  local.tm_mday = v[3];
  // tm counts months from 0 and years from 1900, so "03/02/2024" gives tm_mon 1 and tm_year 124.
  local.tm_mon = v[4] - 1;
  local.tm_year = v[5] - 1900;
  // A negative value makes mktime work out whether daylight saving applies at that time.
  local.tm_isdst = -1;
  errno = 0;
  std::time_t result = std::mktime(&local);
  // -1 is also the valid time one second before the epoch, so errno, cleared above, has to confirm
  // the error.
  if (result == static_cast<std::time_t>(-1) && errno != 0) return 0;
  time = result;
  return 1;
}

void INIWorker::GetTime(std::string_view key, std::time_t& time, std::time_t default_time) {
  const int saved_throw = m_throw;
  // Turns raising off so that a failure inside GetTime comes back as 0 and the default can be
  // used. GetTime may still note the key in m_unreadKey.
  m_throw = 0;
  const int ok = GetTime(key, time);
  m_throw = saved_throw;
  if (!ok) time = default_time;
}

int INIWorker::GetTimeSpan(std::string_view key, std::chrono::seconds& span) {
  std::string text;
  if (!ReadNumberText(m_section, key, text)) return 0;
  // Parsed as 64 bits, since PutTimeSpan writes a long long that may not fit an int.
  span = std::chrono::seconds(vorn::platform::ParseIniInt64(text));
  return 1;
}

void INIWorker::GetTimeSpan(std::string_view key, std::chrono::seconds& span,
                            std::chrono::seconds default_span) {
  std::string text;
  span = (Read(m_section, key, text) && !text.empty())
             ? std::chrono::seconds(vorn::platform::ParseIniInt64(text))
             : default_span;
}

// ---- Whole file ------------------------------------------------------------

int INIWorker::DeleteContents() {
  // An empty file name gives 0 directly, without Fail, so nothing is raised here even with the
  // throw flag set.
  if (m_filename.empty()) return 0;
  if (ActiveBatch()) {
    // The result can be ignored because Apply returns true for kClear.
    m_batch->Do({Batch::Op::kClear, {}, {}, {}});
    return 1;
  }
  return vorn::platform::WriteFile(m_filename, std::string()) ? 1 : 0;
}

int INIWorker::DeleteKey(std::string_view section, std::string_view key) {
  bool ok = ActiveBatch() ? m_batch->Do({Batch::Op::kDeleteKey, std::string(section), std::string(key),
                                   {}})
                    : vorn::platform::DeleteIniKey(m_filename, section, key);
  return ok ? 1 : Fail();
}

int INIWorker::DeleteSection(std::string_view section) {
  bool ok = ActiveBatch() ? m_batch->Do({Batch::Op::kDeleteSection, std::string(section), {}, {}})
                    : vorn::platform::DeleteIniSection(m_filename, section);
  return ok ? 1 : Fail();
}

std::vector<std::string> INIWorker::GetSectionNames() {
  // In a batch the list reflects edits that are not yet committed.
  if (ActiveBatch()) return m_batch->file.SectionNames();
  return vorn::platform::ListIniSections(m_filename);
}

// A key with an empty value counts as present, unlike in the number and string getters.
bool INIWorker::HasKey(std::string_view key) {
  std::string ignored;
  return Read(m_section, key, ignored);
}

std::vector<std::string> INIWorker::GetKeyNames(std::string_view section) {
  if (ActiveBatch()) return m_batch->file.KeyNames(section);
  return vorn::platform::ListIniKeys(m_filename, section);
}

// ---- Batches ---------------------------------------------------------------

int INIWorker::BeginBatch() {
  // Batches do not nest: a second call joins the open one, and a single CommitBatch ends it.
  if (ActiveBatch()) return 1;
  if (m_filename.empty()) {
    errno = ENOENT;
    return Fail();
  }
  auto batch = std::make_shared<Batch>();
  batch->path = m_filename;
  if (!vorn::platform::LoadIniFile(m_filename, &batch->file)) return Fail();
  // Set only after the load succeeded, so a failed start leaves the worker without a batch.
  m_batch = std::move(batch);
  return 1;
}

int INIWorker::CommitBatch() {
  // Having no batch is a success, also when another copy has already ended it.
  if (!ActiveBatch()) return 1;
  // The batch is taken out and closed before writing, so it is over for all copies even when the
  // update fails; its edits are not kept for a retry.
  std::shared_ptr<Batch> batch = std::move(m_batch);
  batch->open = false;
  if (batch->edits.empty()) return 1;
  // A Clear in the batch must reach the file even when it leaves the file
  // empty, and DeleteContents creates a missing file: write in that case
  // without going through the change detection of UpdateIniFile.
  bool cleared = false;
  for (const Batch::Edit& edit : batch->edits) cleared |= edit.op == Batch::Op::kClear;
  bool ok = vorn::platform::UpdateIniFile(batch->path, [&](IniFile& file) {
    for (const Batch::Edit& edit : batch->edits) {
      if (!Batch::Apply(file, edit)) return false;
    }
    // Applies only when nothing was set after the clear. A kClear followed by a kSet leaves
    // content and takes the normal way.
    if (cleared && file.Empty()) return vorn::platform::ReplaceIniFileText(batch->path, "");
    return true;
  });
  return ok ? 1 : Fail();
}

void INIWorker::DiscardBatch() {
  // Closing the flag before letting go makes copies that share the batch drop it too, at their
  // next ActiveBatch call.
  if (m_batch) m_batch->open = false;
  m_batch.reset();
}
