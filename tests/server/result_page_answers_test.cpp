// The other answers of the query object over a real textbase of small HTML
// pages: the highlighted document (query type 3) and the dictionary lines
// (types 10 and 11).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "result_page_test_util.h"
#include "server/pages/dictionary_answer.h"
#include "server/pages/document_page.h"

namespace {

using namespace pages_test;
using vorn::search::CVornDatabase;
using vorn::tarvind::AnswerContext;
using vorn::tarvind::DictionaryRequest;

class ResultPageAnswersTest : public PagesProjectTest {
 protected:
  static std::string Dictionary(int mode, int field, int pageSize, int pageNo, const std::string& word = {}) {
    DictionaryRequest request;
    request.mode = mode;
    request.field = field;
    request.pageSize = pageSize;
    request.pageNo = pageNo;
    request.word = word;
    std::string out;
    vorn::tarvind::BuildDictionaryAnswer(Db(), request, out);
    return out;
  }
};

// The trailer form that carries the search context back to the result list.
std::string Trailer(int docNo, int maxDocNo, int highlights, int pageNo, int listType, int titleCount) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "\n<!-- This document was highlighted by Orvex Search Server -->\n"
                "<FORM NAME=\"documentform\">\n"
                "<INPUT type=\"hidden\" size=\"5\" name=\"dbid\" value=\"Pages\"/>\n"
                "<INPUT type=\"hidden\" size=\"2\" name=\"resno\" value=\"12\"/>\n"
                "<INPUT type=\"hidden\" size=\"1\" name=\"docno\" value=\"%d\"/>\n"
                "<INPUT type=\"hidden\" size=\"1\" name=\"maxdocno\" value=\"%d\"/>\n"
                "<INPUT type=\"hidden\" size=\"1\" name=\"maxhighlightno\" value=\"%d\"/>\n"
                "<INPUT type=\"hidden\" size=\"9\" name=\"pageno\" value=\"%09d\"/>\n"
                "<INPUT type=\"hidden\" size=\"5\" name=\"listtype\" value=\"%05d\"/>\n"
                "<INPUT type=\"hidden\" size=\"5\" name=\"titlecount\" value=\"%05d\"/>\n"
                "</FORM>\n"
                "<script language=\"javascript\"\n"
                ">window.name='searchmain';\n"
                "</script>",
                docNo, maxDocNo, highlights, pageNo, listType, titleCount);
  return text;
}

// The document at the request's position, with every hit of the query
// marked and anchored, a base for its relative links, and the trailer.
TEST_F(ResultPageAnswersTest, HighlightedDocumentByteForByte) {
  const Found found = Search("cow OR lazy");  // b.html (text 2) and a.html (text 1)
  AnswerContext context = Context(Db(), found, 3, 5, 0);
  context.position = 1;
  std::string page;
  ASSERT_TRUE(vorn::tarvind::BuildDocumentPage(context, page));
  // The BASE element opens the head, ahead of anything that loads by address.
  EXPECT_EQ(page, "<html><head>\n<BASE HREF=\"" + s_dir +
                      "/docs/b.html\"/>\n<title>Beta &amp; notes</title></head><body><h1>Cats</h1><p>A <A NAME=\"HLN1\"/><FONT COLOR=\"RED\">lazy"
                      "</FONT> cat and a brown <A NAME=\"HLN2\"/><FONT COLOR=\"RED\">cow</FONT> &amp; a tiny "
                      "&lt;mouse&gt;.</p>" +
                      Trailer(1, 2, 2, 0, 3, 5) + "</body></html>\n");

  // With the project's path-to-URL map the base is the document's address.
  CVornFileCFG& cfg = Db()->GetCFG();
  cfg.GetPath2URL().Add(s_dir + "/docs", "http://example.org/manual");
  cfg.PreparePath2URL();
  page.clear();
  context.position = 0;
  ASSERT_TRUE(vorn::tarvind::BuildDocumentPage(context, page));
  EXPECT_NE(page.find("<BASE HREF=\"http://example.org/manual/a.html\"/>"), std::string::npos) << page;
  EXPECT_NE(page.find(Trailer(0, 2, 1, 0, 3, 5)), std::string::npos) << page;
  cfg.GetPath2URL().RemoveAll();
}

// A textbase whose document types have no handler cannot show documents.
TEST_F(ResultPageAnswersTest, ADocumentTypeWithoutAParserIsReported) {
  CVornDatabase bare(s_project->CfgPath(), 1);
  ASSERT_FALSE(bare.IsFailed());
  bare.SetDatabaseNumber(kSlot);
  bare.OpenTreeNosFile();
  bare.OpenHeaderFile();
  bare.OpenDocumentList();  // no LoadTalkingHeads: no parsers
  const Found found = Search("cow");
  std::string page;
  EXPECT_FALSE(vorn::tarvind::BuildDocumentPage(Context(&bare, found), page));
  EXPECT_EQ(page, "Cannot retrieve a document of this type");
}

// The title dictionary: each title's words and the whole title as an
// expression (shown in quotes), in order: alpha, "alpha report", beta,
// "beta & notes", delta, "delta", epsilon, "epsilon", gamma, "gamma", notes,
// report; each in one document. A one-word title's expression ("delta") is
// not listed beside its word: pages keep their entries, less those.
TEST_F(ResultPageAnswersTest, DictionaryPagesAndWords) {
  struct Case {
    int mode, field, pageSize, pageNo;
    const char* word;
    const char* answer;
  } cases[] = {
      {10, kTitleField, 3, 0, "", "4\n0\nalpha\n1\n\"alpha report\"\n1\nbeta\n1\n"},
      {10, kTitleField, 3, 3, "", "4\n3\nnotes\n1\nreport\n1\n"},
      // Whole pages: 12 entries at 6 a page are 2 pages, at 12 a page one.
      {10, kTitleField, 6, 1, "", "2\n1\nepsilon\n1\ngamma\n1\nnotes\n1\nreport\n1\n"},
      {10, kTitleField, 12, 0, "",
       "1\n0\nalpha\n1\n\"alpha report\"\n1\nbeta\n1\n\"beta & notes\"\n1\ndelta\n1\nepsilon\n1\n"
       "gamma\n1\nnotes\n1\nreport\n1\n"},
      {10, kTitleField, 3, 4, "", ""},  // starts past the end: nothing
      // A word: the page it falls on, then the entries from the word on.
      {11, kTitleField, 3, 0, "d", "4\n1\ndelta\n1\nepsilon\n1\n"},
      {11, kTitleField, 3, 0, "Gamma", "4\n2\ngamma\n1\nnotes\n1\n"},
      {11, kTitleField, 3, 0, "(Gamma).", "4\n2\ngamma\n1\nnotes\n1\n"},
      {11, kTitleField, 2, 0, "report", "6\n5\nreport\n1\n"},
      // An expression as the answers list it: its own page.
      {11, kTitleField, 3, 0, "\"beta & notes\"", "4\n1\n\"beta & notes\"\n1\ndelta\n1\n"},
      {11, kTitleField, 2, 0, "\"Alpha Report\"", "6\n0\n\"alpha report\"\n1\nbeta\n1\n"},
      {11, kTitleField, 3, 0, "zzz", "0\n0\n"},  // past the last entry
      {10, 9, 3, 0, "", "0\n0\n"},                // a field without a dictionary
      {10, kTitleField, 0, 0, "", "0\n0\n"},      // no page size
      // Any page size asked for is answered within kMaxDictionaryPageSize
      // entries (pages numbered by it).
      {10, kTitleField, 2147483647, 0, "",
       "1\n0\nalpha\n1\n\"alpha report\"\n1\nbeta\n1\n\"beta & notes\"\n1\ndelta\n1\nepsilon\n1\n"
       "gamma\n1\nnotes\n1\nreport\n1\n"},
      {10, kTitleField, 2147483647, 1, "", ""},
      {11, kTitleField, 2147483647, 0, "report", "1\n0\nreport\n1\n"},
      {12, kTitleField, 3, 0, "", ""},             // not a dictionary request
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dictionary(c.mode, c.field, c.pageSize, c.pageNo, c.word), c.answer)
        << c.mode << " " << c.field << " " << c.pageSize << " " << c.pageNo << " " << c.word;
  }
}

}  // namespace

namespace {

// Every entry the dictionary offers finds what it names when searched as the
// dictionary window puts it into the field (an expression in its double
// quotes, a word holding the query's syntax in single quotes); titles whose
// quoted text no search can find, and words no query names, are not offered.
TEST(DictionaryOffers, OnlyEntriesASearchFinds) {
  server_test::TestRegistryFolder();
  const std::string longTitle = "A title far longer than any word that a query can ever name in one go";
  OwnPagesProject project(
      "dictionary-offers",
      {{"a.html", "Say &quot;hello&quot; now", "Quoted", "Greetings."},
       {"b.html", longTitle, "Long", "Length."},
       {"c.html", "Plain words", "Plain", "Simple."},
       {"d.html", "Version 18.2: notes (draft)", "Numbers", "Numbered."},
       // Words that hold the query's syntax, operator words, and words no
       // query names.
       {"e.html", "TCP/IP read/write nextval(regclass) ValueError(&quot;this 2^10 AND near f(*args) a'(b", "Code",
        "Coded."},
       // Stored with its "=" moved to the end ("equals first=").
       {"f.html", "=Equals first", "Equals", "Equal."}},
      "");
  DictionaryRequest request;
  request.mode = 10;
  request.field = kTitleField;
  request.pageSize = 100;
  std::string answer;
  vorn::tarvind::BuildDictionaryAnswer(project.Database(), request, answer);

  std::vector<std::string> offered;
  std::istringstream lines(answer);
  std::string line, count;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line) && std::getline(lines, count)) offered.push_back(line);
  for (const std::string& entry : offered) {
    if (entry.front() == '"') {
      EXPECT_EQ(entry.find('"', 1), entry.size() - 1) << entry;
    }
    const Found found = Search(entry, kTitleField);
    EXPECT_GE(found.list.GetCount(), 1) << entry << " is offered but finds nothing";
  }
  const auto isOffered = [&](const std::string& entry) {
    return std::find(offered.begin(), offered.end(), entry) != offered.end();
  };
  EXPECT_TRUE(isOffered("\"plain words\"")) << answer;
  EXPECT_TRUE(isOffered("\"version 18.2: notes (draft)\"")) << answer;
  EXPECT_TRUE(isOffered("hello")) << answer;  // its words stay offered
  EXPECT_FALSE(isOffered("\"say \"hello\" now\"")) << answer;
  // In single quotes where the query needs them.
  for (const char* quoted : {"'tcp/ip'", "'read/write'", "'nextval(regclass'", "'valueerror(\"this'", "'2^10'", "'and'",
                             "'near'"}) {
    EXPECT_TRUE(isOffered(quoted)) << quoted << "\n" << answer;
    // A listed entry leads to its own page.
    request.mode = 11;
    request.word = quoted;
    std::string page;
    vorn::tarvind::BuildDictionaryAnswer(project.Database(), request, page);
    EXPECT_NE(page.find("\n" + std::string(quoted) + "\n"), std::string::npos) << quoted << "\n" << page;
  }
  EXPECT_TRUE(isOffered("\"=equals first\"")) << answer;
  for (const char* unnamed : {"f(*args", "'f(*args'", "a'(b", "'a'(b'", "tcp/ip", "and", "\"equals first=\""}) {
    EXPECT_FALSE(isOffered(unnamed)) << unnamed << "\n" << answer;
  }
  for (const std::string& entry : offered) EXPECT_LE(entry.size(), 63u) << entry;
}

}  // namespace
