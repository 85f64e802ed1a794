// The wildcard-expansion page: groups of check boxes per wildcard term,
// the "use them all" box of a term with too many expansions, reserved query
// words, the request's fields as hidden lines, escaping for the script
// strings the lines are, and how the template's definitions are read.
#include "server/pages/wildcard_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "result_page_test_util.h"
#include "search/query/query_wildcard.h"
#include "server/pages/offered_word.h"

namespace {

using namespace pages_test;
using vorn::search::CVornParseSearch;
using vorn::search::CVornSearchWildcard;
using vorn::tarvind::CHTMLOutputBuilder;
using vorn::tarvind::WildcardPageSettings;

// One definition a line; each format shows its values.
const char* const kDefinitions =
    "<EXPANSIONS_LIST_LINE str=\"L(%d,%s,%s)\">\n"
    "<EXPANSIONS_TITLE_LINE str=\"T(%d,%s)\">\n"
    "<CHECKBOX_LINE str=\"B(%d,%s,%s)\">\n"
    "<TOGGLE_BTN str=\"G(%d-%d)\">\n"
    "<CHECK_ALL_BTN str=\"A(%d-%d)\">\n"
    "<UNCHECK_ALL_BTN str=\"U(%d-%d)\">\n"
    "<EMPTY_LINE str=\"E\">\n"
    "<REQUEST_HIDDEN_LINE str=\"H(%d,%s)\">\n"
    "<CHKNO_LINE str=\"N(%d)\">\n"
    "<BTNNO_LINE str=\"X(%d)\">\n"
    "<START_OF_TABLE str=\"S(%s)\" ltbl=\"SL\" rtbl=\"SR\">\n"
    "<END_OF_TABLE str=\"/S\">\n"
    "<GENERAL beg_trtd=\"[\" beg_td=\"{\">\n"
    "<DBID str=\"D(%s)\">\n"
    "<MAXFIELDNO str=\"M(%d)\">\n"
    "<LIST_TYPE str=\"Y(%d)\">\n"
    "<TITLE_COUNT str=\"C(%d)\">\n";
// What the definition lines leave: their line ends.
const std::string kDefinitionLineEnds(17, '\n');

const char* const kPlaces = "top\n<EXPANSIONS_LIST_PLACE>\nmiddle\n<EXPANSIONS_PLACE>\nbottom\n";

WildcardPageSettings Settings(int maxExpansions = 3) {
  WildcardPageSettings settings;
  settings.indexName = "Pages";
  settings.listType = 3;
  settings.titleCount = 10;
  settings.maxExpansions = maxExpansions;
  settings.reservedWords = {"AND", "OR", "NOT"};
  return settings;
}

// Reports a term as the query tree does.
void Report(CHTMLOutputBuilder& builder, const std::string& pattern, int field, std::vector<std::string> words) {
  CVornSearchWildcard node(-1, static_cast<uint8_t>(field), pattern);
  builder.m_field = static_cast<uint8_t>(field);
  builder.AddExpansions(1, &node);
  builder.CountTerm(static_cast<int>(words.size()), words, field);
}

// A group within the limit, as the fixed layout writes it.
std::string Group(int number, const std::string& term, const std::vector<std::string>& boxes, int first, int last) {
  std::string out = "T(" + std::to_string(number) + "," + term + ")\n[');\nSL\n";
  for (const std::string& box : boxes) out += "[" + box + "</TD></TR>');\n";
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  out += "/S\nframes[1].document.write('</TD>');\n{');\nSR\n";
  out += "[G(" + range + ")</TD></TR>');\n[A(" + range + ")</TD></TR>');\n[U(" + range + ")</TD></TR>');\n";
  out += "/S\nframes[1].document.write('</TD></TR>');\nE\n";
  return out;
}

TEST(WildcardPageTest, GroupsUseThemAllBoxAndHiddenRequestLinesByteForByte) {
  CHTMLOutputBuilder builder(Settings(4));
  builder.SetTemplateText(std::string(kPlaces) + kDefinitions);
  Report(builder, "b*", 2, {"bears", "brown"});
  builder.AddExpansions(0, nullptr);  // a term without expansions adds nothing
  Report(builder, "a*", 2, {"a", "and", "and/or", "autumn", "away"});  // over the limit of 4
  Report(builder, "x*", 2, {});                                // matches nothing: no group
  Report(builder, "o*", 0, {"or", "o&#39;neil", "and/order", "order"});
  EXPECT_EQ(builder.GetCount(), 11);

  std::string page;
  builder.WriteExpansions(page, {"o*", "", "b* and A* x*"});
  const std::string expected =
      "top\n"
      "L(1,b*,b*)\nL(2,a*,a*)\nL(3,o*,o*)\n"
      "\nmiddle\n"
      "S(100%)\n"
      // Over the limit: one box for every expansion.
      "T(2,a*<BR>Match 5 different words, Orvex can only show 4)\n"
      "[B(2,f002_a*__&A&,Do you want to use them all?)</TD></TR>');\nE\n" +
      Group(1, "b*", {"B(0,f002_b*_bears,bears)", "B(1,f002_b*_brown,brown)"}, 0, 1) +
      // Reserved words and words holding the query's syntax are quoted; a
      // stored word is offered as it is stored: "&#39;" in it is text (its
      // page wrote "&amp;#39;"), which only HTML escaping touches.
      Group(3, "o*",
            {"B(3,f000_o*_&#39;or&#39;,&#39;or&#39;)", "B(4,f000_o*_o&amp;#39;neil,o&amp;#39;neil)",
             "B(5,f000_o*_&#39;and/order&#39;,&#39;and/order&#39;)", "B(6,f000_o*_order,order)"},
            3, 6) +
      "/S\n"
      // The offered terms come back marked to take all their words when
      // nothing of theirs is ticked.
      "H(0,o*_&amp;A&amp;)\nH(1,)\nH(2,b*_&amp;A&amp; and A*_&amp;A&amp; x*)\n"
      "N(7)\nD(Pages)\nM(2)\nY(3)\nC(10)\n"
      "\nbottom\n" +
      kDefinitionLineEnds;
  EXPECT_EQ(page, expected);
}

TEST(WildcardPageTest, OneGroupLeavesTheTermListEmpty) {
  CHTMLOutputBuilder builder(Settings(200));
  builder.SetTemplateText(std::string(kPlaces) + kDefinitions);
  Report(builder, "fo?", 1, {"fox"});
  std::string page;
  builder.WriteExpansions(page, {"", "fo? den"});
  EXPECT_EQ(page, "top\n\nmiddle\nS(100%)\n" + Group(1, "fo?", {"B(0,f001_fo?_fox,fox)"}, 0, 0) +
                      "/S\nH(0,)\nH(1,fo?_&amp;A&amp; den)\nN(1)\nD(Pages)\nM(1)\nY(3)\nC(10)\n\nbottom\n" +
                      kDefinitionLineEnds);
}

// Texts from the query and the textbase go into script strings of HTML: a
// query with an apostrophe, a quote, a backslash or a script end must still
// give a working page.
TEST(WildcardPageTest, TextsAreEscapedForHTMLAndScriptStrings) {
  WildcardPageSettings settings = Settings(200);
  settings.indexName = "Db'</script>";
  CHTMLOutputBuilder builder(settings);
  builder.SetTemplateText(kDefinitions);
  Report(builder, "it's*", 0, {"it's", "it\\s\"x\"", "</script>"});
  std::string page;
  builder.WriteExpansions(page, {"it's* \\ \"q\" </script>"});
  EXPECT_NE(page.find("T(1,it&#39;s*)"), std::string::npos) << page;
  EXPECT_NE(page.find("B(0,f000_it&#39;s*_it&#39;s,it&#39;s)"), std::string::npos) << page;
  // Both hold the query's syntax: offered in single quotes.
  EXPECT_NE(page.find("B(1,f000_it&#39;s*_&#39;it\\\\s&quot;x&quot;&#39;,&#39;it\\\\s&quot;x&quot;&#39;)"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("B(2,f000_it&#39;s*_&#39;&lt;/script&gt;&#39;,&#39;&lt;/script&gt;&#39;)"), std::string::npos)
      << page;
  EXPECT_NE(page.find("H(0,it&#39;s*_&amp;A&amp; \\\\ &quot;q&quot; &lt;/script&gt;)"), std::string::npos) << page;
  EXPECT_NE(page.find("D(Db&#39;&lt;/script&gt;)"), std::string::npos) << page;
  EXPECT_EQ(page.find("it's"), std::string::npos) << page;
  EXPECT_EQ(page.find("</script"), std::string::npos) << page;
}

TEST(WildcardPageTest, DefinitionValuesAndFormats) {
  struct Case {
    const char* definition;
    int tag;
    int which;
    const char* format;
  } cases[] = {
      {"<CHKNO_LINE str=\"N(%d)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, "N(%d)"},
      {"<CHKNO_LINE str=\"   N(%d)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, "N(%d)"},  // blanks skipped
      {"<CHKNO_LINE str=N(%d)>", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},           // no quote: missing
      {"<CHKNO_LINE str= \"N(%d)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},      // not right after '='
      {"<CHKNO_LINE str='N(%d)'>", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},
      {"<CHKNO_LINE STR=\"N(%d)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, "N(%d)"},
      {"<CHKNO_LINE str=\"a=&quot;%d&quot;\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, "a=\\\"%d\\\""},
      {"<CHKNO_LINE str=\"N(%5d)%%\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, "N(%5d)%%"},
      // Formats that ask for other values than their line gives are refused.
      {"<CHKNO_LINE str=\"N(%s)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},
      {"<CHKNO_LINE str=\"N(%d %d)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},
      {"<CHKNO_LINE str=\"N(%x)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},
      {"<CHKNO_LINE str=\"N(%n)\">", CHTMLOutputBuilder::kCheckboxCountLine, 0, ""},
      {"<CHECKBOX_LINE str=\"%d %s %s %s\">", CHTMLOutputBuilder::kCheckboxLine, 0, ""},
      {"<CHECKBOX_LINE str=\"%d %s\">", CHTMLOutputBuilder::kCheckboxLine, 0, "%d %s"},  // fewer is fine
      {"<EMPTY_LINE str=\"100%\">", CHTMLOutputBuilder::kEmptyLine, 0, ""},
      {"<START_OF_TABLE str=\"w=%s\" ltbl=\"L\" rtbl=\"R%d\">", CHTMLOutputBuilder::kStartOfTable, 1, "L"},
      {"<START_OF_TABLE str=\"w=%s\" ltbl=\"L\" rtbl=\"R%d\">", CHTMLOutputBuilder::kStartOfTable, 2, ""},
      {"<GENERAL beg_td=\"{\" beg_trtd=\"[>\">", CHTMLOutputBuilder::kGeneral, 0, "[>"},
      {"<GENERAL beg_td=\"{\" beg_trtd=\"[>\">", CHTMLOutputBuilder::kGeneral, 1, "{"},
  };
  for (const Case& c : cases) {
    CHTMLOutputBuilder builder(Settings());
    builder.SetTemplateText(std::string(c.definition) + "\n");
    EXPECT_EQ(builder.GetFormat(c.tag, c.which), c.format) << c.definition;
  }
}

// Without a template no format writes a line: what is left is the fixed
// layout, and nothing of the query.
TEST(WildcardPageTest, MissingTemplateLeavesTheFixedLayoutOnly) {
  CHTMLOutputBuilder builder(Settings());
  EXPECT_FALSE(builder.ReadTemplate("/no/such/wild_exp.htm"));
  Report(builder, "b*", 2, {"bears"});
  std::string page;
  builder.WriteExpansions(page, {"b*"});
  EXPECT_EQ(page,
            "');\n</TD></TR>');\nframes[1].document.write('</TD>');\n');\n"
            "</TD></TR>');\n</TD></TR>');\n</TD></TR>');\nframes[1].document.write('</TD></TR>');\n");
}

class WildcardTextbaseTest : public PagesProjectTest {};

// A real query tree reports its wildcard terms; the shipped template makes
// the form the web gateway reads: "chk<n>" boxes valued field_term_word,
// "chkno", the fields, dbid, maxfieldno, listType, titleCount, qtype 6.
TEST_F(WildcardTextbaseTest, QueryTreeReportsIntoTheShippedTemplate) {
  auto tree = CVornParseSearch().Parse("b* fox", kBodyField, kSlot);
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->PrepareTerms());
  CHTMLOutputBuilder builder(Settings(200));
  ASSERT_TRUE(builder.ReadTemplate(ShippedTemplate("wild_exp.htm")));
  tree->ReportExpansions(&builder);
  EXPECT_EQ(builder.GetCount(), 2);  // bears, brown
  std::string page;
  builder.WriteExpansions(page, {"", "", "b* fox"});
  for (const char* part : {
           "<LABEL><INPUT type=\\\"checkbox\\\" name=\\\"chk0\\\" value=\\\"f002_b*_bears\\\"> bears</LABEL>",
           "<LABEL><INPUT type=\\\"checkbox\\\" name=\\\"chk1\\\" value=\\\"f002_b*_brown\\\"> brown</LABEL>",
           "onclick=\\\"toggleBoxes(0, 1)\\\"",
           "name=\\\"f002\\\" value=\\\"b*_&amp;A&amp; fox\\\"",
           "name=\\\"chkno\\\" value=\\\"2\\\"",
           "name=\\\"dbid\\\" value=\\\"Pages\\\"",
           "name=\\\"maxfieldno\\\" value=\\\"2\\\"",
           "name=\\\"listType\\\" value=\\\"3\\\"",
           "name=\\\"titleCount\\\" value=\\\"10\\\"",
           "<INPUT type=\"hidden\" name=\"qtype\" value=\"6\">",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }
  EXPECT_EQ(page.find("<EXPANSIONS"), std::string::npos);
  EXPECT_EQ(page.find("<CHECKBOX_LINE"), std::string::npos);
  EXPECT_EQ(page.rfind("</HTML>\n"), page.size() - 8);
}

}  // namespace

namespace {

// A stored word is offered as the query text that finds it: as it is when
// the query reads it as that word, in single quotes when it holds the
// query's syntax (the README's rule), not at all when no query names it.
TEST(OfferedWords, QuotedAsTheQueryNeeds) {
  const struct {
    const char* word;
    const char* offered;
  } cases[] = {
      {"vacuum", "vacuum"},
      {"std::set::erase", "std::set::erase"},
      {"models.foreignkey", "models.foreignkey"},
      {"x86-64", "x86-64"},
      {"it's", "it's"},                // a quote inside a word is part of it
      {"rock'n'roll", "rock'n'roll"},
      {"say\"hi\"now", "say\"hi\"now"},
      {"x&y", "x&y"},
      {"a~b", "a~b"},
      {"tcp/ip", "'tcp/ip'"},          // "/" starts a nearness operator
      {"read/write", "'read/write'"},
      {"iso/iec", "'iso/iec'"},
      {"src/include/access/brin_tuple.h", "'src/include/access/brin_tuple.h'"},
      {"nextval(regclass", "'nextval(regclass'"},  // "(" opens a group
      {"foreignkey(author", "'foreignkey(author'"},
      {"a)b", "'a)b'"},
      {"valueerror(\"this", "'valueerror(\"this'"},
      {"seq'::regclass", "seq'::regclass"},
      {"nextval('seq'::regclass", "'nextval('seq'::regclass'"},
      {"o'neil(x", "'o'neil(x'"},
      {"2^10", "'2^10'"},              // "^": next to each other
      {"e=mc^2", "'e=mc^2'"},
      {"cat|tee", "'cat|tee'"},
      {"set{a}b", "'set{a}b'"},
      {"zqentity&lt;x", "zqentity&lt;x"},  // an entity's text, stored as text
      {"zzfirst.</p", "'zzfirst.</p'"},
      {"and", "'and'"},                // operator words
      {"or", "'or'"},
      {"not", "'not'"},
      {"near", "'near'"},
      {"and/or", "'and/or'"},
      {"f(*args", ""},                 // wildcard characters: no query names it
      {"what?now", ""},
      {"wow!bang", ""},
      {"a'(b", ""},                    // its quote would end the quoted text
      // A query looks words up to 61 bytes.
      {"abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdef",
       "abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdef"},
      {"abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdefghij.abcdefg", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn::tarvind::WordQueryText(c.word, -1, 0), c.offered) << c.word;
  }
}

// Words no query names get no box; a term left with none gets no group,
// and counts for nothing (its search runs at once when it is the only one),
// but still comes back marked to take every word it matches.
TEST(OfferedWords, WordsNoQueryNamesGetNoBox) {
  CHTMLOutputBuilder builder(Settings(200));
  builder.SetTemplateText(std::string(kPlaces) + kDefinitions);
  Report(builder, "f*", 0, {"f(*args", "tcp/ip", "fox"});
  Report(builder, "w*", 0, {"what?now", "wow!bang"});
  EXPECT_EQ(builder.GetCount(), 2);
  std::string page;
  builder.WriteExpansions(page, {"f* w*"});
  EXPECT_EQ(page, "top\n\nmiddle\nS(100%)\n" +
                      Group(1, "f*", {"B(0,f000_f*_&#39;tcp/ip&#39;,&#39;tcp/ip&#39;)", "B(1,f000_f*_fox,fox)"}, 0, 1) +
                      "/S\nH(0,f*_&amp;A&amp; w*_&amp;A&amp;)\nN(2)\nD(Pages)\nM(0)\nY(3)\nC(10)\n\nbottom\n" +
                      kDefinitionLineEnds);

  CHTMLOutputBuilder nothing(Settings(200));
  Report(nothing, "w*", 0, {"what?now", "wow!bang"});
  EXPECT_EQ(nothing.GetCount(), 0);
}

}  // namespace
