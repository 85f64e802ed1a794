#include "support/util/wildcard.h"

#include <gtest/gtest.h>

#include <string>

TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    int match;
  };
  const Case cases[] = {
      {"*.htm", "a.htm", 1},
      {"*.htm", "a.html", 0},
      {"*.htm", ".htm", 1},
      {"", "", 1},
      {"", "a", 0},
      {"*", "", 1},
      {"*", "anything", 1},
      {"?", "", 0},
      {"?", "a", 1},
      {"a?c", "abc", 1},
      {"a?c", "ac", 0},
      {"*.HTM", "a.htm", 0},  // case as given
      {"*.example.com", "www.example.com", 1},
      {"*.example.com", "example.com", 0},
      {"a*b*c", "aXXbYYc", 1},
      {"a*b*c", "aXXcYYb", 0},
      {"**", "abc", 1},
      {"*?", "", 0},
      {"*?", "a", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Wildcard, StarCoversAtMostAThousandCharacters) {
  const std::string run(1000, 'x');
  EXPECT_EQ(MatchWildcard("*", run), 1);
  EXPECT_EQ(MatchWildcard("*", run + "x"), 0);
  EXPECT_EQ(MatchWildcard("a*b", "a" + run + "b"), 1);
  EXPECT_EQ(MatchWildcard("a*b", "a" + run + "xb"), 0);
  EXPECT_EQ(MatchWildcard("*b*", run + "b" + run), 1);
}

TEST(Wildcard, PathologicalPatternEndsQuickly) {
  // Backtracking would try every way of splitting the text among the stars.
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "*b";
  const std::string text(900, 'a');
  EXPECT_EQ(MatchWildcard(pattern, text), 0);
  EXPECT_EQ(MatchWildcard(pattern, text + "b"), 1);
}
