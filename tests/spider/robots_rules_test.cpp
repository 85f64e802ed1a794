// robots.txt: which group is this spider's, and which paths it keeps out.
#include <gtest/gtest.h>

#include "spider/robots_rules.h"

namespace vorn::spider {
namespace {

using Rules = std::vector<std::string>;

TEST(RobotsRulesTest, TheFirstGroupForThisSpiderGivesTheRules) {
  const struct {
    const char* name;
    std::string text;
    Rules expected;
  } cases[] = {
      {"all agents, comment after a blank", "User-agent: *\nDisallow: /private\n\n# the end\n", {"/private"}},
      {"another agent first", "User-agent: otherbot\nDisallow: /\n\nUser-agent: *\nDisallow: /x\n", {"/x"}},
      {"our own name", "User-agent: Orvex Spider/2.0\nDisallow: /mine\nUser-agent: *\nDisallow: /all\n",
       {"/mine"}},
      {"field names in any case", "USER-AGENT: *\ndisallow: /a\nDisAllow: /b  # why\r\n", {"/a", "/b"}},
      {"empty disallow allows all", "User-agent: *\nDisallow:\n", {}},
      {"escapes decoded", "User-agent: *\nDisallow: /a%20b\n", {"/a b"}},
      {"no group for us", "User-agent: otherbot\nDisallow: /\n", {}},
      {"rules outside a group", "Disallow: /early\nUser-agent: *\n", {}},
      {"junk", std::string("\0\xff<html>\nUser-agent\n:Disallow: /\n", 30), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRobotsTxt(c.text, "orvex spider"), c.expected) << c.name;
}

TEST(RobotsRulesTest, ReadingStopsAtTheSizeCap) {
  std::string text = "User-agent: *\n";
  while (text.size() < kRobotsSizeCap - 20) text += "# filler filler filler\n";
  text += "Disallow: /cut-in-half\nDisallow: /beyond\n";
  const Rules rules = ParseRobotsTxt(text, "orvex spider");
  ASSERT_FALSE(rules.empty());
  EXPECT_NE(rules.back(), "/beyond");
  EXPECT_NE(rules.back(), "/cut-in-half");
}

TEST(RobotsRulesTest, APathIsRefusedWhenItBeginsWithARule) {
  const Rules rules = {"/private", "/cgi/x"};
  EXPECT_FALSE(IsPathAllowed("/private/x.html", rules));
  EXPECT_FALSE(IsPathAllowed("/privateer.html", rules));
  EXPECT_TRUE(IsPathAllowed("/public.html", rules));
  EXPECT_TRUE(IsPathAllowed("/Private/x.html", rules));
  EXPECT_TRUE(IsPathAllowed("/anything", {}));
}

}  // namespace
}  // namespace vorn::spider
