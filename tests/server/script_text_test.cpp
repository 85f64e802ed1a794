// Scripts and style sheets through the real indexer and HTML handler, the
// search and the answer pages: their content is program text, not the
// page's. A word only in a script finds nothing, while the same word in a
// page's text is found; the shown page keeps every script byte for byte
// (no hit marked, no link rewritten in it); passages, first words and
// title columns never show script text. The scripts hold what the HTML
// tokenizer would take for markup ('<' in a comparison, end tags, a
// comment opening, entities), so a script read as markup would end early
// or swallow the text after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "result_page_test_util.h"
#include "server/pages/document_page.h"
#include "server/pages/result_page.h"
#include "server_process.h"

namespace script_text {
namespace {

using pages_test::Context;
using pages_test::Found;
using pages_test::kAllFields;
using pages_test::PageDoc;
using pages_test::Search;

const std::string kScript =
    "<script type=\"text/javascript\">var zebra = \"</p><p>onlyscript\";\n"
    "if (a<b && c>d) { document.write('<a href=\"x.html\">quasar</a>'); } // <!-- &amp; &lt;\n</script>";
const std::string kStyle = "<style>p > b:after { content: \"</style\"; stylonly: 1 }</style>";
const std::string kUnclosed = "<SCRIPT>zebra(1); tailonly</SCRIPT >";

std::vector<PageDoc> ScriptDocs() {
  return {
      {"s.html", "Scripted", "Head<script>var headonly = 1;</script>",
       kScript + "Visible zebra here, then <b>after</b> the script." + kStyle + " Last words " + kUnclosed + " end."},
      {"q.html", "Plain", "Text", "The quasar is plain text."},
      // A script never closed runs to the end of the page.
      {"u.html", "Unclosed", "Open", "Before the script <script>if (x<y) { neverseen(); } </p></body></html>"},
  };
}

class ScriptTextTest : public pages_test::OwnPagesTest {
 protected:
  ScriptTextTest() : OwnPagesTest("script-text", ScriptDocs()) {}

  std::string Shown(const std::string& query) const {
    const Found found = Search(query);
    EXPECT_EQ(found.list.GetCount(), 1) << query;
    std::string page;
    EXPECT_TRUE(vorn::tarvind::BuildDocumentPage(Context(Db(), found, 3, 50, 0), page));
    return page;
  }
};

TEST_F(ScriptTextTest, WordsOnlyInScriptsFindNothing) {
  for (const char* word : {"onlyscript", "stylonly", "headonly", "tailonly", "neverseen", "document.write", "var"}) {
    EXPECT_EQ(Titles(word), std::vector<std::string>{}) << word;
  }
  // The same word in a page's text is found there only.
  EXPECT_EQ(Titles("quasar"), std::vector<std::string>{"Plain"});
  // The text between and after the scripts is the page's.
  for (const char* word : {"visible", "after", "last", "end"}) {
    EXPECT_EQ(Titles(word), std::vector<std::string>{"Scripted"}) << word;
  }
  EXPECT_EQ(Titles("before"), std::vector<std::string>{"Unclosed"});
}

TEST_F(ScriptTextTest, TheShownPageKeepsItsScriptsAndMarksOnlyTheText) {
  const std::string page = Shown("zebra");
  // (Tag names are written in lower case, as the handler folds them.)
  for (const std::string& kept : {kScript, kStyle, std::string("<script>zebra(1); tailonly</script>"),
                                  std::string("<script>var headonly = 1;</script>")}) {
    EXPECT_NE(page.find(kept), std::string::npos) << kept << "\n" << page;
  }
  EXPECT_EQ(server_test::Occurrences(page, "COLOR=\"RED\""), 1) << page;
  EXPECT_NE(page.find("COLOR=\"RED\">zebra</FONT> here"), std::string::npos) << page;
  // The link a script writes is its own: no target is added to it.
  EXPECT_EQ(server_test::Occurrences(page, "_top"), 0) << page;

  const std::string unclosed = Shown("before");
  EXPECT_NE(unclosed.find("<script>if (x<y) { neverseen(); } </p></body></html>"), std::string::npos) << unclosed;
}

TEST_F(ScriptTextTest, PassagesAndTitlesNeverShowScriptText) {
  for (const int listType : {2, 3}) {
    SCOPED_TRACE(listType);
    for (const auto& [query, text] : {std::pair<const char*, const char*>{"zebra", "Visible"},
                                       {"end", "words"}, {"before", "the script"}}) {
      const std::string page = pages_test::ResultPageOf(Db(), query, listType);
      EXPECT_NE(page.find(text), std::string::npos) << page;
      for (const char* script : {"onlyscript", "document", "stylonly", "headonly", "tailonly", "neverseen", "var "}) {
        EXPECT_EQ(page.find(script), std::string::npos) << query << ": " << script << "\n" << page;
      }
    }
  }
  const std::string columns = pages_test::ResultPageOf(Db(), "zebra", 1, kAllFields, "<ORVEX_RESULT_LIST_ITEMS brcount=0>");
  EXPECT_NE(columns.find("<TD>Head</TD>"), std::string::npos) << columns;
  EXPECT_EQ(columns.find("headonly"), std::string::npos) << columns;
}

}  // namespace
}  // namespace script_text
