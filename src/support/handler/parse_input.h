#pragma once
// VornInput: the text cursor that a handler's parser reads a document with.
//
// The input owns a copy of the document text (cut at its first NUL byte, as
// every later stage stops there too) and a cursor into it. Text may be
// pushed in front of the cursor (AddExpandedString); what is left of it is
// read before the rest of the document, and every operation sees the pushed
// text and the document as one continuous text.
//
// Words are cut by three character sets that subclasses change:
//   GetWhiteSpace()    skipped between words            " \n\r\t"
//   GetBreakWordAt()   end a word                       " \n\r\t()|?*,+"
//   GetBreakIsWord()   break characters that are words  "()|?*,+"
// With the lower-case flag set (subclasses set it), every word, quoted
// string and cut text returned is lower-cased (ASCII letters only).
//
// Threads: one input belongs to one parser at a time.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class VornInput {
 public:
  VornInput() = default;
  VornInput(const VornInput&) = delete;
  VornInput& operator=(const VornInput&) = delete;
  virtual ~VornInput() = default;

  virtual const char* GetWhiteSpace() const { return " \n\r\t"; }
  virtual const char* GetBreakWordAt() const { return " \n\r\t()|?*,+"; }
  virtual const char* GetBreakIsWord() const { return "()|?*,+"; }

  // Takes a copy of the text (up to its first NUL); the cursor goes to the
  // start and any pushed text is dropped. A null text is an empty one.
  void SetString(const char* text);
  void SetString(std::string_view text);
  // Takes the text over without copying it.
  void SetString(std::string&& text);

  // Neither pushed text nor document text is left.
  bool AtEOF() const { return m_pos >= m_text.size(); }
  // The next character without moving; '\0' at the end.
  char GetFirstChar() const { return AtEOF() ? '\0' : m_text[m_pos]; }

  // Skips white-space characters and keeps them as the last cut white space
  // (emptied when none were skipped).
  void EatWhiteSpace();
  // The white space skipped last; it is emptied by the call.
  std::string GetWhiteSpaceCut();
  // Empties it without making a copy.
  void DropWhiteSpaceCut();

  // Cuts the next word: the text up to the first word-break character, or
  // the rest of the text when there is none. At a break character that is a
  // word, that one character; at white space, an empty word and no move.
  // After a word that did not reach the end, the white space that follows
  // is eaten as by EatWhiteSpace.
  std::string CutWord();
  // The same into word, whose storage is reused.
  void CutWord(std::string& word);
  // The text up to the first word-break character (or all of it), without
  // moving.
  std::string GetFirstWord() const;

  // The text before the next c (or s). With consume the cursor moves past
  // it, otherwise it stops on it. When there is none, the rest of the text
  // is returned and the cursor goes to the end. An empty s finds itself at
  // once and gives an empty text.
  std::string GetUpTo(char c, int consume);
  std::string GetUpTo(const std::string& s, int consume);

  // At a ' or ": out receives the text up to and including the next equal
  // quote (both quotes kept) and the result is 1; without a closing quote
  // the result is 0 and nothing moves. At anything else: 0 with quotedOnly
  // set, else out := CutWord() and 1.
  int GetQuotedStringOrWord(std::string& out, int quotedOnly);

  // Advances n characters (never past the end; n <= 0 does nothing).
  void MoveOn(int n);
  // Puts s in front of what is left of the pushed text.
  void AddExpandedString(const std::string& s);

  // For messages: the document text left (pushed text not counted) when it
  // is at most n characters long, else its first n - 3 characters and
  // "...". An n of 3 or less gives at most n characters without the dots.
  std::string GetContext(int n) const;

  // The whole text given to SetString (read or not).
  std::string_view GetText() const { return m_text; }
  // Characters left of the document text, and of the pushed text.
  std::size_t GetMainLengthLeft() const { return m_text.size() - m_pos - m_expandedLeft; }
  std::size_t GetExpandedLengthLeft() const { return m_expandedLeft; }

 protected:
  // ASCII lower-casing when the flag is set.
  std::string Result(std::string_view text) const;
  void ResultInto(std::string& out, std::string_view text) const;
  // Moves the cursor by n characters that are known to be left.
  void Advance(std::size_t n) {
    m_pos += n;
    m_expandedLeft -= n < m_expandedLeft ? n : m_expandedLeft;
  }
  std::string_view Left() const { return std::string_view(m_text).substr(m_pos); }

  // A character set of GetWhiteSpace and the like as a table of 256 flags
  // (NUL in none). The tables are kept for the few sets an input uses, by
  // the address of the set's string, so that every byte costs one look-up
  // instead of a search of the set: the sets must be constant strings.
  using ByteSet = std::array<bool, 256>;
  const ByteSet& SetOf(const char* chars) const;
  static bool In(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

  int m_lowerCase = 0;

 private:
  struct CachedSet {
    const char* key = nullptr;
    ByteSet in{};
  };
  mutable std::array<CachedSet, 4> m_sets;
  mutable std::size_t m_nextSet = 0;

  // One buffer: the pushed text that is left sits at the cursor, in front
  // of the document text that is left.
  std::string m_text;
  std::size_t m_pos = 0;
  std::size_t m_expandedLeft = 0;
  // The white space cut last: m_cutLength characters of m_text from
  // m_cutAt, or, once pushed text moved the buffer, a copy.
  std::size_t m_cutAt = 0;
  std::size_t m_cutLength = 0;
  std::string m_whiteSpaceCut;
};
