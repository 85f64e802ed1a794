/*
 * Matches words against wildcard patterns and works out what a word scan can use to skip words
 * early. Both matchers walk the same set of states, where state i means that the first i pattern
 * bytes are used up and the last state means a full match. The general walk keeps the set in byte
 * vectors; the prepared matcher keeps it in one 64-bit number and falls back to the general walk
 * for long patterns. The matching form and the shape are computed from the pattern text alone.
 */
#include "search/query/query_pattern.h"

#include <algorithm>
#include <vector>

namespace vorn::search {

namespace {

bool IsWild(char c) { return c == '*' || c == '?' || c == '!'; }

// Follows the moves that consume no character: '*' and '!' may stand for
// nothing. Moves only go forward, so one pass in order suffices.
void Close(std::string_view pattern, std::vector<char>& states) {
  // The vector has one entry more than the pattern, so i + 1 stays in range.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (states[i] && (pattern[i] == '*' || pattern[i] == '!')) states[i + 1] = 1;
  }
}

}  // namespace

bool VornPatternMatches(std::string_view pattern, std::string_view word) {
  // The set of pattern positions reachable after each character of the
  // word (a state machine walk: no backtracking).
  const std::size_t n = pattern.size();
  std::vector<char> current(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  current[0] = 1;
  Close(pattern, current);
  for (char c : word) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!current[i]) continue;
      const char p = pattern[i];
      if (p == '*') {
        // The state stays on the '*' to take further characters; moving past it is left to Close.
        next[i] = 1;
        any = true;
      } else if (p == '?' || p == '!' || p == c) {
        next[i + 1] = 1;
        any = true;
      }
    }
    if (!any) return false;
    Close(pattern, next);
    current.swap(next);
  }
  return current[n] != 0;
}

VornPatternMatcher::VornPatternMatcher(std::string_view pattern) : m_pattern(pattern) {
  const std::size_t first = m_pattern.find_first_of("*?!");
  m_hasWildcard = first != std::string::npos;
  // The prefix and suffix are cut from the member, as views into the argument could outlive its
  // bytes.
  const std::string_view text(m_pattern);
  if (m_hasWildcard) {
    m_prefix = text.substr(0, first);
    m_suffix = text.substr(m_pattern.find_last_of("*?!") + 1);
  }
  const std::size_t n = m_pattern.size();
  // The final state needs a bit too: 63 bytes use bits 0 to 63.
  m_bits = n < 64;
  if (!m_bits) return;
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const char p = m_pattern[i];
    if (p == '*') {
      m_stars |= bit;
      m_empty |= bit;
    } else if (p == '?' || p == '!') {
      for (uint64_t& advance : m_advance) advance |= bit;
      if (p == '!') m_empty |= bit;
    } else {
      m_advance[static_cast<unsigned char>(p)] |= bit;
    }
  }
  // Close reads m_empty, so this has to follow the loop.
  m_start = Close(1);
  m_final = uint64_t{1} << n;
}

// Each round steps over one more wildcard: for "!!a" the start grows from 1 to 3 to 7, then stays.
uint64_t VornPatternMatcher::Close(uint64_t states) const {
  for (;;) {
    const uint64_t more = states | ((states & m_empty) << 1);
    if (more == states) return states;
    states = more;
  }
}

bool VornPatternMatcher::Matches(std::string_view word) const {
  if (!m_hasWildcard) return word == m_pattern;
  // The two literal ends match bytes of their own (a wildcard lies between).
  if (word.size() < m_prefix.size() + m_suffix.size()) return false;
  // The length test above also keeps this subtraction from wrapping around.
  if (word.compare(word.size() - m_suffix.size(), m_suffix.size(), m_suffix) != 0) return false;
  if (word.compare(0, m_prefix.size(), m_prefix) != 0) return false;
  if (!m_bits) return VornPatternMatches(m_pattern, word);
  uint64_t states = m_start;
  for (const char c : word) {
    // Stars keep their bit, other matches move up one. For "a*b" and "axb" the closed states run
    // 1, 6, 6, 14, and 14 holds the final bit 8.
    const uint64_t next = (states & m_stars) | ((states & m_advance[static_cast<unsigned char>(c)]) << 1);
    if (next == 0) return false;
    states = Close(next);
  }
  return (states & m_final) != 0;
}

std::string VornMatchingForm(std::string_view pattern, std::size_t longestWord) {
  std::string form;
  form.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '*' && pattern[i] != '!') {
      form += pattern[i++];
      continue;
    }
    std::size_t end = i;
    bool star = false;
    while (end < pattern.size() && (pattern[end] == '*' || pattern[end] == '!')) star |= pattern[end++] == '*';
    // With a longest word of 3, "a!!!!!b" becomes "a!!!b", and "a!*!b" becomes "a*b". A '?' ends
    // the run and is kept, since it must match a byte.
    form.append(star ? 1 : std::min(end - i, longestWord), star ? '*' : '!');
    i = end;
  }
  return form;
}

// The anchor is a view into the argument, whose bytes must outlive the shape. "!ab?cde*" gives the
// anchor "cde" at offset 4 with 3 to 4 characters before it, and a shortest length of 6.
VornPatternShape VornAnalysePattern(std::string_view pattern) {
  VornPatternShape shape;
  int bang = 0;
  int minBefore = 0;
  int maxBefore = 0;  // -1 once a '*' was passed
  std::size_t runStart = 0;
  int runMinBefore = 0;
  int runMaxBefore = 0;
  std::size_t runLength = 0;
  // The extra round past the end closes a literal run that ends the pattern.
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    const bool end = i == pattern.size();
    const char c = end ? '\0' : pattern[i];
    if (end || IsWild(c)) {
      // On equal lengths the earlier run stays the anchor.
      if (runLength > shape.anchor.size()) {
        shape.anchor = pattern.substr(runStart, runLength);
        shape.anchorOffset = static_cast<int>(runStart);
        shape.anchorMinBefore = runMinBefore;
        shape.anchorMaxBefore = runMaxBefore;
      }
      runLength = 0;
      if (end) break;
      if (c == '*') {
        shape.unbounded = true;
        maxBefore = -1;
      } else if (c == '?') {
        ++shape.shortest;
        ++minBefore;
        if (maxBefore >= 0) ++maxBefore;
      } else {
        ++bang;
        if (maxBefore >= 0) ++maxBefore;
      }
      continue;
    }
    if (runLength == 0) {
      runStart = i;
      runMinBefore = minBefore;
      runMaxBefore = maxBefore;
    }
    ++runLength;
    ++shape.shortest;
    ++minBefore;
    if (maxBefore >= 0) ++maxBefore;
    const auto b = static_cast<unsigned char>(c);
    shape.hasLiteral = true;
    if (b < shape.lowestLiteral) shape.lowestLiteral = b;
    if (b > shape.highestLiteral) shape.highestLiteral = b;
  }
  // A '*' adds nothing here, so this is an upper limit only while unbounded is false.
  shape.longest = shape.shortest + bang;
  // Without literals the starting values 255 and 0 would form an empty range.
  if (!shape.hasLiteral) {
    shape.lowestLiteral = 0;
    shape.highestLiteral = 255;
  }
  return shape;
}

}  // namespace vorn::search
