#pragma once
// Wildcard patterns: '*' stands for any number of characters, '?' for
// exactly one, '!' for at most one; every other byte stands for itself.
//
// Matching runs in time proportional to pattern length x word length (no
// backtracking that could grow exponentially on patterns like "*a*a*a*b").
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::search {

// True when the whole word matches the pattern.
bool VornPatternMatches(std::string_view pattern, std::string_view word);

// A pattern prepared once to be matched against many words (a word-table
// scan) without allocating: the word must end with the literal bytes after
// the pattern's last wildcard and begin with those before its first, and
// the reachable pattern positions are the bits of one number (patterns of
// up to 63 bytes; a longer one takes the general walk). Matches exactly
// the words VornPatternMatches matches.
class VornPatternMatcher {
 public:
  explicit VornPatternMatcher(std::string_view pattern);

  bool Matches(std::string_view word) const;

 private:
  // The positions reachable from `states` by wildcards that may stand for
  // nothing ('*' and '!').
  uint64_t Close(uint64_t states) const;

  std::string m_pattern;
  std::string_view m_prefix;  // literal bytes before the first wildcard
  std::string_view m_suffix;  // literal bytes after the last one
  bool m_hasWildcard = false;
  bool m_bits = false;
  // Bit i of m_advance[c]: position i moves on over byte c (the byte itself,
  // '?' or '!'); of m_stars: position i holds '*' (stays); of m_empty:
  // position i may stand for nothing.
  std::array<uint64_t, 256> m_advance{};
  uint64_t m_stars = 0;
  uint64_t m_empty = 0;
  uint64_t m_start = 0;
  uint64_t m_final = 0;
};

// The pattern as it matches words of at most `longestWord` bytes, made
// short: a run of wildcards that holds a '*' is one '*', and a run of '!'
// longer than the longest word is cut to it. A visitor's pattern of
// thousands of wildcards so costs a word-table scan no more than a short one.
std::string VornMatchingForm(std::string_view pattern, std::size_t longestWord);

// What a word-table scan needs to know of a pattern.
struct VornPatternShape {
  int shortest = 0;   // literal characters plus '?'
  int longest = 0;    // shortest plus one per '!', or unbounded with '*'
  bool unbounded = false;
  // The longest run of literal characters (the anchor), empty when none.
  std::string_view anchor;
  // Offset of the anchor in the pattern, and the least and greatest number
  // of characters that can stand before it in a match.
  int anchorOffset = 0;
  int anchorMinBefore = 0;
  int anchorMaxBefore = 0;  // -1 when unbounded
  // Least and greatest literal byte (0 and 255 when none).
  unsigned char lowestLiteral = 255;
  unsigned char highestLiteral = 0;
  bool hasLiteral = false;
};

VornPatternShape VornAnalysePattern(std::string_view pattern);

}  // namespace vorn::search
