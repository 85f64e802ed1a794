// The link parser: which tags give links, images, a base, and how META
// robots stops it.
#include <gtest/gtest.h>

#include "spider/link_text.h"
#include "spider/spider_parser.h"

namespace vorn::spider {
namespace {

// Writes down what the parser reports, as one list over all kinds of call, so that a comparison
// also checks the order between links, base and nofollow.
class Recorder : public LinkSink {
 public:
  void AddLink(const std::string& text, LinkKind kind) override {
    calls.push_back((kind == LinkKind::kPage ? "page " : "image ") + text);
  }
  void SetBase(const std::string& text) override { calls.push_back("base " + text); }
  void ReportNoFollow() override { calls.push_back("nofollow"); }
  std::vector<std::string> calls;
};

// Runs one page through a new parser and gives back the recorded calls. It expects a result of 1,
// so input whose result may differ has to use the parser directly. A given noIndex is overwritten
// in either case, never left as it was.
std::vector<std::string> Parse(const std::string& html, bool images, bool robotsMeta, bool* noIndex = nullptr) {
  Recorder recorder;
  VornSpiderParser parser(recorder, images, robotsMeta);
  EXPECT_EQ(parser.Parse(html.c_str()), 1);
  if (noIndex != nullptr) *noIndex = parser.IsNoIndex();
  return recorder.calls;
}

TEST(SpiderParserTest, LinksFramesAreasAndBase) {
  // The anchor without an href and the LINK tag give nothing in either run, and the image comes
  // only when images are asked for. Links are passed as written: "a.html" is not joined to the
  // base "/b/", which is left to the sink.
  const std::string page =
      "<HTML><BASE HREF='/b/'><A HREF=\"a.html\">x</A><a name=top></a><AREA href=m.html>"
      "<frameset><FRAME SRC=f.html></frameset><img src=i.gif><link href=s.css></HTML>";
  EXPECT_EQ(Parse(page, false, false),
            (std::vector<std::string>{"base /b/", "page a.html", "page m.html", "page f.html"}));
  EXPECT_EQ(Parse(page, true, false),
            (std::vector<std::string>{"base /b/", "page a.html", "page m.html", "page f.html", "image i.gif"}));
}

TEST(SpiderParserTest, MetaRobotsIsObeyedOnlyWhenAsked) {
  const std::string page =
      "<a href=1.html><meta name=ROBOTS content='NoIndex,NoFollow'><a href=2.html>";
  bool noIndex = false;
  // The tag works from its place onwards: 1.html stands before it and is kept, 2.html comes after
  // it and is dropped.
  EXPECT_EQ(Parse(page, false, true, &noIndex), (std::vector<std::string>{"page 1.html", "nofollow"}));
  EXPECT_TRUE(noIndex);
  EXPECT_EQ(Parse(page, false, false, &noIndex), (std::vector<std::string>{"page 1.html", "page 2.html"}));
  EXPECT_FALSE(noIndex);
  // The word nofollow counts only in a META tag named robots.
  EXPECT_EQ(Parse("<meta name=description content=nofollow><a href=x>", false, true),
            (std::vector<std::string>{"page x"}));
}

TEST(SpiderParserTest, BrokenMarkupNeverStopsTheLinks) {
  const std::string cases[] = {
      "<a href=\"unclosed.html>text<a href=next.html>",
      "<!-- never closed <a href=c.html>",
      "<a href=1.html></b></i></a></a><a href=2.html",
      std::string("\0<a\0href=x>", 11),
      std::string(100000, '<'),
  };
  for (const std::string& page : cases) {
    Recorder recorder;
    VornSpiderParser parser(recorder, true, true);
    parser.Parse(page.c_str());  // any result, never a crash
  }
  // End tags that close nothing do not disturb the links after them.
  EXPECT_EQ(Parse("<a href=1.html></b></i></a></a><a href=2.html>", false, false),
            (std::vector<std::string>{"page 1.html", "page 2.html"}));
}

TEST(SpiderParserTest, LinkValuesAreReadAsABrowserReadsThem) {
  // Entities are decoded once, so "&amp;amp;" becomes "&amp;" and not "&"; unknown ones and "&#0;"
  // stay as text. Percent escapes are left alone.
  const struct {
    const char* raw;
    const char* link;
  } cases[] = {
      {"a.html?x=1&amp;y=2", "a.html?x=1&y=2"},
      {"  spaced.html \t", "spaced.html"},
      {"\n/dir/\r\nx.html", "/dir/x.html"},
      {"&#x2F;top&#46;html", "/top.html"},
      {"%C3%A9&eacute;.html", "%C3%A9\xC3\xA9.html"},
      {"a&unknown;b&c", "a&unknown;b&c"},
      {"&#0;x", "&#0;x"},
      {"&amp;amp;", "&amp;"},
      {" \x01 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanLinkValue(c.raw), c.link) << c.raw;
  // Shows that the parser applies this cleaning itself, and that a value left empty by it gives no
  // link.
  EXPECT_EQ(Parse("<a href=\" page.html?a=1&amp;b=2 \"><frame src='\tf.html'><a href='  '>", false, false),
            (std::vector<std::string>{"page page.html?a=1&b=2", "page f.html"}));
}

}  // namespace
}  // namespace vorn::spider
