// Reading a language-pack file: the three table sections line by line, and
// the query words through the profile reader's key rules.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "support/text/language_pack.h"
#include "support/util/profile_reader.h"

namespace {

// A cursor over one line. Blanks between the tokens are allowed; the numbers
// also take leading blanks, as a scanf conversion would.
class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : m_line(line) {}

  void SkipBlanks() {
    while (m_pos < m_line.size() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t')) ++m_pos;
  }
  bool AtEnd() {
    SkipBlanks();
    return m_pos >= m_line.size();
  }
  // The next non-blank character, without taking it (0 at the end).
  char Peek() {
    SkipBlanks();
    return m_pos < m_line.size() ? m_line[m_pos] : '\0';
  }
  char PeekAfter() {
    SkipBlanks();
    std::size_t p = m_pos + 1;
    while (p < m_line.size() && (m_line[p] == ' ' || m_line[p] == '\t')) ++p;
    return p < m_line.size() ? m_line[p] : '\0';
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++m_pos;
    return true;
  }
  std::string_view Rest() const { return m_line.substr(m_pos); }

  // A byte: 'x' or a decimal number 1-255. Byte 0 cannot be named.
  std::optional<unsigned> Byte() {
    SkipBlanks();
    if (m_pos < m_line.size() && m_line[m_pos] == '\'') {
      if (m_pos + 2 >= m_line.size() || m_line[m_pos + 2] != '\'') return std::nullopt;
      const auto c = static_cast<unsigned char>(m_line[m_pos + 1]);
      m_pos += 3;
      if (c == 0) return std::nullopt;
      return c;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (m_pos < m_line.size() && m_line[m_pos] >= '0' && m_line[m_pos] <= '9') {
      if (value <= 255) value = value * 10 + static_cast<unsigned>(m_line[m_pos] - '0');
      ++m_pos;
      ++digits;
    }
    if (digits == 0 || value == 0 || value > 255) return std::nullopt;
    return value;
  }

  // A range: a byte, or a byte, "-" and a byte. In the "Sort" section a "-"
  // right before "=" is the operator, not a range.
  bool Range(unsigned& low, unsigned& high) {
    auto first = Byte();
    if (!first) return false;
    low = high = *first;
    if (Peek() == '-' && PeekAfter() != '=') {
      Take('-');
      auto second = Byte();
      if (!second) return false;
      high = *second;
    }
    return low <= high;
  }

  // A signed 16-bit number.
  std::optional<std::int16_t> Short() {
    SkipBlanks();
    bool negative = false;
    if (m_pos < m_line.size() && (m_line[m_pos] == '-' || m_line[m_pos] == '+')) {
      negative = m_line[m_pos] == '-';
      ++m_pos;
    }
    long value = 0;
    std::size_t digits = 0;
    while (m_pos < m_line.size() && m_line[m_pos] >= '0' && m_line[m_pos] <= '9') {
      if (value <= 32768) value = value * 10 + (m_line[m_pos] - '0');
      ++m_pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return static_cast<std::int16_t>(value);
  }

 private:
  std::string_view m_line;
  std::size_t m_pos = 0;
};

}  // namespace

bool VornLangPack::ApplyFlagsLine(std::string_view line) {
  LineCursor cursor(line);
  unsigned low = 0, high = 0;
  if (!cursor.Range(low, high) || !cursor.Take('=')) return false;
  std::uint8_t flags = 0;
  for (char c : cursor.Rest()) {
    if (c == 'A') flags |= kLetter;
    if (c == 'D') flags |= kDigit;
  }
  for (unsigned c = low; c <= high; ++c) m_charFlags[c] = flags;
  return true;
}

bool VornLangPack::ApplyIndexLine(std::string_view line) {
  LineCursor cursor(line);
  unsigned low = 0, high = 0, toLow = 0, toHigh = 0;
  if (!cursor.Range(low, high) || !cursor.Take('=') || !cursor.Range(toLow, toHigh) ||
      !cursor.AtEnd())
    return false;
  if (high - low != toHigh - toLow) return false;
  for (unsigned k = 0; low + k <= high; ++k)
    m_toIndex[low + k] = static_cast<unsigned char>(toLow + k);
  return true;
}

bool VornLangPack::ApplySortLine(std::string_view line) {
  LineCursor cursor(line);
  unsigned low = 0, high = 0;
  if (!cursor.Range(low, high)) return false;
  char op = 0;
  if (cursor.Peek() == '+' || cursor.Peek() == '-' || cursor.Peek() == '~') {
    op = cursor.Peek();
    cursor.Take(op);
  }
  if (!cursor.Take('=')) return false;
  auto number = cursor.Short();
  if (!number || !cursor.AtEnd()) return false;
  const int n = *number;
  for (unsigned c = low; c <= high; ++c) {
    const int current = m_sort[c];
    int value = n;
    if (op == '+') value = current + n;
    if (op == '-') value = current - n;
    if (op == '~') value = n - current;
    // Sort values are 16 bits wide; arithmetic past the edge wraps.
    m_sort[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }
  return true;
}

namespace {

// Whether a value is a known lower-case word, in any case.
bool IsValue(std::string_view value, std::string_view known) {
  if (value.size() != known.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != known[i]) return false;
  }
  return true;
}

}  // namespace

bool VornLangPack::ApplyPunctuation(std::string_view value) {
  if (IsValue(value, "unicode")) {
    m_unicodePunctuation = true;
  } else if (IsValue(value, "flags")) {
    m_unicodePunctuation = false;
  } else {
    return false;
  }
  return true;
}

bool VornLangPack::ApplyEncoding(std::string_view name) {
  const auto is = [name](std::string_view known) { return IsValue(name, known); };
  if (is("utf-8")) {
    m_utf8 = true;
  } else if (is("iso-8859-1")) {
    m_utf8 = false;
  } else {
    return false;
  }
  return true;
}

namespace {

using LineRule = bool (VornLangPack::*)(std::string_view);

// The lines of a table section, up to the next section title. A bad line is
// skipped and the rest of the section is still read.
void ReadTableSection(CVornProfileReader& reader, VornLangPack& pack, LineRule rule) {
  std::string line;
  while (reader.ReadLine(line, 1)) {
    if (!line.empty() && line[0] == '[') return;
    (pack.*rule)(line);
    reader.GotoNextLine();
  }
}

// Discards lines up to the next section title, which stays pending.
void SkipToNextSection(CVornProfileReader& reader) {
  std::string line;
  while (reader.ReadLine(line, 1) && !(!line.empty() && line[0] == '[')) reader.GotoNextLine();
}

// The "Text" section: its keys in any order, each line read once.
void ReadTextSection(CVornProfileReader& reader, VornLangPack& pack, LineRule encoding, LineRule punctuation) {
  std::string line;
  while (reader.ReadLine(line, 1)) {
    if (!line.empty() && line[0] == '[') return;
    std::string value;
    if (reader.ReadString("Encoding", value)) {
      (pack.*encoding)(value);
    } else if (reader.ReadString("Punctuation", value)) {
      (pack.*punctuation)(value);
    } else {
      reader.GotoNextLine();
    }
  }
}

}  // namespace

int VornLangPack::Load(const char* path) {
  CVornProfileReader reader;
  if (!path || !reader.Open(path)) return 0;

  std::string line;
  while (reader.ReadLine(line, 1)) {
    if (reader.ReadSectionTitle("Flags")) {
      ReadTableSection(reader, *this, &VornLangPack::ApplyFlagsLine);
    } else if (reader.ReadSectionTitle("Sort")) {
      ReadTableSection(reader, *this, &VornLangPack::ApplySortLine);
    } else if (reader.ReadSectionTitle("Index")) {
      ReadTableSection(reader, *this, &VornLangPack::ApplyIndexLine);
    } else if (reader.ReadSectionTitle("Text")) {
      ReadTextSection(reader, *this, &VornLangPack::ApplyEncoding, &VornLangPack::ApplyPunctuation);
    } else if (reader.ReadSectionTitle("Query Language")) {
      // Each key is looked for on the line after the previous key's: a line
      // that does not hold the expected key stays for the next one.
      std::string word;
      if (reader.ReadString("And", word)) m_andWord = word;
      if (reader.ReadString("Or", word)) m_orWord = word;
      if (reader.ReadString("Not", word)) m_notWord = word;
      SkipToNextSection(reader);
    } else {
      // An unknown section, or a line outside any section.
      reader.GotoNextLine();
      SkipToNextSection(reader);
    }
  }
  RebuildWordClasses();
  return 1;
}
