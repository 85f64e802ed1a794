#pragma once
// Translation between characters and HTML character entities.
//
// Three built-in lists drive it:
//   - the basic list: "'" apos, " " (a plain blank) nbsp, '"' quot, "&" amp,
//     "<" lt, ">" gt;
//   - the Latin-1 list: "apos" 39 and the HTML 4 names of the codes 161 to
//     255 (iexcl ... yuml);
//   - the other HTML 4 names, of codes above 255 (OElig, rsquo, mdash,
//     euro, alpha, rarr, ...), which are read but never written.
// Characters are taken as unsigned codes 0 to 255; entities can also be read
// as UTF-8 characters (IsEntity with utf8 set).
//
// The tables are built once, before the first translation, and only read
// afterwards: any number of threads may translate at once. One object is
// used by one thread at a time (it keeps the result of its last scan).
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::support {
// The UTF-8 bytes of a Unicode scalar value (a code past 0x10FFFF or a
// surrogate gives the four- or three-byte form of its bits, as written).
std::string Utf8Bytes(uint32_t code);
}  // namespace vorn::support

class CVornEntity {
 public:
  CVornEntity() = default;

  // The entity of one character; every character has one: "&name;" from the
  // basic list, else from the Latin-1 list, else "&#code;".
  std::string TranslateEntity(char c) const;

  // What an entity name (without "&" and ";") stands for, as one character:
  //   - a basic or Latin-1 name (case matters: "Eacute" is not "eacute");
  //   - "#" + decimal digits, or "#x" (lower-case x) + hexadecimal digits:
  //     the character of that code when it is 1 to 255.
  //   A code above 255, named or numeric, that has a plain equivalent
  //   (typographic quotes, dashes and spaces: "rsquo" is "'") gives that;
  //   any other stands for nothing, so the entity stays in the text as
  //   written.
  // Empty when none applies.
  std::string IsEntity(std::string_view name) const;
  // The same for text of the given encoding. In UTF-8 text (utf8 set) an
  // entity stands for its character in UTF-8: any name of the lists above
  // but the basic list, or a numeric reference of a Unicode scalar value,
  // gives that character's bytes, so "&eacute;" and a written "é",
  // "&rsquo;" and a written "’" make the same word; a numeric reference of
  // 128 to 159 stands for what browsers show for it (the Windows-1252
  // character: "&#146;" is "’"); the basic list stays as above. Code 0,
  // surrogates and codes past 0x10FFFF stand for nothing. In single-byte
  // text it is IsEntity(name).
  std::string IsEntity(std::string_view name, bool utf8) const;
  // The name is an entity's, whether or not a text can hold its character:
  // a name of one of the lists, or a well-formed numeric reference ("#0",
  // "#99999999" and "#xD800" included).
  bool IsReference(std::string_view name) const;

  // Replace every basic-list character of the text by "&name;"
  // (TranslateAllEntities) or by "&#code;" (TranslateAllEscEntities). An
  // "&" that the call inserted is never replaced again.
  void TranslateAllEntities(std::string& text);
  void TranslateAllEscEntities(std::string& text);

  // The other way: replaces every "&name;" of the text that IsEntity knows
  // by its character; unknown entities and a lone "&" stay as written.
  void DecodeAllEntities(std::string& text) const;

  // The basic-list characters that the last TranslateAll...() call found, in
  // the order of the basic list.
  const std::string& GetFoundCharacters() const { return m_found; }

 private:
  void TranslateAll(std::string& text, bool numeric);

  std::string m_found;
};
