#pragma once
// The query parser: turns the query text of one field into a query tree.
//
// How a field is searched follows its rules in the field definitions:
//   - a date field (DATE rule; also when the field is numeric as well) takes
//     one date (support/text/date_text.h); the tree is one value node of its date
//     code. A text that names no date gives no tree and no error code;
//   - a numeric field (NUMFIELD rule) takes a list of items separated by
//     ',': "N" (the value), "+N" (0 to N), "N+" (N and above), "N-M" (N to
//     M); ranges include both ends; the items are joined by OR;
//   - any other field takes the text grammar below.
//
// The text grammar is positional (no precedence table):
//   - terms in a row are joined by AND from the left: a b c = (a AND b) AND c;
//     the AND word may stand between them;
//   - the OR and NOT words take the whole rest of the query as their right
//     operand: a b OR c NOT d = (a AND b) OR (c NOT d);
//   - ( ... ) groups; a ')' without its '(' ends the query there;
//   - "..." is a phrase (one word in double quotes is a phrase of one word);
//     '...' is one word whose blanks become '~';
//   - a term with '*', '?' or '!' is a wildcard term (only in fields with the
//     WILDCARD rule);
//   - proximity operators join terms into one proximity node:
//       /wN  /sN  /pN   within N words (of one sentence), N sentences, N
//                       paragraphs; "/w+N" in the order written, "/w-N" in
//                       the reverse order;
//       ^               adjacent, in order;
//       near            within 3 words, in order;
//       |wN( a b c )    all of a, b and c within N words (and /s, /p, signs);
//     a chain "a /w5 b /w5 c" is one node of three terms; a chain that
//     changes its operator nests: "a /w5 b /s2 c" = (a /w5 b) /s2 c;
//     a group used as a proximity term must itself give word positions;
//   - {digits} yields no tree and no error code.
//
// Error codes (GetError after a null Parse; -1 = none):
//    1 AND, OR or NOT word without a left operand, two in a row, or OR/NOT
//      with nothing after it
//    3 '(' without its ')'
//    6 proximity operator without a left operand, two in a row, or with
//      nothing after it
//    7 '|' operator not followed by '('
//    8 proximity operator without a valid unit letter (w, s, p)
//    9 proximity operator without a distance, or a distance of more than 5
//      digits or above 65535
//   11 syntax error: a number list not of the forms above, a number above
//      4294967294, characters other than digits after '{', an operator word
//      or '{' '}' inside a proximity group
//   12 ' without its closing '
//   13 " without its closing "
//   14 '{' not followed by '}'
//   15 '}' without '{'
//   16 AND, OR or NOT word right after a proximity operator
//   17 '{' right after a proximity operator, or a proximity operator right
//      after '}'
//   18 a group used as a proximity term that cannot give word positions
//   19 a wildcard term in a field that does not allow wildcards
//   20 the query is too long (more than kMaxQueryLength bytes or kMaxTerms
//      terms)
//   21 groups nested deeper than kMaxDepth
//
// Threads: one parser per query; Parse may be called once per field.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "search/query/query_node.h"
#include "support/text/language_pack.h"

namespace vorn::search {

class CVornParseSearch {
 public:
  // Token codes of the scanner.
  enum Token : int {
    kTokWord = 1,
    kTokWildcard = 2,
    kTokAnd = 3,
    kTokOr = 4,
    kTokNot = 5,
    kTokOpen = 6,
    kTokClose = 7,
    kTokProximity = 8,  // slash form, or '^'
    kTokSingleQuote = 9,
    kTokDoubleQuote = 10,
    kTokOpenBrace = 11,
    kTokCloseBrace = 12,
    kTokBarProximity = 13,
    kTokNear = 14,
    kTokMinus = 15,
    kTokPlus = 16,
    kTokComma = 17,
    kTokDigits = 18,
    kTokEnd = 19,
  };
  enum Error : int {
    kNoError = -1,
    kErrOperatorWord = 1,
    kErrOpenParen = 3,
    kErrProximityOperand = 6,
    kErrBarNoGroup = 7,
    kErrUnit = 8,
    kErrDistance = 9,
    kErrSyntax = 11,
    kErrSingleQuote = 12,
    kErrDoubleQuote = 13,
    kErrOpenBrace = 14,
    kErrCloseBrace = 15,
    kErrOperatorAfterProximity = 16,
    kErrBraceProximity = 17,
    kErrGroupPositions = 18,
    kErrWildcardField = 19,
    kErrTooLong = 20,
    kErrTooDeep = 21,
  };
  static constexpr std::size_t kMaxQueryLength = 2048;
  static constexpr int kMaxTerms = 256;
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxDistanceDigits = 5;

  CVornParseSearch() = default;

  // Parses the query text of a field of a database (the host's database of
  // that number; without one, the default language pack and no field
  // rules). Null when the text is empty, does not parse (see GetError) or
  // parses to nothing. The caller owns the tree.
  std::unique_ptr<CVornSearch> Parse(const std::string& query, int field, int16_t database);
  // The same with the language pack and the field's rules given.
  std::unique_ptr<CVornSearch> Parse(const std::string& query, int field, int16_t database,
                                     const VornLangPack& pack, uint32_t fieldRule);

  int GetError() const { return m_error; }
  // Bytes of the query read when parsing stopped.
  int GetPosition() const { return m_position; }

 private:
  class Run;
  int m_error = kNoError;
  int m_position = 0;
};

}  // namespace vorn::search
