// Words as a browser shows them: the tags of inline elements ("b", "span",
// "a", "sub", ...) and comments do not cut a word, block elements do; and
// raw text (a script, a title, a text area) starts only where a browser
// starts it. Through the parser, the index parser and the highlight parser.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "html/html_options.h"
#include "html/html_parse.h"
#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/text/sections.h"

namespace inline_words {
namespace {

using vorn::html::VornHTMLOptions;
using vorn::html::VornParseHTMLFile;
using Calls = std::vector<std::string>;

// The words of each section that has words ("|" between them), the raw
// text handed on, and the echo.
class WordRecorder : public VornParseHTMLFile {
 public:
  WordRecorder() {
    SetOptions(0xF);
    EndTagImmediately().Assign(VornHTMLOptions::DefaultEndTagImmediately());
  }
  void OnSection(VornSection* section) override {
    std::string words;
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      if (!words.empty()) words += '|';
      words += word->GetStriptWord();
    }
    if (!words.empty()) sections.push_back(words + " @p" + std::to_string(section->GetParagraphPosition()));
    if (IsWriting())
      GetOutput()->Write(section, 1);
    else
      delete section;
  }
  void OnRawText(const std::string& text) override {
    raw.push_back(text);
    VornParseHTMLFile::OnRawText(text);
  }
  std::string Echo(const std::string& text) {
    SetOutput(CreateOutput());
    EXPECT_EQ(Parse(text.c_str()), 1) << text;
    return GetOutput()->GetOutputBuffer();
  }

  std::vector<std::string> sections;
  std::vector<std::string> raw;
};

// The sections and raw text of a document; the echo is the document again
// (names lower-cased, but for a quoted value or a blank before a ">",
// which the echo writes in its own form).
void ExpectSections(const std::string& document, const std::vector<std::string>& sections,
                    const std::vector<std::string>& raw) {
  SCOPED_TRACE(document);
  WordRecorder parser;
  std::string echo = parser.Echo(document);
  std::string lowered = document;
  WordRecorder::ToLower(echo);
  WordRecorder::ToLower(lowered);
  EXPECT_EQ(parser.sections, sections);
  EXPECT_EQ(parser.raw, raw);
  if (lowered.find('\'') == std::string::npos && lowered.find(" >") == std::string::npos) {
    EXPECT_EQ(echo, lowered);
  }
}

struct WordCase {
  const char* document;
  std::vector<std::string> sections;  // words of each section, its paragraph
};

// Every tag and comment ends a section, inline or not; the word the page
// shows across inline tags is the index's extra (html_parse_index.h).
TEST(InlineWords, EveryTagAndCommentEndsASection) {
  const WordCase cases[] = {
      {"eps<b>ilon</b>", {"eps @p0", "ilon @p1"}},
      {"<span>a</span><span>.</span><span>b</span>", {"a @p1", "b @p2"}},
      {"eps<!-- between -->ilon", {"eps @p0", "ilon @p0"}},
      {"H<sub>2</sub>O and x<sup>2</sup>", {"H @p0", "2 @p1", "O|and|x @p2", "2 @p3"}},
      {"<code>SELECT</code>, x", {"SELECT @p1", "x @p2"}},
      {"x <b>y</b> z", {"x @p0", "y @p1", "z @p2"}},
      {"foo<div>bar</div>", {"foo @p0", "bar @p1"}},
  };
  for (const WordCase& c : cases) ExpectSections(c.document, c.sections, {});
}

// A page of one endless word across tags makes sections no longer than
// the bound.
TEST(InlineWords, AJoinedWordEndsAtTheSectionBound) {
  WordRecorder parser;
  parser.SetMaxSectionText(64);
  std::string document;
  for (int i = 0; i < 100; ++i) document += "<b>ab</b>";
  EXPECT_EQ(parser.Echo(document), document);
  ASSERT_GT(parser.sections.size(), 1u);
  for (const std::string& section : parser.sections) EXPECT_LE(section.size(), 64u + 4) << section;
}

struct RawCase {
  const char* document;
  std::vector<std::string> sections;
  std::vector<std::string> raw;
};

TEST(RawText, StartsOnlyWhereABrowserStartsIt) {
  const RawCase cases[] = {
      {"<textarea><script></textarea>afternine", {"script @p1", "afternine @p2"}, {}},
      // (A "<" in such text is punctuation, as any other.)
      {"<title>a <script>b</title>c", {"a|script>b @p1", "c @p2"}, {}},
      {"<title>x &amp; <b>y</b></title>", {"x|b>y</b @p1"}, {}},
      {"<xmp><script>x</xmp>after", {"script>x @p1", "after @p2"}, {}},
      {"<iframe><script></iframe>after", {"after @p1"}, {"<script>"}},
      {"<noembed><p>fallback</noembed>after", {"after @p1"}, {"<p>fallback"}},
      {"<style><title></style>after", {"after @p1"}, {"<title>"}},
      {"<script><textarea></script>after", {"after @p1"}, {"<textarea>"}},
      {"foo<script>x</script>bar", {"foo @p0", "bar @p1"}, {"x"}},
      {"<TEXTAREA>a</TeXtArEa >b", {"a @p1", "b @p2"}, {}},
      // Nothing ends a plain text element.
      {"<plaintext>a</plaintext><b>c", {"a</plaintext><b>c @p1"}, {}},
      {"<textarea/>x", {"x @p1"}, {}},
  };
  for (const RawCase& c : cases) ExpectSections(c.document, c.sections, c.raw);
}

using InlineWordsProjectTest = html_test::HTMLWrapperTest;

// The index gets each run's words and, beside them, the joined word as an
// extra value (no position of its own); a tag that moves the text into
// other fields ("*<h1>" is the heading's own text) joins nothing, so each
// part keeps its fields.
TEST_F(InlineWordsProjectTest, TheIndexGetsTheJoinedWordInTheFieldsOfItsStart) {
  html_test::RecordingSink sink;
  VornParseFile* parser = wrapper_->GetIndexingParser();
  parser->SetIndexingWrapper(sink.Sink());
  const std::string document = "<body><h1>Big<b>gest</b></h1><p>eps<i>ilon</i></p></body>";
  parser->Parse(document.c_str());
  wrapper_->FreeIndexingParser(parser);
  Calls words;
  for (const std::string& call : sink.Calls("word")) {
    if (call.find("|6|") == std::string::npos && call.find("_") == std::string::npos) words.push_back(call);
  }
  EXPECT_EQ(words, (Calls{"word big|2|100|0", "word big|3|100|1", "word gest|2|100|0", "word eps|2|100|0",
                          "word epsilon|2|40000100|1", "word ilon|2|100|0"}));
  EXPECT_EQ(sink.Bytes(), document);

  // What the runs hold as they stand is not sent again.
  html_test::RecordingSink again;
  parser = wrapper_->GetIndexingParser();
  parser->SetIndexingWrapper(again.Sink());
  parser->Parse("<body><p>x <code class=\"type\">text</code>, y</p></body>");
  wrapper_->FreeIndexingParser(parser);
  for (const std::string& call : again.Calls("word")) EXPECT_EQ(call.find("|40000100|"), std::string::npos) << call;
}

class InlineHighlightTest : public InlineWordsProjectTest {
 protected:
  std::string Highlight(const std::string& text, const std::set<std::string>& words) {
    html_test::WordMarker marker(words);
    VornHighlightWrapper request;
    request.SetURL("http://host/docs/page.html");
    request.SetSearch(&marker);
    VornParseFile* parser = wrapper_->GetHighlightParser();
    parser->SetHighlightWrapper(&request);
    EXPECT_EQ(parser->Parse(text.c_str()), 1);
    std::string out = parser->GetOutput()->GetOutputBuffer();
    count_ = request.GetHighlightNumber();
    parser->SetHighlightWrapper(nullptr);
    wrapper_->FreeHighlightParser(parser);
    return out;
  }
  int count_ = 0;
};

// A word inside an inline element is marked inside it; a word across inline
// tags is one hit (one anchor, in the section where it begins), its marks
// inside each element; inside a link the anchor is the SPAN form.
TEST_F(InlineHighlightTest, AWordInAnInlineElementIsMarkedInsideIt) {
  struct Case {
    const char* body;
    const char* word;
    const char* marked;
  } cases[] = {
      {"<p>(<code>CREATE</code> x</p>", "create", "(<code><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">CREATE</FONT></code> x"},
      {"<p><code>SELECT</code>, x</p>", "select", "<code><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">SELECT</FONT></code>, x"},
      {"<p><a href=\"x\">eps</a>ilon</p>", "eps",
       "<SPAN ID=\"HLN1\"><FONT COLOR=\"RED\">eps</FONT></SPAN></a>ilon"},
      {"<p>eps<b>ilon</b> x</p>", "epsilon",
       "<A NAME=\"HLN1\"/><FONT COLOR=\"RED\">eps</FONT><b><FONT COLOR=\"RED\">ilon</FONT></b> x"},
      {"<p><span>a</span><span>.</span><span>b</span></p>", "a.b",
       "<span><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">a</FONT></span><span><FONT COLOR=\"RED\">.</FONT></span>"
       "<span><FONT COLOR=\"RED\">b</FONT></span>"},
      {"<p><a href=\"x\">eps</a>ilon</p>", "epsilon",
       "<SPAN ID=\"HLN1\"><FONT COLOR=\"RED\">eps</FONT></SPAN></a><FONT COLOR=\"RED\">ilon</FONT>"},
      // A piece of such a word: its bracket and comma left out.
      {"<p>f<i>(</i>x<i>,</i> y</p>", "x", "f<i>(</i><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">x</FONT><i>,</i> y"},
      {"<p><code>std</code>::<code>set</code>(a)</p>", "std::set",
       "<code><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">std</FONT></code><FONT COLOR=\"RED\">::</FONT><code>"
       "<FONT COLOR=\"RED\">set</FONT></code>(a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string page = Highlight(std::string("<html><body>") + c.body + "</body></html>", {c.word});
    EXPECT_NE(page.find(c.marked), std::string::npos) << page;
    EXPECT_EQ(count_, 1);
    const html_test::HitAnchors found = html_test::FindHitAnchors(page, "<FONT COLOR=\"RED\">", "</FONT>");
    EXPECT_TRUE(found.AllAtTheirHits()) << found.fault;
  }
}

// Text areas and plain text show their text as it is: no mark there; a
// raw-text element left open at the end is closed before the form, which
// a plain text element would show as text, so the form comes before it.
TEST_F(InlineHighlightTest, TheFormStaysOutsideRawTextAndTextAreasStayUnmarked) {
  const std::string textarea = Highlight("<body><textarea>find me</textarea><p>find</p></body>", {"find"});
  EXPECT_NE(textarea.find("<textarea>find me</textarea>"), std::string::npos) << textarea;
  EXPECT_EQ(count_, 1);

  for (const char* open : {"<script>var x = 1; // find", "<textarea>find", "<title>find"}) {
    SCOPED_TRACE(open);
    const std::string page = Highlight(std::string("<html><body><p>find</p>") + open, {"find"});
    const std::size_t form = page.find("<FORM NAME=\"documentform\">");
    ASSERT_NE(form, std::string::npos) << page;
    const std::string name = std::string(open).substr(1, std::string(open).find('>') - 1);
    const std::size_t closed = page.rfind("</" + name + ">", form);
    ASSERT_NE(closed, std::string::npos) << page;
    EXPECT_GT(closed, page.find(open)) << page;
    EXPECT_NE(page.find("name=\"maxhighlightno\" value=\"1\""), std::string::npos) << page;
  }
  const std::string plain = Highlight("<body><p>find</p><plaintext>find</body>", {"find"});
  EXPECT_LT(plain.find("<FORM NAME=\"documentform\">"), plain.find("<plaintext>")) << plain;
}

}  // namespace
}  // namespace inline_words
