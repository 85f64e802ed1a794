// The whole road a visitor takes, over HTTP on loopback: lighttpd runs the
// gateway, the gateway asks tarvind, tarvind searches a textbase it built
// itself from the PostgreSQL manual. A search from the demo's form finds the
// expected pages, page 2 opens, a document opens through the frame program
// with its hits marked and anchored, and a wildcard search offers its words,
// whose ticked ones search again.
//
// Skipped (with the reason) when lighttpd is not installed or the manual
// cannot be had (see site_world::FindManual).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gateway_test_util.h"
#include "manual_site_test.h"
#include "page_reading.h"
#include "site_world.h"

namespace {

using site_world::Between;
using site_world::HttpAnswer;
using site_world::HttpGet;
using site_world::HttpPost;
using site_world::Lower;
namespace fs = std::filesystem;
using page_reading::Attribute;
using page_reading::CountOf;
using page_reading::DecodeEntities;
using page_reading::InputsOf;
using page_reading::NumberAt;

// Blanks of any kind as one blank, none at the ends.
std::string Squeeze(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The words of a text as the system cuts them: runs between ASCII white
// space and the UTF-8 no-break space, less the bytes before the first and
// after the last ASCII letter or digit, capitals made small (so "pg_trigger"
// is one word, and "20.6.&nbsp;Replication" written as UTF-8 two).
std::set<std::string> WordsOf(const std::string& raw) {
  const std::string text = site_world::ReplaceAll(raw, "\xC2\xA0", " ");
  std::set<std::string> words;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !blank(text[end])) ++end;
    size_t first = i, last = end;
    while (first < last && !alnum(text[first])) ++first;
    while (last > first && !alnum(text[last - 1])) --last;
    if (first < last) words.insert(Lower(text.substr(first, last - first)));
    i = end;
  }
  return words;
}

// The titles of the manual's pages whose title holds all the words, as the
// result page shows them.
std::multiset<std::string> TitlesWithWords(const std::string& manual, const std::vector<std::string>& wanted) {
  std::multiset<std::string> titles;
  for (const auto& entry : fs::directory_iterator(manual)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = site_world::ReadFile(entry.path().string());
    std::string title;
    if (!Between(page, "<title>", "</title>", title, 0, nullptr, true)) continue;
    const std::set<std::string> words = WordsOf(title);
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return words.count(w) != 0; }))
      titles.insert(Squeeze(DecodeEntities(title)));
  }
  return titles;
}

struct Item {
  std::string link;  // as written in the page (entities decoded)
  std::string title;
};

// Every link of a page: its target (entities decoded) and its text.
std::vector<Item> LinksOf(const std::string& page) {
  std::vector<Item> links;
  size_t at = 0;
  std::string href;
  while (Between(page, "<A HREF=\"", "\"", href, at, &at)) {
    std::string text;
    size_t end = at;
    if (!Between(page, ">", "</A>", text, at, &end) || text.find('<') != std::string::npos) continue;
    links.push_back({DecodeEntities(href), Squeeze(DecodeEntities(text))});
  }
  return links;
}

// The result items of a result page: each document link and its text.
std::vector<Item> ItemsOf(const std::string& page) {
  std::vector<Item> items;
  for (const Item& link : LinksOf(page)) {
    if (link.link.find("OrvexGetFrame.exe?") != std::string::npos ||
        link.link.find("Gallun.exe?qtype=3&") != std::string::npos)
      items.push_back(link);
  }
  return items;
}

// The links of a page that ask for another page of the list (query type 4),
// by page number.
std::map<int, std::string> PageLinksOf(const std::string& page) {
  std::map<int, std::string> links;
  size_t at = 0;
  std::string href;
  while (Between(page, "<A HREF=\"", "\"", href, at, &at)) {
    href = DecodeEntities(href);
    const size_t pageNo = href.find("&pageNo=");
    if (href.find("Gallun.exe?qtype=4&") != std::string::npos && pageNo != std::string::npos)
      links[NumberAt(href, pageNo + 8)] = href;
  }
  return links;
}

class SearchSite : public site_world::ManualSiteTest {
 protected:
  // The project's exported search form as the site serves it, filled in and
  // sent as a browser sends it.
  HttpAnswer SubmitSearchForm(const std::map<std::string, std::string>& fill) {
    const HttpAnswer form = HttpGet(Port(), s_world->SearchPage());
    EXPECT_EQ(form.status, 200);
    std::string formTag, action;
    EXPECT_TRUE(Between(form.body, "<FORM ", ">", formTag) && Attribute(formTag, "action", action)) << form.body;
    std::vector<std::pair<std::string, std::string>> fields = InputsOf(form.body);
    for (auto& [name, value] : fields) {
      if (fill.count(name) != 0) value = fill.at(name);
    }
    for (const char* select : {"listType", "titleCount"}) {
      if (fill.count(select) != 0) fields.emplace_back(select, fill.at(select));
    }
    return HttpPost(Port(), action, site_world::FormBody(fields));
  }

};

TEST_F(SearchSite, TitleSearchFindsTheExpectedPagesAndPageTwoOpens) {
  const std::multiset<std::string> expected = TitlesWithWords(s_manual, {"trigger"});
  ASSERT_GT(expected.size(), 10u);
  const HttpAnswer first = SubmitSearchForm({{"f001", "trigger"}, {"listType", "1"}, {"titleCount", "10"}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_NE(first.headers.find("text/html"), std::string::npos);
  ASSERT_EQ(CountOf(first.body), static_cast<int>(expected.size())) << first.body;
  const std::vector<Item> page1 = ItemsOf(first.body);
  ASSERT_EQ(page1.size(), 10u) << first.body;
  EXPECT_NE(first.body.find("Items 1 to 10 displayed"), std::string::npos);

  // Every page of the list, through the page links of the first page.
  std::multiset<std::string> found;
  for (const Item& item : page1) found.insert(item.title);
  const std::map<int, std::string> links = PageLinksOf(first.body);
  ASSERT_EQ(links.size(), (expected.size() + 9) / 10 - 1) << first.body;  // every page but the current one
  ASSERT_EQ(links.count(1), 1u);
  for (const auto& [pageNo, link] : links) {
    const HttpAnswer page = HttpGet(Port(), link);
    ASSERT_EQ(page.status, 200);
    const std::vector<Item> items = ItemsOf(page.body);
    ASSERT_FALSE(items.empty()) << page.body;
    if (pageNo == 1) {
      EXPECT_NE(page.body.find("Items 11 to " + std::to_string(std::min<size_t>(20, expected.size())) + " displayed"),
                std::string::npos)
          << page.body;
      EXPECT_NE(page.body.find("<B>(2)</B>"), std::string::npos);  // the current page
    }
    for (const Item& item : items) found.insert(item.title);
  }
  EXPECT_EQ(found, expected);
}

TEST_F(SearchSite, DocumentOpensInTheFrameWithItsHitsMarkedAndAnchored) {
  const HttpAnswer list = SubmitSearchForm({{"f000", "freeze"}, {"f001", "vacuum"}});
  ASSERT_EQ(list.status, 200);
  std::vector<Item> items = ItemsOf(list.body);
  std::multiset<std::string> titles;
  for (const Item& item : items) titles.insert(item.title);
  ASSERT_EQ(titles, TitlesWithWords(s_manual, {"vacuum"})) << list.body;
  ASSERT_EQ(items.size(), 1u) << list.body;
  EXPECT_EQ(items[0].title, "VACUUM");

  // The project has a toolbar: the link goes to the frame program.
  ASSERT_NE(items[0].link.find("/cgi-bin/OrvexGetFrame.exe?"), std::string::npos) << items[0].link;
  const HttpAnswer frames = HttpGet(Port(), items[0].link);
  ASSERT_EQ(frames.status, 200);
  std::string toolbar, document;
  ASSERT_TRUE(Between(frames.body, "<FRAME NAME=\"toolbar\" SRC=\"", "\"", toolbar)) << frames.body;
  ASSERT_TRUE(Between(frames.body, "<FRAME NAME=\"searchmain\" SRC=\"", "\"", document)) << frames.body;
  EXPECT_NE(frames.body.find("ROWS=\"30,*\""), std::string::npos) << frames.body;  // the form writer's toolbar
  EXPECT_EQ(HttpGet(Port(), DecodeEntities(toolbar)).status, 200);

  // The document frame's source is relative to the frame program's folder.
  const HttpAnswer shown = HttpGet(Port(), "/cgi-bin/" + DecodeEntities(document));
  ASSERT_EQ(shown.status, 200);
  const std::string& page = shown.body;
  EXPECT_NE(page.find("<BASE HREF=\"/docs/sql-vacuum.html\"/>"), std::string::npos);
  EXPECT_EQ(HttpGet(Port(), "/docs/sql-vacuum.html").status, 200);
  // Hits are marked and anchored in order, and the count is told.
  EXPECT_NE(page.find("<A NAME=\"HLN1\"/>"), std::string::npos);
  EXPECT_NE(page.find("<A NAME=\"HLN2\"/>"), std::string::npos);
  EXPECT_NE(Lower(page).find("<font color=\"red\">freeze</font>"), std::string::npos);
  std::string count;
  ASSERT_TRUE(Between(page, "name=\"maxhighlightno\" value=\"", "\"", count));
  const int hits = NumberAt(count, 0);
  EXPECT_GE(hits, 2);
  EXPECT_NE(page.find("<A NAME=\"HLN" + std::to_string(hits) + "\"/>"), std::string::npos);
  EXPECT_EQ(page.find("<A NAME=\"HLN" + std::to_string(hits + 1) + "\"/>"), std::string::npos);
}

TEST_F(SearchSite, WildcardSearchOffersItsWordsAndTheTickedOnesSearchAgain) {
  const HttpAnswer offer = SubmitSearchForm({{"f000", "replicat*"}, {"listType", "1"}, {"titleCount", "50"}});
  ASSERT_EQ(offer.status, 200);
  ASSERT_EQ(CountOf(offer.body), -1) << offer.body;  // not a result page
  const std::vector<std::pair<std::string, std::string>> inputs = InputsOf(offer.body);
  std::map<std::string, std::string> boxes;  // expansion word -> box name
  for (const auto& [name, value] : inputs) {
    if (name.rfind("chk", 0) == 0 && name != "chkno") boxes[value.substr(value.rfind('_') + 1)] = name;
  }
  for (const char* word : {"replicate", "replicated", "replicating", "replication"}) {
    EXPECT_EQ(boxes.count(word), 1u) << word << "\n" << offer.body;
  }

  // The form as a browser sends it: its inputs in page order, only the
  // ticked boxes among them.
  const auto submit = [&](const std::set<std::string>& ticked) {
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& input : inputs) {
      const bool box = input.first.rfind("chk", 0) == 0 && input.first != "chkno";
      if (box && std::none_of(ticked.begin(), ticked.end(),
                              [&](const std::string& word) { return boxes[word] == input.first; }))
        continue;
      sent.push_back(input);
    }
    return HttpPost(Port(), "/cgi-bin/Gallun.exe", site_world::FormBody(sent));
  };
  const auto titles = [](const std::string& page) {
    std::multiset<std::string> found;
    for (const Item& item : ItemsOf(page)) found.insert(item.title);
    return found;
  };

  // Two ticked words search as the two words joined by OR.
  const HttpAnswer two = submit({"replicated", "replicating"});
  const HttpAnswer direct = s_world->Search("replicated OR replicating", 50);
  ASSERT_GT(CountOf(direct.body), 0) << direct.body;
  EXPECT_EQ(CountOf(two.body), CountOf(direct.body)) << two.body;
  EXPECT_EQ(titles(two.body), titles(direct.body));
  const HttpAnswer one = submit({"replicating"});
  EXPECT_EQ(CountOf(one.body), CountOf(s_world->Search("replicating", 50).body)) << one.body;
  EXPECT_LT(CountOf(one.body), CountOf(two.body));

  // No box ticked: the term is searched with every word it matches.
  const HttpAnswer all = submit({});
  EXPECT_GT(CountOf(all.body), CountOf(two.body)) << all.body;
  EXPECT_EQ(CountOf(all.body), CountOf(s_world->Search("replicat*_&A&", 50).body));
}

TEST_F(SearchSite, ErrorsOfTheServerReachTheVisitor) {
  const HttpAnswer missing = HttpGet(Port(), "/cgi-bin/Gallun.exe?qtype=4&dbid=pgdoc&resNo=0&pageNo=0");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, "At least one of query parameters is missing");
  const HttpAnswer expired = HttpGet(Port(), "/cgi-bin/Gallun.exe?qtype=4&dbid=pgdoc&resNo=999&pageNo=0");
  EXPECT_EQ(expired.status, 200);
  EXPECT_NE(expired.body.find("<P>This search has expired. Please search again.</P>"), std::string::npos)
      << expired.body;
  EXPECT_NE(expired.body.find("/pgdoc/pgdoc.html\">Back to the search form</A>"), std::string::npos) << expired.body;
  const HttpAnswer unknown =
      HttpGet(Port(), "/cgi-bin/Gallun.exe?qtype=1&dbid=nobody&resNo=0&maxfieldno=0&f000=table");
  EXPECT_EQ(unknown.body, "Project 'nobody' not found");
  const HttpAnswer invalid = HttpGet(Port(), "/cgi-bin/Gallun.exe?qtype=1&dbid=pgdoc&resNo=0&maxfieldno=0&f000=");
  EXPECT_EQ(invalid.body, "<H3>Invalid query</H3><P>The search has no text in any field.</P>");
}

}  // namespace

namespace {

// The examples of the README's query table, each searched in "All Fields".
TEST_F(SearchSite, TheDocumentedQueryExamplesFindPages) {
  std::map<std::string, int> counts;
  for (const char* query : {"vacuum freeze", "trigger OR rule", "trigger NOT event", "foreign ^ key",
                            "index /w3 unique", "\"VACUUM\"", "\"foreign key\""}) {
    const HttpAnswer list = s_world->Search(query, 10);
    ASSERT_EQ(list.status, 200) << query;
    counts[query] = CountOf(list.body);
    EXPECT_GT(counts[query], 0) << query << "\n" << list.body;
  }
  EXPECT_GT(counts["trigger OR rule"], counts["trigger NOT event"]);
  // Quotes match whole sections: far fewer pages than the words side by side.
  EXPECT_GT(counts["foreign ^ key"], 2 * counts["\"foreign key\""]);
  const std::string readme = site_world::ReadFile(std::string(VORN_SOURCE_DIR) + "/README.md");
  for (const auto& [query, count] : counts) EXPECT_NE(readme.find("`" + query + "`"), std::string::npos) << query;
  // A wildcard offers its words first.
  EXPECT_EQ(CountOf(s_world->Search("replicat*", 10).body), -1);
}

}  // namespace
