/*
 * Runs the whole pattern set at once as one bit-parallel automaton. SetPatterns lays the patterns
 * end to end as bit positions and builds the masks; Push runs "<", the name and ">" through Step
 * and appends the resulting state, Pop cuts the last state off, and Matches tests one bit. Push
 * leaves older states as they are, so going back to a parent needs no recomputation.
 */
#include "html/tag_path_matcher.h"

#include <algorithm>

namespace vorn::html {

namespace {

constexpr std::size_t kBits = 64;

void SetBit(std::vector<std::uint64_t>& words, std::size_t bit) { words[bit / kBits] |= std::uint64_t{1} << (bit % kBits); }

}  // namespace

TagPathMatcher::TagPathMatcher() { Reset(); }

void TagPathMatcher::SetPatterns(const std::vector<std::string>& patterns) {
  // "**" matches what "*" matches: runs of stars are folded, so that one
  // closing step after each character is enough.
  std::vector<std::string> folded;
  folded.reserve(patterns.size());
  std::size_t bits = 0;
  for (const std::string& pattern : patterns) {
    std::string f;
    for (const char c : pattern)
      if (c != '*' || f.empty() || f.back() != '*') f += c;
    // The extra position is the pattern's end: "a*" and "b" take 3 + 2 = 5 bits, with end
    // positions 2 and 4.
    bits += f.size() + 1;
    folded.push_back(std::move(f));
  }
  m_words = (bits + kBits - 1) / kBits;
  m_star.assign(m_words, 0);
  m_literal.assign(m_words, 0);
  m_row.fill(0);
  m_accept.clear();

  std::size_t base = 0;
  for (const std::string& pattern : folded) {
    for (std::size_t j = 0; j < pattern.size(); ++j) {
      const auto c = static_cast<unsigned char>(pattern[j]);
      if (c == '*') {
        SetBit(m_star, base + j);
        continue;
      }
      if (m_row[c] == 0) {
        // Row 0 exists already, so the first new character gets row 1; a character found in no
        // pattern keeps row 0 and advances nothing.
        m_row[c] = static_cast<std::uint16_t>(m_literal.size() / m_words);
        m_literal.resize(m_literal.size() + m_words, 0);
      }
      const std::size_t bit = base + j;
      m_literal[m_row[c] * m_words + bit / kBits] |= Word{1} << (bit % kBits);
    }
    // The end position holds neither a star nor a character, so no bit
    // ever moves from one pattern into the next.
    m_accept.push_back(base + pattern.size());
    base += pattern.size() + 1;
  }
  Reset();
}

void TagPathMatcher::Reset() {
  m_depth = 0;
  m_states.assign(m_words, 0);
  std::size_t base = 0;
  for (const std::size_t accept : m_accept) {
    SetBit(m_states, base);
    base = accept + 1;
  }
  // A pattern starting with "*" thus has its next position from the outset, so "*" alone matches
  // the empty path.
  if (m_words > 0) Close(m_states.data());
}

void TagPathMatcher::Close(Word* state) const {
  Word carry = 0;
  for (std::size_t w = 0; w < m_words; ++w) {
    const Word stars = state[w] & m_star[w];
    state[w] |= (stars << 1) | carry;
    carry = stars >> (kBits - 1);
  }
}

void TagPathMatcher::Step(const Word* from, Word* to, unsigned char c) const {
  const Word* literal = m_literal.data() + static_cast<std::size_t>(m_row[c]) * m_words;
  Word carry = 0;
  for (std::size_t w = 0; w < m_words; ++w) {
    const Word advanced = from[w] & literal[w];
    // Pattern "*<b>" starts at positions 0 and 1; "<" gives 0, 1, 2, then "b" gives 0, 1, 3 and
    // ">" gives 0, 1, 4, the last being its end.
    to[w] = (advanced << 1) | carry | (from[w] & m_star[w]);
    carry = advanced >> (kBits - 1);
  }
  Close(to);
}

std::size_t TagPathMatcher::Push(std::string_view name) {
  ++m_depth;
  if (m_words == 0) return 1;
  m_scratch.resize(2 * m_words);
  Word* a = m_scratch.data();
  Word* b = a + m_words;
  Step(StateAt(m_depth - 1), a, '<');
  for (const char c : name) {
    Step(a, b, static_cast<unsigned char>(c));
    std::swap(a, b);
  }
  Step(a, b, '>');
  // The new state is copied from the scratch buffer, since growing m_states may move the block the
  // first step read.
  m_states.insert(m_states.end(), b, b + m_words);
  return (name.size() + 2) * m_words;
}

void TagPathMatcher::Pop() {
  if (m_depth == 0) return;
  --m_depth;
  // The extra state is the empty path's, which stays at index 0.
  m_states.resize((static_cast<std::size_t>(m_depth) + 1) * m_words);
}

bool TagPathMatcher::Matches(int n, int depth) const {
  if (n < 0 || static_cast<std::size_t>(n) >= m_accept.size() || depth < 0 || depth > m_depth) return false;
  const std::size_t bit = m_accept[static_cast<std::size_t>(n)];
  return (StateAt(depth)[bit / kBits] >> (bit % kBits)) & 1;
}

}  // namespace vorn::html
