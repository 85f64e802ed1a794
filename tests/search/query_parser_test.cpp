// The query parser: query texts to trees, and the error codes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "search/query/query_parser.h"
#include "search/query_test_util.h"
#include "support/text/date_text.h"
#include "support/project/field_defs.h"

using vorn::query_test::Describe;

namespace vorn::search::test::query_parser {
namespace {

// A rule is a set of bits, and kWild is kText plus one bit. The same text can therefore be run
// both ways: "comp*" gives a wildcard node under kWild and error 19 under kText.
constexpr uint32_t kText = FIELDRULE_EXPRESSIONS | FIELDRULE_PROXIMITY;
constexpr uint32_t kWild = kText | FIELDRULE_WILDCARD;
constexpr uint32_t kNumber = FIELDRULE_NUMFIELD;
constexpr uint32_t kDate = FIELDRULE_DATE;

// Tree and error are checked separately because a missing tree is not always a failure: "{12}"
// under kText yields "null" together with -1, while "{12" yields "null" with 14.
struct Case {
  const char* query;
  uint32_t rule;
  // Operators are written as &, | and -, proximities as w5[a,b] with an "o" after the distance
  // when order matters, numbers with a leading #. Wildcards are wrapped in stars, so "comp*" reads
  // "*comp*".
  const char* tree;  // Describe() of the result; "null" for none
  int error;         // -1: none
};

class QueryParserTest : public ::testing::Test {
 protected:
  // Field 3 and database 0 are fillers for tests that look at the shape of the tree. The caller
  // owns the returned tree, while the error and the position stay in m_parser and describe the
  // latest call, so read them before parsing again.
  std::unique_ptr<CVornSearch> Parse(const std::string& query, uint32_t rule, int field = 3) {
    return m_parser.Parse(query, field, 0, *VornLangPack::GetDefault(), rule);
  }
  // One parser serves all the calls of a test, so the tables also prove that a parse clears the
  // error left by the one before it.
  CVornParseSearch m_parser;
};

// Neighbouring words fold to the left, whereas OR and NOT split the text at their position and
// take all that follows: "a NOT b c" is (a - (b & c)), and a row of ORs nests to the right. A
// trailing AND is dropped, but a trailing OR or NOT is error 1. A closing bracket with no partner
// ends the reading, so "a ) b" is just a.
TEST_F(QueryParserTest, TextGrammar) {
  // Proximity binds tighter than the AND between neighbours: "x a /w5 b" is (x & w5[a,b]). Equal
  // operators in a row extend one flat list, and a different one wraps what came before, as in
  // s2[w5[a,b],c]. A minus sign makes the list ordered and reverses it, so "a /w-5 b /w-5 c" is
  // w5o[c,b,a]. Distances end at 65535; 65536 is error 9. Operands must be terms or proximities,
  // so a group holding an AND or OR is error 18.
  const Case cases[] = {
      // Terms in a row, the AND word, the positional OR and NOT.
      {"cat", kText, "cat", -1},
      {"cat dog bird", kText, "((cat & dog) & bird)", -1},
      {"cat AND dog", kText, "(cat & dog)", -1},
      {"cat and dog and", kText, "(cat & dog)", -1},
      {"a b OR c d", kText, "((a & b) | (c & d))", -1},
      {"a OR b NOT c", kText, "(a | (b - c))", -1},
      {"a NOT b c", kText, "(a - (b & c))", -1},
      {"a OR b OR c OR d", kText, "(a | (b | (c | d)))", -1},
      {"Cats Dogs", kText, "(cats & dogs)", -1},
      // Groups.
      {"a (b OR c)", kText, "(a & (b | c))", -1},
      {"(a OR b) c", kText, "((a | b) & c)", -1},
      {"((a))", kText, "a", -1},
      {"a ) b", kText, "a", -1},
      {"a OR b ) c", kText, "(a | b)", -1},
      // Words.
      {"end.", kText, "end", -1},
      {"a.", kText, "a", -1},
      {".", kText, ".", -1},
      {"don't", kText, "don't", -1},
      {"e-mail", kText, "e-mail", -1},
      // Quotes.
      {"\"cat\"", kText, "\"cat_\"", -1},
      {"\"black  cat\"", kText, "\"black_cat\"", -1},
      {"'black cat'", kText, "black~cat", -1},
      {"'it's'", kText, "it's", -1},
      {"a \"\" b", kText, "(a & b)", -1},
      // Proximity operators.
      {"a /w5 b", kText, "w5[a,b]", -1},
      {"a /W5 b", kText, "w5[a,b]", -1},
      {"a /s2 b", kText, "s2[a,b]", -1},
      {"a /p1 b", kText, "p1[a,b]", -1},
      {"a /w+5 b", kText, "w5o[a,b]", -1},
      {"a /w-5 b", kText, "w5o[b,a]", -1},
      {"a /w-5 b /w-5 c", kText, "w5o[c,b,a]", -1},
      {"a ^ b", kText, "a1o[a,b]", -1},
      {"a^b^c", kText, "a1o[a,b,c]", -1},
      // Chains inside other proximities and of other terms stay chains.
      {"(a ^ b) /w5 c", kText, "w5[a1o[a,b],c]", -1},
      {"a /w5 (b ^ c)", kText, "w5[a,a1o[b,c]]", -1},
      {"a ^ b /w5 c", kText, "w5[a1o[a,b],c]", -1},
      {"a ^ \"b c\"", kText, "a1o[a,\"b_c\"]", -1},
      {"a ^ b*", kWild, "a1o[a,*b*]", -1},
      {"(a ^ b) c", kText, "(a1o[a,b] & c)", -1},
      {"a near b", kText, "w3o[a,b]", -1},
      {"a /w5 b /w5 c", kText, "w5[a,b,c]", -1},
      {"a /w5 b /s2 c", kText, "s2[w5[a,b],c]", -1},
      {"a /w5 b c", kText, "(w5[a,b] & c)", -1},
      {"x a /w5 b", kText, "(x & w5[a,b])", -1},
      {"a /w5 \"b c\"", kText, "w5[a,\"b_c\"]", -1},
      {"(a /w2 b) /w5 c", kText, "w5[w2[a,b],c]", -1},
      {"a /w5 (b)", kText, "w5[a,b]", -1},
      {"a /w65535 b", kText, "w65535[a,b]", -1},
      {"|w5(a b c)", kText, "w5[a,b,c]", -1},
      {"x |s1 ( a b )", kText, "(x & s1[a,b])", -1},
      {"|w-5(a b c)", kText, "w5o[c,b,a]", -1},
      {"|w5(a) b", kText, "(a & b)", -1},
      {"|w5(a b) /s2 c", kText, "s2[w5[a,b],c]", -1},
      {"|w5(a |s1(b c))", kText, "w5[a,s1[b,c]]", -1},
      {"a /w5 |s1(b c)", kText, "w5[a,s1[b,c]]", -1},
      // Wildcards.
      {"comp*", kWild, "*comp*", -1},
      {"te?t colo!r", kWild, "(*te?t & *colo!r)", -1},
      {"comp*.", kWild, "*comp*", -1},
      {"comp* /w3 data", kWild, "w3[*comp*,data]", -1},
      {"comp*", kText, "null", 19},
      // Braces.
      {"{12}", kText, "null", -1},
      {"a {12}", kText, "null", -1},
      // Errors.
      {"OR a", kText, "null", 1},
      {"AND a", kText, "null", 1},
      {"a AND OR b", kText, "null", 1},
      {"a OR", kText, "null", 1},
      {"a NOT", kText, "null", 1},
      {"a OR )", kText, "null", 1},
      {"(a", kText, "null", 3},
      {"a (b (c)", kText, "null", 3},
      {"/w5 a", kText, "null", 6},
      {"near a", kText, "null", 6},
      {"a /w5", kText, "null", 6},
      {"a near", kText, "null", 6},
      {"a /w5 /w5 b", kText, "null", 6},
      {"a /w5 near b", kText, "null", 6},
      {"a /w5 ) b", kText, "null", 6},
      {"a AND /w5 b", kText, "null", 6},
      {"|w5()", kText, "null", 6},
      {"a |w5 b", kText, "null", 7},
      {"a /x5 b", kText, "null", 8},
      {"a / b", kText, "null", 8},
      {"a /", kText, "null", 8},
      {"a /w b", kText, "null", 9},
      {"a /w+ b", kText, "null", 9},
      {"a /w123456 b", kText, "null", 9},
      {"a /w65536 b", kText, "null", 9},
      {"a {b}", kText, "null", 11},
      {"a {}", kText, "null", 11},
      {"|w5(a AND b)", kText, "null", 11},
      {"|w5(a {1} b)", kText, "null", 11},
      {"()", kText, "null", 11},
      {"a ( ) b", kText, "null", 11},
      {"'a b", kText, "null", 12},
      {"\"a b", kText, "null", 13},
      {"a /w5 \"b", kText, "null", 13},
      {"{12", kText, "null", 14},
      {"{12 34}", kText, "null", 14},
      {"a }", kText, "null", 15},
      {"a /w5 AND b", kText, "null", 16},
      {"a /w5 OR b", kText, "null", 16},
      {"a /w5 {1}", kText, "null", 17},
      {"a } /w5 b", kText, "null", 17},
      {"(a OR b) /w5 c", kText, "null", 18},
      {"a /w5 (b c)", kText, "null", 18},
      {"|w5(a (b OR c))", kText, "null", 18},
  };
  for (const Case& c : cases) {
    // Names the query in a failure message, since all rows share the same two expectations.
    SCOPED_TRACE(c.query);
    auto tree = Parse(c.query, c.rule);
    EXPECT_EQ(Describe(tree.get()), c.tree);
    EXPECT_EQ(m_parser.GetError(), c.error);
  }
}

// A comma means OR and folds to the left, unlike the OR word in text: "3,4,5" is ((#3 | #4) | #5).
// "10+" is open at the top and "+7" starts at 0, but "-5" and "1-" are refused. The largest number
// taken is 4294967294, judged by value and not by digit count, so leading zeros are harmless and a
// longer number fails instead of wrapping round. All refusals here share error 11.
TEST_F(QueryParserTest, NumberLists) {
  const Case cases[] = {
      {"5", kNumber, "#5", -1},
      {" 5 ", kNumber, "#5", -1},
      {"1-5,10+", kNumber, "(#1..5 | #10..max)", -1},
      {"1 - 5 , 7", kNumber, "(#1..5 | #7)", -1},
      {"+7", kNumber, "#0..7", -1},
      {"3,4,5", kNumber, "((#3 | #4) | #5)", -1},
      {"4294967294", kNumber, "#4294967294", -1},
      {"0004294967294", kNumber, "#4294967294", -1},
      {"4294967295", kNumber, "null", 11},
      {"99999999999999999999999", kNumber, "null", 11},
      {"1-", kNumber, "null", 11},
      {"1,", kNumber, "null", 11},
      {"1,,2", kNumber, "null", 11},
      {"-5", kNumber, "null", 11},
      {"abc", kNumber, "null", 11},
      {"5 6", kNumber, "null", 11},
      {"5x", kNumber, "null", 11},
      {"+", kNumber, "null", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto tree = Parse(c.query, c.rule);
    EXPECT_EQ(Describe(tree.get()), c.tree);
    EXPECT_EQ(m_parser.GetError(), c.error);
  }
}

TEST_F(QueryParserTest, RangesIncludeTheirUpperBound) {
  auto tree = Parse("3-7", kNumber);
  // The cast gives a view into the tree and owns nothing. Assigning a new tree below destroys this
  // node, so range has to be fetched again before its next use.
  const auto* range = dynamic_cast<const CVornSearchNumeric*>(tree.get());
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(range->Accepts(3));
  EXPECT_TRUE(range->Accepts(7));
  EXPECT_FALSE(range->Accepts(8));
  EXPECT_FALSE(range->Accepts(2));
  EXPECT_EQ(range->GetText(), "3-7");
  EXPECT_EQ(range->EstimateCost(), 32);
  tree = Parse("7+", kNumber);
  range = dynamic_cast<const CVornSearchNumeric*>(tree.get());
  ASSERT_NE(range, nullptr);
  // 0xFFFFFFFE is 4294967294, the largest number a list can name, so an open range must still
  // include it.
  EXPECT_TRUE(range->Accepts(0xFFFFFFFEu));
  EXPECT_EQ(range->GetText(), "7-max");
  EXPECT_EQ(range->EstimateCost(), 25500);
}

TEST_F(QueryParserTest, DatesComeFirstAndKeepTheWholeYear) {
  const uint32_t code = *VornDateCode(VornDate{5, 12, 2024});
  // The day sits in the low 5 bits, the month in the next 4, and the years since 1900 start at bit
  // 9. For 5 December 2024 that is 5 + 384 + 63488 = 63877.
  EXPECT_EQ(code, 5u | 12u << 5 | 124u << 9);
  // With both bits set the text is still read as a date, giving one code and no number range. Both
  // spellings of the day must lead to the same code.
  for (uint32_t rule : {kDate, kDate | kNumber}) {
    auto tree = Parse("2024-12-05", rule);
    EXPECT_EQ(Describe(tree.get()), "#" + std::to_string(code));
    EXPECT_EQ(m_parser.GetError(), -1);
    tree = Parse("December 5, 2024", rule);
    EXPECT_EQ(Describe(tree.get()), "#" + std::to_string(code));
  }
  // Past 2027 the year no longer fits 7 bits; the code keeps it whole.
  auto tree = Parse("2030-01-02", kDate);
  // 2030 is year 130, which needs 8 bits, so the code is 2 + 32 + 66560 = 66594 and no longer fits
  // 16 bits.
  EXPECT_EQ(Describe(tree.get()), "#" + std::to_string(2u | 1u << 5 | 130u << 9));
  // No date: no tree and no error code.
  tree = Parse("soon", kDate);
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(m_parser.GetError(), -1);
}

TEST_F(QueryParserTest, BoundsOnLengthAndDepth) {
  // The limit itself is allowed, and the longest query comes back as a single word node. One byte
  // more is error 20, a code shared with the limit on terms.
  EXPECT_EQ(Parse(std::string(CVornParseSearch::kMaxQueryLength, 'a'), kText)->GetKind(), CVornSearch::kWordNode);
  EXPECT_EQ(Parse(std::string(CVornParseSearch::kMaxQueryLength + 1, 'a'), kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 20);

  std::string words;
  // The trailing space keeps the "w" added below a separate word, making kMaxTerms + 1 of them.
  // The text is then 2 * kMaxTerms + 1 bytes, which must stay within kMaxQueryLength for this to
  // test the count of terms and not the length.
  for (int i = 0; i < CVornParseSearch::kMaxTerms; ++i) words += "w ";
  EXPECT_NE(Parse(words, kText), nullptr);
  EXPECT_EQ(Parse(words + "w", kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 20);
  std::string numbers = "1";
  // The string starts with one number already, so this ends at kMaxTerms + 1 numbers.
  for (int i = 0; i < CVornParseSearch::kMaxTerms; ++i) numbers += ",1";
  EXPECT_EQ(Parse(numbers, kNumber), nullptr);
  EXPECT_EQ(m_parser.GetError(), 20);

  // nested(2) gives "((a))". Plain groups, |w5(...) lists and bracketed proximity operands are
  // tried in turn, because all three must stop at the depth limit with error 21.
  auto nested = [](int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
  EXPECT_NE(Parse(nested(CVornParseSearch::kMaxDepth), kText), nullptr);
  EXPECT_EQ(Parse(nested(CVornParseSearch::kMaxDepth + 1), kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 21);
  std::string bars = "a b";
  // Each round wraps the former text as a list operand: "|w5(a a b)", then "|w5(a |w5(a a b))".
  for (int i = 0; i < CVornParseSearch::kMaxDepth + 1; ++i) bars = "|w5(a " + bars + ")";
  EXPECT_EQ(Parse(bars, kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 21);
  std::string chain = "a";
  for (int i = 0; i < CVornParseSearch::kMaxDepth + 1; ++i) chain = "a /w5 (" + chain + ")";
  EXPECT_EQ(Parse(chain, kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 21);

  // A long chain of ORs folds without recursion.
  std::string ors = "w";
  // This makes 201 words and, as ORs nest to the right, a tree about 200 levels deep without a
  // single bracket.
  for (int i = 0; i < 200; ++i) ors += " OR w";
  EXPECT_NE(Parse(ors, kText), nullptr);
}

TEST_F(QueryParserTest, PositionTellsHowFarTheQueryWasRead) {
  EXPECT_EQ(Parse("abc /x5 def", kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), 8);
  // Positions count from 0: the slash is at 4, and reading stopped at the x that names no known
  // unit. After a success the position is the length of the query, 7 below.
  EXPECT_EQ(m_parser.GetPosition(), 5);
  EXPECT_NE(Parse("abc def", kText), nullptr);
  EXPECT_EQ(m_parser.GetPosition(), 7);
  // An empty query gives no tree, yet it is not an error.
  EXPECT_EQ(Parse("", kText), nullptr);
  EXPECT_EQ(m_parser.GetError(), -1);
}

TEST_F(QueryParserTest, NodesCarryFieldDatabaseAndText) {
  // Field and database get different values so that swapping the two arguments would show.
  auto tree = m_parser.Parse("Cat dog", 7, 4, *VornLangPack::GetDefault(), kText);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetField(), 7);
  EXPECT_EQ(tree->GetDatabase(), 4);
  // The text is rebuilt from the tree and not copied from the query: the word is in lower case and
  // the implied AND is spelled out.
  EXPECT_EQ(tree->GetText(), "cat AND dog");
  auto prox = m_parser.Parse("a /s3 b", 7, 4, *VornLangPack::GetDefault(), kText);
  EXPECT_EQ(prox->GetText(), "a,b,3 Sentences");
  auto numbers = m_parser.Parse("1-5,9", 2, 4, *VornLangPack::GetDefault(), kNumber);
  EXPECT_EQ(numbers->GetText(), "1-5 OR 9");
}

TEST_F(QueryParserTest, OperatorWordsComeFromTheLanguagePack) {
  std::string path = std::string(::testing::TempDir()) + "query_parser_pack.lng";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[Query Language]\nAnd=UND\nOr=ODER\nNot=NICHT\n", f);
    // Closing the file writes out the buffered text, so it must come before the pack is loaded.
    std::fclose(f);
  }
  auto german = VornLangPack::LoadFromFile("german", path);
  ASSERT_NE(german, nullptr);
  auto tree = m_parser.Parse("a ODER b UND c", 1, 0, *german, kText);
  EXPECT_EQ(Describe(tree.get()), "(a | (b & c))");
  tree = m_parser.Parse("a OR b", 1, 0, *german, kText);
  // The pack's words replace the English ones, so OR is an ordinary term here and joins its
  // neighbours by AND. It also keeps its capitals, whereas the default pack turns "Cats" into
  // "cats".
  EXPECT_EQ(Describe(tree.get()), "((a & OR) & b)");
  std::remove(path.c_str());
}

// A term is cut and mapped by the pack as the indexer cuts and maps pages:
// what a page stores under a word is what a query of that word looks up.
TEST_F(QueryParserTest, TermsAreCutAsTheIndexerCutsPages) {
  // The packs are read from the source tree, so a change to either language file can change the
  // trees expected below.
  const std::string shipped = std::string(VORN_SOURCE_DIR) + "/data/languages/";
  const VornLangPackPtr def = VornLangPack::LoadFromFile("Default", shipped + "default.lng");
  const VornLangPackPtr utf8 = VornLangPack::LoadFromFile("UTF-8", shipped + "utf8.lng");
  ASSERT_TRUE(def && utf8);
  struct PackCase {
    const char* query;
    uint32_t rule;
    const char* defaultTree;
    const char* utf8Tree;
  };
  // The literals are split after \xA9 because a hex escape takes in all hex digits that follow,
  // and the c of "curit" is one. The first rows show where the packs differ: the default pack
  // keeps the é inside the word but cuts it off the end, while the UTF-8 pack keeps both. \xC2\xA0
  // is a no-break space and parts words, so "25.1.", that space and "Routine" become two terms,
  // the first without its final dot.
  const PackCase cases[] = {
      {"s\xC3\xA9" "curit\xC3\xA9", kText, "s\xC3\xA9" "curit", "s\xC3\xA9" "curit\xC3\xA9"},
      {"S\xC3\xA9" "CURIT\xC3\xA9", kText, "s\xC3\xA9" "curit", "s\xC3\xA9" "curit\xC3\xA9"},
      {"__init__", kText, "init", "init"},
      {"__init__ OR main.", kText, "(init | main)", "(init | main)"},
      {"x86_64", kText, "x86_64", "x86_64"},
      {"\xD0\x9C\xD0\xB8\xD1\x80", kText, "\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\xB8\xD1\x80"},
      {"25.1.\xC2\xA0Routine", kText, "(25.1 & routine)", "(25.1 & routine)"},
      {"vacuum\xC2\xA0", kText, "vacuum", "vacuum"},
      {"-", kText, "-", "-"},
      // Phrases are the expression the indexer stores for the text.
      {"\"Foreign\xC2\xA0Key\"", kText, "\"foreign_key\"", "\"foreign_key\""},
      {"\"s\xC3\xA9" "curit\xC3\xA9.\"", kText, "\"s\xC3\xA9" "curit\xC3\xA9._\"", "\"s\xC3\xA9" "curit\xC3\xA9._\""},
      // Single quotes keep the word as typed, and find it as the indexer
      // stores it from section text too (without the edges no word keeps);
      // as a proximity operand only as stored; in a field of links only as
      // typed.
      {"'__init__'", kText, "(__init__ | init)", "(__init__ | init)"},
      {"'_check(self'", kText, "(_check(self | check(self)", "(_check(self | check(self)"},
      {"'syslogd(8'", kText, "syslogd(8", "syslogd(8"},
      {"'_check(self' /w5 x", kText, "w5[check(self,x]", "w5[check(self,x]"},
      {"x /w5 '/usr/share/'", kText, "w5[x,usr/share]", "w5[x,usr/share]"},
      {"'../a.html'", kText | FIELDRULE_LINK, "../a.html", "../a.html"},
      {"'...'", kText, "..", ".."},  // no word inside: as typed (less the dot that ends a sentence)
      // Wildcards lose the edges no word keeps, never a marker.
      {"__init*", kWild, "*init*", "*init*"},
      {"(comp*)", kWild, "*comp*", "*comp*"},
      {"\xC2\xAB" "comp*", kWild, "*comp*", "*comp*"},  // « is punctuation in both
      {"__comp*_&A&", kWild, "*comp*_&a&", "*comp*_&a&"},
      {"comp*_&n&", kWild, "*comp*_&n&", "*comp*_&n&"},
      {"--*", kWild, "*--*", "*--*"},
      {"*", kWild, "**", "**"},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.query);
    auto tree = m_parser.Parse(c.query, 3, 0, *def, c.rule);
    EXPECT_EQ(Describe(tree.get()), c.defaultTree) << "default";
    tree = m_parser.Parse(c.query, 3, 0, *utf8, c.rule);
    EXPECT_EQ(Describe(tree.get()), c.utf8Tree) << "UTF-8";
  }
}

// Junk of every byte, the halves of UTF-8 characters and no-break spaces
// among them, parses or fails with a code under both packs; never more.
TEST_F(QueryParserTest, JunkBytesUnderBothPacks) {
  const std::string shipped = std::string(VORN_SOURCE_DIR) + "/data/languages/";
  const VornLangPackPtr packs[] = {VornLangPack::LoadFromFile("Default", shipped + "default.lng"),
                                   VornLangPack::LoadFromFile("UTF-8", shipped + "utf8.lng")};
  // The zero byte is built by length, since the literal "\0" would convert to an empty string.
  const std::string pieces[] = {"\xC2", "\xA0", "\xC2\xA0", "\xC3\xA9", "\xE3\x81", "_", "*", "?", "\"", "'",
                                "(", ")", "^", "/w2", " ", "a", "Z9", ".", "&", "_&a&", "\xFF", std::string(1, '\0')};
  // A fixed seed makes a failing round come back on the next run. The unsigned product wraps by
  // definition, and the shift drops the low bits, which repeat quickly in a generator of this
  // kind.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string query;
    // Between 0 and 11 pieces, so empty queries are covered too.
    const int length = static_cast<int>(next() % 12);
    for (int i = 0; i < length; ++i) query += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    for (const VornLangPackPtr& pack : packs) {
      ASSERT_TRUE(pack);
      for (uint32_t rule : {kText, kWild}) {
        auto tree = m_parser.Parse(query, 3, 0, *pack, rule);
        // Both -1 and an error code are acceptable without a tree, because a query may simply hold
        // nothing to search for.
        if (tree == nullptr) {
          EXPECT_GE(m_parser.GetError(), -1);
        }
        // Equality is allowed, as a query read to its end leaves the position at its size. The
        // size counts zero bytes too.
        EXPECT_LE(m_parser.GetPosition(), static_cast<int>(query.size())) << query;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::search::test::query_parser
