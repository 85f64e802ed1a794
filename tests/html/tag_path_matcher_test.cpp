// The tag-path matcher and the field rules read off it give what matching
// the whole path gives (MatchTagPath, CVornFileINI::CheckFields), at every
// depth, as the path grows and shrinks.
#include "html/tag_path_matcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "html/path_fields.h"
#include "support/project/field_defs.h"

using vorn::html::PathFieldRules;
using vorn::html::TagPathMatcher;

namespace {

// A deterministic source of small random choices.
class Random {
 public:
  // The seeds are fixed in the tests, so a failing walk fails again at the same step.
  explicit Random(std::uint32_t seed) : m_state(seed) {}
  // Gives a value from 0 to below - 1; below must not be 0. The unsigned product wraps modulo
  // 2^32, which is well defined. The low 8 bits are shifted out because in such a generator they
  // repeat after short periods, which would make choices such as Next(3) and Next(2) too regular.
  std::uint32_t Next(std::uint32_t below) {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 8) % below;
  }

 private:
  std::uint32_t m_state;
};

// Writes the first depth names as a tag path: {"html", "body"} gives "<html>" at depth 1,
// "<html><body>" at depth 2 and an empty string at depth 0. depth must not exceed names.size().
std::string PathOf(const std::vector<std::string>& names, std::size_t depth) {
  std::string path;
  for (std::size_t i = 0; i < depth; ++i) path += "<" + names[i] + ">";
  return path;
}

TEST(TagPathMatcher, AgreesWithWholePathMatchingOnATable) {
  const std::vector<std::string> patterns = {
      "<html>*<title>", "*<p>*<p>", "*<b>", "<a>", "<a>*", "*", "***", "", "*<body>*", "<html><body><p>", "a*b",
      "*<t*e>",
  };
  const std::vector<std::vector<std::string>> paths = {
      {"html", "head", "title"}, {"html", "head", "title", "b"}, {"p", "p", "div", "p"}, {"a", "b"}, {"b", "a"},
      {"a"},                     {"html", "body", "p"},          {"tate"},             {"t"}, {}};
  TagPathMatcher matcher;
  matcher.SetPatterns(patterns);
  for (const auto& names : paths) {
    // One matcher serves all the paths, so Reset must drop the open names of the path before but
    // keep the patterns.
    matcher.Reset();
    for (const std::string& name : names) matcher.Push(name);
    // All names are pushed before the first question, so the matcher has to answer for each
    // shallower depth from what it kept on the way down, not just for the deepest. Depth 0 is the
    // empty path, which "*" and the empty pattern are compared on too.
    for (std::size_t depth = 0; depth <= names.size(); ++depth) {
      const std::string path = PathOf(names, depth);
      for (std::size_t n = 0; n < patterns.size(); ++n)
        EXPECT_EQ(matcher.Matches(static_cast<int>(n), static_cast<int>(depth)), MatchTagPath(patterns[n], path) != 0)
            << patterns[n] << " / " << path;
    }
  }
  // A pattern number below 0 or one past the last, or a depth one beyond the open names, gives
  // false.
  EXPECT_FALSE(matcher.Matches(-1));
  EXPECT_FALSE(matcher.Matches(static_cast<int>(patterns.size())));
  EXPECT_FALSE(matcher.Matches(0, matcher.GetDepth() + 1));
}

TEST(TagPathMatcher, AgreesWithWholePathMatchingOnRandomPatternsAndWalks) {
  // Few letters, so patterns and names meet often; enough patterns that
  // their bits span several machine words.
  const char letters[] = {'<', '>', 'a', 'b', '*'};
  const char nameLetters[] = {'a', 'b'};
  Random random(7);
  std::vector<std::string> patterns;
  for (int i = 0; i < 40; ++i) {
    std::string pattern;
    // Lengths run from 0 to 11, so empty patterns can occur, as can unbalanced ones such as "<a"
    // or ">b*".
    const std::uint32_t length = random.Next(12);
    for (std::uint32_t j = 0; j < length; ++j) pattern += letters[random.Next(sizeof letters)];
    patterns.push_back(pattern);
  }
  TagPathMatcher matcher;
  matcher.SetPatterns(patterns);
  std::vector<std::string> names;
  int matches = 0;
  for (int step = 0; step < 400; ++step) {
    // About one step in three closes a name, so the path grows on the whole but keeps going back.
    // A push after a pop reuses a depth, and anything left there from the closed name would show
    // up as a difference from MatchTagPath.
    if (!names.empty() && random.Next(3) == 0) {
      names.pop_back();
      matcher.Pop();
    } else {
      std::string name;
      const std::uint32_t length = 1 + random.Next(3);
      for (std::uint32_t j = 0; j < length; ++j) name += nameLetters[random.Next(sizeof nameLetters)];
      names.push_back(name);
      matcher.Push(name);
    }
    ASSERT_EQ(matcher.GetDepth(), static_cast<int>(names.size()));
    const std::string path = PathOf(names, names.size());
    for (std::size_t n = 0; n < patterns.size(); ++n) {
      ASSERT_EQ(matcher.Matches(static_cast<int>(n)), MatchTagPath(patterns[n], path) != 0)
          << patterns[n] << " / " << path;
      matches += matcher.Matches(static_cast<int>(n)) ? 1 : 0;
    }
  }
  EXPECT_GT(matches, 400);  // the walk met matches often, not only misses
}

TEST(TagPathMatcher, WithoutPatternsItOnlyCountsTheDepth) {
  TagPathMatcher matcher;
  matcher.Push("a");
  matcher.Push("b");
  EXPECT_EQ(matcher.GetDepth(), 2);
  matcher.Pop();
  matcher.Pop();
  // Pop on an empty path must leave the depth at 0 and not make it negative.
  matcher.Pop();  // nothing left to close
  EXPECT_EQ(matcher.GetDepth(), 0);
  EXPECT_FALSE(matcher.Matches(0));
}

// Field definitions with tag rules (some ignoring the parent) and attribute
// rules, checked against CheckFields at every step of random walks.
TEST(PathFieldRules, AgreeWithCheckFields) {
  CVornFileINI ini;
  struct Rule {
    int field;
    const char* path;
    int ignoreParent;
    const char* attribute;  // null: a tag rule
  };
  // Fields 3 and 5 have two rules each, so that a field can be selected by either one. Fields 3, 6
  // and 7 carry the ignoreParent flag on paths that end in "*" as well as on one that ends in a
  // tag.
  const Rule rules[] = {
      {1, "*<title>", 0, nullptr},  {2, "*<body>*", 0, nullptr},  {3, "*<div>*", 1, nullptr},
      {3, "*<h1>", 0, nullptr},     {4, "*<a>", 0, "href"},       {5, "*<img>", 0, "alt"},
      {5, "*<div>*<img>", 0, "src"}, {6, "<html>*", 1, nullptr},  {7, "*<b>*<b>", 1, nullptr},
  };
  for (int n = 1; n <= 7; ++n) ini.AddField(new CVornField("F" + std::to_string(n), "", FIELDRULE_EXPRESSIONS, n));
  for (const Rule& rule : rules) {
    CVornField* field = ini.GetField(rule.field);
    ASSERT_NE(field, nullptr);
    // A null attribute makes a tag rule; otherwise the path selects the field only for that
    // attribute.
    if (rule.attribute)
      field->AddAttribute(0, rule.path, rule.attribute, 0);
    else
      field->AddTag(0, rule.path, rule.ignoreParent, 0);
  }
  ini.SetCurrentFTD(0);

  PathFieldRules fields;
  // The pattern is added before Load and its number is used after it, so loading the field rules
  // must not move it. It stays first in Patterns().
  const int own = fields.AddPattern("*<noframes>*");
  EXPECT_TRUE(fields.Load(&ini));
  EXPECT_FALSE(fields.Load(&ini));  // the same rules again: nothing to redo
  TagPathMatcher matcher;
  // The matcher must be given this very list, after Load: the rules find their patterns by number,
  // and a list in another order would select the wrong fields.
  matcher.SetPatterns(fields.Patterns());

  const char* const names[] = {"html", "body", "div", "b", "a", "img", "title", "h1", "noframes"};
  // No rule names "none", so it covers an attribute that selects nothing.
  const char* const attributes[] = {"href", "alt", "src", "none"};
  Random random(11);
  std::vector<std::string> open;
  int selected = 0;
  for (int step = 0; step < 600; ++step) {
    if (!open.empty() && random.Next(3) == 0) {
      open.pop_back();
      matcher.Pop();
    } else {
      open.push_back(names[random.Next(sizeof names / sizeof names[0])]);
      matcher.Push(open.back());
    }
    const std::string path = PathOf(open, open.size());
    ASSERT_TRUE(fields.TagFields(matcher) == ini.CheckFields(path)) << path;
    // Counts the selected fields, so that the test can't pass merely because both sides gave empty
    // sets throughout.
    selected += fields.TagFields(matcher).GetCount();
    for (const char* attribute : attributes)
      ASSERT_TRUE(fields.AttributeFields(matcher, attribute) == ini.CheckFields(path, attribute))
          << path << " " << attribute;
    // The stars on both sides make the pattern match while a noframes element is open at any
    // level, which a plain search of the path text tells as well.
    ASSERT_EQ(matcher.Matches(own), path.find("<noframes>") != std::string::npos) << path;
  }
  EXPECT_GT(selected, 600);
  EXPECT_EQ(fields.Patterns().front(), "*<noframes>*");
  EXPECT_FALSE(fields.Load(nullptr) && fields.Patterns().size() != 1u);
  // Loading null drops the field rules and their patterns but keeps the caller's own pattern.
  EXPECT_EQ(fields.Patterns().size(), 1u);
  EXPECT_EQ(fields.GetRuleCount(), 0u);
}

}  // namespace
