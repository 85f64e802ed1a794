#include "search/query/query_parser.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "search/query/query_boolean.h"
#include "search/query/query_context.h"
#include "search/query/query_numeric.h"
#include "search/query/query_proximity.h"
#include "search/query/query_wildcard.h"
#include "search/query/query_word.h"
#include "support/text/date_text.h"
#include "support/text/index_form.h"
#include "support/project/field_defs.h"

namespace vorn::search {

namespace {

// Ends the parse: an error code, or kNoError for "no tree, no error".
struct ParseStop {
  int code;
};

constexpr std::string_view kSeparators = "/|{}()'\"^ \t\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOperatorWord(int code) { return code >= CVornParseSearch::kTokAnd && code <= CVornParseSearch::kTokNot; }
bool IsChainOperator(int code) { return code == CVornParseSearch::kTokProximity || code == CVornParseSearch::kTokNear; }
bool IsWildcardChar(char c) { return c == '*' || c == '!' || c == '?'; }
bool HasWildcard(std::string_view text) { return text.find_first_of("*!?") != std::string_view::npos; }

}  // namespace

// One parse of one query text. Groups are parsed from sub-ranges of the
// text (no copies), and the operands of OR and NOT are folded without
// recursion, so long queries cost linear time and bounded stack.
class CVornParseSearch::Run {
 public:
  // text is the query in index form, raw the query as typed (as long: the
  // pack maps byte for byte).
  Run(std::string text, std::string_view raw, int field, int16_t database, const VornLangPack& pack, uint32_t rule)
      : m_text(std::move(text)), m_raw(raw), m_field(field), m_database(database), m_pack(pack), m_rule(rule) {}

  std::unique_ptr<CVornSearch> Parse();
  std::size_t Reached() const { return m_reached; }

 private:
  // A range of the text still to be read.
  struct Span {
    std::size_t pos;
    std::size_t end;
    bool Empty(const std::string& text) const {
      std::size_t p = pos;
      while (p < end && IsBlank(text[p])) ++p;
      return p >= end;
    }
  };
  struct Tok {
    int code = kTokEnd;
    std::size_t begin = 0;
    std::size_t end = 0;
    ProximityRule rule;
    int direction = 0;  // 1 '+', 2 '-'
  };
  // What one run of terms ended with.
  struct Segment {
    std::unique_ptr<CVornSearch> tree;
    int op = 0;  // kTokOr or kTokNot: the rest is the right operand
    Span rest{0, 0};
  };

  [[noreturn]] void Fail(int code) { throw ParseStop{code}; }
  void Advance(Span& s, std::size_t to) {
    s.pos = to;
    if (to > m_reached) m_reached = to;
  }
  void SkipBlanks(Span& s) const {
    while (s.pos < s.end && IsBlank(m_text[s.pos])) ++s.pos;
  }
  std::string_view TextOf(const Tok& t) const { return std::string_view(m_text).substr(t.begin, t.end - t.begin); }

  // ---- scanning
  Tok Read(Span& s);
  Tok Peek(Span s) { return Read(s); }
  Tok ReadNumber(Span& s);
  Tok PeekNumber(Span s) { return ReadNumber(s); }
  void ReadOperator(Span& s, Tok& t, bool bar);
  // The text after an opening quote up to its closing quote (consumed).
  std::string_view ReadQuoted(Span& s, char quote);
  // The range inside the parentheses that open at s.pos (consumed).
  Span CutGroup(Span& s);
  uint64_t ReadValue(const Tok& t) const;

  // ---- grammar
  std::unique_ptr<CVornSearch> Expression(Span s, int depth);
  Segment Terms(Span s, int depth);
  std::unique_ptr<CVornSearch> Group(Span inner, int depth);
  std::unique_ptr<CVornSearch> MaybeChain(Span& s, std::unique_ptr<CVornSearch> left, int depth);
  std::unique_ptr<CVornSearch> Chain(Span& s, std::unique_ptr<CVornSearch> left, int depth);
  std::unique_ptr<CVornSearch> BarGroup(Span& s, const Tok& op, int depth);
  std::unique_ptr<CVornSearch> Operand(Span& s, int depth);
  std::unique_ptr<CVornSearch> BuildProximity(std::vector<std::unique_ptr<CVornSearch>> operands,
                                              const Tok& op);
  std::unique_ptr<CVornSearch> NumberList(Span s);
  std::unique_ptr<CVornSearch> DateValue();

  // ---- nodes
  void CountTerm() {
    if (++m_terms > kMaxTerms) Fail(kErrTooLong);
  }
  // A word or wildcard term of the text (a view into m_text).
  std::unique_ptr<CVornSearch> NewWordNode(std::string_view word, bool wildcard);
  // A term made of the text as it stands, cut by no one.
  std::unique_ptr<CVornSearch> NewLiteralNode(std::string text, bool wildcard);
  // The query as typed under a view into m_text.
  std::string_view RawOf(std::string_view mapped) const {
    return m_raw.substr(static_cast<std::size_t>(mapped.data() - m_text.data()), mapped.size());
  }
  // A wildcard term without the characters at its edges that no word of the
  // index keeps; the choice markers of the wildcard page stay.
  std::string WildcardPattern(std::string_view word) const;
  // A quoted text as a term; null for an empty one. operand: the term is
  // an operand of a proximity search (it must give word positions).
  std::unique_ptr<CVornSearch> NewQuotedNode(std::string_view content, char quote, bool operand);
  // Single-quoted text as one word: blank runs become one '~'.
  static std::string QuotedWord(std::string_view content);
  // The content without the characters at its edges that no word of the
  // section text keeps ("_name(self" is stored as "name(self"); empty when
  // there are none, or nothing else.
  std::string_view WithoutBareEdges(std::string_view content) const;
  static std::unique_ptr<CVornSearch> Join(std::unique_ptr<CVornSearch> tree, std::unique_ptr<CVornSearch> node) {
    if (!tree) return node;
    return std::make_unique<CVornSearchAnd>(std::move(tree), std::move(node));
  }

  std::string m_text;
  std::string_view m_raw;
  int m_field;
  int16_t m_database;
  const VornLangPack& m_pack;
  uint32_t m_rule;
  std::size_t m_reached = 0;
  int m_terms = 0;
  int m_inOperand = 0;  // > 0 while parsing a group that is a proximity operand
};

// ---------------------------------------------------------------- scanning

CVornParseSearch::Run::Tok CVornParseSearch::Run::Read(Span& s) {
  Tok t;
  SkipBlanks(s);
  t.begin = s.pos;
  if (s.pos >= s.end) {
    t.end = s.pos;
    return t;
  }
  const char c = m_text[s.pos];
  switch (c) {
    case '"': t.code = kTokDoubleQuote; break;
    case '\'': t.code = kTokSingleQuote; break;
    case '(': t.code = kTokOpen; break;
    case ')': t.code = kTokClose; break;
    case '{': t.code = kTokOpenBrace; break;
    case '}': t.code = kTokCloseBrace; break;
    case '^':
      t.code = kTokProximity;
      t.rule.distance = 1;
      t.rule.unit = ProximityRule::kAdjacent;
      t.rule.ordered = 1;
      t.direction = 1;
      break;
    case '/':
    case '|':
      ReadOperator(s, t, c == '|');
      t.end = s.pos;
      return t;
    default: {
      // A word runs to the next separator; a quote inside a word ("don't")
      // does not end it.
      std::size_t p = s.pos;
      while (p < s.end) {
        const char d = m_text[p];
        if (IsSeparator(d)) {
          const bool quote = d == '\'' || d == '"';
          if (!(quote && p + 1 < s.end && !IsSeparator(m_text[p + 1]))) break;
        }
        ++p;
      }
      t.end = p;
      Advance(s, p);
      const std::string_view word = TextOf(t);
      if (HasWildcard(word)) {
        t.code = kTokWildcard;
      } else if (m_pack.IsAndWord(word)) {
        t.code = kTokAnd;
      } else if (m_pack.IsOrWord(word)) {
        t.code = kTokOr;
      } else if (m_pack.IsNotWord(word)) {
        t.code = kTokNot;
      } else if (word == "near") {
        t.code = kTokNear;
        t.rule.distance = 3;
        t.rule.unit = ProximityRule::kWords;
        t.rule.ordered = 1;
        t.direction = 1;
      } else {
        t.code = kTokWord;
      }
      return t;
    }
  }
  t.end = s.pos + 1;
  Advance(s, t.end);
  return t;
}

void CVornParseSearch::Run::ReadOperator(Span& s, Tok& t, bool bar) {
  t.code = bar ? kTokBarProximity : kTokProximity;
  std::size_t p = s.pos + 1;
  Advance(s, p);
  if (p >= s.end) Fail(kErrUnit);
  switch (std::tolower(static_cast<unsigned char>(m_text[p]))) {
    case 'p': t.rule.unit = ProximityRule::kParagraphs; break;
    case 's': t.rule.unit = ProximityRule::kSentences; break;
    case 'w': t.rule.unit = ProximityRule::kWords; break;
    default: Fail(kErrUnit);
  }
  ++p;
  if (p < s.end && (m_text[p] == '+' || m_text[p] == '-')) {
    t.direction = m_text[p] == '+' ? 1 : 2;
    t.rule.ordered = 1;
    ++p;
  }
  Advance(s, p);
  uint32_t distance = 0;
  int digits = 0;
  while (p < s.end && IsDigit(m_text[p])) {
    if (++digits > kMaxDistanceDigits) Fail(kErrDistance);
    distance = distance * 10 + static_cast<uint32_t>(m_text[p] - '0');
    ++p;
    Advance(s, p);
  }
  if (digits == 0 || distance > 0xFFFF) Fail(kErrDistance);
  t.rule.distance = static_cast<uint16_t>(distance);
  if (bar) {
    std::size_t q = p;
    while (q < s.end && IsBlank(m_text[q])) ++q;
    if (q >= s.end || m_text[q] != '(') Fail(kErrBarNoGroup);
  }
}

CVornParseSearch::Run::Tok CVornParseSearch::Run::ReadNumber(Span& s) {
  Tok t;
  SkipBlanks(s);
  t.begin = s.pos;
  if (s.pos >= s.end) {
    t.end = s.pos;
    return t;
  }
  const char c = m_text[s.pos];
  std::size_t p = s.pos + 1;
  if (c == '+') {
    t.code = kTokPlus;
  } else if (c == ',') {
    t.code = kTokComma;
  } else if (c == '-') {
    t.code = kTokMinus;
  } else if (IsDigit(c)) {
    while (p < s.end && IsDigit(m_text[p])) ++p;
    t.code = kTokDigits;
  } else {
    Fail(kErrSyntax);
  }
  t.end = p;
  Advance(s, p);
  return t;
}

uint64_t CVornParseSearch::Run::ReadValue(const Tok& t) const {
  uint64_t value = 0;
  for (char c : TextOf(t)) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // 0xFFFFFFFF cannot be stored: the index keeps value + 1 in 32 bits.
    if (value >= CVornSearchNumeric::kNoBound) return CVornSearchNumeric::kNoBound;
  }
  return value;
}

std::string_view CVornParseSearch::Run::ReadQuoted(Span& s, char quote) {
  SkipBlanks(s);
  const std::size_t begin = s.pos;
  std::size_t p = begin;
  while (true) {
    if (p >= s.end) {
      Advance(s, p);
      Fail(quote == '\'' ? kErrSingleQuote : kErrDoubleQuote);
    }
    if (m_text[p] == quote) {
      // A quote followed by a word character belongs to the text ("it's").
      if (!(p + 1 < s.end && !IsSeparator(m_text[p + 1]))) break;
    }
    ++p;
  }
  Advance(s, p + 1);
  return std::string_view(m_text).substr(begin, p - begin);
}

CVornParseSearch::Run::Span CVornParseSearch::Run::CutGroup(Span& s) {
  // s.pos is just after the '('.
  int open = 1;
  for (std::size_t p = s.pos; p < s.end; ++p) {
    if (m_text[p] == '(') {
      ++open;
    } else if (m_text[p] == ')' && --open == 0) {
      Span inner{s.pos, p};
      Advance(s, p + 1);
      return inner;
    }
  }
  Advance(s, s.end);
  Fail(kErrOpenParen);
}

// ----------------------------------------------------------------- grammar

std::unique_ptr<CVornSearch> CVornParseSearch::Run::Parse() {
  if (m_text.size() > kMaxQueryLength) Fail(kErrTooLong);
  // A field that is both a date and a number holds dates, as the indexer
  // reads it.
  if (m_rule & FIELDRULE_DATE) return DateValue();
  if (m_rule & FIELDRULE_NUMFIELD) return NumberList(Span{0, m_text.size()});
  return Expression(Span{0, m_text.size()}, 0);
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::Expression(Span s, int depth) {
  if (depth > kMaxDepth) Fail(kErrTooDeep);
  // a OR b NOT c = a OR (b NOT c): collect the runs, then fold from the
  // right.
  std::vector<std::unique_ptr<CVornSearch>> parts;
  std::vector<int> ops;
  Segment segment = Terms(s, depth);
  parts.push_back(std::move(segment.tree));
  while (segment.op != 0) {
    ops.push_back(segment.op);
    segment = Terms(segment.rest, depth);
    if (!segment.tree) Fail(kErrOperatorWord);  // "a OR )"
    parts.push_back(std::move(segment.tree));
  }
  std::unique_ptr<CVornSearch> node = std::move(parts.back());
  for (std::size_t i = ops.size(); i-- > 0;) {
    if (!parts[i]) Fail(kErrOperatorWord);
    if (ops[i] == kTokOr) {
      node = std::make_unique<CVornSearchOr>(std::move(parts[i]), std::move(node));
    } else {
      node = std::make_unique<CVornSearchNot>(std::move(parts[i]), std::move(node));
    }
  }
  return node;
}

CVornParseSearch::Run::Segment CVornParseSearch::Run::Terms(Span s, int depth) {
  Segment out;
  bool termSeen = false;
  while (true) {
    const Tok cur = Read(s);
    switch (cur.code) {
      case kTokEnd:
      case kTokClose:  // the rest of the text is not read
        return out;
      case kTokWord:
      case kTokWildcard: {
        termSeen = true;
        auto node = NewWordNode(TextOf(cur), cur.code == kTokWildcard);
        out.tree = Join(std::move(out.tree), MaybeChain(s, std::move(node), depth));
        break;
      }
      case kTokAnd:
      case kTokOr:
      case kTokNot: {
        const Tok next = Peek(s);
        if (!termSeen || IsOperatorWord(next.code)) Fail(kErrOperatorWord);
        if (cur.code == kTokAnd) break;
        if (next.code == kTokEnd) Fail(kErrOperatorWord);
        out.op = cur.code;
        out.rest = s;
        return out;
      }
      case kTokOpen: {
        termSeen = true;
        const Span inner = CutGroup(s);
        const bool operand = IsChainOperator(Peek(s).code);
        m_inOperand += operand ? 1 : 0;
        auto node = Group(inner, depth + 1);
        m_inOperand -= operand ? 1 : 0;
        out.tree = Join(std::move(out.tree), MaybeChain(s, std::move(node), depth));
        break;
      }
      case kTokSingleQuote:
      case kTokDoubleQuote: {
        const char quote = cur.code == kTokSingleQuote ? '\'' : '"';
        const std::string_view content = ReadQuoted(s, quote);
        termSeen = true;
        if (auto node = NewQuotedNode(content, quote, m_inOperand > 0 || IsChainOperator(Peek(s).code))) {
          out.tree = Join(std::move(out.tree), MaybeChain(s, std::move(node), depth));
        }
        break;
      }
      case kTokOpenBrace: {
        // {digits}: no tree, no error.
        const Tok digits = Read(s);
        if (digits.code != kTokWord || TextOf(digits).find_first_not_of("0123456789") != std::string_view::npos) {
          Fail(kErrSyntax);
        }
        if (Read(s).code != kTokCloseBrace) Fail(kErrOpenBrace);
        Fail(kNoError);
      }
      case kTokCloseBrace:
        Fail(IsChainOperator(Peek(s).code) ? kErrBraceProximity : kErrCloseBrace);
      case kTokBarProximity: {
        termSeen = true;
        auto node = BarGroup(s, cur, depth);
        out.tree = Join(std::move(out.tree), MaybeChain(s, std::move(node), depth));
        break;
      }
      default:
        // A proximity operator that no term took: it has no left operand.
        Fail(kErrProximityOperand);
    }
  }
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::Group(Span inner, int depth) {
  if (depth > kMaxDepth) Fail(kErrTooDeep);
  if (inner.Empty(m_text)) Fail(kErrSyntax);
  auto node = Expression(inner, depth);
  if (!node) Fail(kErrSyntax);
  return node;
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::MaybeChain(Span& s, std::unique_ptr<CVornSearch> left,
                                                              int depth) {
  if (!IsChainOperator(Peek(s).code)) return left;
  if (!left->IsProxPossible()) Fail(kErrGroupPositions);
  return Chain(s, std::move(left), depth);
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::Chain(Span& s, std::unique_ptr<CVornSearch> left, int depth) {
  std::vector<std::unique_ptr<CVornSearch>> operands;
  operands.push_back(std::move(left));
  Tok chainOp;
  bool first = true;
  while (true) {
    const Tok op = Read(s);  // a chain operator: the caller peeked it
    const Tok next = Peek(s);
    if (IsChainOperator(next.code)) Fail(kErrProximityOperand);
    if (IsOperatorWord(next.code)) Fail(kErrOperatorAfterProximity);
    if (next.code == kTokOpenBrace) Fail(kErrBraceProximity);
    if (next.code == kTokCloseBrace) Fail(kErrSyntax);
    if (next.code == kTokEnd || next.code == kTokClose) Fail(kErrProximityOperand);
    if (first) {
      chainOp = op;
      first = false;
    } else if (op.rule != chainOp.rule || op.direction != chainOp.direction) {
      // Another operator: the chain so far becomes its left operand.
      auto node = BuildProximity(std::move(operands), chainOp);
      operands.clear();
      operands.push_back(std::move(node));
      chainOp = op;
    }
    operands.push_back(Operand(s, depth));
    if (!IsChainOperator(Peek(s).code)) break;
  }
  return BuildProximity(std::move(operands), chainOp);
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::Operand(Span& s, int depth) {
  const Tok t = Read(s);
  std::unique_ptr<CVornSearch> node;
  switch (t.code) {
    case kTokWord:
    case kTokWildcard:
      node = NewWordNode(TextOf(t), t.code == kTokWildcard);
      break;
    case kTokSingleQuote:
    case kTokDoubleQuote: {
      const char quote = t.code == kTokSingleQuote ? '\'' : '"';
      node = NewQuotedNode(ReadQuoted(s, quote), quote, true);
      if (!node) Fail(kErrProximityOperand);  // an empty quote is no term
      break;
    }
    case kTokOpen:
      ++m_inOperand;
      node = Group(CutGroup(s), depth + 1);
      --m_inOperand;
      break;
    case kTokBarProximity:
      node = BarGroup(s, t, depth + 1);
      break;
    default:
      Fail(kErrSyntax);
  }
  if (!node->IsProxPossible()) Fail(kErrGroupPositions);
  return node;
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::BarGroup(Span& s, const Tok& op, int depth) {
  if (depth + 1 > kMaxDepth) Fail(kErrTooDeep);
  SkipBlanks(s);
  Advance(s, s.pos + 1);  // the '(' the scanner saw
  Span inner = CutGroup(s);
  std::vector<std::unique_ptr<CVornSearch>> operands;
  while (true) {
    const Tok peek = Peek(inner);
    if (peek.code == kTokEnd) break;
    switch (peek.code) {
      case kTokWord:
      case kTokWildcard:
      case kTokSingleQuote:
      case kTokDoubleQuote:
      case kTokOpen:
      case kTokBarProximity:
        operands.push_back(Operand(inner, depth + 1));
        break;
      default:
        Read(inner);
        Fail(kErrSyntax);
    }
  }
  if (operands.empty()) Fail(kErrProximityOperand);
  if (operands.size() == 1) return std::move(operands.front());
  return BuildProximity(std::move(operands), op);
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::BuildProximity(
    std::vector<std::unique_ptr<CVornSearch>> operands, const Tok& op) {
  if (op.direction == 2) {
    // "-": the terms are searched in the reverse order of the text.
    std::vector<std::unique_ptr<CVornSearch>> reversed;
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) reversed.push_back(std::move(*it));
    operands = std::move(reversed);
  }
  return std::make_unique<CVornSearchProximity>(std::move(operands), op.rule);
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::NumberList(Span s) {
  std::unique_ptr<CVornSearch> tree;
  const uint8_t field = static_cast<uint8_t>(m_field);
  auto value = [&](const Tok& t) -> uint32_t {
    if (t.code != kTokDigits) Fail(kErrSyntax);
    const uint64_t v = ReadValue(t);
    if (v >= CVornSearchNumeric::kNoBound) Fail(kErrSyntax);
    return static_cast<uint32_t>(v);
  };
  while (true) {
    const Tok t = ReadNumber(s);
    std::unique_ptr<CVornSearch> item;
    if (t.code == kTokPlus) {
      const uint32_t high = value(ReadNumber(s));
      item = std::make_unique<CVornSearchNumeric>(m_database, field, 0, high, CVornSearchNumeric::kIncludeHigh);
    } else if (t.code == kTokDigits) {
      const uint32_t low = value(t);
      const Tok next = PeekNumber(s);
      if (next.code == kTokPlus) {
        ReadNumber(s);
        item = std::make_unique<CVornSearchNumeric>(m_database, field, low, CVornSearchNumeric::kNoBound,
                                                    CVornSearchNumeric::kIncludeHigh);
      } else if (next.code == kTokMinus) {
        ReadNumber(s);
        const uint32_t high = value(ReadNumber(s));
        item = std::make_unique<CVornSearchNumeric>(m_database, field, low, high, CVornSearchNumeric::kIncludeHigh);
      } else {
        item = std::make_unique<CVornSearchNumeric>(m_database, field, low);
      }
    } else {
      Fail(kErrSyntax);
    }
    CountTerm();
    tree = tree ? std::make_unique<CVornSearchOr>(std::move(tree), std::move(item)) : std::move(item);
    const Tok sep = ReadNumber(s);
    if (sep.code == kTokEnd) return tree;
    if (sep.code != kTokComma) Fail(kErrSyntax);
  }
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::DateValue() {
  const std::optional<VornDate> date = ParseDateText(m_text);
  if (!date) return nullptr;
  const std::optional<uint32_t> code = VornDateCode(*date);
  if (!code) return nullptr;
  m_reached = m_text.size();
  return std::make_unique<CVornSearchNumeric>(m_database, static_cast<uint8_t>(m_field), *code);
}

// ------------------------------------------------------------------- nodes

std::unique_ptr<CVornSearch> CVornParseSearch::Run::NewWordNode(std::string_view word, bool wildcard) {
  if (wildcard) return NewLiteralNode(WildcardPattern(word), true);
  // The term is cut and mapped as the indexer cut and mapped the pages, so
  // a word copied from a page finds it: "__init__" looks for "init", and
  // under a pack of ASCII letters "sécurité" for "sécurit".
  std::vector<std::string> words = IndexWordsOf(RawOf(word), m_pack);
  if (words.empty()) return NewLiteralNode(std::string(word), false);  // no word: nothing is stored for it
  if (words.size() == 1) return NewLiteralNode(std::move(words.front()), false);
  // A term the cutter splits ("25.1.<no-break space>Routine") stands for
  // its words as if blanks stood between them: all of them must occur.
  std::unique_ptr<CVornSearch> node;
  for (std::string& part : words) node = Join(std::move(node), NewLiteralNode(std::move(part), false));
  return node;
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::NewLiteralNode(std::string text, bool wildcard) {
  CountTerm();
  // "end." is the word "end" at the end of a sentence.
  if (!text.empty() && text.back() == '.' && (wildcard || text.size() >= 2)) text.pop_back();
  const uint8_t field = static_cast<uint8_t>(m_field);
  if (wildcard) {
    if (!(m_rule & FIELDRULE_WILDCARD)) Fail(kErrWildcardField);
    return std::make_unique<CVornSearchWildcard>(m_database, field, std::move(text));
  }
  return std::make_unique<CVornSearchWord>(m_database, field, std::move(text));
}

std::string CVornParseSearch::Run::WildcardPattern(std::string_view word) const {
  // The markers come in index form ("_&a&", "_&n&").
  std::size_t markerAt = word.size();
  for (std::string_view marker : {std::string_view("_&a&"), std::string_view("_&n&")}) {
    markerAt = std::min(markerAt, word.find(marker));
  }
  const std::string_view raw = RawOf(word);
  const auto kept = [&](std::size_t i) {
    return IsWildcardChar(raw[i]) || m_pack.WordClassAt(raw.data(), raw.data() + i) == VornWord::WordChars;
  };
  std::size_t begin = 0;
  std::size_t end = markerAt;
  while (begin < end && !kept(begin)) ++begin;
  while (end > begin && !kept(end - 1)) --end;
  // A pattern left without a literal character would match every word:
  // such a term stays as typed.
  const std::string_view core = word.substr(begin, end - begin);
  if (std::all_of(core.begin(), core.end(), IsWildcardChar)) return std::string(word);
  return std::string(word.substr(begin, end - begin)) + std::string(word.substr(markerAt));
}

std::unique_ptr<CVornSearch> CVornParseSearch::Run::NewQuotedNode(std::string_view content, char quote,
                                                                 bool operand) {
  if (quote == '"') {
    if (content.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) return nullptr;
    CountTerm();
    // The expression that the indexer stores for a heading or paragraph of
    // this text (one word in double quotes is an expression of one word).
    std::string expression = IndexExpressionOf(RawOf(content), m_pack);
    return std::make_unique<CVornSearchExpression>(m_database, static_cast<uint8_t>(m_field), std::move(expression));
  }
  std::string text = QuotedWord(content);
  if (text.empty()) return nullptr;
  const bool wildcard = HasWildcard(text);
  // A word copied from a page with the punctuation around it
  // ('_check(self', '/usr/share/doc/x') is stored without it. A field of
  // links keeps its values whole, so there the text is taken as typed, and
  // elsewhere, where the term stands alone, either form is found.
  const std::string_view core = wildcard || (m_rule & FIELDRULE_LINK) ? std::string_view() : WithoutBareEdges(content);
  if (core.empty()) return NewLiteralNode(std::move(text), wildcard);
  std::string stored = QuotedWord(core);
  if (operand) return NewLiteralNode(std::move(stored), false);
  auto typed = NewLiteralNode(std::move(text), false);
  auto word = std::make_unique<CVornSearchWord>(m_database, static_cast<uint8_t>(m_field), std::move(stored));
  return std::make_unique<CVornSearchOr>(std::move(typed), std::move(word), std::string(RawOf(content)));
}

std::string CVornParseSearch::Run::QuotedWord(std::string_view content) {
  std::string text;
  bool blank = false;
  for (char c : content) {
    if (IsBlank(c)) {
      blank = !text.empty();
      continue;
    }
    if (blank) text += '~';
    blank = false;
    text += c;
  }
  return text;
}

std::string_view CVornParseSearch::Run::WithoutBareEdges(std::string_view content) const {
  const std::string_view raw = RawOf(content);
  const auto word = [&](std::size_t i) {
    return m_pack.WordClassAt(raw.data(), raw.data() + i) == VornWord::WordChars;
  };
  std::size_t begin = 0;
  std::size_t end = content.size();
  while (begin < end && IsBlank(content[begin])) ++begin;
  while (end > begin && IsBlank(content[end - 1])) --end;
  std::size_t first = begin;
  std::size_t last = end;
  while (first < last && !word(first)) ++first;
  while (last > first && !word(last - 1)) --last;
  if (first == last || (first == begin && last == end)) return {};
  return content.substr(first, last - first);
}

// ------------------------------------------------------------------ public

std::unique_ptr<CVornSearch> CVornParseSearch::Parse(const std::string& query, int field, int16_t database) {
  const int16_t resolved = QueryResolveDatabase(database);
  const VornLangPackPtr pack = QueryLangPack(resolved);
  return Parse(query, field, resolved, *pack, QueryFieldRule(resolved, field));
}

std::unique_ptr<CVornSearch> CVornParseSearch::Parse(const std::string& query, int field, int16_t database,
                                                     const VornLangPack& pack, uint32_t fieldRule) {
  m_error = kNoError;
  m_position = 0;
  if (query.empty()) return nullptr;
  if (field < 0 || field > 255) field = CVornSearch::kNoField;
  std::string text = query;
  if (text.size() <= kMaxQueryLength) pack.ToIndex(text);
  Run run(std::move(text), query, field, database, pack, fieldRule);
  std::unique_ptr<CVornSearch> tree;
  try {
    tree = run.Parse();
  } catch (const ParseStop& stop) {
    m_error = stop.code;
    tree.reset();
  }
  m_position = static_cast<int>(run.Reached());
  return tree;
}

}  // namespace vorn::search
