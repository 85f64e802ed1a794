#include "html/html_parse_highlight.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"

using vorn::html::VornHTMLWrapper;

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace parse_highlight {
namespace {

using html_test::HTMLProjectTest;
using html_test::WordMarker;

class HTMLHighlightTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
    request_.SetURL("http://host/docs/page.html");
    request_.SetDatabaseID("Web");
    request_.SetResno("12");
    request_.SetDocno("3");
    request_.SetMaxdocno("40");
    request_.SetPageno(2);
    request_.SetListType(1);
    request_.SetTitleCount(10);
    request_.SetSearch(&marker_);
  }
  void TearDown() override {
    wrapper_.reset();
    HTMLProjectTest::TearDown();
  }

  // The document highlighted through a highlight parser of the wrapper.
  std::string Highlight(const std::string& text, int* result = nullptr) {
    VornParseFile* parser = wrapper_->GetHighlightParser();
    parser->SetHighlightWrapper(&request_);
    const int r = parser->Parse(text.c_str());
    if (result) *result = r;
    std::string out = parser->GetOutput()->GetOutputBuffer();
    wrapper_->FreeHighlightParser(parser);
    return out;
  }

  std::unique_ptr<VornHTMLWrapper> wrapper_;
  WordMarker marker_{{"search", "words"}};
  VornHighlightWrapper request_;
};

const char* const kTrailer =
    "\n<!-- This document was highlighted by Orvex Search Server -->\n"
    "<FORM NAME=\"documentform\">\n"
    "<INPUT type=\"hidden\" size=\"3\" name=\"dbid\" value=\"Web\"/>\n"
    "<INPUT type=\"hidden\" size=\"2\" name=\"resno\" value=\"12\"/>\n"
    "<INPUT type=\"hidden\" size=\"1\" name=\"docno\" value=\"3\"/>\n"
    "<INPUT type=\"hidden\" size=\"2\" name=\"maxdocno\" value=\"40\"/>\n"
    "<INPUT type=\"hidden\" size=\"1\" name=\"maxhighlightno\" value=\"%d\"/>\n"
    "<INPUT type=\"hidden\" size=\"9\" name=\"pageno\" value=\"000000002\"/>\n"
    "<INPUT type=\"hidden\" size=\"5\" name=\"listtype\" value=\"00001\"/>\n"
    "<INPUT type=\"hidden\" size=\"5\" name=\"titlecount\" value=\"00010\"/>\n"
    "</FORM>\n"
    "<script language=\"javascript\"\n"
    ">window.name='searchmain';\n"
    "</script>";

std::string Trailer(int highlights) {
  char text[1024];
  std::snprintf(text, sizeof text, kTrailer, highlights);
  return text;
}

const char* const kBase = "\n<BASE HREF=\"http://host/docs/page.html\"/>\n";

// Hits get one anchor per run, right before it, inside a link as a SPAN
// around the run; the title is written unmarked; BASE at the start of the head; the
// trailer before the first "</body>" only.
TEST_F(HTMLHighlightTest, WholeDocumentByteForByte) {
  int result = 0;
  EXPECT_EQ(Highlight("<html><head><title>Search Guide</title></head>\n"
                      "<body><p>The search finds words. <a href=\"x.html\" target=\"side\">search here and "
                      "search</a> done.</p>\n</body></html>\n",
                      &result),
            std::string("<html><head>") + kBase +
                "<title>Search Guide</title></head>\n<body><p>The <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">search</FONT> finds "
                "<A NAME=\"HLN2\"/><FONT COLOR=\"RED\">words</FONT>. <a href=\"x.html\" target=_top>"
                "<SPAN ID=\"HLN3\"><FONT COLOR=\"RED\">search</FONT></SPAN> here and "
                "<SPAN ID=\"HLN4\"><FONT COLOR=\"RED\">search</FONT></SPAN></a> done.</p>\n" +
                Trailer(4) + "</body></html>\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(request_.GetHighlightNumber(), 4);
}

// Hits inside links, inside inline elements within links, at a link's
// start and end, in headings and tables: every anchor stands right before
// its hit, inside the link where the hit is in one, numbered in page order.
TEST_F(HTMLHighlightTest, EveryAnchorStandsRightBeforeItsHit) {
  WordMarker create({"create"});
  request_.SetSearch(&create);
  const std::string page =
      Highlight(html_test::ReadFile(std::string(VORN_SOURCE_DIR) + "/tests/html/fixtures/hits-in-links.html"));
  const html_test::HitAnchors anchors = html_test::FindHitAnchors(page, "<FONT COLOR=\"RED\">", "</FONT>");
  EXPECT_TRUE(anchors.AllAtTheirHits()) << anchors.fault << "\n" << page;
  EXPECT_EQ(anchors.hits, (std::vector<std::string>{"Create", "CREATE", "CREATE", "Create", "create", "create",
                                                    "create", "create", "create", "Create", "create", "create",
                                                    "CREATE", "create", "create"}))
      << page;
  EXPECT_EQ(anchors.spans, 12) << page;
  EXPECT_EQ(request_.GetHighlightNumber(), 15);
  EXPECT_NE(page.find("name=\"maxhighlightno\" value=\"15\""), std::string::npos);
  // A link that starts and ends with a hit, byte for byte.
  EXPECT_NE(page.find("<a href=\"b.html\" target=_top><b><i><SPAN ID=\"HLN4\"><FONT COLOR=\"RED\">Create</FONT></SPAN>"
                      "</i></b> it, then drop and <SPAN ID=\"HLN5\"><FONT COLOR=\"RED\">create</FONT></SPAN></a>"),
            std::string::npos)
      << page;
}

// The check above (and over the manual) sees the faults it is for: runs
// without anchors, an anchor away from its hit, an A element in a link.
TEST(HitAnchorCheck, FindsAnchorsAwayFromTheirHits) {
  const std::string start = "<FONT COLOR=\"RED\">";
  const html_test::HitAnchors after = html_test::FindHitAnchors(
      "<p>A <a href=x><FONT COLOR=\"RED\">hit</FONT> and <FONT COLOR=\"RED\">hit</FONT></a><A NAME=\"HLN1\"/> "
      "<A NAME=\"HLN2\"/><FONT COLOR=\"RED\">hit</FONT></p>",
      start, "</FONT>");
  EXPECT_EQ(after.anchors, 2);
  EXPECT_EQ(after.misplaced, 1);
  EXPECT_EQ(after.unanchored, 2);
  EXPECT_EQ(after.hits, std::vector<std::string>{"hit"});
  const html_test::HitAnchors nested = html_test::FindHitAnchors(
      "<a href=x><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">hit</FONT></a><A NAME=\"HLN3\"/><FONT COLOR=\"RED\">hit</FONT>",
      start, "</FONT>");
  EXPECT_EQ(nested.inLink, 1);
  EXPECT_EQ(nested.misplaced, 1);  // numbered 3 after 1
  EXPECT_FALSE(nested.AllAtTheirHits());
  const html_test::HitAnchors spans = html_test::FindHitAnchors(
      "<a href=x><SPAN ID=\"HLN1\"><FONT COLOR=\"RED\">hit</FONT></SPAN> <SPAN ID=\"HLN2\"><FONT COLOR=\"RED\">hit"
      "</FONT> more</SPAN></a>",
      start, "</FONT>");
  EXPECT_EQ(spans.spans, 2);
  EXPECT_EQ(spans.misplaced, 1);  // the second SPAN holds more than its run
  EXPECT_EQ(spans.unanchored, 0);
}

TEST_F(HTMLHighlightTest, BaseElementPlacement) {
  struct Case {
    const char* document;
    std::string expected;
  } cases[] = {
      {"<html><body>x</body></html>", std::string("<html>") + kBase + "<body>x" + Trailer(0) + "</body></html>"},
      {"<a href=y>x</a>", std::string(kBase) + "<a href=y target=_top>x</a>" + Trailer(0)},
      {"<html><head><base href=\"http://elsewhere/\"></head><body>x</body></html>",
       "<html><head><base href=\"http://elsewhere/\"></head><body>x" + Trailer(0) + "</body></html>"},
      {"<html><head><script>s</script></head></html>",
       std::string("<html><head>") + kBase + "<script>s</script></head>" + Trailer(0) + "</html>"},
      // Ahead of the page's style sheets, so their relative addresses
      // resolve against the page, not the gateway.
      {"<html><HEAD><title>t</title><link rel=stylesheet href=s.css></HEAD><body>x</body></html>",
       std::string("<html><head>") + kBase + "<title>t</title><link rel=stylesheet href=s.css></head><body>x" +
           Trailer(0) + "</body></html>"},
      {"<link rel=stylesheet href=s.css><p>x", std::string(kBase) + "<link rel=stylesheet href=s.css><p>x" + Trailer(0)},
      {"<style>p{}</style>x", std::string(kBase) + "<style>p{}</style>x" + Trailer(0)},
      // A head with a BASE of its own further in keeps it alone.
      {"<head><link rel=stylesheet href=s.css><BASE href=\"http://elsewhere/\"></head>x",
       "<head><link rel=stylesheet href=s.css><base href=\"http://elsewhere/\"></head>x" + Trailer(0)},
      // A "<base" or "<body" that is no element: in a comment or a head
      // script's text. The page's own BASE after such a script is kept
      // alone; with none, ours still comes first, ahead of the script.
      {"<head><!-- <base --><head></head>x", "<head>" + std::string(kBase) + "<!-- <base --><head></head>x" + Trailer(0)},
      {"<head><script>document.write('<base href=x>')</script></head>x",
       "<head>" + std::string(kBase) + "<script>document.write('<base href=x>')</script></head>x" + Trailer(0)},
      {"<head><script>var s='<body>';</script><base href=\"http://elsewhere/\"></head>x",
       "<head><script>var s='<body>';</script><base href=\"http://elsewhere/\"></head>x" + Trailer(0)},
      {"<head><STYLE>a:after{content:'<BODY>'}</STYLE ><base href=\"http://elsewhere/\"></head>x",
       "<head><style>a:after{content:'<BODY>'}</style><base href=\"http://elsewhere/\"></head>x" + Trailer(0)},
      // "<baseline>" and "</scripts>" are other names.
      {"<head><baseline></baseline><script>'</scripts><base>'</script></head>x",
       "<head>" + std::string(kBase) + "<baseline></baseline><script>'</scripts><base>'</script></head>x" +
           Trailer(0)},
      {"<frameset><frame src=a></frameset>",
       std::string(kBase) + Trailer(0) + "<frameset>" + "<frame src=a></frameset>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Highlight(c.document), c.expected) << c.document;
}

TEST_F(HTMLHighlightTest, TargetIsReplacedWhateverItsCase) {
  EXPECT_EQ(Highlight("<body><A HREF=x TARGET=side>t</A></body>"),
            std::string(kBase) + "<body><a href=x target=_top>t</a>" + Trailer(0) + "</body>");
  wrapper_->OnPropertyChange(VornProperty("Normal HTML Options", 0, 3u, 0u, 0));
  wrapper_->OnPropertyChange(VornProperty("Ignore Lettercase", 0, 4u, 0u, 0));
  EXPECT_EQ(Highlight("<BODY><A HREF=x TARGET=side>t</A></BODY>"),
            std::string(kBase) + "<BODY><A HREF=x TARGET=_top>t</A>" + Trailer(0) + "</BODY>");
}

// The URL comes from crawled links: it is escaped where it goes into HREF.
TEST_F(HTMLHighlightTest, RequestStringsAreEscaped) {
  request_.SetURL("http://h/a?b=1&c=\"><script>");
  request_.SetDatabaseID("W\"eb");
  const std::string out = Highlight("<body>x</body>");
  EXPECT_NE(out.find("<BASE HREF=\"http://h/a?b=1&amp;c=&quot;&gt;&lt;script&gt;\"/>"), std::string::npos) << out;
  EXPECT_NE(out.find("size=\"4\" name=\"dbid\" value=\"W&quot;eb\"/>"), std::string::npos) << out;
}

TEST_F(HTMLHighlightTest, TrailerGoesAtTheEndWithoutBodyEnd) {
  EXPECT_EQ(Highlight("<p>words"), "<p><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">words</FONT>" + Trailer(1));
}

TEST_F(HTMLHighlightTest, NoTrailerForAView) {
  request_.SetForView(1);
  EXPECT_EQ(Highlight("<body>x</body>"), std::string(kBase) + "<body>x</body>");
}

TEST_F(HTMLHighlightTest, FirstWordsCollectTitleAndBodyButNotOtherHeadText) {
  request_.SetType(VornHighlightWrapper::kFirstWords);
  request_.SetWordsNumber(4);
  int result = 0;
  EXPECT_EQ(Highlight("<html><head><title>Guide</title><style>skip me</style></head>"
                      "<body><p>one two</p><p>three four five</p><p>six</p></body></html>",
                      &result),
            "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(request_.GetContents(), "Guide one two three");  // cut to N words
}

TEST_F(HTMLHighlightTest, PassageAroundTheFirstHit) {
  request_.SetType(VornHighlightWrapper::kFirstHitPassage);
  request_.SetWordsNumber(4);
  Highlight("<body><p>a b c d e f</p><p>g h search i j k</p><p>l</p></body>");
  EXPECT_EQ(request_.GetContents(), "g h search i");
  EXPECT_EQ(request_.GetSection().GetFirstMarked(), 2);
}

TEST_F(HTMLHighlightTest, WithoutARequestTheDocumentIsEchoed) {
  VornParseFile* parser = wrapper_->GetHighlightParser();
  EXPECT_EQ(parser->Parse("<html><body><a href=x>search</a></body></html>"), 1);
  EXPECT_EQ(std::string(parser->GetOutput()->GetOutputBuffer()),
            "<html><body><a href=x target=_top>search</a></body></html>");
  wrapper_->FreeHighlightParser(parser);
}

class HTMLCustomMarksTest : public HTMLHighlightTest {
 protected:
  std::string TypeOptions() const override {
    return "Highlight Start=<B>\nHighlight End=</B>\nHighlight Anchor=<a name=\"h%d-%s\">\n";
  }
};

// The anchor format is text from the project files: only its number is
// filled in.
TEST_F(HTMLCustomMarksTest, MarksComeFromTheDocumentTypeSection) {
  EXPECT_EQ(Highlight("<p>search and search</p>"),
            "<p><a name=\"h1-%s\"><B>search</B> and <a name=\"h2-%s\"><B>search</B></p>" + Trailer(2));
  // Inside a link the anchor keeps its name, as an ID.
  EXPECT_EQ(Highlight("<p><a href=x>the search</a></p>"),
            "<p>" + std::string(kBase) + "<a href=x target=_top>the <span id=\"h1-%s\"><B>search</B></span></a></p>" +
                Trailer(1));
}

// One parser shows several documents: each starts afresh.
TEST_F(HTMLHighlightTest, ParserIsReusable) {
  VornParseFile* parser = wrapper_->GetHighlightParser();
  parser->SetHighlightWrapper(&request_);
  parser->Parse("<html><head></head><body><a>search</body>");
  parser->Parse("<p>search</p>");
  EXPECT_EQ(std::string(parser->GetOutput()->GetOutputBuffer()),
            "<p><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">search</FONT></p>" + Trailer(1));
  wrapper_->FreeHighlightParser(parser);
}

}  // namespace

}  // namespace parse_highlight
