#pragma once
// The pieces a tag-structured document is read into: start tags with their
// attributes, and comments.
//
// Attribute values are kept exactly as read, quotes included, so that a tag
// written back with ToString looks as it did; GetAttribute gives the value
// without its quotes. Names compare exactly (the parser lower-cases them
// first when its options say so). A name read twice is kept twice, each
// time with its own value, so a tag never writes back more than it read;
// look-ups by name see the last one.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::html {

// Whether the "<" that `text` begins with starts markup, as a browser reads
// it: an ASCII letter (a start tag), "/" and a letter (an end tag; blanks
// may come between), "!" (a comment or a declaration) or "?" (a processing
// instruction) follows. Any other "<" ("a < b", "3<4", "<=", "<<", "</>",
// a "<" at the end) is text the page shows.
bool StartsMarkup(std::string_view text);

class VornTag {
 public:
  VornTag() = default;
  explicit VornTag(std::string name) : m_name(std::move(name)) {}
  virtual ~VornTag() = default;

  // "<" name, then " " name["=" value] for each attribute in the order read
  // (a repeated name appears again, with the value read there), "/" when
  // self-closed, ">".
  virtual std::string ToString() const;
  // The same text appended to `text` (a caller's reused buffer).
  void AppendText(std::string& text) const;
  // Empties both arrays and fills them in the order read, each value as
  // read there without its quotes; returns the count.
  virtual int GetAttributes(std::vector<std::string>& names, std::vector<std::string>& values) const;

  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  bool IsSelfClosed() const { return m_selfClosed != 0; }
  void SetSelfClosed(int on) { m_selfClosed = on; }

  // The (last) value with its first and last character removed when it
  // begins with a single or double quote; empty when the tag has no such
  // attribute.
  std::string GetAttribute(std::string_view name) const;
  // The (last) value as stored (quotes included); null when absent.
  const std::string* FindAttribute(std::string_view name) const;
  // Gives every attribute of that name the value; a name not yet present is
  // appended to the order.
  void SetAttribute(std::string_view name, std::string value);
  // How the tag reader stores an attribute: appended in the order read, a
  // repeated name too (ToString shows both, each with its own value).
  void AddReadAttribute(std::string_view name, std::string_view value);
  // Gives every attribute whose name equals `name` ignoring ASCII case the
  // value; appends `name` with the value when there is none. Returns the
  // number of attributes replaced.
  int ReplaceAttributeNoCase(std::string_view name, std::string_view value);
  // Number of attributes in the order (repeats included).
  int GetAttributeCount() const { return static_cast<int>(m_count); }
  // Attribute i of the order (0 <= i < GetAttributeCount()): its name, and
  // its value as read (quotes included), without a copy.
  const std::string& AttributeName(int i) const { return m_attributes[static_cast<std::size_t>(i)].name; }
  const std::string& AttributeValue(int i) const { return m_attributes[static_cast<std::size_t>(i)].value; }
  // A value as read without the quotes it was read with (a lone quote has
  // no inside).
  static std::string_view Unquoted(std::string_view value);
  // Makes this an empty tag of that name without attributes, keeping the
  // storage of the attributes read before for the next ones (a parser reads
  // every tag into one object).
  void Reset(std::string_view name);
  // The name, for the reader to fill in place.
  std::string& Name() { return m_name; }

 private:
  struct Attribute {
    std::string name;
    std::string value;
  };
  // The last attribute of that name; -1.
  int Find(std::string_view name) const;

  std::string m_name;
  int m_selfClosed = 0;
  // In the order read: the first m_count entries; those past them are
  // kept only for their storage.
  std::vector<Attribute> m_attributes;
  std::size_t m_count = 0;
};

// A comment: the text between "<!--" and "-->".
class VornTaggedComment {
 public:
  VornTaggedComment() = default;
  explicit VornTaggedComment(std::string text) : m_text(std::move(text)) {}
  virtual ~VornTaggedComment() = default;

  // "<!--" text "-->".
  virtual std::string ToString() const { return "<!--" + m_text + "-->"; }
  const std::string& GetText() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace vorn::html
