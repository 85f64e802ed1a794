// The result-list page over a real textbase of small HTML pages: the
// caption for none, one and many items, paging, the table and list styles,
// first words and passages, the document links, the page links, and how the
// template's pieces and attributes are read.
#include "server/pages/result_page.h"

#include <gtest/gtest.h>

#include <string>

#include "result_page_test_util.h"

namespace {

using namespace pages_test;
using vorn::tarvind::AnswerContext;
using vorn::tarvind::CHTMLMultiResultView;

// The link of item `docNo` on a page of list type `listType` at `titleCount`
// a page.
std::string Link(int docNo, const std::string& title, int listType = 1, int titleCount = 10, int pageNo = 0,
                 const std::string& target = "") {
  return "<A HREF=\"/cgi-bin/Gallun.exe?qtype=3&dbid=Pages&resNo=12&pageNo=" + std::to_string(pageNo) +
         "&listType=" + std::to_string(listType) + "&titleCount=" + std::to_string(titleCount) +
         "&docNo=" + std::to_string(docNo) + "&toolbarURL=&tbsize=80\" TARGET=\"" + target + "\">" + title +
         "</A><BR>\n";
}

std::string PageLink(int pageNo, const std::string& text, int listType = 1, int titleCount = 10) {
  return "<A HREF=\"/cgi-bin/Gallun.exe?qtype=4&dbid=Pages&resNo=12&pageNo=" + std::to_string(pageNo) +
         "&listType=" + std::to_string(listType) + "&titleCount=" + std::to_string(titleCount) +
         "&maxfieldno=-1\">" + text + "</A> ";
}

// A template whose three parts are marked, and the parts of a page built
// from it.
std::string Marked(const std::string& itemAttributes = "", const std::string& pageAttributes = "") {
  return "<C><ORVEX_RESULT_LIST_CAPTION></C>\n<I><ORVEX_RESULT_LIST_ITEMS" + itemAttributes + "></I>\n<P>" +
         "<ORVEX_RESULT_LIST_PAGES" + pageAttributes + "></P>\n";
}
std::string Part(const std::string& page, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const size_t start = page.find(open);
  const size_t end = page.find(close);
  if (start == std::string::npos || end == std::string::npos || end < start) return "<no " + name + ">";
  return page.substr(start + open.size(), end - start - open.size());
}

constexpr const char* kHeader =
    "<TR><TD><SPAN class=\"orvex_resultlist_table_caption\">Title</SPAN></TD>"
    "<TD><SPAN class=\"orvex_resultlist_table_caption\">Heading</SPAN></TD></TR>";
constexpr const char* kSpacer = "<TR><TD><BR><BR></TD></TR>";

class ResultPageTest : public PagesProjectTest {
 protected:
  // The page of a search built from a template text.
  static std::string Page(const std::string& templateText, const std::string& query, int listType = 1,
                          int titleCount = 10, int pageNo = 0, int field = kAllFields) {
    const Found found = Search(query, field);
    CHTMLMultiResultView view(Context(Db(), found, listType, titleCount, pageNo));
    view.SetTemplateText(templateText);
    std::string page;
    EXPECT_TRUE(view.BuildPage(page));
    return page;
  }
};

// Texts: 1 a "Alpha report@Intro", 2 b "Beta & notes@Cats", 3 c "Gamma@Nothing",
// 4 d "Delta@Chase", 5 e "Epsilon@More", 6 f "@". "brown": 1 2 4 5.
TEST_F(ResultPageTest, CaptionForNoneOneAndManyItemsAndPages) {
  struct Case {
    const char* query;
    int titleCount;
    int pageNo;
    const char* caption;
  } cases[] = {
      {"nosuchword", 10, 0, "No matches found"},
      {"gamma", 10, 0, "1 Matching item found:"},
      {"brown", 10, 0, "4 Matching items found:"},
      {"brown", 4, 0, "4 Matching items found:"},
      {"brown", 2, 0, "4 Matching items found, Items 1 to 2 displayed:"},
      {"brown", 2, 1, "4 Matching items found, Items 3 to 4 displayed:"},
      {"brown", 3, 1, "4 Matching items found, Items 4 to 4 displayed:"},
      // A page past the last (a hand-made link) shows the last one.
      {"brown", 2, 9, "4 Matching items found, Items 3 to 4 displayed:"},
  };
  for (const Case& c : cases) {
    const std::string page = Page(Marked(), c.query, 1, c.titleCount, c.pageNo);
    EXPECT_EQ(Part(page, "C"), c.caption) << c.query << " " << c.titleCount << " " << c.pageNo;
  }
}

// Whole pages: 4 items at 2 a page are 2 pages, 5 at 2 are 3; the current
// page is not a link.
TEST_F(ResultPageTest, PageLinksForEveryPageButTheCurrentOne) {
  const std::string tmpl = Marked();
  EXPECT_EQ(Part(Page(tmpl, "brown", 1, 2, 0), "P"), "<B>(1)</B>" + PageLink(1, " 2 ", 1, 2));
  EXPECT_EQ(Part(Page(tmpl, "brown", 1, 2, 1), "P"), PageLink(0, " 1 ", 1, 2) + "<B>(2)</B>");
  EXPECT_EQ(Part(Page(tmpl, "brown", 1, 4, 0), "P"), "");  // one page: no links
  EXPECT_EQ(Part(Page(tmpl, "brown OR gamma", 1, 2, 1), "P"),
            PageLink(0, " 1 ", 1, 2) + "<B>(2)</B>" + PageLink(2, " 3 ", 1, 2));
  // The template's caption and formats; a format that asks for anything but
  // one number is not used.
  EXPECT_EQ(Part(Page(Marked("", " caption=\"Pages:\" regular=\"[%d]\" current=\"<b>%d</b>\""), "brown", 1, 2, 1), "P"),
            "Pages:" + PageLink(0, "[1]", 1, 2) + "<b>2</b>");
  EXPECT_EQ(Part(Page(Marked("", " regular=\"%s %n\" current=\"%d of %d\""), "brown", 1, 2, 0), "P"),
            "<B>(1)</B>" + PageLink(1, " 2 ", 1, 2));
}

TEST_F(ResultPageTest, TablePageByteForByte) {
  const std::string tmpl =
      "<HTML><BODY>\n<P><ORVEX_RESULT_LIST_CAPTION></P>\n<ORVEX_RESULT_LIST_ITEMS>\n"
      "<P><ORVEX_RESULT_LIST_PAGES caption=\"Pages: \"></P>\n</BODY></HTML>\n";
  EXPECT_EQ(Page(tmpl, "brown", 1, 2, 0),
            "<HTML><BODY>\n<P>4 Matching items found, Items 1 to 2 displayed:</P>\n<TABLE>" + std::string(kHeader) +
                "<TR><TD>" + Link(0, "Alpha report", 1, 2) + "</TD><TD>Intro</TD></TR>" + kSpacer + "<TR><TD>" +
                Link(1, "Beta &amp; notes", 1, 2) + "</TD><TD>Cats</TD></TR>" + kSpacer + "</TABLE>\n<P>Pages: " +
                "<B>(1)</B>" + PageLink(1, " 2 ", 1, 2) + "</P>\n</BODY></HTML>\n");
  // Nothing found: the caption says so, the other tags go.
  EXPECT_EQ(Page(tmpl, "nosuchword"), "<HTML><BODY>\n<P>No matches found</P>\n\n<P></P>\n</BODY></HTML>\n");
}

TEST_F(ResultPageTest, ListStylesTitleColumnsBreaksAndTarget) {
  struct Case {
    const char* tag;
    std::string expected;
  } cases[] = {
      {"<ORVEX_RESULT_LIST_ITEMS type=ol>", "<OL><LI>" + Link(0, "Gamma") + "<BR></OL>"},
      {"<ORVEX_RESULT_LIST_ITEMS type=\"UL\" brcount=3>", "<UL><LI>" + Link(0, "Gamma") + "<BR><BR><BR></UL>"},
      {"<ORVEX_RESULT_LIST_ITEMS type=list brcount=0>",
       "<TABLE>" + std::string(kHeader) + "<TR><TD>" + Link(0, "Gamma") + "</TD><TD>Nothing</TD></TR></TABLE>"},
      // The chosen columns: the first is the link; a column past the last
      // title column ends the row.
      {"<ORVEX_RESULT_LIST_ITEMS titles=1,0,7 brcount=0 target=main>",
       "<TABLE><TR><TD><SPAN class=\"orvex_resultlist_table_caption\">Heading</SPAN></TD>"
       "<TD><SPAN class=\"orvex_resultlist_table_caption\">Title</SPAN></TD></TR>"
       "<TR><TD>" + Link(0, "Nothing", 1, 10, 0, "main") + "</TD><TD>Gamma</TD></TR></TABLE>"},
      {"<ORVEX_RESULT_LIST_ITEMS type=ul titles=1 brcount=0>", "<UL><LI>" + Link(0, "Nothing") + "</UL>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Page(std::string("<ORVEX_RESULT_LIST_CAPTION>\n") + c.tag + "\n", "gamma"),
              "1 Matching item found:\n" + c.expected + "\n")
        << c.tag;
  }
  // A title without a text still gets a link to click.
  EXPECT_EQ(Part(Page(Marked(" type=ol"), "page", 1, 10, 0, kBodyField), "I"),
            "<OL><LI>" + Link(0, "(No title)") + "<BR></OL>");
}

// List type 2: the first words of each document; list type 3: the passage
// around the first hit, hits in <SPAN class="highlight">. Text from the
// document is HTML, escaped where it needs to be.
TEST_F(ResultPageTest, FirstWordsAndPassagesWithHighlightSpans) {
  const std::string tmpl = Marked(" type=ol brcount=0");
  EXPECT_EQ(Part(Page(tmpl, "cow", 2), "I"),
            "<OL><LI>" + Link(0, "Beta &amp; notes", 2) +
                "Beta &amp; notes Cats A lazy cat and a brown cow &amp; a tiny &lt;mouse&gt;.</OL>");
  EXPECT_EQ(Part(Page(tmpl, "cow", 3), "I"),
            "<OL><LI>" + Link(0, "Beta &amp; notes", 3) +
                "Beta &amp; notes Cats A lazy cat and a brown <SPAN class=\"highlight\">cow</SPAN> &amp; a tiny "
                "&lt;mouse&gt;.</OL>");
  EXPECT_EQ(Part(Page(tmpl, "brown", 3, 1, 3), "I"),
            "<OL><LI>" + Link(3, "Epsilon", 3, 1, 3) +
                "Epsilon More <SPAN class=\"highlight\">Brown</SPAN> bears and <SPAN class=\"highlight\">brown</SPAN> "
                "leaves in a <SPAN class=\"highlight\">brown</SPAN> autumn.</OL>");
  // In a table the text is a row of its own across the chosen columns. (The
  // passage ends with the first text that holds a hit, here the title.)
  EXPECT_EQ(Part(Page(Marked(" brcount=0"), "gamma", 3), "I"),
            "<TABLE>" + std::string(kHeader) + "<TR><TD>" + Link(0, "Gamma", 3) +
                "</TD><TD>Nothing</TD></TR><TR><TD colspan=\"2\"><SPAN class=\"highlight\">Gamma</SPAN></TD></TR>"
                "</TABLE>");
}

// A column is headed by its field's label (the wizard's title field is
// named "ResultListTitle" and labelled "Title"), by the field's name where
// the label is empty; the label is escaped.
TEST_F(ResultPageTest, ColumnHeadingsShowTheFieldsLabels) {
  CVornField* title = Db()->GetINI().GetField(kTitleField);
  CVornField* heading = Db()->GetINI().GetField(kHeadingField);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(heading, nullptr);
  ASSERT_EQ(title->GetName(), "Title");
  ASSERT_EQ(heading->GetName(), "Heading");
  const std::string titleLabel = title->GetTitle();
  const std::string headingLabel = heading->GetTitle();
  title->SetTitle("Document <title> & more");
  heading->SetTitle("");
  const std::string items = Part(Page(Marked(" brcount=0"), "gamma"), "I");
  title->SetTitle(titleLabel);
  heading->SetTitle(headingLabel);
  EXPECT_EQ(items,
            "<TABLE><TR><TD><SPAN class=\"orvex_resultlist_table_caption\">Document &lt;title&gt; &amp; more</SPAN>"
            "</TD><TD><SPAN class=\"orvex_resultlist_table_caption\">Heading</SPAN></TD></TR>"
            "<TR><TD>" + Link(0, "Gamma") + "</TD><TD>Nothing</TD></TR></TABLE>");
}

// The links carry the list's number as it stands, the largest the server
// gives out too.
TEST_F(ResultPageTest, LinksCarryLargeResultNumbers) {
  const Found found = Search("brown");
  AnswerContext context = Context(Db(), found, 1, 2);
  context.resNo = 2147482012;
  CHTMLMultiResultView view(context);
  view.SetTemplateText(Marked(" type=ol brcount=0"));
  std::string page;
  ASSERT_TRUE(view.BuildPage(page));
  const auto count = [&](const std::string& part) {
    int n = 0;
    for (size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("resNo=2147482012&"), 3) << page;  // two documents, one other page
  EXPECT_EQ(count("resNo="), 3) << page;
}

// Links of a project with a toolbar go to the frame program, with the
// toolbar's address and size; what comes from the project is encoded.
TEST_F(ResultPageTest, DocumentLinkWithToolbarAndEncoding) {
  const Found found = Search("gamma");
  AnswerContext context = Context(Db(), found);
  context.indexName = "My Pages&Co";
  EXPECT_EQ(vorn::tarvind::ResultLinkProgram(context), "/cgi-bin/Gallun.exe");
  CVornFileCFG& cfg = Db()->GetCFG();
  cfg.SetToolbarURL("http://host/bar.html?x=1&y=\"2\"");
  cfg.SetToolbarSize("120");
  EXPECT_EQ(vorn::tarvind::ResultLinkProgram(context), "/cgi-bin/OrvexGetFrame.exe");
  EXPECT_EQ(vorn::tarvind::MakeDocumentLink(context, 4, "T&amp;itle", vorn::tarvind::ResultLinkProgram(context), "a\"b"),
            "<A HREF=\"/cgi-bin/OrvexGetFrame.exe?qtype=3&dbid=My%20Pages%26Co&resNo=12&pageNo=0&listType=1"
            "&titleCount=10&docNo=4&toolbarURL=http%3A%2F%2Fhost%2Fbar.html%3Fx%3D1%26y%3D%222%22&tbsize=120\" "
            "TARGET=\"a&quot;b\">T&amp;itle</A><BR>\n");
  cfg.SetToolbarURL("");
  cfg.SetToolbarSize("80");
}

// Pieces: writing up to a tag writes what stands before it (a tag of
// another kind as written); the rest leaves tags out; what follows a
// missing tag comes with the rest; the query tag is never replaced.
TEST_F(ResultPageTest, TemplatePiecesAndMissingTags) {
  EXPECT_EQ(Page("A<ORVEX_RESULT_LIST_CAPTION>B\nC<ORVEX_RESULT_LIST_QUERY>D\n<ORVEX_RESULT_LIST_ITEMS type=ol "
                 "brcount=0>E\nF\n",
                 "gamma"),
            "A1 Matching item found:B\nC<ORVEX_RESULT_LIST_QUERY>D\n<OL><LI>" + Link(0, "Gamma") + "</OL>E\nF\n");
  // Missing tags: what they stand for comes where the one before it ended,
  // and what follows them comes with the rest.
  EXPECT_EQ(Page("<ORVEX_RESULT_LIST_CAPTION>\nmiddle\n<ORVEX_RESULT_LIST_ITEMS type=ul brcount=0>\nend\n", "brown",
                 1, 2),
            "4 Matching items found, Items 1 to 2 displayed:\nmiddle\n<UL><LI>" + Link(0, "Alpha report", 1, 2) +
                "<LI>" + Link(1, "Beta &amp; notes", 1, 2) + "</UL><B>(1)</B>" + PageLink(1, " 2 ", 1, 2) +
                "\nend\n");
  EXPECT_EQ(Page("<ORVEX_RESULT_LIST_ITEMS type=ol brcount=0>\n", "gamma"),
            "1 Matching item found:<OL><LI>" + Link(0, "Gamma") + "</OL>\n");
  // Two tags on a line: the first in tag order is the tag, the other text
  // (here the items tag, whose attributes are then not read).
  EXPECT_EQ(Page("<ORVEX_RESULT_LIST_ITEMS type=ol brcount=0> <ORVEX_RESULT_LIST_CAPTION>\n", "gamma"),
            "<ORVEX_RESULT_LIST_ITEMS type=ol brcount=0> 1 Matching item found:<TABLE>" + std::string(kHeader) +
                "<TR><TD>" + Link(0, "Gamma") + "</TD><TD>Nothing</TD></TR>" + kSpacer + "</TABLE>\n");
  // A quoted '>' does not end a tag; line ends stay as written.
  EXPECT_EQ(Part(Page("<C><ORVEX_RESULT_LIST_CAPTION></C>\n<ORVEX_RESULT_LIST_ITEMS>\n"
                      "<P><ORVEX_RESULT_LIST_PAGES caption=\"a > b\"></P>\r\n",
                      "brown", 1, 2),
                 "P"),
            "a > b<B>(1)</B>" + PageLink(1, " 2 ", 1, 2));
}

TEST_F(ResultPageTest, MissingTemplateGivesTheGeneratedPartsAlone) {
  const Found found = Search("gamma");
  CHTMLMultiResultView view(Context(Db(), found));
  EXPECT_FALSE(view.ReadTemplate(s_dir + "/no-such-template.html"));
  std::string page;
  ASSERT_TRUE(view.BuildPage(page));
  EXPECT_EQ(page, "1 Matching item found:<TABLE>" + std::string(kHeader) + "<TR><TD>" + Link(0, "Gamma") +
                      "</TD><TD>Nothing</TD></TR>" + kSpacer + "</TABLE>");
}

TEST_F(ResultPageTest, ThePagingOfARequestMustBeUsable) {
  const Found found = Search("brown");
  for (const auto& [titleCount, pageNo] : {std::pair{0, 0}, std::pair{-3, 0}, std::pair{10, -1}}) {
    CHTMLMultiResultView view(Context(Db(), found, 1, titleCount, pageNo));
    view.SetTemplateText("<ORVEX_RESULT_LIST_CAPTION>\n");
    std::string page;
    EXPECT_FALSE(view.BuildPage(page));
    EXPECT_EQ(page, "");
  }
}

// The shipped template reads as a page: its items are a table of direct
// links, and nothing of its tags is left.
TEST_F(ResultPageTest, ShippedTemplate) {
  const Found found = Search("brown");
  CHTMLMultiResultView view(Context(Db(), found, 3, 2));
  ASSERT_TRUE(view.ReadTemplate(ShippedTemplate("orvex_resultlist.html")));
  EXPECT_EQ(view.GetStyle(), CHTMLMultiResultView::kTable);
  EXPECT_EQ(view.GetBreakCount(), 0);
  EXPECT_EQ(view.GetTarget(), "_self");
  std::string page;
  ASSERT_TRUE(view.BuildPage(page));
  EXPECT_NE(page.find("<P class=\"caption\">4 Matching items found, Items 1 to 2 displayed:</P>"), std::string::npos);
  EXPECT_NE(page.find("TARGET=\"_self\">Alpha report</A>"), std::string::npos);
  EXPECT_NE(page.find("<SPAN class=\"highlight\">brown</SPAN>"), std::string::npos);
  EXPECT_NE(page.find("<P class=\"pages\">Result pages: <B>(1)</B>"), std::string::npos);
  EXPECT_EQ(page.find("<ORVEX_"), std::string::npos);
  EXPECT_EQ(page.rfind("</HTML>\n"), page.size() - 8);
}

}  // namespace
