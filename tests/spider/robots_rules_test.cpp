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
      // Agent lines in a row are one group.
      {"all agents, then another agent", "User-agent: *\nUser-agent: otherbot\nDisallow: /private/\n",
       {"/private/"}},
      {"another agent, then all agents", "User-agent: otherbot\nUser-agent: *\nDisallow: /a\nDisallow: /b\n",
       {"/a", "/b"}},
      {"our name after all agents", "User-agent: *\nUser-agent: Orvex Spider\nDisallow: /both\n", {"/both"}},
      {"a comment and a blank between agents", "User-agent: a\n# and\n\nUser-agent: *\nDisallow: /c\n", {"/c"}},
      {"blank lines between groups",
       "User-agent: a\nUser-agent: b\nDisallow: /ab\n\n\nUser-agent: *\nDisallow: /all\n\nUser-agent: c\n"
       "Disallow: /c\n",
       {"/all"}},
      {"the group after ours ends the reading",
       "User-agent: *\nDisallow: /1\n\nDisallow: /2\nUser-agent: *\nDisallow: /3\n", {"/1", "/2"}},
      {"only the first group for us counts", "User-agent: orvex spider\nDisallow: /mine\nUser-agent: *\nUser-agent: x\n"
       "Disallow: /all\n", {"/mine"}},
      {"CRLF and a blank group line", "User-agent: x\r\nUser-agent: *\r\n\r\nDisallow: /crlf\r\n", {"/crlf"}},
      {"junk between rules", "User-agent: *\n<html>\nDisallow: /kept\n%%%\nAllow: /x\nDisallow: /too\n",
       {"/kept", "/too"}},
      {"indented and a byte order mark", "\xEF\xBB\xBF  User-agent: *\n\tDisallow: /bom\n", {"/bom"}},
      {"an agent without a value", "User-agent:\nUser-agent: *\nDisallow: /d\n", {"/d"}},
      {"no rule after our agents", "User-agent: *\n", {}},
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
