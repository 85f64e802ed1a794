/*
 * Reads a document out of one string buffer with a moving position. The reading methods take a
 * view of what is left, find where to stop through a flag table from SetOf or a search, build the
 * result in ResultInto and move by Advance, which also lowers the count of pushed text. Skipped
 * white space is remembered as a range of the buffer, so AddExpandedString, which shifts the
 * buffer, has to copy it out first.
 */
#include "support/handler/parse_input.h"

#include <algorithm>
#include <cstring>

const VornInput::ByteSet& VornInput::SetOf(const char* chars) const {
  // A null key marks a slot that was never filled, so a null set is looked up as an empty string
  // instead.
  if (chars == nullptr) chars = "";
  for (const CachedSet& set : m_sets)
    if (set.key == chars) return set.in;
  CachedSet& set = m_sets[m_nextSet];
  // Slots are refilled in turn, so a fifth set overwrites the first. A returned reference is good
  // only until its slot comes round again.
  m_nextSet = (m_nextSet + 1) % m_sets.size();
  set.key = chars;
  set.in.fill(false);
  for (const char* c = chars; *c != '\0'; ++c) set.in[static_cast<unsigned char>(*c)] = true;
  return set.in;
}

void VornInput::SetString(const char* text) { SetString(std::string_view(text != nullptr ? text : "")); }

void VornInput::SetString(std::string_view text) { SetString(std::string(text)); }

void VornInput::SetString(std::string&& text) {
  m_text = std::move(text);
  // Sections stop at a NUL; the cursor must not walk past what they see.
  const std::size_t nul = m_text.find('\0');
  if (nul != std::string::npos) m_text.resize(nul);
  m_pos = 0;
  m_expandedLeft = 0;
  DropWhiteSpaceCut();
}

std::string VornInput::Result(std::string_view text) const {
  std::string result;
  ResultInto(result, text);
  return result;
}

void VornInput::ResultInto(std::string& out, std::string_view text) const {
  out.assign(text);
  if (m_lowerCase) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
}

void VornInput::EatWhiteSpace() {
  const ByteSet& white = SetOf(GetWhiteSpace());
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && In(white, left[n])) ++n;
  // Only the range is noted, no text is copied. An older copy must go, since GetWhiteSpaceCut
  // falls back to it when the range is empty.
  m_whiteSpaceCut.clear();
  m_cutAt = m_pos;
  m_cutLength = n;
  Advance(n);
}

std::string VornInput::GetWhiteSpaceCut() {
  std::string cut;
  if (m_cutLength > 0)
    cut.assign(m_text, m_cutAt, m_cutLength);
  else
    cut.swap(m_whiteSpaceCut);
  DropWhiteSpaceCut();
  return cut;
}

void VornInput::DropWhiteSpaceCut() {
  m_cutLength = 0;
  m_whiteSpaceCut.clear();
}

std::string VornInput::CutWord() {
  std::string word;
  CutWord(word);
  return word;
}

void VornInput::CutWord(std::string& word) {
  const ByteSet& breakAt = SetOf(GetBreakWordAt());
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && !In(breakAt, left[n])) ++n;
  // Covers empty input too, so left[0] below is always there. No white space is eaten here, and
  // the cut noted earlier stays.
  if (n == left.size()) {
    Advance(n);
    ResultInto(word, left);
    return;
  }
  // With the default sets, "(a b" gives "(", then "a", then "b". At a blank the word is empty and
  // the cursor stays, so a caller's loop must eat white space itself.
  if (n == 0) {
    if (!In(SetOf(GetBreakIsWord()), left[0])) {
      word.clear();
      return;
    }
    n = 1;
  }
  ResultInto(word, left.substr(0, n));
  Advance(n);
  EatWhiteSpace();
}

// Unlike CutWord, this gives an empty text at a break character that is itself a word, such as
// "(".
std::string VornInput::GetFirstWord() const {
  const ByteSet& breakAt = SetOf(GetBreakWordAt());
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && !In(breakAt, left[n])) ++n;
  return Result(left.substr(0, n));
}

std::string VornInput::GetUpTo(char c, int consume) {
  const std::string_view left = Left();
  const std::size_t at = left.find(c);
  if (at == std::string_view::npos) {
    Advance(left.size());
    return Result(left);
  }
  std::string text = Result(left.substr(0, at));
  Advance(consume ? at + 1 : at);
  return text;
}

std::string VornInput::GetUpTo(const std::string& s, int consume) {
  const std::string_view left = Left();
  const std::size_t at = left.find(s);
  if (at == std::string_view::npos) {
    Advance(left.size());
    return Result(left);
  }
  std::string text = Result(left.substr(0, at));
  Advance(consume ? at + s.size() : at);
  return text;
}

int VornInput::GetQuotedStringOrWord(std::string& out, int quotedOnly) {
  const char first = GetFirstChar();
  if (first == '\'' || first == '"') {
    const std::string_view left = Left();
    // The search starts behind the opening quote, or it would find that one. White space after the
    // closing quote is left in place, unlike after CutWord.
    const std::size_t close = left.find(first, 1);
    if (close == std::string_view::npos) return 0;
    ResultInto(out, left.substr(0, close + 1));
    Advance(close + 1);
    return 1;
  }
  if (quotedOnly) return 0;
  CutWord(out);
  return 1;
}

void VornInput::MoveOn(int n) {
  if (n <= 0) return;
  Advance(std::min(static_cast<std::size_t>(n), m_text.size() - m_pos));
}

void VornInput::AddExpandedString(const std::string& s) {
  // Text already read is dropped first, so repeated pushes do not grow the
  // buffer with consumed text. The white space cut last lies in that text.
  if (m_cutLength > 0) {
    m_whiteSpaceCut.assign(m_text, m_cutAt, m_cutLength);
    m_cutLength = 0;
  }
  if (m_pos > 0) {
    m_text.erase(0, m_pos);
    m_pos = 0;
  }
  m_text.insert(0, s);
  // With "abcdef" read up to "d", pushing "xy" makes the buffer "xydef": 2 pushed characters left
  // and 3 of the document.
  m_expandedLeft += s.size();
}

std::string VornInput::GetContext(int n) const {
  if (n <= 0) return {};
  const std::string_view main = Left().substr(m_expandedLeft);
  const std::size_t limit = static_cast<std::size_t>(n);
  if (main.size() <= limit) return std::string(main);
  if (limit <= 3) return std::string(main.substr(0, limit));
  // For n = 10 and 25 characters left this takes 7 and the dots, 10 in all.
  std::string context(main.substr(0, limit - 3));
  context += "...";
  return context;
}
