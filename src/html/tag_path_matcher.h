#pragma once
// TagPathMatcher: which of a set of tag-path patterns match the open-tag
// path, kept up to date as the path grows and shrinks one element at a
// time, so no tag ever rescans the path.
//
// A pattern is matched as MatchTagPath (field_defs.h) matches it: "*" is any
// run of characters, every other character stands for itself, and the
// pattern must cover the whole path. The matcher keeps, for every depth of
// the path, the set of pattern positions reached so far (one bit each, all
// patterns side by side in machine words): an element "<name>" costs one
// step per character over those words, closing one costs nothing, and the
// match of any pattern at the current depth or the one below (the parent's
// path) is one bit test.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::html {

class TagPathMatcher {
 public:
  TagPathMatcher();

  // Replaces the patterns (numbered in this order) and empties the path.
  void SetPatterns(const std::vector<std::string>& patterns);
  int GetPatternCount() const { return static_cast<int>(m_accept.size()); }

  // Back to the empty path.
  void Reset();
  // The path grew by "<" name ">". Returns the steps taken (characters
  // times machine words), for work counts.
  std::size_t Push(std::string_view name);
  // The last element is closed. Nothing happens at depth 0.
  void Pop();
  // Elements on the path.
  int GetDepth() const { return m_depth; }

  // Pattern n matches the path of its first `depth` elements (0 <= depth <=
  // GetDepth(); the empty path at 0). False for an unknown n or depth.
  bool Matches(int n, int depth) const;
  bool Matches(int n) const { return Matches(n, m_depth); }

 private:
  using Word = std::uint64_t;
  const Word* StateAt(int depth) const { return m_states.data() + static_cast<std::size_t>(depth) * m_words; }
  // to := the positions reached from `from` by one character.
  void Step(const Word* from, Word* to, unsigned char c) const;
  // Positions after a "*" are reached as soon as the "*" is.
  void Close(Word* state) const;

  std::size_t m_words = 0;                  // words of one state
  std::vector<Word> m_star;                 // positions holding "*"
  std::vector<Word> m_literal;              // one row per distinct character; row 0 empty
  std::array<std::uint16_t, 256> m_row{};   // character -> its row
  std::vector<std::size_t> m_accept;        // the end position of each pattern
  std::vector<Word> m_states;               // (depth + 1) states, the empty path first
  std::vector<Word> m_scratch;
  int m_depth = 0;
};

}  // namespace vorn::html
