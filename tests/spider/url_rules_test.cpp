// Which URLs a target takes, and with what message it refuses the others.
#include <gtest/gtest.h>

#include "spider/spider_strings.h"
#include "spider/url_rules.h"

namespace vorn::spider {
namespace {

// Only the root URL is set. The other settings keep the defaults of a new CSpiderTarget, so a test
// turns on just the rule it is about.
CSpiderTarget Target(const std::string& root) {
  CSpiderTarget target;
  target.rootUrl.ParseAbsolute(root);
  return target;
}

TEST(AcceptUrlTest, RulesApplyInTheirOrder) {
  CSpiderTarget plain = Target("http://site.invalid/docs/index.html");
  CSpiderTarget external = plain;
  external.followExternalLinks = 1;
  external.excludeDomains = {"*.bad.invalid"};
  CSpiderTarget subtree = plain;
  subtree.subtreeOnly = 1;
  subtree.subtreePath = "/docs/";
  CSpiderTarget patterns = plain;
  patterns.include = {"*.html", "*.htm"};
  patterns.exclude = {"*/old/*"};

  const struct {
    const char* name;
    const CSpiderTarget* target;
    const char* url;
    bool accepted;
    bool external;
    int message;
  } cases[] = {
      {"same server", &plain, "http://site.invalid/other.html", true, false, 0},
      {"https", &plain, "https://site.invalid/x.html", false, false, 0},
      {"mailto", &plain, "mailto:a@site.invalid", false, false, 0},
      {"other server, not followed", &plain, "http://other.invalid/x.html", false, false, 0},
      {"other port is another server", &plain, "http://site.invalid:8080/x.html", false, false, 0},
      {"other server, followed", &external, "http://other.invalid/x.html", true, true, 0},
      {"excluded domain", &external, "http://www.bad.invalid/x.html", false, false, 0},
      {"inside the subtree", &subtree, "http://site.invalid/docs/a/b.html", true, false, 0},
      {"outside the subtree", &subtree, "http://site.invalid/doc.html", false, false, kMsgNotInSubtree},
      {"excluded", &patterns, "http://site.invalid/old/x.html", false, false, kMsgMatchesExclude},
      {"included", &patterns, "http://site.invalid/x.htm", true, false, 0},
      {"not included", &patterns, "http://site.invalid/x.pdf", false, false, kMsgMatchesNoInclude},
  };
  for (const auto& c : cases) {
    VornURL url;
    url.Parse(c.url);
    // Refusals over scheme, server or domain are silent, with message 0; here only the subtree and
    // pattern rules give one. A refused external URL also reports external as false.
    const UrlDecision decision = AcceptUrl(*c.target, url);
    EXPECT_EQ(decision.accepted, c.accepted) << c.name;
    EXPECT_EQ(decision.external, c.external) << c.name;
    EXPECT_EQ(decision.message, c.message) << c.name;
  }
  VornURL old;
  old.Parse("http://site.invalid/old/x.html");
  EXPECT_EQ(AcceptUrl(patterns, old).pattern, "*/old/*");
}

// The path /elsewhere/x.html lies outside /docs/, so its acceptance shows that ForServer dropped
// the subtree, while the equal exclude lists show that the patterns were kept.
TEST(AcceptUrlTest, ATargetForAnotherServerKeepsTheRulesButNoSubtree) {
  CSpiderTarget from = Target("http://site.invalid/docs/");
  from.subtreeOnly = 1;
  from.subtreePath = "/docs/";
  from.exclude = {"*.pdf"};
  VornURL url;
  url.Parse("http://other.invalid/elsewhere/x.html");
  const auto made = CSpiderTarget::ForServer(from, url);
  EXPECT_EQ(made->rootUrl.GetServerName(), "other.invalid");
  EXPECT_EQ(made->exclude, from.exclude);
  EXPECT_TRUE(AcceptUrl(*made, url).accepted);
}

TEST(SpiderTextTest, ValuesAreNeverReadAsFormats) {
  // Arguments go in as plain text. Taken as a printf format, %n would write to memory instead of
  // appearing in the message.
  EXPECT_EQ(SpiderText(kMsgMatchesExclude, {"%s%n", "http://x/%d"}), "URL matches exclude wildcard '%s%n': http://x/%d");
  // A missing argument leaves its place empty, and an unknown message number gives an empty text.
  EXPECT_EQ(SpiderText(kMsgRedirected, {"a"}), "a redirected to .");
  EXPECT_EQ(SpiderText(999), "");
  EXPECT_EQ(StatusText(404), "404 Not found");
  EXPECT_EQ(StatusText(418), "HTTP error 418");
}

}  // namespace
}  // namespace vorn::spider
