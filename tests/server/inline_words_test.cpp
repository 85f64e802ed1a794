// Words the page shows as one, through the real indexer and HTML handler,
// the search and the answer pages: a word written across the tags of
// inline elements (a bold part, code coloured span by span as every
// Sphinx-made manual does) is found by the word a reader copies from the
// page (its runs are words of their own too), and marked on the shown
// document and in the passage; raw text
// starts only where a browser starts it, so a "<script>" in a text area or
// a title hides no text, and a script left open at the page's end does not
// swallow the shown document's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "result_page_test_util.h"
#include "server/pages/document_page.h"
#include "server/pages/result_page.h"
#include "server_process.h"

namespace inline_words {
namespace {

using pages_test::Context;
using pages_test::Found;
using pages_test::PageDoc;
using pages_test::Search;

// A code block as Sphinx writes it (the Django manual's models page).
const std::string kDjangoBlock =
    "<div class=\"highlight-python notranslate\"><div class=\"highlight\"><pre><span></span>"
    "<span class=\"k\">class</span> <span class=\"nc\">Book</span><span class=\"p\">(</span>"
    "<span class=\"n\">models</span><span class=\"o\">.</span><span class=\"n\">Model</span>"
    "<span class=\"p\">):</span>\n    <span class=\"n\">author</span> <span class=\"o\">=</span> "
    "<span class=\"n\">models</span><span class=\"o\">.</span><span class=\"n\">ForeignKey</span>"
    "<span class=\"p\">(</span><span class=\"n\">Author</span><span class=\"p\">,</span> "
    "<span class=\"n\">on_delete</span><span class=\"o\">=</span><span class=\"n\">models</span>"
    "<span class=\"o\">.</span><span class=\"n\">CASCADE</span><span class=\"p\">)</span>\n"
    "<span class=\"n\">Entry</span><span class=\"o\">.</span><span class=\"n\">objects</span><span class=\"o\">.</span>"
    "<span class=\"n\">all</span><span class=\"p\">()</span>\n</pre></div></div>";

struct MarkupCase {
  const char* file;
  const char* title;
  const char* body;    // HTML
  const char* query;   // the word as a reader copies it
  const char* shown;   // the hit on the shown document
};

const MarkupCase kCases[] = {
    {"b.html", "Bold", "The letter eps<b>ilon</b> is Greek.", "epsilon",
     "<A NAME=\"HLN1\"/><FONT COLOR=\"RED\">eps</FONT><b><FONT COLOR=\"RED\">ilon</FONT></b> is"},
    {"s.html", "Spans", "See <span>a</span><span>.</span><span>b</span> here.", "a.b",
     "<span><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">a</FONT></span><span><FONT COLOR=\"RED\">.</FONT></span>"
     "<span><FONT COLOR=\"RED\">b</FONT></span> here"},
    {"c.html", "Chemistry", "Water is H<sub>2</sub>O, they say.", "H2O",
     "<FONT COLOR=\"RED\">H</FONT><sub><FONT COLOR=\"RED\">2</FONT></sub><FONT COLOR=\"RED\">O</FONT>,"},
    {"l.html", "Linked", "Read the <a href=\"k.html\">kilo</a>gram page.", "kilogram",
     "<SPAN ID=\"HLN1\"><FONT COLOR=\"RED\">kilo</FONT></SPAN></a><FONT COLOR=\"RED\">gram</FONT> page"},
    {"n.html", "Commented", "A split<!-- here -->word inside.", "splitword",
     "<FONT COLOR=\"RED\">split</FONT><!-- here --><FONT COLOR=\"RED\">word</FONT> inside"},
    {"d.html", "Django", kDjangoBlock.c_str(), "Entry.objects.all",
     "<span class=\"n\"><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">Entry</FONT></span><span class=\"o\">"
     "<FONT COLOR=\"RED\">.</FONT></span><span class=\"n\"><FONT COLOR=\"RED\">objects</FONT></span>"},
};

std::vector<PageDoc> MarkupDocs() {
  std::vector<PageDoc> docs;
  for (const MarkupCase& c : kCases) docs.push_back({c.file, c.title, "", c.body});
  // The same words written out, and apart.
  docs.push_back({"w.html", "Written", "",
                  "The letter epsilon, a.b and H2O, author = models.ForeignKey(Author, on_delete=models.CASCADE) "
                  "written out."});
  docs.push_back({"x.html", "Apart", "", "The letter eps <b>ilon</b> and <i>kilo</i> gram apart."});
  // Raw text only where a browser reads it.
  docs.push_back({"t.html", "Area", "", "<form><textarea><script></textarea></form>afternine follows."});
  docs.push_back({"h.html", "Heading <script> titleword", "", "Body text."});
  docs.push_back({"u.html", "Unclosed", "", "Before the unclosed <script>var neverseen = 1;"});
  return docs;
}

class InlineWordsTest : public pages_test::OwnPagesTest {
 protected:
  InlineWordsTest() : OwnPagesTest("inline-words", MarkupDocs()) {}

  // The shown document of the page with this title among a query's finds.
  std::string Shown(const std::string& query, const std::string& title) const {
    return pages_test::ShownDocument(Db(), query, title);
  }
};

TEST_F(InlineWordsTest, AWordAcrossInlineTagsIsFoundAsTheWordWrittenOut) {
  for (const MarkupCase& c : kCases) {
    SCOPED_TRACE(c.query);
    const std::vector<std::string> titles = Titles(c.query);
    EXPECT_NE(std::find(titles.begin(), titles.end(), c.title), titles.end());
    // Apart, the parts are words of their own.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Apart"), titles.end());
  }
  EXPECT_EQ(Titles("epsilon"), (std::vector<std::string>{"Bold", "Written"}));
  EXPECT_EQ(Titles("kilogram"), (std::vector<std::string>{"Linked"}));
  // Each run is a section of its own, its words found as they stand.
  EXPECT_EQ(Titles("eps"), (std::vector<std::string>{"Apart", "Bold"}));
  // Code coloured span by span holds the code written out as well: the
  // word from blank to blank, and the pieces that the brackets, "=" and ","
  // inside it cut, whether the page writes it plainly or in spans.
  const std::vector<std::string> both = {"Django", "Written"};
  for (const char* query : {"'models.ForeignKey(Author'", "'on_delete=models.CASCADE'", "models.ForeignKey",
                            "Author", "models.CASCADE", "on_delete"}) {
    EXPECT_EQ(Titles(query), both) << query;
  }
  EXPECT_EQ(Titles("a.b"), (std::vector<std::string>{"Spans", "Written"}));
  // "^" takes words next to each other in one sentence: the span holding
  // "." ends one, and a word written out is one word, whose parts "^" does
  // not find.
  EXPECT_TRUE(Titles("models ^ ForeignKey").empty());
  EXPECT_TRUE(Titles("a ^ b").empty());
  EXPECT_EQ(Titles("ForeignKey"), (std::vector<std::string>{"Django"}));
}

// A piece found is marked as one hit: one anchor before its first part,
// the punctuation between its parts marked with them, the bracket not.
TEST_F(InlineWordsTest, APieceOfAWordIsMarkedAsOneHit) {
  const std::string written = Shown("models.ForeignKey", "Written");
  EXPECT_NE(written.find("<A NAME=\"HLN1\"/><FONT COLOR=\"RED\">models.ForeignKey</FONT>(Author"), std::string::npos)
      << written;
  EXPECT_EQ(written.find("HLN2"), std::string::npos) << written;
  const std::string passages = pages_test::ResultPageOf(Db(), "models.CASCADE");
  EXPECT_NE(passages.find("on_delete=<SPAN class=\"highlight\">models.CASCADE</SPAN>)"), std::string::npos)
      << passages;
}

// A word found across tags is marked as one hit on the shown page (one
// anchor, the marks inside the page's elements) and in the passage, whole,
// as text only.
TEST_F(InlineWordsTest, TheHitIsMarkedOnTheShownPageAndInThePassage) {
  for (const MarkupCase& c : kCases) {
    SCOPED_TRACE(c.query);
    const std::string page = Shown(c.query, c.title);
    EXPECT_NE(page.find(c.shown), std::string::npos) << page;
    EXPECT_EQ(page.find("HLN2"), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"maxhighlightno\" value=\"1\""), std::string::npos) << page;
  }
  // A piece of such a word, its bracket left out.
  const std::string piece = Shown("models.ForeignKey", "Django");
  EXPECT_NE(piece.find("<span class=\"n\"><A NAME=\"HLN1\"/><FONT COLOR=\"RED\">models</FONT></span>"
                       "<span class=\"o\"><FONT COLOR=\"RED\">.</FONT></span><span class=\"n\">"
                       "<FONT COLOR=\"RED\">ForeignKey</FONT></span><span class=\"p\">(</span>"),
            std::string::npos)
      << piece;
  // Passages show the whole word in one mark, as text: no tag of the page
  // goes with it.
  const std::string passages = pages_test::ResultPageOf(Db(), "epsilon OR kilogram OR Entry.objects.all OR a.b");
  for (const char* hit : {"letter <SPAN class=\"highlight\">epsilon</SPAN>",
                          "the <SPAN class=\"highlight\">kilogram</SPAN>",
                          ") <SPAN class=\"highlight\">Entry.objects.all</SPAN>",
                          "See <SPAN class=\"highlight\">a.b</SPAN>"}) {
    EXPECT_NE(passages.find(hit), std::string::npos)
        << hit << "\n" << passages;
  }
  for (const char* tag : {"<b>", "<span", "<a href", "</b>"}) EXPECT_EQ(passages.find(tag), std::string::npos) << tag;
}

TEST_F(InlineWordsTest, RawTextStartsOnlyWhereABrowserStartsIt) {
  EXPECT_EQ(Titles("afternine"), (std::vector<std::string>{"Area"}));
  EXPECT_EQ(Titles("follows"), (std::vector<std::string>{"Area"}));
  EXPECT_EQ(Titles("titleword"), (std::vector<std::string>{"Heading <script> titleword"}));
  EXPECT_EQ(Titles("neverseen"), (std::vector<std::string>{}));

  // The script left open at the end is closed before the form, which then
  // counts the hits for the toolbar.
  const std::string page = Shown("before", "Unclosed");
  const std::size_t form = page.find("<FORM NAME=\"documentform\">");
  ASSERT_NE(form, std::string::npos) << page;
  const std::size_t script = page.find("<script>var neverseen");
  ASSERT_NE(script, std::string::npos) << page;
  const std::size_t closed = page.find("</script>", script);
  EXPECT_LT(closed, form) << page;
  EXPECT_NE(page.find("name=\"maxhighlightno\" value=\"1\""), std::string::npos) << page;
}

// ---- Passages of hits across inline tags

// A line of n filler words ("f0 f1 ...").
std::string Filler(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "f" + std::to_string(i) + " ";
  return out;
}

// The letters a to z, each in a span, dots in spans between: one word of
// 26 letters across 51 spans, found as "a.b.c. ... .z".
std::string SpannedAlphabet() {
  std::string out;
  for (char c = 'a'; c <= 'z'; ++c) {
    if (c != 'a') out += "<span class=\"o\">.</span>";
    out += std::string("<span class=\"n\">") + c + "</span>";
  }
  return out;
}

std::vector<PageDoc> PassageDocs() {
  return {
      {"b.html", "Bold", "", "<p>The letter zet<b>anine</b> is bold.</p>"},
      {"d.html", "Django", "", kDjangoBlock},
      // The word's 26 letters go past the passage's 45 words: the hit comes
      // 22 words in, so the bound falls inside it.
      {"l.html", "Long", "", "<p>" + Filler(40) + SpannedAlphabet() + " after the letters</p>"},
      // At the page's end, the last tag closed or not.
      {"e.html", "EndClosed", "", "<p>closing words ome<b>gasix</b>"},
      {"u.html", "EndOpen", "", "<p>closing words ome<i>gaseven"},
      // Inline tags beside blanks, and a word whose letters stand in one
      // run: no word across tags (their passages are those of plain text).
      {"a.html", "Apart", "", "<p>The letter zet <b>anine</b> apart, <code>gamut</code>, (<code>gamut</code>).</p>"},
      {"p.html", "Plain", "", "<p>Plain text: the letter zet anine and gamut, said plainly.</p>"},
  };
}

class WholeHitPassageTest : public pages_test::OwnPagesTest {
 protected:
  WholeHitPassageTest() : OwnPagesTest("whole-hit-passages", PassageDocs()) {}
};

// A passage shows a hit the page writes across inline tags whole, inside
// one mark, as the shown page does: the sections it goes on into follow
// the section where it begins without a blank; past the passage's word
// bound too, and at the page's end. A run's own word ("ForeignKey") is
// marked alone.
TEST_F(WholeHitPassageTest, APassageShowsTheWholeWordInOneMark) {
  struct Case {
    const char* query;
    const char* title;
    const char* passage;  // what the passage holds
  };
  const Case cases[] = {
      {"zetanine", "Bold", "The letter <SPAN class=\"highlight\">zetanine</SPAN>"},
      {"models.ForeignKey", "Django", "author = <SPAN class=\"highlight\">models.ForeignKey</SPAN>"},
      {"'models.ForeignKey(Author'", "Django", "author = <SPAN class=\"highlight\">models.ForeignKey(Author</SPAN>"},
      {"'on_delete=models.CASCADE'", "Django", ", <SPAN class=\"highlight\">on_delete=models.CASCADE</SPAN>"},
      {"models.CASCADE", "Django", "= <SPAN class=\"highlight\">models.CASCADE</SPAN>"},
      {"Entry.objects.all", "Django", ") <SPAN class=\"highlight\">Entry.objects.all</SPAN>"},
      {"ForeignKey", "Django", "models . <SPAN class=\"highlight\">ForeignKey</SPAN>"},
      {"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z", "Long",
       "f39 <SPAN class=\"highlight\">a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z</SPAN>"},
      {"omegasix", "EndClosed", "closing words <SPAN class=\"highlight\">omegasix</SPAN>"},
      {"omegaseven", "EndOpen", "closing words <SPAN class=\"highlight\">omegaseven</SPAN>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string passage = pages_test::PassageOf(Db(), c.query, c.title);
    EXPECT_NE(passage.find(c.passage), std::string::npos) << passage;
    // One mark, and no tag of the page.
    EXPECT_EQ(passage.find("<SPAN class=\"highlight\">", passage.find("highlight") + 1), std::string::npos)
        << passage;
    for (const char* tag : {"<b>", "<i>", "<span", "</b>"}) EXPECT_EQ(passage.find(tag), std::string::npos) << passage;
  }
  // The word's parts past the bound are shown; the words after it are not.
  const std::string longPassage = pages_test::PassageOf(Db(), "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z", "Long");
  EXPECT_EQ(longPassage.find("after"), std::string::npos) << longPassage;
  EXPECT_NE(longPassage.find("f18 f19"), std::string::npos) << longPassage;
  EXPECT_EQ(longPassage.find("f17 "), std::string::npos) << longPassage;
}

// Pages without a word across inline tags keep the passages they had:
// inline tags beside blanks, code whose letters stand in one run, plain
// text, and the parts of a word across tags found as the page's own words.
TEST_F(WholeHitPassageTest, OtherPassagesKeepTheirBytes) {
  struct Case {
    const char* query;
    const char* title;
    const char* passage;  // the whole passage, as before words across tags were shown whole
  };
  const Case cases[] = {
      {"zet", "Apart", "<BR>\nApart The letter <SPAN class=\"highlight\">zet</SPAN> "},
      {"anine", "Apart", "<BR>\nApart The letter zet <SPAN class=\"highlight\">anine</SPAN>"},
      {"gamut", "Apart", "<BR>\nApart The letter zet anine apart, <SPAN class=\"highlight\">gamut</SPAN>"},
      {"gamut", "Plain", "<BR>\nPlain Plain text: the letter zet anine and <SPAN class=\"highlight\">gamut</SPAN>, said plainly.</OL>"},
      {"anine", "Plain", "<BR>\nPlain Plain text: the letter zet <SPAN class=\"highlight\">anine</SPAN> and gamut, said plainly.</OL>"},
      {"zet", "Bold", "<BR>\nBold The letter <SPAN class=\"highlight\">zet</SPAN>"},
      {"anine", "Bold", "<BR>\nBold The letter zet <SPAN class=\"highlight\">anine</SPAN>"},
      {"models", "Django", "<BR>\nDjango class Book ( <SPAN class=\"highlight\">models</SPAN></OL>"},
      {"f30", "Long", "<BR>\nf8 f9 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19 f20 f21 f22 f23 f24 f25 f26 f27 f28 f29 <SPAN class=\"highlight\">f30</SPAN> f31 f32 f33 f34 f35 f36 f37 f38 f39 </OL>"},
      {"ome", "EndClosed", "<BR>\nEndClosed closing words <SPAN class=\"highlight\">ome</SPAN>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(pages_test::PassageOf(Db(), c.query, c.title), c.passage);
  }
}

}  // namespace
}  // namespace inline_words
