// Text a browser shows is text of the page, and text it does not show is
// none, through the real indexer and HTML handler, the search and the
// answer pages:
// - a "<" that starts no markup ("a < b", "3<4", "<=", "<<", Tcl's
//   "$x<0") is text: the words after it are found and marked, and the shown
//   page keeps the "<" as the page wrote it;
// - the content of a template and the title of a drawing (svg) or a
//   formula (math) are no text of the page: not found, and no title;
// - with the HTML options a new project ships with, a blank and an inline
//   tag keep words next to each other ("zqa1 <code>zqb1</code>": zqa1 ^
//   zqb1), while a configuration that names no such tags keeps them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "result_page_test_util.h"

namespace literal_text {
namespace {

using pages_test::PageDoc;
using Names = std::vector<std::string>;

constexpr const char* kMark = "<FONT COLOR=\"RED\">";

struct LessThanCase {
  const char* file;
  const char* title;
  const char* body;                // HTML, inside a paragraph
  std::vector<const char*> words;  // each found on this page only
  std::vector<const char*> shown;  // on the shown page of the first word's hit
};

const LessThanCase kLessThan[] = {
    {"tcl.html", "Tcl", "if {$x<0} {error \"alphaone\"} elseif {$seq>5} {return betaone}", {"alphaone", "betaone"},
     {"<p>if {$x<0} {error <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">", "</FONT> elseif {$seq>5} {return betaone}</p>"}},
    {"ineq.html", "Inequality", "when a < bravotwo charlietwo > x holds", {"bravotwo", "charlietwo"},
     {"when a < <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">bravotwo</FONT> charlietwo > x holds"}},
    {"digits.html", "Digits", "3<4 limathree>", {"limathree"},
     {"<p>3<4 <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">limathree</FONT>></p>"}},
    {"compare.html", "Compare", "<= bfive indiafive >=", {"bfive", "indiafive"},
     {"<p><= <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">bfive</FONT> indiafive >=</p>"}},
    {"shift.html", "Shift", "<< sixshift >>", {"sixshift"},
     {"<p><< <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">sixshift</FONT> >></p>"}},
    // A "<" right before markup, and a tag right after text, stay as they are.
    {"edge.html", "Edge", "tailseven <<b>boldseven</b>", {"tailseven", "boldseven"},
     {"<A NAME=\"HLN1\"/><FONT COLOR=\"RED\">tailseven</FONT> <<b>boldseven</b>"}},
};

std::vector<PageDoc> Docs() {
  std::vector<PageDoc> docs;
  for (const LessThanCase& c : kLessThan) docs.push_back({c.file, c.title, "", c.body});
  docs.push_back({"inert.html", "Inert", "",
                  "visibleten <template><p>hiddenten</p></template> <svg><title>svgtitleten</title>"
                  "<text>drawnten</text></svg> <math><title>mathtitleten</title><mi>x</mi></math> after"});
  docs.push_back({"inline.html", "Inline", "", "zqa1 <code>zqb1</code> zqc1 and zqd1 <em>zqe1</em>."});
  return docs;
}

class LiteralTextTest : public pages_test::OwnPagesTest {
 protected:
  explicit LiteralTextTest(bool shippedOptions = false) : OwnPagesTest("literal-text", Docs(), shippedOptions) {}

  std::string Shown(const std::string& query, const std::string& title) const {
    return pages_test::ShownDocument(Db(), query, title);
  }
};

class ShippedOptionsTest : public LiteralTextTest {
 protected:
  ShippedOptionsTest() : LiteralTextTest(true) {}
};

TEST_F(LiteralTextTest, WordsAfterALiteralLessThanAreFoundMarkedAndShownAsWritten) {
  for (const LessThanCase& c : kLessThan) {
    SCOPED_TRACE(c.body);
    for (const char* word : c.words) EXPECT_EQ(Titles(word), Names{c.title}) << word;
    const std::string page = Shown(c.words[0], c.title);
    for (const char* shown : c.shown) EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  // In passages the "<" is text, written as the character.
  const std::string passages = pages_test::ResultPageOf(Db(), "bravotwo");
  EXPECT_NE(passages.find("a &lt; <SPAN class=\"highlight\">bravotwo</SPAN> charlietwo &gt; x"), std::string::npos)
      << passages;
}

TEST_F(LiteralTextTest, TemplatesAndTheTitlesOfDrawingsAreNoTextOfThePage) {
  for (const char* hidden : {"hiddenten", "svgtitleten", "mathtitleten"}) EXPECT_EQ(Titles(hidden), Names{}) << hidden;
  // The page keeps its own title; what a drawing shows is text.
  EXPECT_EQ(Titles("visibleten"), Names{"Inert"});
  EXPECT_EQ(Titles("drawnten"), Names{"Inert"});
  EXPECT_EQ(Titles("after"), Names{"Inert"});
  const std::string page = Shown("visibleten", "Inert");
  EXPECT_NE(page.find("<template><p>hiddenten</p></template> <svg><title>svgtitleten</title>"), std::string::npos)
      << page;
  EXPECT_NE(page.find(std::string(kMark) + "visibleten"), std::string::npos) << page;
}

// Without "Paragraph Non-Breaking Tags" every tag starts a paragraph, as
// the handler's default says.
TEST_F(LiteralTextTest, AConfigurationWithoutNonBreakingTagsKeepsEveryTagAParagraph) {
  EXPECT_EQ(Titles("zqa1 ^ zqb1"), Names{});
  EXPECT_EQ(Titles("zqa1"), Names{"Inline"});
}

TEST_F(ShippedOptionsTest, ABlankAndAnInlineTagKeepWordsNextToEachOther) {
  for (const char* query : {"zqa1 ^ zqb1", "zqb1 ^ zqc1", "zqa1 ^ zqb1 ^ zqc1", "zqd1 ^ zqe1"})
    EXPECT_EQ(Titles(query), Names{"Inline"}) << query;
  // Each is still a word of its own, and order still counts.
  EXPECT_EQ(Titles("zqb1"), Names{"Inline"});
  EXPECT_EQ(Titles("zqb1 ^ zqa1"), Names{});
  // Blocks still part paragraphs: the words of other pages are not joined.
  EXPECT_EQ(Titles("after ^ zqa1"), Names{});
}

}  // namespace
}  // namespace literal_text
