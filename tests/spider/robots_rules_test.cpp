// robots.txt: which group is this spider's, and which paths it keeps out.
#include <gtest/gtest.h>

#include "spider/robots_rules.h"

namespace vorn::spider {
namespace {

using Rules = std::vector<std::string>;

// This spider, as it names itself (the User-Agent it sends).
const RobotsAgent& Us() {
  // Built on the first call and shared by the tests, which only read it.
  static const RobotsAgent agent = RobotsAgentOf("Orvex Spider");
  return agent;
}

TEST(RobotsRulesTest, TheFirstGroupForThisSpiderGivesTheRules) {
  // Each text is checked for the exact list of rules, in the order of the file. A group is a run
  // of agent lines with the rules after them; blank lines and comments do not end it, an agent
  // line after a rule does. In "the group after ours ends the reading", /1 and /2 are both taken
  // across the blank line, then the second "User-agent: *" closes the group and /3 is left out.
  const struct {
    const char* name;
    // A std::string because the junk case begins with a NUL byte, which would end a plain C string
    // at once. Its length of 30 is given by hand and ends the text right after ":Disallow:", so it
    // has to be counted again when that text is changed.
    std::string text;
    // Rules as they are stored: escapes decoded, comments and blanks around them gone. An empty
    // list keeps nothing out, so "no group for us" and "empty disallow" look the same to the
    // caller.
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
  for (const auto& c : cases) EXPECT_EQ(ParseRobotsTxt(c.text, Us()), c.expected) << c.name;
}

TEST(RobotsRulesTest, ThisSpiderIsItsFullNameAndItsProductToken) {
  // Both forms are in lower case, which lets agent lines match in any case. The name keeps its
  // blank and the token drops it, so that a site may write either "Orvex Spider" or "OrvexSpider".
  EXPECT_EQ(Us().name, "orvex spider");
  EXPECT_EQ(Us().token, "orvexspider");
}

// The spellings of the robots convention, as sites write them: each file
// keeps this spider out of the paths it names and lets it fetch the others.
TEST(RobotsRulesTest, TheConventionsSpellingsAreRead) {
  // Parsing and path check are tested together here, by what a file does and not by its list of
  // rules. For the agent lines, what follows the token decides: "/2.1", a blank or a comment ends
  // it and the group is ours, while a letter, a hyphen or an underscore makes it another agent's
  // name. A match must also start at the beginning, so "NotOrvexSpider" is not us.
  const struct {
    const char* name;
    std::string text;
    // Paths are given decoded, as the rules are: "Disallow : /a%20b/" refuses "/a b/x" but not
    // "/a%20b/x".
    std::vector<const char*> disallowed;
    // The other side of each case, which shows a rule read too widely or a group wrongly taken as
    // ours. With the rule /a/ the path "/a" is allowed, as it is shorter than the rule and cannot
    // begin with it.
    std::vector<const char*> allowed;
  } cases[] = {
      // Blanks and tabs before the colon.
      {"a blank before the colon", "User-agent : *\nDisallow : /a/\n", {"/a/", "/a/x.html"}, {"/", "/b.html", "/a"}},
      {"tabs around the colon", "User-agent\t:\t*\nDisallow\t: /a/\n", {"/a/x.html"}, {"/b.html"}},
      {"blanks everywhere", "  User-agent   :   *   \n  Disallow  :   /a/   \n", {"/a/x"}, {"/b"}},
      {"no blank after the colon", "User-agent:*\nDisallow:/a/\n", {"/a/x"}, {"/b"}},
      {"an agent line with a blank, a rule without", "User-agent : *\nDisallow:/a/\n", {"/a/x"}, {"/b"}},
      {"blank before the colon of our group only",
       "User-agent: other\nDisallow: /\n\nUser-agent : OrvexSpider\nDisallow : /mine/\n", {"/mine/x"}, {"/", "/x"}},
      // Case of the field names.
      {"upper case fields", "USER-AGENT : *\nDISALLOW : /a/\n", {"/a/x"}, {"/b"}},
      {"lower case fields", "user-agent: *\ndisallow: /a/\n", {"/a/x"}, {"/b"}},
      // Line ends and comments.
      {"CRLF", "User-agent : *\r\nDisallow : /a/\r\nDisallow: /b/\r\n", {"/a/x", "/b/x"}, {"/c"}},
      {"CR alone", "User-agent: *\rDisallow : /a/\r", {"/a/x"}, {"/c"}},
      {"no line end at the end", "User-agent: *\nDisallow : /a/", {"/a/x"}, {"/c"}},
      {"comments", "# robots\nUser-agent : * # everyone\n# rules:\nDisallow : /a/ # not this\n", {"/a/x"}, {"/c"}},
      {"a comment in place of the colon's value", "User-agent: *\nDisallow : # nothing\nDisallow: /a/\n", {"/a/x"},
       {"/", "/b"}},
      // This spider by its product token, with a version or any case.
      {"the product token", "User-agent: OrvexSpider\nDisallow: /t/\n\nUser-agent: *\nDisallow: /all/\n", {"/t/x"},
       {"/all/x"}},
      {"the product token with a version", "User-agent: OrvexSpider/2.1\nDisallow: /t/\nUser-agent: *\nDisallow: /\n",
       {"/t/x"}, {"/x"}},
      {"the product token in lower case", "User-agent : orvexspider\nDisallow : /t/\n", {"/t/x"}, {"/x"}},
      {"the product token in upper case", "User-agent: ORVEXSPIDER\nDisallow: /t/\n", {"/t/x"}, {"/x"}},
      {"the token with a comment", "User-agent: OrvexSpider # us\nDisallow: /t/\n", {"/t/x"}, {"/x"}},
      {"the token with a blank and more", "User-agent: OrvexSpider 3\nDisallow: /t/\n", {"/t/x"}, {"/x"}},
      {"the full name", "User-agent: Orvex Spider\nDisallow: /f/\n", {"/f/x"}, {"/x"}},
      {"the full name with a version", "User-agent: Orvex Spider/1.0\nDisallow: /f/\n", {"/f/x"}, {"/x"}},
      {"the token among other agents", "User-agent: a\nUser-agent : OrvexSpider\nUser-agent: b\nDisallow: /t/\n",
       {"/t/x"}, {"/x"}},
      // Other agents, whose names hold ours as a part.
      {"a longer token", "User-agent: OrvexSpiderNews\nDisallow: /\n", {}, {"/", "/x"}},
      {"a token going on with a hyphen", "User-agent: OrvexSpider-Images\nDisallow: /\n", {}, {"/", "/x"}},
      {"a token going on with an underscore", "User-agent: OrvexSpider_2\nDisallow: /\n", {}, {"/x"}},
      {"a token after another word", "User-agent: NotOrvexSpider\nDisallow: /\n", {}, {"/x"}},
      {"the first word alone", "User-agent: Orvex\nDisallow: /\n", {}, {"/x"}},
      // A field name that only begins like one.
      {"a longer field name", "User-agents : *\nDisallow: /a/\n", {}, {"/a/x"}},
      {"a rule field name going on", "User-agent: *\nDisallowed : /a/\nDisallow : /b/\n", {"/b/x"}, {"/a/x"}},
      {"a field without a colon", "User-agent *\nDisallow /a/\n", {}, {"/a/x"}},
      // The rest of the reading stays.
      {"escapes and a byte order mark", "\xEF\xBB\xBFUser-agent : *\nDisallow : /a%20b/\n", {"/a b/x"},
       {"/a%20b/x", "/ab"}},
      {"allow lines are not read", "User-agent : *\nAllow : /a/open/\nDisallow : /a/\n", {"/a/open/x", "/a/x"},
       {"/b"}},
      {"the first group for us counts", "User-agent : *\nDisallow : /1/\n\nUser-agent : OrvexSpider\nDisallow : /2/\n",
       {"/1/x"}, {"/2/x"}},
      {"case of the paths", "User-agent : *\nDisallow : /Private/\n", {"/Private/x"}, {"/private/x"}},
  };
  for (const auto& c : cases) {
    // Names the case for both loops below, whose own messages tell just the path.
    SCOPED_TRACE(c.name);
    const Rules rules = ParseRobotsTxt(c.text, Us());
    // Cases whose group is not ours have an empty list here and rest on the loop after it.
    for (const char* path : c.disallowed) EXPECT_FALSE(IsPathAllowed(path, rules)) << path;
    for (const char* path : c.allowed) EXPECT_TRUE(IsPathAllowed(path, rules)) << path;
  }
}

TEST(RobotsRulesTest, ReadingStopsAtTheSizeCap) {
  // The agent line comes first, so that the group is open when the rules at the far end are met;
  // the comment lines between do not close it.
  std::string text = "User-agent: *\n";
  while (text.size() < kRobotsSizeCap - 20) text += "# filler filler filler\n";
  // A filler line has 23 bytes, so the text now ends somewhere from 20 bytes before the cap to 2
  // after it. The first rule needs 22 bytes without its line end and so cannot fit whole: with 20
  // bytes left, it is read as "/cut-in-ha". The second lies wholly behind the cap. Changing the
  // filler or the rule changes these sums.
  text += "Disallow: /cut-in-half\nDisallow: /beyond\n";
  const Rules rules = ParseRobotsTxt(text, Us());
  // Stops the test before back() is called on an empty list, which is undefined. It also shows
  // that the rule cut by the cap is kept as far as it was read; being a shorter beginning, it
  // refuses more paths than the full rule, not fewer.
  ASSERT_FALSE(rules.empty());
  EXPECT_NE(rules.back(), "/beyond");
  EXPECT_NE(rules.back(), "/cut-in-half");
}

TEST(RobotsRulesTest, APathIsRefusedWhenItBeginsWithARule) {
  const Rules rules = {"/private", "/cgi/x"};
  EXPECT_FALSE(IsPathAllowed("/private/x.html", rules));
  // The comparison is by characters and not by folders, so "/private" also keeps out names that
  // merely go on from it. A site that means the folder alone writes "/private/".
  EXPECT_FALSE(IsPathAllowed("/privateer.html", rules));
  EXPECT_TRUE(IsPathAllowed("/public.html", rules));
  // Paths keep their case, unlike field names and agent names.
  EXPECT_TRUE(IsPathAllowed("/Private/x.html", rules));
  // Without rules everything may be fetched, which is also the outcome for a robots.txt that has
  // no group for this spider.
  EXPECT_TRUE(IsPathAllowed("/anything", {}));
}

}  // namespace
}  // namespace vorn::spider
