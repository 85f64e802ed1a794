#pragma once
// The installation's page templates ("orvex_resultlist.html",
// "wild_exp.htm"): reading them into pieces, reading the attributes of their
// tags, and filling the format strings that those attributes carry.
//
// A template is text from the installation's data folder, not code: its
// formats are never handed to printf. Each format is checked against the
// values its use supplies (FormatFits) and filled by FillFormat, which knows
// only plain number and text conversions.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::tarvind {

// One value for a format: a number or a text.
class FormatValue {
 public:
  template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  FormatValue(T number) : m_isNumber(true), m_number(static_cast<int64_t>(number)) {}  // NOLINT
  FormatValue(std::string_view text) : m_text(text) {}             // NOLINT
  FormatValue(const std::string& text) : m_text(text) {}           // NOLINT
  FormatValue(const char* text) : m_text(text != nullptr ? text : "") {}  // NOLINT

  bool IsNumber() const { return m_isNumber; }
  int64_t Number() const { return m_number; }
  std::string_view Text() const { return m_text; }

 private:
  bool m_isNumber = false;
  int64_t m_number = 0;
  std::string_view m_text;
};

// Whether `format` may be filled with values of the kinds in `kinds`, one
// letter each: 'd' a number, 's' a text. The conversions of the format, in
// order, must take the kind at their place: %d, %i, %u (with an optional l)
// a number, %s a text; the flags '-' and '0' and a width may come before the
// letter; "%%" is a percent sign and takes no value. A format may use fewer
// values than it is given, never more, and no other conversion.
bool FormatFits(std::string_view format, std::string_view kinds);

// Fills the conversions of `format` with the values in order. A conversion
// that does not fit its value (or has none) is written as it stands, so even
// an unchecked format can never read past the values.
std::string FillFormat(std::string_view format, std::initializer_list<FormatValue> values);

// The text of a template as pieces: runs of text and the tags that the page
// writer replaces. Tags are numbered by the page that reads the template;
// text pieces carry kTextPiece.
class TemplatePieces {
 public:
  static constexpr int kTextPiece = -1;
  struct Piece {
    int tag = kTextPiece;
    std::string text;
  };

  // Appends text to the current text piece (a new one after a tag).
  void AddText(std::string_view text);
  // Appends a tag piece (its text as read, for writing it as it stands).
  void AddTag(int tag, std::string_view text);

  // Writes, as they stand, every piece before the first piece of `tag`
  // (tag pieces of other kinds among them too), and removes them and that
  // tag. When no piece has the tag nothing is written: what follows a
  // missing tag comes out with the rest.
  void WriteUpTo(int tag, std::string& out);
  // Writes the remaining text pieces (tags are left out) and removes all.
  void WriteRest(std::string& out);

  bool IsEmpty() const { return m_pieces.empty(); }
  const std::vector<Piece>& GetPieces() const { return m_pieces; }

 private:
  std::vector<Piece> m_pieces;
  size_t m_next = 0;  // first piece not yet written
};

// A template's text as lines, each with its line end ("\n", or "\r\n" as
// written); the last line may have none.
std::vector<std::string> SplitTemplateLines(std::string_view text);

// Reads a template file as lines, as SplitTemplateLines cuts them. False
// when the file cannot be read.
bool ReadTemplateLines(const std::string& path, std::vector<std::string>& lines);

// The end of a tag that begins at `start`: the position just after the
// first '>' outside double quotes; the end of the line (without its line
// end) when the tag is not closed on it.
size_t FindTagEnd(std::string_view line, size_t start);

// One attribute of a tag as written: name (as written), value (without its
// quotes), the quote character (0 for a bare value) and whether the quote
// came right after the '='. A name without '=' has an empty value.
struct TagAttribute {
  std::string name;
  std::string value;
  char quote = 0;
  bool quoteAfterEquals = false;
  bool hasValue = false;
};

// The attributes of a tag text "<NAME a=1 b="x y" c='z'>": names end at a
// blank, '=' or '>'; blanks around '=' are allowed; a quoted value runs to
// its closing quote (or the end of the tag), a bare one to a blank or '>'.
std::vector<TagAttribute> ReadTagAttributes(std::string_view tag);

// The first attribute of that name (compared without case); null when none.
const TagAttribute* FindAttribute(const std::vector<TagAttribute>& attributes, std::string_view name);

}  // namespace vorn::tarvind
