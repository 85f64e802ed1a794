/*
 * Keeps a registry-like tree of keys and typed values in one text file. Reading takes a shared
 * lock if it can, loads the whole text and parses it line by line; lines that cannot be used are
 * counted and dropped. A change holds an exclusive lock from load to rename, lets a callback edit
 * the tree, serializes it and, unless the text is unchanged, replaces the file through a temporary
 * one. The writer and the parser mirror each other, so an escape or byte form changed in one must
 * change in the other. The store caches nothing between calls.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::platform {

// ---------------------------------------------------------------------------
// Names

namespace {

// Names fold to upper case, as the registry compares them; only ASCII letters
// fold so that the result never depends on a locale.
char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The folded form is the map key of subkeys, so each lookup, insert and erase there must go
// through this function. Bytes outside a-z, UTF-8 ones included, stay as they are.
std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// A line-oriented file cannot hold control characters in names.
bool HasControlChar(std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // pass for a control character.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Empty parts are dropped, so "\A\\B\" gives A and B, and a path of backslashes alone gives no
// parts. The parts are views into path and must not outlive its text.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Applied only when keys are made. Taking front() of the first part relies on SplitKeyPath never
// returning an empty part.
bool ValidKeyParts(const std::vector<std::string_view>& parts) {
  if (parts.empty()) return false;
  // "[-KEY]" means "delete" in import files; a hive name must not look so.
  if (parts.front().front() == '-') return false;
  for (std::string_view part : parts) {
    if (HasControlChar(part)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values

SettingsValue SettingsValue::String(std::string text) { return {kSettingsString, std::move(text)}; }

// Stores the number lowest byte first whatever the machine's byte order: 0x01020304 becomes the
// bytes 04 03 02 01.
SettingsValue SettingsValue::Dword(uint32_t number) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xff);
  return {kSettingsDword, std::move(bytes)};
}

SettingsValue SettingsValue::Binary(std::string bytes) { return {kSettingsBinary, std::move(bytes)}; }

// Rebuilds the number from the highest byte down, the reverse of Dword(). The size is checked
// because a value read from typed bytes can have this type with any length; number is left alone
// on failure.
bool SettingsValue::AsDword(uint32_t& number) const {
  if (type != kSettingsDword || data.size() != 4) return false;
  uint32_t result = 0;
  for (int i = 3; i >= 0; --i) result = (result << 8) | static_cast<unsigned char>(data[i]);
  number = result;
  return true;
}

// ---------------------------------------------------------------------------
// The tree

struct SettingsTree::Key {
  // The spelling used when the key was first made; later paths that differ only in case find this
  // key and do not rename it.
  std::string name;
  // Kept in the order they were added, which is also their order in the file. Names are unique
  // without regard to case, because those who add a value first look for it with Value().
  std::vector<NamedSettingsValue> values;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name: registry order

  Key* Child(std::string_view part) const {
    auto it = subkeys.find(Fold(part));
    return it == subkeys.end() ? nullptr : it->second.get();
  }

  // References stay valid while other subkeys are added, since each Key has its own allocation.
  Key& ChildOrNew(std::string_view part) {
    std::unique_ptr<Key>& slot = subkeys[Fold(part)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = std::string(part);
    }
    return *slot;
  }

  NamedSettingsValue* Value(std::string_view value_name) {
    for (NamedSettingsValue& value : values) {
      if (SameName(value.name, value_name)) return &value;
    }
    return nullptr;
  }
  const NamedSettingsValue* Value(std::string_view value_name) const {
    // The cast is harmless because the other overload only searches and changes nothing.
    return const_cast<Key*>(this)->Value(value_name);
  }

  // Stricter than lookup: the case of names and the order of values count too. Two trees that
  // answer every lookup alike can therefore still differ here.
  bool SameAs(const Key& other) const {
    if (name != other.name || values.size() != other.values.size() || subkeys.size() != other.subkeys.size()) {
      return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].name != other.values[i].name || !(values[i].value == other.values[i].value)) return false;
    }
    auto a = subkeys.begin();
    auto b = other.subkeys.begin();
    // Both maps have the same size, checked above, so b cannot run past its end.
    for (; a != subkeys.end(); ++a, ++b) {
      if (a->first != b->first || !a->second->SameAs(*b->second)) return false;
    }
    return true;
  }
};

namespace {

using Key = SettingsTree::Key;

}  // namespace

SettingsTree::SettingsTree() : m_root(std::make_unique<Key>()) {}
SettingsTree::~SettingsTree() = default;
// A move takes the root along and leaves the source without one. Of the methods here only Empty()
// allows for that; the others need a root, so assign a new tree before using the source again.
SettingsTree::SettingsTree(SettingsTree&&) noexcept = default;
SettingsTree& SettingsTree::operator=(SettingsTree&&) noexcept = default;

bool SettingsTree::Empty() const { return !m_root || m_root->subkeys.empty(); }

bool SettingsTree::operator==(const SettingsTree& other) const { return m_root->SameAs(*other.m_root); }

namespace {

// Returns null for an empty path too, so callers cannot reach the nameless root through it.
Key* FindKey(Key& root, std::string_view path) {
  const std::vector<std::string_view> parts = SplitKeyPath(path);
  if (parts.empty()) return nullptr;
  Key* key = &root;
  for (std::string_view part : parts) {
    key = key->Child(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Makes all missing keys along the path. The whole path is checked first, so a refused one leaves
// no half-made chain of parents behind.
Key* MakeKey(Key& root, std::string_view path) {
  const std::vector<std::string_view> parts = SplitKeyPath(path);
  if (!ValidKeyParts(parts)) return nullptr;
  Key* key = &root;
  for (std::string_view part : parts) key = &key->ChildOrNew(part);
  return key;
}

}  // namespace

bool SettingsTree::HasKey(std::string_view key) const { return FindKey(*m_root, key) != nullptr; }

bool SettingsTree::CreateKey(std::string_view key) { return MakeKey(*m_root, key) != nullptr; }

// Removes the key with everything below it. For A\B\C it walks to A\B and erases C there; parents
// stay even when this leaves them empty. False when any part of the path is missing.
bool SettingsTree::DeleteKey(std::string_view key) {
  std::vector<std::string_view> parts = SplitKeyPath(key);
  if (parts.empty()) return false;
  const std::string_view last = parts.back();
  parts.pop_back();
  Key* parent = m_root.get();
  for (std::string_view part : parts) {
    parent = parent->Child(part);
    if (parent == nullptr) return false;
  }
  return parent->subkeys.erase(Fold(last)) == 1;
}

// The pointer leads into the tree and holds only until the tree is changed: adding a value to the
// same key can move its values in memory.
const SettingsValue* SettingsTree::FindValue(std::string_view key, std::string_view name) const {
  const Key* found = FindKey(*m_root, key);
  if (found == nullptr) return nullptr;
  const NamedSettingsValue* value = found->Value(name);
  return value == nullptr ? nullptr : &value->value;
}

bool SettingsTree::SetValue(std::string_view key, std::string_view name, SettingsValue value) {
  // Checked before MakeKey, so that a refused name does not leave a new key behind.
  if (HasControlChar(name)) return false;
  Key* target = MakeKey(*m_root, key);
  if (target == nullptr) return false;
  if (NamedSettingsValue* existing = target->Value(name)) {
    // Only the value is replaced; the name keeps its first spelling and its place in the order.
    existing->value = std::move(value);
  } else {
    target->values.push_back({std::string(name), std::move(value)});
  }
  return true;
}

bool SettingsTree::DeleteValue(std::string_view key, std::string_view name) {
  Key* target = FindKey(*m_root, key);
  if (target == nullptr) return false;
  for (auto it = target->values.begin(); it != target->values.end(); ++it) {
    if (SameName(it->name, name)) {
      target->values.erase(it);
      return true;
    }
  }
  return false;
}

// Subkeys are left alone, and the key itself stays, unlike with DeleteKey.
bool SettingsTree::ClearValues(std::string_view key) {
  Key* target = FindKey(*m_root, key);
  if (target == nullptr) return false;
  target->values.clear();
  return true;
}

// Appends to out without clearing it, as ListSubkeys does, so results of several keys can be
// gathered in one list.
bool SettingsTree::ListValues(std::string_view key, std::vector<NamedSettingsValue>& out) const {
  const Key* found = FindKey(*m_root, key);
  if (found == nullptr) return false;
  out.insert(out.end(), found->values.begin(), found->values.end());
  return true;
}

bool SettingsTree::ListSubkeys(std::string_view key, std::vector<std::string>& out) const {
  const Key* found = FindKey(*m_root, key);
  if (found == nullptr) return false;
  // The order is that of the folded names, but the names are given as first spelled.
  for (const auto& entry : found->subkeys) out.push_back(entry.second->name);
  return true;
}

// ---------------------------------------------------------------------------
// Writing the text

namespace {

// Escapes only the backslash and the quote, the two that ParseQuoted undoes: C:\a becomes "C:\\a".
// Control characters are not handled, so callers must keep them out.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    // Made unsigned before the shift, so that a byte such as 0xff indexes digits 15 and 15 and not
    // a negative place.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
}

void AppendValueLine(std::string& out, const NamedSettingsValue& named) {
  if (named.name.empty()) {
    // The value with the empty name is written as a bare @, the only form in which ReadValue
    // accepts it.
    out += '@';
  } else {
    AppendQuoted(out, named.name);
  }
  out += '=';
  const SettingsValue& value = named.value;
  uint32_t number = 0;
  if (value.type == kSettingsString && !HasControlChar(value.data)) {
    AppendQuoted(out, value.data);
  } else if (value.type == kSettingsString) {
    // A quoted string cannot span lines: such text goes out as bytes, with
    // the terminator that typed byte forms of text carry.
    out += "hex(1):";
    // The text "a", line feed, "b" becomes hex(1):61,0a,62,00; ParseData takes the final 00 off
    // again.
    AppendHexBytes(out, value.data + std::string(1, '\0'));
  } else if (value.AsDword(number)) {
    // Room for "dword:", eight digits and the terminator, 15 characters in all.
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    out += digits;
  } else if (value.type == kSettingsBinary) {
    out += "hex:";
    AppendHexBytes(out, value.data);
  } else {
    // Takes the remaining types, and also a number value whose data is not four bytes long;
    // writing the type with the raw bytes brings both back unchanged.
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    out += prefix;
    AppendHexBytes(out, value.data);
  }
  out += '\n';
}

void AppendKey(std::string& out, const Key& key, const std::string& path) {
  // Parents are implied by their children's sections, so a key needs its own
  // section only when nothing else would bring it back.
  if (!key.values.empty() || key.subkeys.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const NamedSettingsValue& value : key.values) AppendValueLine(out, value);
  }
  // Depth first, with the full path in each section, so a section can be read without regard to
  // those before it.
  for (const auto& entry : key.subkeys) AppendKey(out, *entry.second, path + '\\' + entry.second->name);
}

}  // namespace

std::string SettingsTree::Serialize() const {
  std::string out = "REGEDIT4\n";
  // The root has no name and no values of its own, so writing starts with its children.
  for (const auto& entry : m_root->subkeys) AppendKey(out, *entry.second, entry.second->name);
  return out;
}

// ---------------------------------------------------------------------------
// Reading the text

namespace {

// Counting the carriage return as a blank lets Trim handle files with CRLF line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 8 hex digits and nothing else.
bool ParseHexNumber(std::string_view text, uint32_t& number) {
  // At most eight digits means that the shifts below cannot push a digit out of the 32 bits.
  if (text.empty() || text.size() > 8) return false;
  uint32_t result = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  number = result;
  return true;
}

// "xx,xx,..." with optional blanks; a final comma is allowed.
bool ParseHexBytes(std::string_view text, std::string& bytes) {
  text = Trim(text);
  // Nothing after the colon is a valid value of zero bytes, which is also how AppendValueLine
  // writes one.
  if (text.empty()) return true;
  if (text.back() == ',') text.remove_suffix(1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = Trim(text.substr(start, end - start));
    uint32_t byte = 0;
    // One digit is enough, so "a" reads as 0x0a. An empty token fails in ParseHexNumber, so
    // "01,,02" is refused. Bytes read so far stay in the output on failure, and callers drop them.
    if (token.size() > 2 || !ParseHexNumber(token, byte)) return false;
    bytes += static_cast<char>(byte);
    start = end + 1;
  }
  return true;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing
// quote. Only \\ and \" are escapes; any other backslash stays as it is.
bool ParseQuoted(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      // The text ended right after a backslash, so the closing quote is missing.
      if (pos >= text.size()) return false;
      const char next = text[pos];
      // A typed "C:\dir" thus reads as C:\dir, the same as "C:\\dir": before d the backslash falls
      // through and is kept as an ordinary character.
      if (next == '\\' || next == '"') {
        out += next;
        ++pos;
        continue;
      }
    }
    out += c;
  }
  return false;
}

// Reads one text once, from top to bottom. The shared state is the read position, which ReadValue
// also advances for continued lines, and the current key, set by each section header and used by
// the values after it. The text and the root must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, Key& root) : m_text(text), m_root(root) {}

  size_t Run() {
    std::string_view line;
    bool first = true;
    while (NextLine(line)) {
      // A byte order mark and a header line are accepted only at the very start. Neither is
      // required: any other first line goes on to be read as content.
      if (first) {
        first = false;
        if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        line = Trim(line);
        if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00") continue;
      }
      line = Trim(line);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        ReadSection(line);
      } else if (!ReadValue(line)) {
        ++m_skipped;
      }
    }
    return m_skipped;
  }

 private:
  bool NextLine(std::string_view& line) {
    // A line feed at the end of the text does not yield one more empty line. After a last line
    // without one, m_pos is one past the size, which this test also covers.
    if (m_pos >= m_text.size()) return false;
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) end = m_text.size();
    line = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    return true;
  }

  void ReadSection(std::string_view line) {
    m_current = nullptr;  // values after an unreadable header belong nowhere
    if (line.size() < 2 || line.back() != ']') {
      ++m_skipped;
      return;
    }
    // Strips the brackets. MakeKey refuses "[]" and "[-A]", and the values below such a header are
    // then counted as skipped as well. Merely naming a key creates it, even with no values under
    // it.
    m_current = MakeKey(m_root, line.substr(1, line.size() - 2));
    if (m_current == nullptr) ++m_skipped;
  }

  bool ReadValue(std::string_view line) {
    std::string name;
    size_t pos = 0;
    // The name stays empty for @. A quoted empty name is refused, so the unnamed value has just
    // one spelling.
    if (line.front() == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, name) || name.empty() || HasControlChar(name)) {
      return false;
    }
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string_view data = Trim(line.substr(pos + 1));

    // Long byte lists continue on the next lines after a trailing backslash;
    // the continuation belongs to this value even when the value is dropped.
    std::string joined;
    if (StartsWithNoCase(data, "hex")) {
      joined = std::string(data);
      std::string_view next;
      // A line "hex:01,\" followed by "  02" is joined to "hex:01,02". The joined text needs
      // storage of its own, because data is only a view.
      while (!joined.empty() && joined.back() == '\\' && NextLine(next)) {
        joined.pop_back();
        joined += Trim(next);
      }
      if (!joined.empty() && joined.back() == '\\') return false;  // file ended inside the list
      data = joined;
    }

    SettingsValue value;
    if (!ParseData(data, value) || m_current == nullptr) return false;
    // A name that occurs twice under one key keeps its first place and spelling but takes the last
    // value.
    if (NamedSettingsValue* existing = m_current->Value(name)) {
      existing->value = std::move(value);
    } else {
      m_current->values.push_back({std::move(name), std::move(value)});
    }
    return true;
  }

  static bool ParseData(std::string_view data, SettingsValue& value) {
    if (!data.empty() && data.front() == '"') {
      size_t pos = 0;
      std::string text;
      // The closing quote must end the data; anything after it makes the whole line unreadable.
      if (!ParseQuoted(data, pos, text) || pos != data.size()) return false;
      value = SettingsValue::String(std::move(text));
      return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
      uint32_t number = 0;
      if (!ParseHexNumber(data.substr(6), number)) return false;
      value = SettingsValue::Dword(number);
      return true;
    }
    if (StartsWithNoCase(data, "hex:")) {
      value.type = kSettingsBinary;
      return ParseHexBytes(data.substr(4), value.data);
    }
    if (StartsWithNoCase(data, "hex(")) {
      // In "hex(2):00" the close is found at 5, so the type is the one character from 4. An empty
      // type, "hex():", fails as a number.
      const size_t close = data.find("):");
      if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), value.type)) return false;
      if (!ParseHexBytes(data.substr(close + 2), value.data)) return false;
      // Only one terminator is taken off, the one AppendValueLine adds; further zero bytes belong
      // to the text.
      if (value.type == kSettingsString && !value.data.empty() && value.data.back() == '\0') value.data.pop_back();
      return true;
    }
    return false;  // includes "=-", the import files' "delete this value"
  }

  std::string_view m_text;
  size_t m_pos = 0;
  Key& m_root;
  Key* m_current = nullptr;
  size_t m_skipped = 0;
};

}  // namespace

// Parsing does not fail as a whole: whatever can be read ends up in the tree, and skipped_lines is
// the one sign that something was dropped. A continued byte list counts as one line.
SettingsTree SettingsTree::Parse(std::string_view text, size_t* skipped_lines) {
  SettingsTree tree;
  const size_t skipped = Parser(text, *tree.m_root).Run();
  if (skipped_lines != nullptr) *skipped_lines = skipped;
  return tree;
}

// ---------------------------------------------------------------------------
// The file

namespace {

// Owns one file descriptor and closes it on destruction. For the lock files that close also gives
// up the flock, so a lock lasts as long as its UniqueFd.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) Files().Close(m_fd);
    m_fd = fd;
  }
  // Gives up ownership without closing, for a caller that must see the result of the close itself.
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

void SetError(std::string* error, const std::string& what, const std::string& path, int error_number) {
  if (error != nullptr) *error = what + " '" + path + "': " + ErrorText(error_number);
}

// A bare name gives "." so that the result can always be opened or created as a folder: "a/b"
// gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that a write must replace: the target of a symbolic link, so that
// the link survives the rename.
std::string ResolveStorePath(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  // realpath fails when the link's target does not exist yet. The link is then read by hand, one
  // step only, so that the first write creates the target and keeps the link.
  char target[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  if (length <= 0) return path;
  std::string resolved(target, static_cast<size_t>(length));
  // A relative target counts from the link's folder, not from the working directory: /a/s.reg
  // pointing to ../t gives /a/../t.
  if (resolved.front() != '/') resolved = FolderOf(path) + "/" + resolved;
  return resolved;
}

bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string parent = FolderOf(folder);
  // The recursion ends at an existing folder, or at "/" or ".", which are their own parents.
  if (parent != folder && !MakeFolders(parent)) return false;
  // EEXIST means that another process made the folder after the stat above.
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// Waits without limit for other holders. On success fd holds the lock, and the caller must keep it
// for as long as the lock is needed. Making the lock file's folder also makes the store's, since
// both lie side by side.
bool LockExclusive(const std::string& lock_path, UniqueFd& fd, std::string* error) {
  if (!MakeFolders(FolderOf(lock_path))) {
    SetError(error, "cannot create the folder of", lock_path, errno);
    return false;
  }
  fd.Reset(Files().Open(lock_path, O_RDWR | O_CREAT, 0666));
  if (fd.Get() < 0) {
    SetError(error, "cannot open the lock file", lock_path, errno);
    return false;
  }
  // A signal can interrupt the wait, which is no failure, so it is tried again.
  while (::flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetError(error, "cannot lock", lock_path, errno);
      return false;
    }
  }
  return true;
}

// Readers never create the lock file (a read must not leave files behind):
// without it they read unlocked, which is safe because writers replace the
// file by rename, so a reader never sees half a file either way.
void LockShared(const std::string& lock_path, UniqueFd& fd) {
  fd.Reset(Files().Open(lock_path, O_RDONLY));
  if (fd.Get() < 0) return;
  while (::flock(fd.Get(), LOCK_SH) != 0) {
    if (errno != EINTR) {
      fd.Reset();
      return;
    }
  }
}

// 1 read, 0 no such file, -1 error.
int ReadWholeFile(const std::string& path, std::string& text, std::string* error) {
  UniqueFd fd(Files().Open(path, O_RDONLY));
  if (fd.Get() < 0) {
    // A missing file leaves text as it was; callers pass an empty string and so get an empty tree.
    if (errno == ENOENT) return 0;
    SetError(error, "cannot open the settings store", path, errno);
    return -1;
  }
  text.clear();
  char buffer[16384];
  for (;;) {
    const int64_t got = Files().Read(fd.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot read the settings store", path, errno);
      return -1;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return 1;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const int64_t put = Files().Write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the text, so the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Called under the exclusive lock, so one fixed temporary name suffices; a
// file left by a crashed writer is simply overwritten.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  const std::string temp = path + ".tmp";
  UniqueFd fd(Files().Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
  if (fd.Get() < 0) {
    SetError(error, "cannot create", temp, errno);
    return false;
  }
  FileStatus old_info;
  // The rename puts a new file in place of the old one, so the old permission bits are copied over
  // first. The mask drops the file type bits.
  if (Files().Stat(path, old_info) == 0) ::fchmod(fd.Get(), old_info.mode & 07777);
  // The data is synced before the rename, so that the new name cannot come to stand for unwritten
  // contents after a crash. Release hands the descriptor to Close, whose error counts too; the
  // destructor then has nothing left to close. If an earlier step fails, the destructor closes it.
  if (!WriteAll(fd.Get(), text) || Files().Sync(fd.Get()) != 0 || Files().Close(fd.Release()) != 0) {
    SetError(error, "cannot write", temp, errno);
    Files().Remove(temp);
    return false;
  }
  if (Files().Rename(temp, path) != 0) {
    SetError(error, "cannot replace", path, errno);
    Files().Remove(temp);
    return false;
  }
  // Make the rename itself durable; some file systems refuse to sync a
  // folder, which changes nothing for the caller.
  UniqueFd folder(Files().Open(FolderOf(path), O_RDONLY | O_DIRECTORY));
  if (folder.Get() >= 0) Files().Sync(folder.Get());
  return true;
}

std::string HomeFolder() {
  // A relative HOME is passed over in favour of the user database, as the store would otherwise
  // depend on the working directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// True means that there is no path and the caller must give up.
bool NoPath(const std::string& path, std::string* error) {
  if (!path.empty()) return false;
  if (error != nullptr) *error = "no settings store path: set VORN_REGISTRY";
  return true;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path)) {}

// An empty variable counts as unset. A path given here is used as it stands and may be relative,
// unlike the folders DefaultPath accepts.
SettingsStore SettingsStore::FromEnvironment() {
  if (const char* path = std::getenv("VORN_REGISTRY"); path != nullptr && path[0] != '\0') {
    return SettingsStore(path);
  }
  return SettingsStore(DefaultPath());
}

std::string SettingsStore::DefaultPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::string(config) + "/vorn/registry.reg";
  }
  const std::string home = HomeFolder();
  // The empty path is not reported here; NoPath turns it into an error at the first Read or
  // Update.
  if (home.empty()) return {};
  return home + "/.config/vorn/registry.reg";
}

// A missing file is a success with an empty tree. On failure out keeps what it held.
bool SettingsStore::Read(SettingsTree& out, std::string* error) const {
  if (NoPath(m_path, error)) return false;
  const std::string path = ResolveStorePath(m_path);
  UniqueFd lock;
  // The lock is a file of its own because a rename replaces the store file, and a lock on that
  // would stay with the old one. Its name comes from the resolved path, so access through a link
  // and through the target meet at the same lock.
  LockShared(path + ".lock", lock);
  std::string text;
  const int got = ReadWholeFile(path, text, error);
  if (got < 0) return false;
  out = SettingsTree::Parse(text);
  return true;
}

// The lock is held from before the load until the return, so a change made by another process in
// between cannot be lost. For that reason the callback must not call Read or Update on the same
// store: it would wait for the lock this call holds.
bool SettingsStore::Update(const std::function<bool(SettingsTree&)>& change, std::string* error) const {
  if (NoPath(m_path, error)) return false;
  const std::string path = ResolveStorePath(m_path);
  UniqueFd lock;
  if (!LockExclusive(path + ".lock", lock, error)) return false;
  std::string old_text;
  const int got = ReadWholeFile(path, old_text, error);
  if (got < 0) return false;
  SettingsTree tree = SettingsTree::Parse(old_text);
  // The callback's false gives the change up: nothing is written and error is not set.
  if (!change(tree)) return false;
  const std::string new_text = tree.Serialize();
  // An unchanged text is not written again. A missing file is always created, even if only the
  // header line goes into it.
  if (got > 0 && new_text == old_text) return true;
  return ReplaceFile(path, new_text, error);
}

// Loads and parses the whole file for one value. To get several values from the same state of the
// file, call Read once and query the tree. False covers a failed read, a missing value and another
// type alike.
bool SettingsStore::GetString(std::string_view key, std::string_view name, std::string& text) const {
  SettingsTree tree;
  if (!Read(tree)) return false;
  const SettingsValue* value = tree.FindValue(key, name);
  if (value == nullptr || value->type != kSettingsString) return false;
  text = value->data;
  return true;
}

bool SettingsStore::GetDword(std::string_view key, std::string_view name, uint32_t& number) const {
  SettingsTree tree;
  if (!Read(tree)) return false;
  const SettingsValue* value = tree.FindValue(key, name);
  return value != nullptr && value->AsDword(number);
}

bool SettingsStore::SetValue(std::string_view key, std::string_view name, SettingsValue value) const {
  // Moving out of value is fine because Update calls the callback at most once.
  return Update([&](SettingsTree& tree) { return tree.SetValue(key, name, std::move(value)); });
}

}  // namespace vorn::platform
