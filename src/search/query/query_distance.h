#pragma once
// The distance test of proximity searches, shared by evaluation (hits from
// the location index) and highlighting (words of a shown document).
//
// r is the span of the earlier terms, q a hit of the next term. With the
// ordered flag q must begin after r ends. Then by unit:
//   words:      one sentence, and the span of both within `distance` words;
//   sentences:  the span of both within `distance` sentences;
//   paragraphs: the span of both within `distance` paragraphs;
//   adjacent:   one sentence, and q begins right after r ends.
#include <algorithm>

#include "search/query/query_node.h"

namespace vorn::search {

template <class Span>
bool VornSpansPass(const Span& r, const Span& q, const ProximityRule& rule) {
  if (rule.ordered && r.wordEnd >= q.wordStart) return false;
  const auto sMax = std::max(r.sentenceEnd, q.sentenceEnd);
  const auto sMin = std::min(r.sentenceStart, q.sentenceStart);
  const long d = rule.distance;
  switch (rule.unit) {
    case ProximityRule::kWords:
      return sMax == sMin &&
             d >= static_cast<long>(std::max(r.wordEnd, q.wordEnd)) - static_cast<long>(std::min(r.wordStart, q.wordStart));
    case ProximityRule::kSentences:
      return d >= static_cast<long>(sMax) - static_cast<long>(sMin);
    case ProximityRule::kParagraphs:
      return d >= static_cast<long>(std::max(r.paragraphEnd, q.paragraphEnd)) -
                      static_cast<long>(std::min(r.paragraphStart, q.paragraphStart));
    case ProximityRule::kAdjacent:
      return sMax == sMin && static_cast<long>(q.wordStart) == static_cast<long>(r.wordEnd) + 1;
    default:
      return false;
  }
}

}  // namespace vorn::search
