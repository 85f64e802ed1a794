#pragma once
// Language packs: how the bytes of one language behave for word cutting,
// indexing, sorting and the query operators.
//
// A pack is read from a text file with the sections "Flags", "Sort", "Index"
// and "Query Language" (see docs/formats/language-pack.md). The settings
// store names the file of each language (value "Path" under
// "Languages\<language>"). Characters are single bytes; a pack that classes
// 0x80-0xFF as letters keeps UTF-8 words whole. A pack also says how text is
// encoded (UTF-8 unless its file says one byte per character), which decides
// what a no-break space and an entity are.
//
// Packs are shared per language name through counted ownership: Get hands out
// the same object to every caller, and Release/ReleaseAll only drop the
// shared map's reference, so a holder's pack stays valid until the holder lets
// go of it. A pack never changes once handed out, so any number of threads
// may read it at once. The map itself is guarded by a mutex.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class VornLangPack;
using VornLangPackPtr = std::shared_ptr<const VornLangPack>;

class VornLangPack {
 public:
  // Out-structure of Get.
  struct LoadStatus {
    enum : int { kAvailable = 0, kCannotOpen = 1, kNotRegistered = 2 };
    int m_status = kAvailable;
    std::string m_path;  // the registered file, when there is one
  };

  // Character-class bits of the "Flags" section.
  static constexpr std::uint8_t kLetter = 3;
  static constexpr std::uint8_t kDigit = 4;

  // The query words a pack has unless its file names others.
  static constexpr const char* defaultAndWord = "AND";
  static constexpr const char* defaultOrWord = "OR";
  static constexpr const char* defaultNotWord = "NOT";

  // Name of the built-in default pack.
  static constexpr const char* defaultName = "Default";

  // --- shared packs -------------------------------------------------------

  // The pack of a language. An empty name gives the default pack. A name
  // already loaded gives that same object. Otherwise the file registered for
  // the language is loaded: not registered -> null with status 2; the file
  // cannot be opened -> null with status 1; registered with an empty path ->
  // a built-in pack under the requested name (status 0). status may be null.
  static VornLangPackPtr Get(const std::string& language, LoadStatus* status = nullptr);

  // The built-in default pack (fixed ASCII rules), created on first use.
  static VornLangPackPtr GetDefault();

  // Drop the shared map's reference to a language's pack: the next Get loads
  // the file again. Holders keep their packs.
  static void Release(const std::string& language);
  static void Release(const VornLangPack* pack);
  // Drop every shared pack and the default pack.
  static void ReleaseAll();

  // A pack read from a file, outside the shared map (for tools and tests).
  // Null when the file cannot be opened; bad lines are skipped.
  static std::shared_ptr<VornLangPack> LoadFromFile(const std::string& language,
                                                    const std::string& path);

  // A built-in pack (fixed ASCII rules) under the given name.
  static std::shared_ptr<VornLangPack> MakeBuiltIn(const std::string& language);

  // --- per pack (a character is an unsigned byte) -------------------------

  // Non-zero for a letter or digit.
  int IsAlnum(unsigned char c) const { return m_charFlags[c] & (kLetter | kDigit); }
  // The character-class bits of a byte (letter bits 3, digit bit 4).
  std::uint8_t GetFlags(unsigned char c) const { return m_charFlags[c]; }
  short GetSortOrder(unsigned char c) const { return m_sort[c]; }
  unsigned char ToIndex(unsigned char c) const { return m_toIndex[c]; }
  // Maps every byte of text in place through the index table; returns text.
  // Every word passes through this before it is stored in or looked up from
  // a textbase.
  std::string& ToIndex(std::string& text) const;
  void ToIndex(char* data, std::size_t length) const;

  // Three-way comparison by the sort table: a negative, zero or positive
  // value. When one string is a prefix of the other, the shorter comes first
  // (-1 / 1). At the first byte whose sort values differ the result is the
  // difference of those values. The built-in pack compares unsigned bytes
  // and returns -1, 0 or 1.
  int Compare(std::string_view a, std::string_view b) const;
  int Compare(const unsigned char* a, const unsigned char* b) const;  // NUL-terminated

  // Equality test, not an ordering: 1 when both strings have the same length
  // and map to the same bytes through the index table, else 0.
  int CompareNoCase(std::string_view a, std::string_view b) const;

  const std::string& GetAndWord() const { return m_andWord; }
  const std::string& GetOrWord() const { return m_orWord; }
  const std::string& GetNotWord() const { return m_notWord; }
  int IsAndWord(std::string_view word) const { return CompareNoCase(word, m_andWord); }
  int IsOrWord(std::string_view word) const { return CompareNoCase(word, m_orWord); }
  int IsNotWord(std::string_view word) const { return CompareNoCase(word, m_notWord); }
  int IsSpecialWord(std::string_view word) const {
    return IsAndWord(word) || IsOrWord(word) || IsNotWord(word);
  }

  const std::string& GetName() const { return m_name; }
  bool IsBuiltIn() const { return m_builtIn != 0; }

  // Word-cutting class of a byte: 0 word character (letter or digit),
  // 1 other character, 2 white space (ASCII blank, tab, line feed, vertical
  // tab, form feed, carriage return; in single-byte text also the no-break
  // space 0xA0 unless the pack makes it a letter or digit), 3 the
  // terminating NUL.
  int WordClass(unsigned char c) const { return m_wordClass[c]; }
  // The class of the byte at p inside a NUL-terminated text that starts at
  // begin: WordClass, except in UTF-8 text, where both bytes of the
  // no-break space C2 A0 are white space, so it separates words whatever
  // the pack makes of 0xC2 and 0xA0; and, in a pack that says
  // "Punctuation=Unicode", every byte of a character that Unicode counts as
  // punctuation or a symbol (¶ § † • « » “ ” … — ...) is "other character",
  // whatever the pack makes of its bytes. Every word cutter asks this.
  int WordClassAt(const char* begin, const char* p) const {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80 || !m_utf8) return m_wordClass[c];
    return MultiByteClass(begin, p);
  }

  // Text encoding: UTF-8 (the default), or one byte per character
  // (ISO-8859-1). It decides what entities stand for (html_entities.h) and
  // which 0xA0 bytes of a stored key mark an expression (index_form.h).
  bool IsUtf8() const { return m_utf8; }
  // Whether characters past ASCII that Unicode counts as punctuation or
  // symbols are never word characters in UTF-8 text ("Punctuation=Unicode"
  // in the "Text" section).
  bool IsUnicodePunctuation() const { return m_unicodePunctuation; }

  // Reads a pack file over this pack's tables: 0 when the file cannot be
  // opened, else 1 (bad lines are skipped).
  int Load(const char* path);

  VornLangPack(const VornLangPack&) = default;
  VornLangPack& operator=(const VornLangPack&) = default;
  ~VornLangPack() = default;

 protected:
  VornLangPack(std::string name, bool builtIn);

 private:
  // Line rules of the table sections. Each returns false for a bad line and
  // then changes nothing.
  bool ApplyFlagsLine(std::string_view line);
  bool ApplySortLine(std::string_view line);
  bool ApplyIndexLine(std::string_view line);
  // "UTF-8" or "ISO-8859-1", in any case; another name changes nothing.
  bool ApplyEncoding(std::string_view name);
  // "Unicode" or "Flags", in any case; another value changes nothing.
  bool ApplyPunctuation(std::string_view value);
  void RebuildWordClasses();
  int MultiByteClass(const char* begin, const char* p) const;

  int m_builtIn = 0;
  std::array<std::uint8_t, 256> m_charFlags{};
  std::array<std::int16_t, 256> m_sort{};
  std::array<unsigned char, 256> m_toIndex{};
  std::array<std::uint8_t, 256> m_wordClass{};
  bool m_utf8 = true;
  bool m_unicodePunctuation = false;
  std::string m_name;
  std::string m_andWord = defaultAndWord;
  std::string m_orWord = defaultOrWord;
  std::string m_notWord = defaultNotWord;
};
