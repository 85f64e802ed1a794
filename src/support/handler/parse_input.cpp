#include "support/handler/parse_input.h"

#include <algorithm>
#include <cstring>

namespace {

// strchr also finds the terminating NUL, which is in no set.
bool InSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

void VornInput::SetString(const char* text) { SetString(std::string_view(text != nullptr ? text : "")); }

void VornInput::SetString(std::string_view text) { SetString(std::string(text)); }

void VornInput::SetString(std::string&& text) {
  m_text = std::move(text);
  // Sections stop at a NUL; the cursor must not walk past what they see.
  const std::size_t nul = m_text.find('\0');
  if (nul != std::string::npos) m_text.resize(nul);
  m_pos = 0;
  m_expandedLeft = 0;
  m_whiteSpaceCut.clear();
}

std::string VornInput::Result(std::string_view text) const {
  std::string result(text);
  if (m_lowerCase) {
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

void VornInput::Advance(std::size_t n) {
  m_pos += n;
  m_expandedLeft -= std::min(n, m_expandedLeft);
}

void VornInput::EatWhiteSpace() {
  const char* white = GetWhiteSpace();
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && InSet(white, left[n])) ++n;
  m_whiteSpaceCut.assign(left.substr(0, n));
  Advance(n);
}

std::string VornInput::GetWhiteSpaceCut() {
  std::string cut;
  cut.swap(m_whiteSpaceCut);
  return cut;
}

std::string VornInput::CutWord() {
  const char* breakAt = GetBreakWordAt();
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && !InSet(breakAt, left[n])) ++n;
  if (n == left.size()) {
    Advance(n);
    return Result(left);
  }
  if (n == 0) {
    if (!InSet(GetBreakIsWord(), left[0])) return {};
    n = 1;
  }
  std::string word = Result(left.substr(0, n));
  Advance(n);
  EatWhiteSpace();
  return word;
}

std::string VornInput::GetFirstWord() const {
  const char* breakAt = GetBreakWordAt();
  const std::string_view left = Left();
  std::size_t n = 0;
  while (n < left.size() && !InSet(breakAt, left[n])) ++n;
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
    const std::size_t close = left.find(first, 1);
    if (close == std::string_view::npos) return 0;
    out = Result(left.substr(0, close + 1));
    Advance(close + 1);
    return 1;
  }
  if (quotedOnly) return 0;
  out = CutWord();
  return 1;
}

void VornInput::MoveOn(int n) {
  if (n <= 0) return;
  Advance(std::min(static_cast<std::size_t>(n), m_text.size() - m_pos));
}

void VornInput::AddExpandedString(const std::string& s) {
  // Text already read is dropped first, so repeated pushes do not grow the
  // buffer with consumed text.
  if (m_pos > 0) {
    m_text.erase(0, m_pos);
    m_pos = 0;
  }
  m_text.insert(0, s);
  m_expandedLeft += s.size();
}

std::string VornInput::GetContext(int n) const {
  if (n <= 0) return {};
  const std::string_view main = Left().substr(m_expandedLeft);
  const std::size_t limit = static_cast<std::size_t>(n);
  if (main.size() <= limit) return std::string(main);
  if (limit <= 3) return std::string(main.substr(0, limit));
  std::string context(main.substr(0, limit - 3));
  context += "...";
  return context;
}
