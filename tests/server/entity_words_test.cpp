// Entities through the real indexer and HTML handler, the search and the
// answer pages: a word that a page writes with entities is found by the
// word a reader copies from the shown page, exactly as on the page that
// writes the characters, its hit is marked on the shown document and in the
// passage, and a title with entities is shown with their characters,
// escaped once. Under the shipped UTF-8 pack and under the default pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "result_page_test_util.h"
#include "server/pages/document_page.h"
#include "server/pages/result_page.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace entity_words {
namespace {

using pages_test::Context;
using pages_test::Found;
using pages_test::kAllFields;
using pages_test::kTitleField;
using pages_test::PageDoc;
using pages_test::Search;

struct EntityCase {
  const char* what;
  const char* entities;  // HTML
  const char* written;   // HTML of the same text with the characters written
  const char* query;     // the word as copied from the shown page
  const char* passage;   // the hit as a passage shows it (HTML)
};

const EntityCase kCases[] = {
    {"named, inside a word", "l&rsquo;acc&egrave;s", "l\u2019acc\u00E8s", "l\u2019acc\u00E8s", "l\u2019acc\u00E8s"},
    {"decimal", "don&#8217;t", "don\u2019t", "don\u2019t", "don\u2019t"},
    {"hexadecimal", "won&#x2019;t", "won\u2019t", "won\u2019t", "won\u2019t"},
    {"a code browsers show as Windows-1252", "can&#146;t", "can\u2019t", "can\u2019t", "can\u2019t"},
    {"at the word's edges", "&laquo;Bonjour&raquo;", "\u00ABBonjour\u00BB", "\u00ABBonjour\u00BB",
     "\u00ABBonjour\u00BB"},
    {"letters", "r&#xE9;sum&eacute;s", "r\u00E9sum\u00E9s", "r\u00E9sum\u00E9s", "r\u00E9sum\u00E9s"},
    {"an unknown entity stays text", "foo&bogus;bar", "foo&amp;bogus;bar", "foo&bogus;bar", "foo&amp;bogus;bar"},
};

// For case i: e<i>.html writes the word with entities, w<i>.html with its
// characters, l<i>.html with entities inside a link. Titles name the page.
std::vector<PageDoc> EntityDocs() {
  std::vector<PageDoc> docs;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const std::string n = std::to_string(i);
    const EntityCase& c = kCases[i];
    docs.push_back({"e" + n + ".html", "E" + n, "", std::string("Some words then ") + c.entities + " and more."});
    docs.push_back({"w" + n + ".html", "W" + n, "", std::string("Some words then ") + c.written + " and more."});
    docs.push_back({"l" + n + ".html", "L" + n, "",
                    std::string("See <a href=\"t.html\">the ") + c.entities + " page</a> here."});
  }
  docs.push_back({"t.html", "Layout &mdash; Guide &amp;mdash; &lt;b&gt; caf&eacute;", "Intro &rsquo;s",
                  "A page whose title holds entities."});
  docs.push_back({"x.html", "Hostile", "",
                  "alpha &#0; beta &#99999999; gamma &rsquo delta &#xD800; epsilon &" + std::string(300, 'q') +
                      "; zeta &#x110000;eta &#;theta"});
  return docs;
}

class EntityWordsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    server_test::TestRegistryFolder();
    vorn_test::RegisterCompatLanguage();
    m_project = std::make_unique<pages_test::OwnPagesProject>("entity-words", EntityDocs(), GetParam());
    ASSERT_NE(m_project->Database(), nullptr);
  }
  void TearDown() override { m_project.reset(); }

  vorn::search::CVornDatabase* Db() const { return m_project->Database(); }

  // The titles of the documents a query finds, in order of the list.
  std::vector<std::string> Titles(const Found& found) const { return pages_test::TitlesOf(Db(), found); }
  // The shown document at a position of the list.
  std::string Shown(const Found& found, int position) const {
    vorn::tarvind::AnswerContext context = Context(Db(), found, 3, 50, 0);
    context.position = position;
    std::string page;
    EXPECT_TRUE(vorn::tarvind::BuildDocumentPage(context, page));
    return page;
  }
  // The result page of a query: passages in a list, or the title columns
  // in a table.
  std::string ResultPage(const std::string& query, int listType = 3, int field = kAllFields,
                         const char* items = "<ORVEX_RESULT_LIST_ITEMS type=ol brcount=0>") const {
    return pages_test::ResultPageOf(Db(), query, listType, field, items);
  }

  std::unique_ptr<pages_test::OwnPagesProject> m_project;
};

TEST_P(EntityWordsTest, AWordWithEntitiesIsFoundAndMarkedAsTheWordWrittenOut) {
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const EntityCase& c = kCases[i];
    const std::string n = std::to_string(i);
    SCOPED_TRACE(std::string(c.what) + ": " + c.entities);
    const Found found = Search(c.query);
    std::vector<std::string> titles = Titles(found);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"E" + n, "L" + n, "W" + n}));
    for (int position = 0; position < found.list.GetCount(); ++position) {
      const std::string page = Shown(found, position);
      const bool entities = page.find("/docs/w" + n + ".html") == std::string::npos;
      // The whole source word is the hit, inside a link too.
      const std::string hit = std::string(entities ? c.entities : c.written) + "</FONT>";
      EXPECT_NE(page.find("COLOR=\"RED\">" + hit), std::string::npos) << page;
      EXPECT_EQ(page.find("&amp;rsquo;"), std::string::npos) << page;
    }
    const std::string passages = ResultPage(c.query);
    EXPECT_EQ(server_test::Occurrences(passages, std::string("<SPAN class=\"highlight\">") + c.passage + "</SPAN>"),
              3)
        << passages;
  }
}

// The title cell shows each entity's character, escaped once for HTML: a
// written "&amp;mdash;" is the text "&mdash;", never a dash; "&mdash;" is
// never shown as text.
TEST_P(EntityWordsTest, TitlesShowTheCharactersOfTheirEntities) {
  const std::string page = ResultPage("Layout", 1, kTitleField, "<ORVEX_RESULT_LIST_ITEMS brcount=0>");
  EXPECT_NE(page.find("\">Layout \u2014 Guide &amp;mdash; &lt;b&gt; caf\u00E9</A>"), std::string::npos) << page;
  EXPECT_NE(page.find("<TD>Intro \u2019s</TD>"), std::string::npos) << page;
  EXPECT_EQ(page.find("&amp;amp;"), std::string::npos) << page;
  // The title's words are words of the title field.
  EXPECT_EQ(Search("caf\u00E9", kTitleField).list.GetCount(), 1);
}

// References without a character, unterminated or too long cost nothing of
// the words around them.
TEST_P(EntityWordsTest, HostileReferencesLeaveTheWordsAroundThemWhole) {
  for (const char* word : {"alpha", "beta", "gamma", "rsquo", "delta", "epsilon", "zeta", "eta", "theta"}) {
    EXPECT_EQ(Titles(Search(word)), std::vector<std::string>{"Hostile"}) << word;
  }
  EXPECT_EQ(Search("0").list.GetCount(), 0);
  EXPECT_EQ(Search("99999999").list.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Packs, EntityWordsTest, ::testing::Values("UTF-8", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).empty() ? std::string("DefaultPack")
                                                                  : std::string("Utf8Pack");
                         });

}  // namespace
}  // namespace entity_words
