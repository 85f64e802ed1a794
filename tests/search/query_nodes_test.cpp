// Query tree nodes without a textbase: wildcard patterns, hit lists, the
// distance test, the file form of trees (and damaged files), cost numbers,
// display texts, and the marking of hits in sections.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/query/query_boolean.h"
#include "search/query/query_distance.h"
#include "search/query/query_hits.h"
#include "search/query/query_numeric.h"
#include "search/query/query_pattern.h"
#include "search/query/query_proximity.h"
#include "search/query_test_util.h"
#include "search/query/query_wildcard.h"
#include "search/query/query_word.h"
#include "support/util/binary_io.h"
#include "support/text/sections.h"

namespace vorn::search::test {
namespace {

using vorn::query_test::Describe;

// The rows fix what the wildcards take: ? takes exactly one character, ! none or one, * as many as
// it likes, none included. The pattern has to cover the whole word, so "exact" refuses "exacts".
// In "colouur" the ! of "colo!r" can take one u, and the second u is left over.
TEST(QueryPatternTest, Matches) {
  struct Case {
    const char* pattern;
    const char* word;
    bool match;
  };
  const Case cases[] = {
      {"te?t", "test", true},    {"te?t", "text", true},      {"te?t", "tet", false},
      {"te?t", "teest", false},  {"colo!r", "color", true},   {"colo!r", "colour", true},
      {"colo!r", "colouur", false}, {"comp*", "comp", true},  {"comp*", "computer", true},
      {"comp*", "com", false},   {"*", "", true},             {"*", "anything", true},
      {"?", "", false},          {"!", "", true},             {"!", "ab", false},
      {"*x", "fox", true},       {"*x", "text", false},       {"*x*", "text", true},
      {"a*b*c", "abc", true},    {"a*b*c", "aXbYc", true},    {"a*b*c", "acb", false},
      {"!a", "a", true},         {"!a", "ba", true},          {"!a", "bba", false},
      {"*ab", "aab", true},      {"exact", "exact", true},    {"exact", "exacts", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VornPatternMatches(c.pattern, c.word), c.match) << c.pattern << " / " << c.word;
  }
  // Patterns that make a backtracking matcher take exponential time.
  const std::string word(5000, 'a');
  // The word holds no b, so the last literal can't be placed, and a matcher that retries stars
  // would try all the ways to share 5000 letters among them before giving up. The next pattern
  // ends in a star instead and must succeed on the same word.
  EXPECT_FALSE(VornPatternMatches("*a*a*a*a*a*a*a*a*a*a*a*a*b", word));
  EXPECT_TRUE(VornPatternMatches("*a*a*a*a*a*a*a*a*a*a*a*a*", word));
}

// A pattern of many wildcards is made short before a scan matches it
// against every word, and matches the same words.
TEST(QueryPatternTest, MatchingFormIsShortAndMatchesTheSame) {
  // With a run on both sides of the b, the first long pattern has 20001 characters. The form
  // expected for it has three.
  const std::string stars(10000, '*');
  const std::string bangs(10000, '!');
  // A ! next to a * adds nothing, since the star already takes none or more, so "!*!a?*!" becomes
  // "*a?*". The ? stays because it demands a character, and "!!" stays because no star is there to
  // take it in.
  struct Case {
    std::string pattern;
    std::string form;
  } cases[] = {
      {"comp*", "comp*"},
      {"a**b", "a*b"},
      {"!*!a?*!", "*a?*"},
      {stars + "b" + stars, "*b*"},
      {"x" + bangs + "y", "x" + std::string(20, '!') + "y"},
      {"te?t", "te?t"},
      {"!!", "!!"},
  };
  for (const Case& c : cases) {
    // The 20 caps a run of ! characters. A capped form can differ from its pattern only where more
    // than 20 characters fill the gap, which none of the words below has, so both must give the
    // same answers here.
    const std::string form = VornMatchingForm(c.pattern, 20);
    // Only the start of the pattern is printed, to keep a failure message readable for the
    // patterns of thousands of characters.
    EXPECT_EQ(form, c.form) << c.pattern.substr(0, 20);
    for (const char* word : {"b", "ab", "xy", "xaaay", "computer", "text", "zzbzz", "aqb", "xaaaaaaaaaaaaaaaaaay"}) {
      EXPECT_EQ(VornPatternMatches(form, word), VornPatternMatches(c.pattern, word)) << c.form << " / " << word;
    }
  }
}

// The prepared matcher of the word-table scan matches exactly the words the
// plain walk matches: leading wildcards, lone wildcards, bytes of UTF-8
// words (above 0x7F), wildcard characters inside words, and patterns longer
// than the matcher's bit states (63 bytes) or than any word.
TEST(QueryPatternTest, PreparedMatcherMatchesLikeTheWalk) {
  // This pattern has 71 bytes and the next one 66, so both are past the 63 bit states. The list
  // also holds two patterns of exactly 63 bytes, which test the limit itself.
  const std::string longPattern = "*" + std::string(70, 'a');
  const std::string longBangs = "x" + std::string(64, '!') + "y";
  const std::vector<std::string> patterns = {
      "*", "*a", "a*", "?", "!", "*ication", "*ication*", "?*tion", "*a*b", "a*b*c", "te?t", "colo!r", "!a",
      "*\xC3\xA9*", "cr\xC3\xA8me*", "*\xC3", "??", "*??", "exact", "", "*x*y*", "a!!!!b", "**a",
      longPattern, longBangs, std::string(63, '?'), "*" + std::string(62, 'a')};
  // The long words have lengths around those of the long patterns: 63 question marks must take the
  // word of 63 letters and refuse those of 62 and 64. The lone \xC3 is half a UTF-8 character, so
  // both matchers must also agree on text that is not valid UTF-8.
  const std::vector<std::string> words = {
      "",           "a",         "b",          "ab",         "abc",        "aXbYc",          "application",
      "indication", "ication",   "icationx",   "tion",       "xtion",      "color",          "colour",
      "test",       "tet",       "exact",      "exacts",     "ba",         "bba",            "aab",
      "caf\xC3\xA9",   "cr\xC3\xA8me",  "\xC3\xA9t\xC3\xA9",  "\xC3",       "xy",         "xay",
      "a*b",        "a?b",       "!a",         "aaab",       "abbbb",      std::string(70, 'a'),
      "x" + std::string(64, 'q') + "y", std::string(63, 'q'), std::string(62, 'a'), std::string(64, 'a')};
  for (const std::string& pattern : patterns) {
    // One const matcher is built for a pattern and then asked about all the words, so an answer
    // that leaned on an earlier word could show up here as a difference.
    const VornPatternMatcher matcher(pattern);
    for (const std::string& word : words) {
      EXPECT_EQ(matcher.Matches(word), VornPatternMatches(pattern, word))
          << "pattern " << pattern.substr(0, 24) << " (" << pattern.size() << " bytes) / word " << word.substr(0, 24);
    }
  }
  // Some answers that the comparison alone would not pin.
  EXPECT_TRUE(VornPatternMatcher("*ication").Matches("application"));
  EXPECT_FALSE(VornPatternMatcher("*ication").Matches("icationx"));
  EXPECT_TRUE(VornPatternMatcher("*").Matches(""));
  EXPECT_TRUE(VornPatternMatcher("*\xC3\xA9*").Matches("caf\xC3\xA9"));
  // The pattern needs at least 70 letters, so 20 are too few. With exactly 70, in the next line,
  // the star takes nothing and the word matches.
  EXPECT_FALSE(VornPatternMatcher(longPattern).Matches(std::string(20, 'a')));
  EXPECT_TRUE(VornPatternMatcher(longPattern).Matches(std::string(70, 'a')));
}

TEST(QueryPatternTest, Shape) {
  // Eight literals and one ? make the shortest match 9 characters, as ! and * may take none. The
  // star removes the upper limit. The literal runs are co, mp, u and ter, and the longest of them
  // is the anchor.
  VornPatternShape shape = VornAnalysePattern("co?mp!u*ter");
  EXPECT_EQ(shape.shortest, 9);
  EXPECT_TRUE(shape.unbounded);
  EXPECT_EQ(shape.anchor, "ter");
  EXPECT_EQ(shape.lowestLiteral, 'c');
  EXPECT_EQ(shape.highestLiteral, 'u');
  // Without a star there is an upper limit: five literals give 5, and the ! may add one, which
  // gives 6. The anchor "colo" opens the pattern, so nothing has to come before it and
  // anchorMinBefore is 0.
  shape = VornAnalysePattern("colo!r");
  EXPECT_EQ(shape.shortest, 5);
  EXPECT_EQ(shape.longest, 6);
  EXPECT_FALSE(shape.unbounded);
  EXPECT_EQ(shape.anchor, "colo");
  EXPECT_EQ(shape.anchorMinBefore, 0);
  // A pattern with no literal still has lengths, here exactly 2. Code that uses the anchor or the
  // lowest and highest literal has to look at hasLiteral first.
  shape = VornAnalysePattern("??");
  EXPECT_FALSE(shape.hasLiteral);
  EXPECT_EQ(shape.shortest, 2);
  EXPECT_EQ(shape.longest, 2);
}

TEST(QueryHitsTest, ListsKeepOrderAndDropDoubles) {
  CVornLocationList list;
  EXPECT_EQ(list.Add(VornHit::At(2, 5)), 1);
  EXPECT_EQ(list.Add(VornHit::At(1, 9)), 1);
  EXPECT_EQ(list.Add(VornHit::At(2, 3)), 1);
  // The same text and word a second time: Add answers 0 and the list does not grow, so five calls
  // leave four hits.
  EXPECT_EQ(list.Add(VornHit::At(2, 5)), 0);
  // The merged hit runs from word 3 to word 5 and from sentence 1 to 2. It starts where the single
  // hit at word 3 starts, but it is no double, because the ends differ. The shorter hit sorts
  // first.
  VornHit span = VornHit::Merge(VornHit::At(2, 3, 1, 1), VornHit::At(2, 5, 2, 1));
  EXPECT_EQ(list.Add(span), 1);
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(list.GetAt(0)->text, 1u);
  EXPECT_EQ(list.GetAt(1)->wordStart, 3);
  EXPECT_EQ(list.GetAt(1)->wordEnd, 3);
  EXPECT_EQ(list.GetAt(2)->wordEnd, 5);  // the span 3-5
  EXPECT_EQ(list.GetAt(2)->sentenceStart, 1);
  EXPECT_EQ(list.GetAt(2)->sentenceEnd, 2);
  // An index equal to the count is past the end and gives a null pointer, so a caller can walk the
  // list until it meets null.
  EXPECT_EQ(list.GetAt(4), nullptr);
  // Text 2 has three hits in the list but is named once, and the texts come in rising order.
  EXPECT_EQ(list.GetTexts(), (std::vector<uint32_t>{1, 2}));
}

TEST(QueryHitsTest, AppendMergesEveryHitOfBoth) {
  // The hits of two expansions of a wildcard term interleave.
  CVornLocationList first, second;
  for (uint16_t p : {2, 8, 20}) first.Add(VornHit::At(1, p));
  for (uint16_t p : {1, 8, 9}) second.Add(VornHit::At(1, p));
  second.Add(VornHit::At(3, 4));
  first.Append(second);
  std::vector<uint16_t> words;
  for (const VornHit& hit : first.GetHits()) words.push_back(hit.wordStart);
  // Word 8 is in both lists and appears once. The text number is compared before the word, so word
  // 4 of text 3 comes after word 20 of text 1.
  EXPECT_EQ(words, (std::vector<uint16_t>{1, 2, 8, 9, 20, 4}));
  EXPECT_EQ(first.GetAt(5)->text, 3u);
  // Appending to a list with no hits must bring over all four hits of the other one.
  CVornLocationList empty;
  empty.Append(second);
  EXPECT_EQ(empty.GetCount(), second.GetCount());
}

TEST(QueryHitsTest, DistanceTest) {
  struct Case {
    VornHit r, q;
    ProximityRule rule;
    bool pass;
  };
  // In the rows below unit 1 counts words, 2 sentences and 3 paragraphs, and 5 asks for adjacent
  // words. Unit 4 stands for a number with no test of its own, which must fail however large the
  // distance is.
  auto rule = [](uint8_t unit, uint16_t distance, uint8_t ordered) {
    ProximityRule s;
    s.unit = unit;
    s.distance = distance;
    s.ordered = ordered;
    return s;
  };
  // The first rows show how distance is counted: words 4 and 9 are 5 apart, so a limit of 5 passes
  // and 4 does not. In the adjacent row with a merged hit, the whole span from word 3 to word 5 is
  // 2, which is the distance given.
  const Case cases[] = {
      // Words: one sentence and the span within the distance, either order.
      {VornHit::At(1, 4, 1), VornHit::At(1, 9, 1), rule(1, 5, 0), true},
      {VornHit::At(1, 4, 1), VornHit::At(1, 9, 1), rule(1, 4, 0), false},
      {VornHit::At(1, 9, 1), VornHit::At(1, 4, 1), rule(1, 5, 0), true},
      {VornHit::At(1, 9, 1), VornHit::At(1, 4, 1), rule(1, 5, 1), false},
      {VornHit::At(1, 4, 1), VornHit::At(1, 6, 2), rule(1, 5, 0), false},
      // Sentences and paragraphs.
      {VornHit::At(1, 4, 1, 1), VornHit::At(1, 40, 3, 1), rule(2, 2, 0), true},
      {VornHit::At(1, 4, 1, 1), VornHit::At(1, 40, 4, 1), rule(2, 2, 0), false},
      {VornHit::At(1, 4, 1, 1), VornHit::At(1, 90, 9, 2), rule(3, 1, 0), true},
      {VornHit::At(1, 4, 1, 1), VornHit::At(1, 90, 9, 3), rule(3, 1, 0), false},
      // Adjacent: right after, in one sentence.
      {VornHit::At(1, 4, 1), VornHit::At(1, 5, 1), rule(5, 1, 1), true},
      {VornHit::At(1, 4, 1), VornHit::At(1, 6, 1), rule(5, 1, 1), false},
      {VornHit::At(1, 5, 1), VornHit::At(1, 4, 1), rule(5, 1, 1), false},
      {VornHit::At(1, 4, 1), VornHit::At(1, 5, 2), rule(5, 1, 1), false},
      {VornHit::Merge(VornHit::At(1, 3, 1), VornHit::At(1, 4, 1)), VornHit::At(1, 5, 1), rule(5, 2, 1), true},
      // Any other unit.
      {VornHit::At(1, 4, 1), VornHit::At(1, 5, 1), rule(4, 9, 0), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The rows have no names, so the index in the message is what leads from a failure back to its
    // row.
    EXPECT_EQ(VornSpansPass(cases[i].r, cases[i].q, cases[i].rule), cases[i].pass) << "case " << i;
  }
}

// ----------------------------------------------------------------- trees

ProximityRule Rule(uint8_t unit, uint16_t distance, uint8_t ordered = 0) {
  ProximityRule s;
  s.unit = unit;
  s.distance = distance;
  s.ordered = ordered;
  return s;
}

// Field 2 is the default because the marking tests mostly pass Fields(2) to MarkSection. A term
// made without naming a field can then mark there.
std::unique_ptr<CVornSearch> Word(const char* word, uint8_t field = 2) {
  return std::make_unique<CVornSearchWord>(-1, field, word);
}

// A tree with every kind of node.
std::unique_ptr<CVornSearch> EveryKind() {
  auto wildcard = std::make_unique<CVornSearchWildcard>(-1, 2, "te?t");
  // The expansions are given with "text" before "test". RoundTrip expects "test" at index 0, so
  // the order of the list is not the order of this call.
  wildcard->SetExpansions({{"text", 5, 40, 4}, {"test", 3, 41, 4}});
  wildcard->Select(1, false);
  std::vector<std::unique_ptr<CVornSearch>> terms;
  terms.push_back(Word("fox"));
  // The words of a phrase are joined by \xA0, which Describe shows as an underscore. The literal
  // is split because d is a hex digit and would otherwise become part of the escape.
  terms.push_back(std::make_unique<CVornSearchExpression>(-1, 2, "lazy\xA0" "dog"));
  terms.push_back(std::move(wildcard));
  auto proximity = std::make_unique<CVornSearchProximity>(std::move(terms), Rule(1, 7, 1));
  // The one-number form stands for a single value. In the range, 0xFFFFFFFF as the upper bound
  // means that there is none, and Describe prints it as max.
  auto numbers = std::make_unique<CVornSearchOr>(std::make_unique<CVornSearchNumeric>(-1, 3, 42),
                                                 std::make_unique<CVornSearchNumeric>(-1, 3, 10, 0xFFFFFFFFu, 2));
  auto left = std::make_unique<CVornSearchNot>(std::move(proximity), Word("cat"));
  return std::make_unique<CVornSearchAnd>(std::move(left), std::move(numbers));
}

TEST(QueryTreeFileTest, RoundTrip) {
  auto tree = EveryKind();
  const std::string described = Describe(tree.get());
  EXPECT_EQ(described, "((w7o[fox,\"lazy_dog\",*te?t] - cat) & (#42 | #10..max))");
  std::stringstream file;
  ASSERT_EQ(tree->Save(file), 1);
  // The database number comes from the caller and not from the file: the loaded tree reports the 5
  // passed here.
  auto loaded = CVornSearch::CreateFromFile(file, 5);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Describe(loaded.get()), described);
  EXPECT_EQ(loaded->GetDatabase(), 5);
  EXPECT_EQ(loaded->GetText(), tree->GetText());
  // Goes from the AND to the NOT on its left, and from there to the proximity node on its left.
  // Only the last step is a checked cast, so a change to the shape made in EveryKind must be
  // followed here.
  const auto* proximity = dynamic_cast<const CVornSearchProximity*>(
      static_cast<const CVornSearchBoolean*>(static_cast<const CVornSearchBoolean*>(loaded.get())->GetLeft())->GetLeft());
  ASSERT_NE(proximity, nullptr);
  EXPECT_EQ(proximity->GetRule(), Rule(1, 7, 1));
  // Terms are counted from 0 in the order they were pushed, so 2 is the wildcard, after the word
  // and the phrase.
  const auto* wildcard = dynamic_cast<const CVornSearchWildcard*>(proximity->GetTerm(2));
  ASSERT_NE(wildcard, nullptr);
  EXPECT_TRUE(wildcard->IsExpanded());
  ASSERT_EQ(wildcard->GetExpansions().size(), 2u);
  EXPECT_EQ(wildcard->GetExpansions()[0].word, "test");
  EXPECT_EQ(wildcard->GetExpansions()[1].entry, 5u);
  EXPECT_FALSE(wildcard->IsSelected(1));
  EXPECT_TRUE(wildcard->IsSelected(0));
  std::stringstream again;
  ASSERT_EQ(loaded->Save(again), 1);
  // Equal bytes also cover details that Describe does not print, such as the entry numbers of
  // expansions. Calling str() returns the whole buffer, even though loading has already read
  // through it.
  EXPECT_EQ(again.str(), file.str());
}

TEST(QueryTreeFileTest, PinnedBytes) {
  // AND(word 'ab' in field 2, numeric 5..7 in field 3).
  CVornSearchAnd tree(Word("ab"), std::make_unique<CVornSearchNumeric>(-1, 3, 5, 7, 2));
  std::stringstream file;
  ASSERT_EQ(tree.Save(file), 1);
  // A node is written before its children, left child first, and numbers take four bytes with the
  // lowest first. That makes 1 + 5 + 11 = 17 bytes. The length must be given because the text
  // holds zero bytes, at which a plain C string would end. "ab" stands apart because both letters
  // are hex digits.
  const std::string expected("\x05"                              // AND
                             "\x01\x02\x02" "ab"                 // word, field 2, "ab"
                             "\x03\x02\x03\x05\0\0\0\x07\0\0\0",  // numeric, flags 2, field 3, 5, 7
                             17);
  EXPECT_EQ(file.str(), expected);
}

TEST(QueryTreeFileTest, DamagedFilesGiveNoTree) {
  std::stringstream file;
  ASSERT_EQ(EveryKind()->Save(file), 1);
  const std::string bytes = file.str();
  // Every cut of the file is refused.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // The loop starts at 0, so an empty stream is tried too, and it ends one byte short of the
    // full file.
    std::stringstream cut(bytes.substr(0, n));
    EXPECT_EQ(CVornSearch::CreateFromFile(cut, 0), nullptr) << n;
  }
  // A changed byte gives no tree, or a whole one: a tree that saves, and
  // whose saved form reads back to the same bytes (never a tree missing
  // parts that only a later use would find).
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // The new value can equal the old byte, as with the distance 7 or a zero inside a number. The
    // tree is then the undamaged one and has to pass the same checks.
    for (unsigned char value : {0x00, 0x07, 0x7F, 0xFF}) {
      std::string changed = bytes;
      changed[n] = static_cast<char>(value);
      std::stringstream damaged(changed);
      const auto tree = CVornSearch::CreateFromFile(damaged, 0);
      // Refusing the bytes is a correct answer, so only the trees that do load go on to the checks
      // below.
      if (tree == nullptr) continue;
      std::stringstream saved;
      ASSERT_EQ(tree->Save(saved), 1) << n << " " << int{value};
      std::stringstream again(saved.str());
      const auto reread = CVornSearch::CreateFromFile(again, 0);
      ASSERT_NE(reread, nullptr) << n << " " << int{value};
      std::stringstream savedAgain;
      ASSERT_EQ(reread->Save(savedAgain), 1) << n << " " << int{value};
      // The second save is compared with the first and not with the changed bytes, because a tree
      // may load from bytes that it would not write itself.
      EXPECT_EQ(savedAgain.str(), saved.str()) << n << " " << int{value};
    }
  }
  // Unknown kinds.
  for (const char* kind : {"\x00", "\x09", "\xFE"}) {
    // The explicit length of 1 keeps the zero byte, which would otherwise make an empty string.
    // The sixteen bytes after it give the loader something to read on, so the unknown kind is not
    // simply met by the end of the input.
    std::stringstream unknown(std::string(kind, 1) + std::string(16, '\x01'));
    EXPECT_EQ(CVornSearch::CreateFromFile(unknown, 0), nullptr);
  }
}

TEST(QueryTreeFileTest, LimitsOfLoadedTrees) {
  // A chain of AND nodes deeper than a tree may be: refused without
  // running out of stack.
  std::string deep(200000, '\x05');
  std::stringstream chain(deep);
  EXPECT_EQ(CVornSearch::CreateFromFile(chain, 0), nullptr);
  // A proximity node that claims too many terms.
  std::string terms("\x04\x02\x05\x00\x01\x00\x00\x00\x00", 9);
  // One more than the limit is the smallest count that has to be refused.
  WriteInt(terms, QueryLoadLimits::kMaxTerms + 1);
  std::stringstream many(terms);
  EXPECT_EQ(CVornSearch::CreateFromFile(many, 0), nullptr);
  // A proximity term that gives no positions.
  std::string numericTerm("\x04\x02\x05\x00\x01\x00\x00\x00\x00\x01\x03\x03\x02\x01\0\0\0\x01\0\0\0", 21);
  std::stringstream numeric(numericTerm);
  EXPECT_EQ(CVornSearch::CreateFromFile(numeric, 0), nullptr);
  // A wildcard term that claims too many expansions, and an over-long word.
  std::string expansions("\x02\x02\x02" "a*" "\x01", 6);
  WriteInt(expansions, QueryLoadLimits::kMaxExpansions + 1);
  std::stringstream wide(expansions);
  EXPECT_EQ(CVornSearch::CreateFromFile(wide, 0), nullptr);
  std::string longWord("\x01\x02", 2);
  // The word is written in full and is one character over the limit, so its length is the only
  // thing wrong with this node.
  WriteString(longWord, std::string(QueryLoadLimits::kMaxWordLength + 1, 'a'));
  std::stringstream word(longWord);
  EXPECT_EQ(CVornSearch::CreateFromFile(word, 0), nullptr);
  // Within the limits a wide OR tree loads.
  std::string wideTree;
  // Nodes with two children need one leaf more than there are nodes, so 999 ORs take 1000 words.
  // As the ORs come first, each is the left child of the one before, and the tree is about 1000
  // levels deep, which is still allowed.
  for (int i = 0; i < 999; ++i) wideTree += "\x06";
  for (int i = 0; i < 1000; ++i) wideTree += std::string("\x01\x02\x01" "a", 4);
  std::stringstream ors(wideTree);
  EXPECT_NE(CVornSearch::CreateFromFile(ors, 0), nullptr);
}

TEST(QueryTreeTest, CostsAndTexts) {
  EXPECT_EQ(CVornSearchWord(-1, 2, "fox").EstimateCost(), 21);
  EXPECT_EQ(CVornSearchNumeric(-1, 3, 3, 7, 2).EstimateCost(), 32);
  EXPECT_EQ(CVornSearchNumeric(-1, 3, 7, 0xFFFFFFFFu, 2).EstimateCost(), 25500);
  CVornSearchAnd both(Word("a"), Word("b"));
  EXPECT_EQ(both.EstimateCost(), 21 + 21 + 3);
  std::vector<std::unique_ptr<CVornSearch>> terms;
  for (const char* w : {"a", "b", "c"}) terms.push_back(Word(w));
  // The divisions drop the remainder: 2.1, 4.2 and 6.3 become 2, 4 and 6, so the sum is 23 + 25 +
  // 27 = 75. A term further back in the list carries a larger extra share.
  CVornSearchProximity proximity(std::move(terms), Rule(2, 4));
  // 21 + 1*21/10, 21 + 2*21/10, 21 + 3*21/10
  EXPECT_EQ(proximity.EstimateCost(), 23 + 25 + 27);
  EXPECT_EQ(proximity.GetText(), "a,b,4 Sentences");
  CVornSearchWildcard wildcard(-1, 2, "te?t");
  // Before it is expanded, a wildcard term costs a flat 10. With three expansions it costs 3 * 29
  // = 87, or 141 by the proximity estimate, so an estimate taken before SetExpansions says little
  // about the later one.
  EXPECT_EQ(wildcard.EstimateCost(), 10);
  wildcard.SetExpansions({{"test", 0, 0, 4}, {"text", 1, 0, 4}, {"tent", 2, 0, 4}});
  EXPECT_EQ(wildcard.EstimateCost(), 3 * 29);
  EXPECT_EQ(wildcard.EstimateProxCost(), 3 * 47);

  EXPECT_EQ(CVornSearchNumeric(-1, 3, 42).GetText(), "42");
  // 0xFFFFFFFF as the lower bound means no lower bound and prints as min.
  EXPECT_EQ(CVornSearchNumeric(-1, 3, 0xFFFFFFFFu, 9, 2).GetText(), "min-9");
  // A node given "---" as its last argument shows no text at all. The NOT node below does the
  // same, although its two words have texts of their own.
  EXPECT_EQ(CVornSearchWord(-1, 2, "fox", "---").GetText(), "");
  EXPECT_EQ(CVornSearchAnd(Word("a"), Word("b")).GetText(), "a AND b");
  EXPECT_EQ(CVornSearchNot(Word("a"), Word("b"), "---").GetText(), "");
}

TEST(QueryTreeTest, RangesAndTheirUpperBound) {
  const CVornSearchNumeric inclusive(-1, 3, 3, 7, CVornSearchNumeric::kIncludeHigh);
  const CVornSearchNumeric exclusive(-1, 3, 3, 7, 0);
  const CVornSearchNumeric single(-1, 3, 5);
  // Taken as a plain number the lower bound would be far above 0 and nothing could pass. It has to
  // be recognised as open, so 0 is accepted, while 4 is refused because the flags leave out the
  // upper bound.
  const CVornSearchNumeric open(-1, 3, 0xFFFFFFFFu, 4, 0);
  EXPECT_TRUE(inclusive.Accepts(7));
  EXPECT_FALSE(exclusive.Accepts(7));
  EXPECT_TRUE(exclusive.Accepts(6));
  EXPECT_TRUE(single.Accepts(5));
  EXPECT_FALSE(single.Accepts(6));
  EXPECT_TRUE(open.Accepts(0));
  EXPECT_FALSE(open.Accepts(4));
}

TEST(QueryTreeTest, FieldsAndPreparation) {
  CVornSearchWord general(-1, 0, "a");
  CVornSearchWord five(-1, 5, "a");
  CVornSearchWord none(-1, CVornSearch::kNoField, "a");
  CVornFieldList fields;
  fields.Set(3);
  // A term in field 0 matches whichever field is set, and one with kNoField matches none. Set adds
  // to the list, so after the second call it holds both 3 and 5.
  EXPECT_TRUE(general.MatchesField(fields));
  EXPECT_FALSE(five.MatchesField(fields));
  fields.Set(5);
  EXPECT_TRUE(five.MatchesField(fields));
  EXPECT_FALSE(none.MatchesField(fields));

  // Every wildcard term is prepared, also after one that wants the page.
  auto left = std::make_unique<CVornSearchWildcard>(-1, 2, "ab*");
  auto right = std::make_unique<CVornSearchWildcard>(-1, 2, "cd*_&a&");
  CVornSearchOr both(std::move(left), std::move(right));
  EXPECT_EQ(both.PrepareTerms(), 1);
  // The part from the underscore on is gone from the pattern, which shows that the right-hand term
  // was handled as well as the left one.
  EXPECT_EQ(static_cast<CVornSearchWildcard*>(both.GetRight())->GetPattern(), "cd*");
  CVornSearchWildcard none2(-1, 2, "x*_&N&");
  // The answer is 0 here, yet the pattern has still lost its suffix, so a 0 does not mean that the
  // term was left untouched.
  EXPECT_EQ(none2.PrepareTerms(), 0);
  EXPECT_EQ(none2.GetPattern(), "x*");
  CVornSearchWildcard reserved(-1, 2, "and");
  EXPECT_EQ(reserved.PrepareTerms(), 0);
}

// ---------------------------------------------------------- highlighting

// Sections of one document as a parser makes them; held by the test so that
// they outlive the query's holds.
class MarkingTest : public ::testing::Test {
 protected:
  // Gives back the one hold that Section took on each section. The fixture is destroyed after the
  // test body, so query nodes that are locals of the body are gone by then.
  ~MarkingTest() override {
    for (VornSection* section : m_sections) section->UnLock();
  }
  // The word argument is the position of the first word, so a section that goes on with a sentence
  // starts one after the last word of the section before, as 5 follows four words. The fixture
  // keeps the hold, and the caller must not release the pointer.
  VornSection* Section(const char* text, int word, int sentence, int paragraph) {
    auto* section = new VornSection(nullptr, text);
    section->SetWordPosition(word);
    section->SetSentencePosition(sentence);
    section->SetParagraphPosition(paragraph);
    section->ParseContents();
    section->Lock();
    m_sections.push_back(section);
    return section;
  }
  // Joins the marked words in section order as they are displayed, with capitals and punctuation,
  // so an expected value can read "Fox (fox).".
  static std::string Marked(VornSection* section) {
    std::string out;
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      if (word->IsMarked()) out += (out.empty() ? "" : " ") + word->GetText();
    }
    return out;
  }
  // Takes the marks off the words only. What a query node remembers between sections is dropped by
  // ResetMarking, so tests that reuse sections often need both.
  static void Clear(VornSection* section) {
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) word->UnMark();
  }
  CVornFieldList Fields(int field) {
    CVornFieldList fields;
    fields.Set(field);
    return fields;
  }
  std::vector<VornSection*> m_sections;
};

TEST_F(MarkingTest, WordsAndFields) {
  VornSection* s = Section("The Fox, the fox-hole and (fox).", 1, 1, 1);
  CVornSearchWord fox(-1, 2, "fox");
  fox.MarkSection(s, Fields(3));
  EXPECT_EQ(Marked(s), "");
  fox.MarkSection(s, Fields(2));
  // Capitals and surrounding punctuation do not prevent a match, but "fox-hole" is one word of its
  // own and stays unmarked.
  EXPECT_EQ(Marked(s), "Fox (fox).");
  Clear(s);
  // NOT marks its left side only.
  CVornSearchNot notNode(Word("the"), Word("fox"));
  notNode.MarkSection(s, Fields(2));
  EXPECT_EQ(Marked(s), "The the");
}

TEST_F(MarkingTest, NumbersInTheirField) {
  VornSection* s = Section("42 apples, 420 pears and 7", 1, 1, 1);
  CVornSearchNumeric single(-1, 3, 42);
  single.MarkSection(s, Fields(3));
  // Numbers are compared as whole values, so 42 does not mark the start of 420.
  EXPECT_EQ(Marked(s), "42");
  Clear(s);
  CVornSearchNumeric range(-1, 3, 7, 42, CVornSearchNumeric::kIncludeHigh);
  range.MarkSection(s, Fields(3));
  EXPECT_EQ(Marked(s), "42 7");
  Clear(s);
  range.MarkSection(s, Fields(2));
  EXPECT_EQ(Marked(s), "");
}

TEST_F(MarkingTest, PhrasesOncePerRun) {
  VornSection* first = Section("Lazy dog", 1, 1, 1);
  VornSection* second = Section("lazy dog", 3, 2, 2);
  CVornSearchExpression phrase(-1, 2, "lazy\xA0" "dog");
  phrase.MarkSection(first, Fields(2));
  phrase.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(first), "Lazy dog");
  // The phrase is here too, but the node has already marked one occurrence and marks no other
  // until ResetMarking is called.
  EXPECT_EQ(Marked(second), "");
  phrase.ResetMarking();
  phrase.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(second), "lazy dog");
}

TEST_F(MarkingTest, ProximityAcrossSections) {
  // Words 1-4 and 5-9 of one sentence, in two sections.
  VornSection* first = Section("the quick brown fox", 1, 1, 1);
  VornSection* second = Section("jumps over the lazy dog", 5, 1, 1);
  CVornSearchProximity near(*Word("fox"), *Word("dog"), Rule(ProximityRule::kWords, 5));
  near.MarkSection(first, Fields(2));
  // Fox alone is no hit yet. The node remembers it, and when dog turns up in the next section it
  // goes back and marks the first one, so a section must stay alive until ResetMarking.
  EXPECT_EQ(Marked(first), "");
  near.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(first), "fox");
  EXPECT_EQ(Marked(second), "dog");
  near.ResetMarking();
  Clear(first);
  Clear(second);

  // Fox is word 4 and dog is word 9, so they are 5 apart and a limit of 4 just misses.
  CVornSearchProximity far(*Word("fox"), *Word("dog"), Rule(ProximityRule::kWords, 4));
  far.MarkSection(first, Fields(2));
  far.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(first) + Marked(second), "");
  far.ResetMarking();

  // Ordered: dog before fox is no hit.
  CVornSearchProximity ordered(*Word("dog"), *Word("fox"), Rule(ProximityRule::kWords, 9, 1));
  ordered.MarkSection(first, Fields(2));
  ordered.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(first) + Marked(second), "");
  ordered.ResetMarking();

  // Adjacent chain; "the" also stands elsewhere but is not part of it.
  std::vector<std::unique_ptr<CVornSearch>> terms;
  for (const char* w : {"the", "lazy", "dog"}) terms.push_back(Word(w));
  // The chain is made of words 7, 8 and 9, each right after the one before. The "the" at word 1
  // has no "lazy" behind it and stays unmarked.
  CVornSearchProximity chain(std::move(terms), Rule(ProximityRule::kAdjacent, 1, 1));
  chain.MarkSection(first, Fields(2));
  chain.MarkSection(second, Fields(2));
  EXPECT_EQ(Marked(first), "");
  EXPECT_EQ(Marked(second), "the lazy dog");
  chain.ResetMarking();
}

TEST_F(MarkingTest, ProximityInSentencesAndParagraphs) {
  VornSection* one = Section("A fox ran.", 1, 1, 1);
  VornSection* two = Section("Later the den.", 4, 2, 1);
  VornSection* three = Section("A den again.", 7, 3, 2);
  CVornSearchProximity sentences(*Word("fox"), *Word("den"), Rule(ProximityRule::kSentences, 1));
  for (VornSection* s : {one, two, three}) sentences.MarkSection(s, Fields(2));
  // Fox is in sentence 1 and the two dens are in sentences 2 and 3, so only the first den is
  // within one sentence of it.
  EXPECT_EQ(Marked(one) + "|" + Marked(two) + "|" + Marked(three), "fox|den|");
  sentences.ResetMarking();
  for (VornSection* s : {one, two, three}) Clear(s);
  CVornSearchProximity paragraphs(*Word("fox"), *Word("den"), Rule(ProximityRule::kParagraphs, 1));
  for (VornSection* s : {one, two, three}) paragraphs.MarkSection(s, Fields(2));
  // By paragraphs the second den is 1 away and counts as well. Unlike a phrase, the node goes on
  // marking after its first hit.
  EXPECT_EQ(Marked(one) + "|" + Marked(two) + "|" + Marked(three), "fox|den|den");
  paragraphs.ResetMarking();
}

TEST_F(MarkingTest, NestedProximity) {
  VornSection* s = Section("the old fox met the young dog", 1, 1, 1);
  // (old ^ fox) /w4 dog: "old fox" ends at 3, dog at 7.
  auto inner = std::make_unique<CVornSearchProximity>(*Word("old"), *Word("fox"), Rule(ProximityRule::kAdjacent, 1, 1));
  std::vector<std::unique_ptr<CVornSearch>> terms;
  terms.push_back(std::move(inner));
  terms.push_back(Word("dog"));
  // The inner hit covers words 2 to 3, and the distance is taken over the whole span, from old at
  // 2 to dog at 7. That is 5, so this limit just passes, and the limit of 4 further down does not.
  CVornSearchProximity outer(std::move(terms), Rule(ProximityRule::kWords, 5));
  outer.MarkSection(s, Fields(2));
  EXPECT_EQ(Marked(s), "old fox dog");
  outer.ResetMarking();
  Clear(s);
  std::vector<std::unique_ptr<CVornSearch>> tight;
  tight.push_back(std::make_unique<CVornSearchProximity>(*Word("old"), *Word("fox"), Rule(ProximityRule::kAdjacent, 1, 1)));
  tight.push_back(Word("dog"));
  CVornSearchProximity narrow(std::move(tight), Rule(ProximityRule::kWords, 4));
  narrow.MarkSection(s, Fields(2));
  // The inner pair does occur, but its words are marked only as part of a hit of the outer node,
  // so nothing is marked at all.
  EXPECT_EQ(Marked(s), "");
  narrow.ResetMarking();
}

}  // namespace
}  // namespace vorn::search::test
