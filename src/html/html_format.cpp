/*
 * Fills numbered anchor formats, rewrites a link-like anchor as a span, and escapes text for
 * script strings. LinkAnchorFormat runs AnchorTagReader over the format and leaves the number
 * conversion in the name untouched, so its open part still has to go through AppendAnchor or
 * FormatAnchor. The reader works on views into the format, which must outlive it.
 */
#include "html/html_format.h"

#include <charconv>
#include <cstddef>

namespace vorn::html {

// Adds to what out already holds. "HLN%03d" with 7 copies "HLN", reads the zero flag and width 3,
// pads the one digit with two zeros and gives "HLN007".
void AppendAnchor(std::string& out, std::string_view format, int number) {
  bool filled = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      ++i;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[0][width](d|i|u): anything else is copied as written.
    std::size_t j = i + 1;
    bool zero = false;
    if (j < format.size() && format[j] == '0') {
      zero = true;
      ++j;
    }
    int width = 0;
    // The bound keeps width from overflowing: it can reach 999 at most. In "%1000d" the loop stops
    // after "100", the next character is a digit and no conversion, and the text is copied as
    // written.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100) {
      width = width * 10 + (format[j] - '0');
      ++j;
    }
    // Only the "%" is copied here; the loop then copies the characters after it one by one. A
    // second conversion ends up here too, because filled is set.
    if (filled || j >= format.size() || (format[j] != 'd' && format[j] != 'i' && format[j] != 'u')) {
      out += c;
      ++i;
      continue;
    }
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    const int length = static_cast<int>(result.ptr - digits);
    const bool negative = number < 0;
    // With zero padding the sign goes before the zeros: -5 in "%04d" gives "-005", where blanks
    // would give "  -5".
    if (negative && zero) out += '-';
    for (int pad = length; pad < width; ++pad) out += zero ? '0' : ' ';
    out.append(negative && zero ? digits + 1 : digits, result.ptr);
    filled = true;
    i = j + 1;
  }
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Reads one "A" start tag at the start of format (after white space) and
// the value of its NAME (else ID) attribute, quotes included; false when
// format does not start with one.
class AnchorTagReader {
 public:
  explicit AnchorTagReader(std::string_view format) : m_format(format) {}

  bool Read() {
    SkipSpace();
    // Setting bit 0x20 folds "A" to "a". The white space required after it keeps out longer names
    // such as "abbr".
    if (m_at + 2 >= m_format.size() || m_format[m_at] != '<' || (m_format[m_at + 1] | 0x20) != 'a' ||
        !IsSpace(m_format[m_at + 2]))
      return false;
    m_lower = m_format[m_at + 1] == 'a';
    m_at += 2;
    std::string_view id;
    while (true) {
      SkipSpace();
      if (m_at >= m_format.size()) return false;
      if (m_format[m_at] == '>') break;
      if (m_format[m_at] == '/' && m_at + 1 < m_format.size() && m_format[m_at + 1] == '>') {
        ++m_at;
        break;
      }
      std::string_view name;
      std::string_view value;
      // An empty attribute name, as a stray "/" or "=" gives, ends the reading. Each round that
      // goes on has therefore moved m_at forward, and the loop ends.
      if (!Attribute(name, value)) return false;
      if (!Usable(value)) continue;
      if (EqualsNoCase(name, "name") && m_name.empty()) m_name = value;
      if (EqualsNoCase(name, "id") && id.empty()) id = value;
    }
    ++m_at;  // the ">"
    // NAME wins over ID whichever comes first in the tag.
    if (m_name.empty()) m_name = id;
    return !m_name.empty();
  }

  // Only white space, or an "</A>" end tag and white space, follow the tag.
  bool NothingElseFollows() {
    SkipSpace();
    if (m_at + 4 <= m_format.size() && EqualsNoCase(m_format.substr(m_at, 4), "</a>")) m_at += 4;
    SkipSpace();
    return m_at == m_format.size();
  }

  std::string_view Name() const { return m_name; }
  bool Lower() const { return m_lower; }

 private:
  // A value that names something and can be written in double quotes when
  // it has none.
  static bool Usable(std::string_view value) {
    // A quoted value keeps its quotes, so more than two characters means that something stands
    // between them. An unquoted one must hold no quote, since LinkAnchorFormat puts double quotes
    // around it.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) return value.size() > 2;
    return !value.empty() && value.find_first_of("\"'") == std::string_view::npos;
  }

  void SkipSpace() {
    while (m_at < m_format.size() && IsSpace(m_format[m_at])) ++m_at;
  }

  bool Attribute(std::string_view& name, std::string_view& value) {
    const std::size_t start = m_at;
    while (m_at < m_format.size() && !IsSpace(m_format[m_at]) && m_format[m_at] != '=' && m_format[m_at] != '>' &&
           m_format[m_at] != '/')
      ++m_at;
    name = m_format.substr(start, m_at - start);
    if (name.empty()) return false;
    SkipSpace();
    if (m_at >= m_format.size() || m_format[m_at] != '=') return true;
    ++m_at;
    SkipSpace();
    const std::size_t from = m_at;
    if (m_at < m_format.size() && (m_format[m_at] == '"' || m_format[m_at] == '\'')) {
      const std::size_t close = m_format.find(m_format[m_at], m_at + 1);
      if (close == std::string_view::npos) return false;
      m_at = close + 1;
    } else {
      while (m_at < m_format.size() && !IsSpace(m_format[m_at]) && m_format[m_at] != '>') ++m_at;
    }
    value = m_format.substr(from, m_at - from);
    return true;
  }

  std::string_view m_format;
  std::size_t m_at = 0;
  std::string_view m_name;
  bool m_lower = false;
};

}  // namespace

LinkAnchor LinkAnchorFormat(std::string_view format) {
  AnchorTagReader reader(format);
  // The order matters: NothingElseFollows goes on from where a successful Read stopped. Read also
  // makes sure the name is not empty, which name.front() below needs.
  if (!reader.Read() || !reader.NothingElseFollows()) return {std::string(format), std::string()};
  const std::string_view name = reader.Name();
  const bool quoted = name.front() == '"' || name.front() == '\'';
  LinkAnchor anchor;
  anchor.open = reader.Lower() ? "<span id=" : "<SPAN ID=";
  if (!quoted) anchor.open += '"';
  anchor.open += name;
  if (!quoted) anchor.open += '"';
  anchor.open += '>';
  anchor.close = reader.Lower() ? "</span>" : "</SPAN>";
  return anchor;
}

std::string FormatAnchor(std::string_view format, int number) {
  std::string out;
  out.reserve(format.size() + 8);
  AppendAnchor(out, format, number);
  return out;
}

std::string EscapeScript(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<':
        out += c;
        // The "/" itself is copied in the next round. JavaScript reads the escaped slash as a
        // plain one, so the string's value stays the same.
        if (i + 1 < text.size() && text[i + 1] == '/') out += '\\';
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace vorn::html
