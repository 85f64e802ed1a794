#pragma once
// INI files, in place of the system's private-profile functions.
//
// Reading rules (the same for every call here):
// - A line whose first non-blank character is '[' opens a section; its name
//   is the text up to the next ']' (or the line's end), blanks trimmed.
// - Inside a section, a line that holds '=' and does not begin with ';' is a
//   key: key and value are the text before and after the first '=', blanks
//   and tabs trimmed. A value enclosed in a matching pair of '"' or '\''
//   reads without them.
// - Every other line (comments, blank lines, lines without '=', keys before
//   the first section) is kept as it is but never matches.
// - Section and key names compare case-insensitively (ASCII letters only;
//   other bytes exactly). The first section of a name wins, and the first
//   key of a name inside it; later duplicates are kept but never read.
// - A UTF-8 byte-order mark at the very start is read past (and kept).
// - Lines and values may be of any length. "\n" and "\r\n" line ends are
//   both read, each line keeps its own; lines that an edit adds take the end
//   of the file's first line ("\n" in a new file).
//
// Writing keeps every other line and comment byte for byte: a changed key
// is rewritten in place (keeping the key's spelling in the file), a new key
// goes after the last key of its section, a new section is appended at the
// end after one blank line. Files are replaced atomically (temporary file in
// the same folder, fsync, rename), so a reader sees the old file or the new
// one, never a mix. A missing file reads as empty.
//
// Thread safety: an IniFile is a plain value (const calls may run in
// parallel). The path-based calls may be used from any thread; writers of one
// folder are serialised with an exclusive flock on the folder, which also
// keeps two processes from losing each other's edits.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::platform {

// ASCII case-insensitive hashing and comparison, usable for heterogeneous
// look-ups with std::string_view.
struct IniNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};
struct IniNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// One INI file held in memory, fast to read many keys from: look-ups are
// hash look-ups, with no copy of the value. Text() of an unedited file gives
// back exactly the bytes it was made from.
class IniFile {
 public:
  IniFile();
  explicit IniFile(std::string_view text);

  // The file's bytes, edits included.
  std::string Text() const;
  bool Empty() const { return m_lines.empty(); }

  // The value of key in section, or nullopt when either is missing. The view
  // stays valid until the next change of this object.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Section names in file order, each once (first spelling).
  std::vector<std::string> SectionNames() const;
  // Key names of the section in file order, each once; empty when the section
  // is missing.
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets a key, adding the section or the key when missing. The key's blanks
  // are trimmed. Returns false (errno EINVAL) when the text cannot be stored
  // as one line and read back as written: a section name with ']' or a line
  // break, a key that is empty or holds '=' or a line break or begins with
  // '[' or ';', a value with a line break.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the key in the section. True also when there was
  // nothing to remove.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its keys and comments (blank and
  // comment lines at a section's end stay: they usually introduce the next).
  bool DeleteSection(std::string_view section);
  void Clear();

 private:
  enum class Kind { kOther, kSection, kEntry };
  enum class Eol { kNone, kLf, kCrLf };
  struct Line {
    std::string text;   // without its line end
    Eol eol = Eol::kLf;
    Kind kind = Kind::kOther;
    std::string name;   // section name or key, trimmed
    std::string value;  // trimmed value of a key line
  };
  using KeyIndex = std::unordered_map<std::string, std::size_t, IniNameHash, IniNameEqual>;
  struct Section {
    std::size_t header = 0;  // line of "[name]"
    std::size_t end = 0;     // one past its last line
    KeyIndex keys;           // first line of each key
  };

  static Line ParseLine(std::string_view text, Eol eol);
  Eol DefaultEol() const;
  const Section* FindSection(std::string_view section) const;
  void Reindex();

  std::vector<Line> m_lines;
  std::vector<Section> m_sections;  // every section, duplicates included
  std::unordered_map<std::string, std::size_t, IniNameHash, IniNameEqual> m_firstSection;
};

// ---- Files -----------------------------------------------------------------

// Reads the file into *file. A missing file (or missing folder) reads as an
// empty file and succeeds, with *existed (when given) false. Returns false
// with errno set when the file exists but cannot be read.
bool LoadIniFile(const std::string& path, IniFile* file, bool* existed = nullptr);

// Replaces the file with text atomically: a temporary file in the same
// folder, fsync, rename, fsync of the folder. A symbolic link is followed, so
// the link itself stays. An existing file keeps its permission bits; a new
// one gets 0666 less the umask. On failure returns false with errno set and
// leaves the old file untouched. Takes no lock (see UpdateIniFile).
bool ReplaceIniFileText(const std::string& path, std::string_view text);

// ReplaceIniFileText with the file's Text().
bool SaveIniFile(const std::string& path, const IniFile& file);

// Read-modify-write of one file under the folder's exclusive flock: loads the
// file (missing: empty), calls edit, and when edit returns true and the text
// changed, replaces the file atomically. A file that stays unchanged is not
// written (so deleting from a missing file creates nothing). Returns false
// with errno set when the read or the write fails, or when edit returns false
// (errno as edit left it). edit must not write INI files itself (the lock is
// not re-entrant).
bool UpdateIniFile(const std::string& path, const std::function<bool(IniFile&)>& edit);

// ---- Private-profile style calls: each reads or replaces the whole file ----

// The value, or nullopt with errno ENOENT (file, section or key missing) or
// the system error of a failed read. On success errno is 0.
std::optional<std::string> ReadIniString(const std::string& path, std::string_view section,
                                         std::string_view key);
// The value, or default_value when missing or unreadable.
std::string GetIniString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view default_value);
// The value read by ParseIniInt, or default_value when missing or unreadable.
int GetIniInt(const std::string& path, std::string_view section, std::string_view key,
              int default_value);

// As the private-profile writer: a value sets the key; no value (nullopt)
// deletes the key; no key deletes the whole section. Returns true on success,
// false with errno set (EINVAL for text that IniFile::Set refuses).
bool WriteIniString(const std::string& path, std::string_view section,
                    std::optional<std::string_view> key, std::optional<std::string_view> value);
bool DeleteIniKey(const std::string& path, std::string_view section, std::string_view key);
bool DeleteIniSection(const std::string& path, std::string_view section);

// Section names and the key names of one section, in file order, each once;
// empty when the file or section is missing or unreadable.
std::vector<std::string> ListIniSections(const std::string& path);
std::vector<std::string> ListIniKeys(const std::string& path, std::string_view section);

// ---- Number text -----------------------------------------------------------

// The C library's atoi rule without its undefined overflow: leading white
// space, an optional sign, then decimal digits up to the first other
// character; 0 when there are none. Values beyond int saturate.
int ParseIniInt(std::string_view text);
// The same for 64-bit values.
long long ParseIniInt64(std::string_view text);

}  // namespace vorn::platform
