// Words in the shapes that documentation generators write, through the real
// indexer and HTML handler and the search: the words a reader copies from
// each page find it, and the quoted sections (the runs of text between two
// tags) match it. Every tag cuts a section; a word the page shows across
// inline tags is found as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "result_page_test_util.h"

namespace word_shapes {
namespace {

using pages_test::PageDoc;

struct Shape {
  const char* file;
  const char* title;
  const char* body;                    // HTML
  std::vector<std::string> finds;     // queries that find the page
  std::vector<std::string> quoted;    // quoted sections that match it
  std::vector<std::string> misses;    // queries that do not find it
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      // A Sphinx heading: the link's tag cuts the word from the pilcrow.
      {"a.html", "SphinxHeading",
       "<section id=\"lock-objects\"><h2>Lock<a class=\"headerlink\" href=\"#lock-objects\" "
       "title=\"Link to this heading\">&#182;</a></h2><p>A primitive lock.</p></section>",
       {"Lock", "primitive"},
       {"lock", "a primitive lock."},
       {"objects"}},
      // A Sphinx definition: name parts in spans, then the link.
      {"b.html", "SphinxDefinition",
       "<dl class=\"py class\"><dt class=\"sig sig-object py\" id=\"threading.Barrier\"><em class=\"property\">"
       "<span class=\"pre\">class</span><span class=\"w\"> </span></em><span class=\"sig-prename descclassname\">"
       "<span class=\"pre\">threading.</span></span><span class=\"sig-name descname\"><span class=\"pre\">"
       "Barrier</span></span><span class=\"sig-paren\">(</span><em class=\"sig-param\"><span class=\"n\">"
       "<span class=\"pre\">parties</span></span></em><span class=\"sig-paren\">)</span><a class=\"headerlink\" "
       "href=\"#threading.Barrier\" title=\"Link to this definition\">&#182;</a></dt><dd><p>Waits.</p></dd></dl>",
       {"Barrier", "threading", "parties", "threading.Barrier", "waits"},
       {"barrier", "threading.", "parties", "class"},
       {"'threading.Barrierparties'"}},
      // A cppreference member list: each span a line of its own.
      {"c.html", "MemberList",
       "<table><tr class=\"t-dsc\"><td><div class=\"t-dsc-member-div\"><div><a href=\"begin.html\" "
       "title=\"cpp/filesystem/path/begin\"><span class=\"t-lines\"><span>path::begin</span><span>path::end"
       "</span></span></a></div></div></td><td>iterator access to the path</td></tr></table>",
       {"path::begin", "path::end", "iterator"},
       {"path::begin", "path::end", "iterator access to the path"},
       {"begin", "end"}},
      // A possessive after inline code.
      {"d.html", "Possessive",
       "<p>Read <code class=\"productname\">PostgreSQL</code>'s settings and <code>pg_dump</code>'s output.</p>",
       {"PostgreSQL", "PostgreSQL's", "pg_dump", "pg_dump's", "settings"},
       {"postgresql", "pg_dump", "'s settings and"},
       {"pg ^ dump"}},
      // Inline code between blanks and before punctuation.
      {"e.html", "InlineCode",
       "<p>Run <code class=\"command\">SELECT</code>, then <code>VACUUM FULL</code> and <code>x</code>.</p>",
       {"SELECT", "VACUUM", "vacuum ^ full", "then"},
       {"select", "vacuum full", ", then"},
       {"\"select, then\""}},
      // A word across <b>.
      {"f.html", "Bold", "<p>The eps<b>ilon</b> rule.</p>",
       {"epsilon", "eps", "ilon", "rule"},
       {"ilon", "the eps"},
       {"'epsilonrule'"}},
      // Code coloured span by span, as Sphinx writes it.
      {"g.html", "Coloured",
       "<div class=\"highlight\"><pre><span class=\"n\">author</span> <span class=\"o\">=</span> "
       "<span class=\"n\">models</span><span class=\"o\">.</span><span class=\"n\">ForeignKey</span>"
       "<span class=\"p\">(</span><span class=\"n\">Author</span><span class=\"p\">,</span> "
       "<span class=\"n\">on_delete</span><span class=\"o\">=</span><span class=\"n\">models</span>"
       "<span class=\"o\">.</span><span class=\"n\">CASCADE</span><span class=\"p\">)</span></pre></div>",
       {"models.ForeignKey", "'models.ForeignKey(Author'", "Author", "models", "ForeignKey", "on_delete",
        "models.CASCADE", "'on_delete=models.CASCADE'"},
       {"models", "foreignkey", "author", "cascade"},
       {"models ^ ForeignKey"}},
      // Block elements and blanks join nothing.
      {"h.html", "Blocks", "<div>alpha</div><div>beta</div><p>gam <b>ma</b></p><p>del<br>ta</p>",
       {"alpha", "beta", "gam", "ma", "del", "ta"},
       {"alpha", "beta", "ma"},
       {"alphabeta", "gamma", "delta"}},
  };
  return shapes;
}

std::vector<PageDoc> ShapeDocs() {
  std::vector<PageDoc> docs;
  for (const Shape& shape : Shapes()) docs.push_back({shape.file, shape.title, "", shape.body});
  return docs;
}

class WordShapesTest : public pages_test::OwnPagesTest {
 protected:
  WordShapesTest() : OwnPagesTest("word-shapes", ShapeDocs()) {}

  bool FindsPage(const std::string& query, const std::string& title) const {
    const std::vector<std::string> titles = Titles(query);
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
};

TEST_F(WordShapesTest, EachShapeIsFoundByItsWordsAndQuotedSections) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.title);
    for (const std::string& query : shape.finds) EXPECT_TRUE(FindsPage(query, shape.title)) << query;
    for (const std::string& section : shape.quoted) {
      EXPECT_TRUE(FindsPage("\"" + section + "\"", shape.title)) << "\"" << section << "\"";
    }
    for (const std::string& query : shape.misses) EXPECT_FALSE(FindsPage(query, shape.title)) << query;
  }
}

// A passage whose hit the page shows across inline tags shows the hit
// whole in one mark, as text (the sections before it are joined with
// blanks, as every passage's are); a run's own word is marked alone.
TEST_F(WordShapesTest, APassageShowsAHitAcrossTagsWhole) {
  struct Case {
    const char* title;
    const char* query;
    const char* passage;  // in the passage
  };
  const Case cases[] = {
      {"Bold", "epsilon", "The <SPAN class=\"highlight\">epsilon</SPAN>"},
      {"Coloured", "models.ForeignKey", "author = <SPAN class=\"highlight\">models.ForeignKey</SPAN>"},
      {"Coloured", "'models.ForeignKey(Author'", "= <SPAN class=\"highlight\">models.ForeignKey(Author</SPAN>"},
      {"Coloured", "ForeignKey", "models . <SPAN class=\"highlight\">ForeignKey</SPAN>"},
      {"SphinxDefinition", "threading.Barrier", "class <SPAN class=\"highlight\">threading.Barrier</SPAN>"},
      {"Possessive", "PostgreSQL's", "Read <SPAN class=\"highlight\">PostgreSQL's</SPAN> settings and </OL>"},
      {"Possessive", "pg_dump's", "and <SPAN class=\"highlight\">pg_dump's</SPAN> output.</OL>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string passage = pages_test::PassageOf(Db(), c.query, c.title);
    EXPECT_NE(passage.find(c.passage), std::string::npos) << passage;
    EXPECT_EQ(passage.find("highlight", passage.find("highlight") + 1), std::string::npos) << passage;
  }
}

}  // namespace
}  // namespace word_shapes
