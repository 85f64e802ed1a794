/*
 * Turns template text into lines, tags, attributes and ordered pieces, and fills the printf-like
 * formats found in attribute values. ReadConversion is the one parser of conversions: FormatFits
 * uses it to check a format against the kinds of its values, FillFormat to write them, so both
 * agree on what counts as a conversion. TemplatePieces keeps text and tags in the order they were
 * added and writes them through a cursor that only moves forward, so callers must ask for tags in
 * template order.
 */
#include "server/pages/template_format.h"

#include <iterator>
#include "platform/file_system.h"

namespace vorn::tarvind {
namespace {

// A conversion read at a '%'.
struct Conversion {
  size_t length = 0;  // bytes from the '%' through the letter
  char letter = 0;    // d, i, u or s
  bool left = false;
  bool zero = false;
  int width = 0;
  int longs = 0;
};

// Widths beyond this are not taken as conversions: a template has no use
// for them, and they would let a small file ask for huge pages.
constexpr int kMaxWidth = 255;

// Reads "%[-0]*[width][l|ll](d|i|u|s)" at text[at] == '%'. False for
// anything else.
bool ReadConversion(std::string_view text, size_t at, Conversion& c) {
  size_t i = at + 1;
  while (i < text.size() && (text[i] == '-' || text[i] == '0')) {
    (text[i] == '-' ? c.left : c.zero) = true;
    ++i;
  }
  // A leading 0 has already been taken as a flag, so "%05d" gives zero = true and width 5.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    c.width = c.width * 10 + (text[i] - '0');
    // Tested after each digit, so the int cannot overflow: the largest value ever computed is 255
    // * 10 + 9 = 2559.
    if (c.width > kMaxWidth) return false;
    ++i;
  }
  // A third 'l' is left in place and then fails the letter test, so "%llld" is no conversion.
  while (i < text.size() && text[i] == 'l' && c.longs < 2) {
    ++c.longs;
    ++i;
  }
  if (i >= text.size()) return false;
  const char letter = text[i];
  if (letter != 'd' && letter != 'i' && letter != 'u' && letter != 's') return false;
  if (letter == 's' && c.longs != 0) return false;  // a wide string is nothing we can give
  c.letter = letter;
  c.length = i + 1 - at;
  return true;
}

// Width counts bytes and is a minimum: a longer body is written whole. The '-' flag wins over '0',
// and a text is filled with blanks even when '0' is given.
void Pad(std::string& out, std::string_view body, const Conversion& c, bool numeric) {
  const size_t width = static_cast<size_t>(c.width);
  if (body.size() >= width) {
    out += body;
    return;
  }
  const size_t fill = width - body.size();
  if (c.left) {
    out += body;
    out.append(fill, ' ');
  } else if (c.zero && numeric) {
    // Zeros go after a sign.
    if (!body.empty() && body[0] == '-') {
      // The sign goes out first: -42 in "%05d" has a fill of 2 and becomes "-0042", not "00-42".
      out += '-';
      body.remove_prefix(1);
    }
    out.append(fill, '0');
    out += body;
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FormatFits(std::string_view format, std::string_view kinds) {
  size_t used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      // Steps over the second '%', so that "%%d" is a percent sign and a 'd' rather than a
      // conversion.
      ++i;
      continue;
    }
    Conversion c;
    if (!ReadConversion(format, i, c)) return false;
    if (used >= kinds.size()) return false;
    const char wanted = kinds[used++];
    if ((c.letter == 's') != (wanted == 's')) return false;
    // One less than the length, because the loop's own ++i takes the last byte.
    i += c.length - 1;
  }
  return true;
}

std::string FillFormat(std::string_view format, std::initializer_list<FormatValue> values) {
  std::string out;
  out.reserve(format.size() + 32);
  const FormatValue* next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    if (ch != '%') {
      out += ch;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Conversion c;
    if (!ReadConversion(format, i, c)) {
      // Only the '%' is written here; the bytes after it go through the loop as ordinary text, so
      // "%x" comes out unchanged.
      out += ch;
      continue;
    }
    const std::string_view written = format.substr(i, c.length);
    i += c.length - 1;
    if (next == values.end()) {
      out += written;
      continue;
    }
    // The value is used up even when its kind does not match, which keeps later conversions in
    // step with their values.
    const FormatValue& value = *next++;
    if (c.letter == 's') {
      if (value.IsNumber()) {
        out += written;
      } else {
        Pad(out, value.Text(), c, false);
      }
      continue;
    }
    if (!value.IsNumber()) {
      out += written;
      continue;
    }
    std::string digits;
    if (c.letter == 'u') {
      // One 'l' means 64 bits just as two do, whatever the platform's long is. Without it the low
      // 32 bits are kept: -1 in "%u" gives 4294967295.
      digits = c.longs != 0 ? std::to_string(static_cast<uint64_t>(value.Number()))
                            : std::to_string(static_cast<uint32_t>(value.Number()));
    } else {
      digits = c.longs != 0 ? std::to_string(value.Number()) : std::to_string(static_cast<int32_t>(value.Number()));
    }
    Pad(out, digits, c, true);
  }
  return out;
}

// ---- pieces --------------------------------------------------------------------------

void TemplatePieces::AddText(std::string_view text) {
  if (m_pieces.empty() || m_pieces.back().tag != kTextPiece) m_pieces.push_back(Piece{kTextPiece, {}});
  m_pieces.back().text += text;
}

void TemplatePieces::AddTag(int tag, std::string_view text) { m_pieces.push_back(Piece{tag, std::string(text)}); }

void TemplatePieces::WriteUpTo(int tag, std::string& out) {
  // The search starts at the cursor, so a tag already passed is not found again, and a second tag
  // of the same kind needs a second call.
  size_t found = m_next;
  while (found < m_pieces.size() && m_pieces[found].tag != tag) ++found;
  if (found >= m_pieces.size()) return;
  for (size_t i = m_next; i < found; ++i) out += m_pieces[i].text;
  // Nothing is erased; moving the cursor past the tag is what removes it, so IsEmpty and GetPieces
  // still see the written pieces.
  m_next = found + 1;
}

void TemplatePieces::WriteRest(std::string& out) {
  for (size_t i = m_next; i < m_pieces.size(); ++i) {
    if (m_pieces[i].tag == kTextPiece) out += m_pieces[i].text;
  }
  m_next = m_pieces.size();
}

// ---- reading -------------------------------------------------------------------------

std::vector<std::string> SplitTemplateLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Text that ends in '\n' gives no extra empty line, and an empty text gives no lines.
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

bool ReadTemplateLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string text;
  if (!vorn::platform::ReadFile(path, text)) return false;
  lines = SplitTemplateLines(text);
  return true;
}

size_t FindTagEnd(std::string_view line, size_t start) {
  bool quoted = false;
  for (size_t i = start; i < line.size(); ++i) {
    if (line[i] == '"') {
      // Single quotes do not count here, so a '>' between them ends the tag.
      quoted = !quoted;
    } else if (line[i] == '>' && !quoted) {
      return i + 1;
    }
  }
  size_t end = line.size();
  while (end > start && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return end;
}

std::vector<TagAttribute> ReadTagAttributes(std::string_view tag) {
  std::vector<TagAttribute> attributes;
  // The text inside the angle brackets.
  size_t end = tag.size();
  if (end > 0 && tag[end - 1] == '>') --end;
  size_t i = !tag.empty() && tag[0] == '<' ? 1 : 0;
  while (i < end && !IsBlank(tag[i])) ++i;  // the tag's own name
  while (i < end) {
    while (i < end && IsBlank(tag[i])) ++i;
    if (i >= end) break;
    TagAttribute attribute;
    const size_t nameStart = i;
    while (i < end && !IsBlank(tag[i]) && tag[i] != '=') ++i;
    attribute.name.assign(tag.substr(nameStart, i - nameStart));
    // Looks past blanks with j and leaves i alone: in "a b=1" no '=' follows a, so b is still read
    // as the next name.
    size_t j = i;
    while (j < end && IsBlank(tag[j])) ++j;
    if (j < end && tag[j] == '=') {
      attribute.hasValue = true;
      i = j + 1;
      const size_t afterEquals = i;
      while (i < end && IsBlank(tag[i])) ++i;
      if (i < end && (tag[i] == '"' || tag[i] == '\'')) {
        attribute.quote = tag[i];
        attribute.quoteAfterEquals = i == afterEquals;
        const size_t valueStart = ++i;
        while (i < end && tag[i] != attribute.quote) ++i;
        attribute.value.assign(tag.substr(valueStart, i - valueStart));
        if (i < end) ++i;  // the closing quote
      } else {
        const size_t valueStart = i;
        while (i < end && !IsBlank(tag[i])) ++i;
        attribute.value.assign(tag.substr(valueStart, i - valueStart));
      }
    }
    // A value with no name before its '=' has been read by now and is dropped with it: ="x" b=1
    // gives only b.
    if (attribute.name.empty()) {
      // A stray '=' or quote: skip one byte so the loop always moves on.
      if (i == nameStart) ++i;
      continue;
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// The result points into the vector, so it holds only while the vector lives and is not changed.
const TagAttribute* FindAttribute(const std::vector<TagAttribute>& attributes, std::string_view name) {
  for (const TagAttribute& attribute : attributes) {
    // Equal sizes keep the index below within both names.
    if (attribute.name.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = LowerAscii(attribute.name[k]) == LowerAscii(name[k]);
    if (same) return &attribute;
  }
  return nullptr;
}

}  // namespace vorn::tarvind
