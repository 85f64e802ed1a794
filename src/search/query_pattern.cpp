/*
 * Matches words against wildcard patterns and prepares patterns for a search. One function tests a
 * word, one shortens runs of wildcards to an equivalent pattern, and one derives the bounds
 * (length, byte range, longest literal run) by which words can be ruled out without a full match.
 * They share no state; each scans its pattern from left to right.
 */
#include "search/query_pattern.h"

#include <algorithm>
#include <vector>

namespace {

bool IsWild(char c) { return c == '*' || c == '?' || c == '!'; }

// Follows the moves that consume no character: '*' and '!' may stand for
// nothing. Moves only go forward, so one pass in order suffices.
void Close(std::string_view pattern, std::vector<char>& states) {
  // Needs one more state than the pattern has characters, as the last state means that the pattern
  // is used up.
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
  // Pattern "a!b" on "ab": 'a' gives state 1, closing adds 2, and 'b' leads from 2 to 3, the
  // accepting state.
  current[0] = 1;
  Close(pattern, current);
  for (char c : word) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!current[i]) continue;
      const char p = pattern[i];
      if (p == '*') {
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
    // A '!' next to a '*' adds nothing, so "a!*!b" becomes "a*b". A run of '!' alone is cut to
    // longestWord, since no word could use more.
    form.append(star ? 1 : std::min(end - i, longestWord), star ? '*' : '!');
    i = end;
  }
  return form;
}

VornPatternShape VornAnalysePattern(std::string_view pattern) {
  VornPatternShape shape;
  int bang = 0;
  int minBefore = 0;
  int maxBefore = 0;  // -1 once a '*' was passed
  std::size_t runStart = 0;
  int runMinBefore = 0;
  int runMaxBefore = 0;
  std::size_t runLength = 0;
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    const bool end = i == pattern.size();
    const char c = end ? '\0' : pattern[i];
    if (end || IsWild(c)) {
      // Strictly longer, so the first of equal runs stays the anchor. For "a!bcd*" it is "bcd" at
      // pattern offset 2, with 1 to 2 characters before it in the word.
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
  // A '*' is not counted here, so this is an upper bound only while unbounded is false.
  shape.longest = shape.shortest + bang;
  if (!shape.hasLiteral) {
    shape.lowestLiteral = 0;
    shape.highestLiteral = 255;
  }
  return shape;
}
