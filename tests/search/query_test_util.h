/*
 * Turns a query tree into one line of text by recursion, without evaluating the query. Describe
 * picks the form from the node's kind, and Boolean and proximity nodes call it again for their
 * operands, so the nesting of the tree shows in the result. A null node gives "null" at any depth.
 */
#pragma once
// Helpers of the query tests: a compact text form of a query tree.
//
//   word            cat          phrase   "cat_"   (0xA0 shown as '_')
//   wildcard        *comp*       numeric  #5  #1..5  #10..max
//   AND/OR/NOT      (a & b)  (a | b)  (a - b)
//   proximity       w5o[a,b]     unit w s p a(djacent), o = ordered
#include <string>

#include "search/query/query_boolean.h"
#include "search/query/query_numeric.h"
#include "search/query/query_proximity.h"
#include "search/query/query_wildcard.h"
#include "search/query/query_word.h"

namespace vorn::query_test {

// Works on its own copy, so the node's word stays as it was. The replacement goes byte by byte and
// knows nothing of multi-byte characters.
inline std::string Visible(std::string text) {
  for (char& c : text) {
    if (c == '\xA0') c = '_';
  }
  return text;
}

inline std::string Describe(const search::CVornSearch* node) {
  if (node == nullptr) return "null";
  // The casts below are unchecked: each relies on GetKind naming the node's real class.
  switch (node->GetKind()) {
    case search::CVornSearch::kWordNode:
      return static_cast<const search::CVornSearchWord*>(node)->GetWord();
    case search::CVornSearch::kPhraseNode:
      return "\"" + Visible(static_cast<const search::CVornSearchWord*>(node)->GetWord()) + "\"";
    case search::CVornSearch::kWildcardNode:
      return "*" + static_cast<const search::CVornSearchWildcard*>(node)->GetPattern();
    case search::CVornSearch::kNumericNode: {
      const auto* n = static_cast<const search::CVornSearchNumeric*>(node);
      // Equal bounds are tested first, so a node with both at kNoBound prints the number, not
      // "max".
      if (n->GetLow() == n->GetHigh()) return "#" + std::to_string(n->GetLow());
      return "#" + std::to_string(n->GetLow()) + ".." +
             (n->GetHigh() == search::CVornSearchNumeric::kNoBound ? std::string("max") : std::to_string(n->GetHigh()));
    }
    case search::CVornSearch::kAndNode:
    case search::CVornSearch::kOrNode:
    case search::CVornSearch::kNotNode: {
      const auto* b = static_cast<const search::CVornSearchBoolean*>(node);
      const char* op = node->GetKind() == search::CVornSearch::kAndNode  ? " & "
                       : node->GetKind() == search::CVornSearch::kOrNode ? " | "
                                                                         : " - ";
      // The parentheses are unconditional: a NOT under an OR gives "((a - b) | c)", which differs
      // from "(a - (b | c))".
      return "(" + Describe(b->GetLeft()) + op + Describe(b->GetRight()) + ")";
    }
    case search::CVornSearch::kProximityNode: {
      const auto* p = static_cast<const search::CVornSearchProximity*>(node);
      const search::ProximityRule& rule = p->GetRule();
      const char unit = rule.unit == search::ProximityRule::kWords        ? 'w'
                        : rule.unit == search::ProximityRule::kSentences  ? 's'
                        : rule.unit == search::ProximityRule::kParagraphs ? 'p'
                                                                  : 'a';
      std::string text(1, unit);
      // The distance is printed for every unit, adjacency included. An ordered rule of 5 words
      // over fox and dog gives "w5o[fox,dog]".
      text += std::to_string(rule.distance);
      if (rule.ordered) text += 'o';
      text += '[';
      for (std::size_t i = 0; i < p->GetTermCount(); ++i) {
        if (i) text += ',';
        text += Describe(p->GetTerm(i));
      }
      return text + "]";
    }
    default:
      return "?";
  }
}

}  // namespace vorn::query_test
