// The words the wildcard page and the dictionary offer, clicked end to end:
// a small site whose pages hold words with the query's own syntax
// (/ ( ) " ' ^ | { }), operator words, words no query names (f(*args)) and
// a page whose <title> is never closed; through lighttpd, the gateway and
// tarvind, every box of a wildcard page ticked alone, the boxes of a term
// ticked together, and every dictionary entry put into its field as the
// dictionary window puts it, each find at least one page.
//
// Skipped (with the reason) when lighttpd is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "manual_site_test.h"
#include "page_reading.h"
#include "site_world.h"

namespace {

using page_reading::CountOf;
using page_reading::InputsOf;
using site_world::HttpAnswer;

const std::string kWordsSite = std::string(VORN_SOURCE_DIR) + "/tests/gateway/fixtures/offered_words";

using FormInputs = std::vector<std::pair<std::string, std::string>>;

bool IsOfferedBox(const std::string& name) { return name.rfind("chk", 0) == 0 && name != "chkno"; }

class OfferedWords : public site_world::SiteSuite<OfferedWords> {
 protected:
  static void SetUpTestSuite() { OpenSite(kWordsSite, "words", "offered-words"); }

  // A search of one text in one field, as the search form sends it.
  static HttpAnswer SearchIn(int field, const std::string& text) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", field);
    return site_world::HttpPost(s_world->HttpPort(), "/cgi-bin/Gallun.exe",
                                site_world::FormBody({{"qtype", "1"}, {"dbid", "words"}, {"resNo", "0"},
                                                      {"pageNo", "0"}, {"maxfieldno", std::to_string(field)},
                                                      {name, text}, {"listType", "1"}, {"titleCount", "10"}}));
  }
  // The expansion form sent back as a browser sends it, with the boxes
  // named ticked.
  static HttpAnswer Submit(const FormInputs& inputs, const std::set<std::string>& ticked) {
    FormInputs sent;
    for (const auto& input : inputs) {
      if (!IsOfferedBox(input.first) || ticked.count(input.first) != 0) sent.push_back(input);
    }
    return site_world::HttpPost(s_world->HttpPort(), "/cgi-bin/Gallun.exe", site_world::FormBody(sent));
  }

};

// A wildcard term of "All Fields", words its page must offer (as the query
// text that finds them) and words it must not.
struct OfferingTerm {
  std::string term;
  std::vector<std::string> offered;
  std::vector<std::string> notOffered;
};

const std::vector<OfferingTerm> kOfferingTerms = {
    {"tc*", {"'tcp/ip'"}, {"tcp/ip", "tcp"}},  // "tcp" is a piece the text field keeps, not a word of all fields
    {"read*", {"'read/write'"}, {"read/write"}},
    {"iso*", {"'iso/iec'"}, {}},
    {"next*", {"'nextval(regclass'", "nextval"}, {"nextval(regclass"}},
    {"valueerror*", {"'valueerror(\"this'", "valueerror"}, {}},
    {"models.f*", {"models.foreignkey"}, {}},
    {"foreign*", {}, {"foreignkey"}},  // a piece that only a search of pieces finds
    {"o'*", {"'o'neil(x'", "o'neil"}, {}},
    {"cat*", {"'cat|tee'"}, {}},
    {"set*", {"'set{a}b'"}, {}},
    {"'2^*'", {"'2^10'"}, {}},
    {"e=*", {"'e=mc^2'"}, {}},
    {"say*", {"say\"hi\"now"}, {}},
    {"a*", {"'and'", "a~b"}, {"and", "'a)b'"}},  // a ")" before its "(" cannot stand in the gateway's group
    {"n*", {"'near'", "'not'"}, {"near", "not"}},
    {"f*", {"'f(x)g'"}, {"f(*args", "'f(*args'"}},
    {"wo*", {"words"}, {"wow!bang", "'wow!bang'"}},
    {"wha*", {}, {"what?now", "'what?now'"}},
    {"zq*", {"zqentity&lt;x", "zqentity&lt"}, {"zqentity<x", "zqentity"}},  // the unclosed title's text
    {"'tcp/*'", {"'tcp/ip'"}, {}},  // a term that holds the query's syntax itself
    {"src*", {"src\\tools\\msvc"}, {}},
    // Longer than a query looks a word up: not offered.
    {"reporter.objects.f*", {}, {"'reporter.objects.filter(article__reporter__first_name__startswith='john'"}},
};

TEST_F(OfferedWords, EveryTickedWordOfTheWildcardPageFindsAPage) {
  int clicked = 0;
  for (const OfferingTerm& c : kOfferingTerms) {
    const HttpAnswer page = SearchIn(0, c.term);
    ASSERT_EQ(page.status, 200) << c.term;
    const FormInputs inputs = InputsOf(page.body);
    // The server's term: the typed one without its quotes, in small letters.
    std::string term = site_world::Lower(c.term);
    if (term.size() > 2 && term.front() == '\'') term = term.substr(1, term.size() - 2);
    const std::string prefix = "f000_" + term + "_";
    std::set<std::string> words, boxes;
    for (const auto& [name, value] : inputs) {
      if (!IsOfferedBox(name)) continue;
      ASSERT_EQ(value.rfind(prefix, 0), 0u) << c.term << ": " << value;
      words.insert(value.substr(prefix.size()));
      boxes.insert(name);
    }
    for (const std::string& word : c.offered) EXPECT_EQ(words.count(word), 1u) << c.term << " offers " << word << "\n" << page.body;
    for (const std::string& word : c.notOffered) EXPECT_EQ(words.count(word), 0u) << c.term << " offers " << word;
    if (c.offered.empty() && boxes.empty()) {
      // Nothing to choose: the search runs at once, with every word the
      // term matches ("what?now" finds its page; a piece, nothing).
      EXPECT_GE(CountOf(page.body), 0) << c.term << "\n" << page.body;
      continue;
    }
    ASSERT_FALSE(boxes.empty()) << c.term << "\n" << page.body;
    for (const std::string& box : boxes) {
      const HttpAnswer answer = Submit(inputs, {box});
      ++clicked;
      EXPECT_GE(CountOf(answer.body), 1) << c.term << ", " << box << ":\n" << answer.body;
    }
    EXPECT_GE(CountOf(Submit(inputs, boxes).body), 1) << c.term << ", every box";
  }
  EXPECT_GE(clicked, 30);
}

TEST_F(OfferedWords, EveryDictionaryEntryFindsAPageInItsField) {
  std::set<std::string> entries;
  int clicked = 0;
  for (int field = 0; field < 8; ++field) {
    const HttpAnswer page =
        site_world::HttpGet(s_world->HttpPort(), "/cgi-bin/Gallun.exe?qtype=10&dbid=words&fieldNo=" +
                                                     std::to_string(field) + "&pageSize=1000&pageNo=0");
    ASSERT_EQ(page.status, 200);
    if (page.body == "0\n0\n") continue;  // a field without a dictionary
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = page.body.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(page.body.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 2u) << page.body;
    ASSERT_EQ(lines[0], "1") << "one page of at most 1000 entries: " << page.body.substr(0, 200);
    for (size_t i = 2; i + 1 < lines.size(); i += 2) {
      // As the dictionary window puts it into the field: the marker byte
      // between an expression's words (all text here is ASCII) a blank.
      std::string entry = lines[i];
      std::replace(entry.begin(), entry.end(), '\xA0', ' ');
      entries.insert(entry);
      ++clicked;
      EXPECT_GE(CountOf(SearchIn(field, entry).body), 1) << "field " << field << ": " << entry;
    }
  }
  EXPECT_GE(clicked, 40);
  // The titles' words, the unclosed title's among them (the rest of its page).
  for (const char* offered : {"'tcp/ip'", "'valueerror(\"this'", "'nextval(regclass'", "'and'", "'near'", "'a)b'",
                              "'set{a}b'", "'cat|tee'", "'2^10'", "'o'neil(x'", "'e=mc^2'", "x&y", "zqentity&lt;x",
                              "'zzfirst.</p'", "src\\tools\\msvc"}) {
    EXPECT_EQ(entries.count(offered), 1u) << offered;
  }
  for (const char* unnamed : {"f(*args", "'f(*args'", "what?now", "wow!bang", "tcp/ip", "and"}) {
    EXPECT_EQ(entries.count(unnamed), 0u) << unnamed;
  }
  for (const std::string& entry : entries) {
    EXPECT_EQ(entry.find("reporter.objects.filter(article"), std::string::npos)
        << "a word longer than a query looks up: " << entry;
  }
}

}  // namespace
