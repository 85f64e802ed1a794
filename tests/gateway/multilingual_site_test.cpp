// A small site in seven languages (French, German, Spanish, Russian, Greek,
// Arabic, Japanese, with entities and "__init__"), searched as a visitor
// would under each shipped language pack: a table of queries and the pages
// each finds, asked on the query port and through the web gateway; every
// page found, shown through the frame program, marks each hit of its query.
// Under the UTF-8 pack a browser shows a highlighted page with its non-ASCII
// title (screenshot under the build folder, browser-screenshots/).
//
// Skipped (with the reason) when lighttpd is not installed; the browser
// check also when Chromium is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/chromium.h"
#include "gateway_test_util.h"
#include "site_world.h"

namespace {

using site_world::Between;
using site_world::HttpAnswer;
using site_world::HttpGet;
using site_world::Lower;
namespace fs = std::filesystem;

const std::string kFixture = std::string(VORN_SOURCE_DIR) + "/tests/gateway/fixtures/multilingual";

// The title each page is listed under (as shown, entities decoded).
const std::map<std::string, std::string> kTitles = {
    {"fr", "Sécurité informatique"}, {"fr_entities", "Réseau local"}, {"de", "Straßen in Köln"},
    {"es", "Mañana"},                {"ru", "Россия"},               {"el", "Ελλάδα"},
    {"ar", "مصر"},                   {"ja", "日本"},                 {"code", "Python __init__ methods"},
};

// A page a query finds, and how many runs of hits its body marks (-1: some).
struct Found {
  std::string page;
  int hits;
};
struct QueryCase {
  std::string query;
  std::vector<Found> utf8;         // under the UTF-8 pack
  std::vector<Found> byDefault;    // under the Default pack (ASCII letters)
};

const std::vector<QueryCase> kQueries = {
    {"sécurité", {{"fr", 2}, {"fr_entities", 1}}, {{"fr", 2}, {"fr_entities", 1}}},
    {"Sécurité", {{"fr", 2}, {"fr_entities", 1}}, {{"fr", 2}, {"fr_entities", 1}}},
    {"réseau", {{"fr", 1}, {"fr_entities", 1}}, {{"fr", 1}, {"fr_entities", 1}}},
    {"voilà", {{"fr", 1}}, {{"fr", 1}}},
    {"local", {{"fr_entities", 1}}, {{"fr_entities", 1}}},
    {"\"Sécurité\"", {{"fr", 1}}, {{"fr", 1}}},
    {"Straße", {{"de", 1}}, {{"de", 1}}},
    {"Größe", {{"de", 1}}, {{"de", 1}}},
    {"niño", {{"es", 1}}, {{"es", 1}}},
    {"España", {{"es", 1}}, {{"es", 1}}},
    {"Москва", {{"ru", 1}}, {}},
    {"Αθήνα", {{"el", 1}}, {}},
    {"القاهرة", {{"ar", 1}}, {}},
    {"東京", {{"ja", 1}}, {}},
    {"__init__", {{"code", 1}}, {{"code", 1}}},
    {"init", {{"code", 1}}, {{"code", 1}}},
    {"x86_64", {{"code", 1}}, {{"code", 1}}},
    {"Routine", {{"code", 1}}, {{"code", 1}}},
    {"25.1.\xC2\xA0Routine", {{"code", 1}}, {{"code", 1}}},
};

// The entities the answer pages write (titles and links are escaped).
std::string Decode(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    text = site_world::ReplaceAll(text, from, to);
  }
  return text;
}

// The documents a result page lists: their titles (decoded) and links.
std::map<std::string, std::string> ResultItems(const std::string& page) {
  std::map<std::string, std::string> items;
  size_t at = 0;
  std::string href;
  while (Between(page, "<A HREF=\"", "\"", href, at, &at)) {
    std::string text;
    if (!Between(page, ">", "</A>", text, at) || text.find('<') != std::string::npos) continue;
    if (href.find("OrvexGetFrame.exe?") == std::string::npos) continue;
    items[Decode(text)] = Decode(href);
  }
  return items;
}

// The pages a result page lists, by fixture name; "?" for an unknown title.
std::set<std::string> PagesOf(const std::string& page) {
  std::set<std::string> pages;
  for (const auto& [title, link] : ResultItems(page)) {
    std::string name = "?" + title;
    for (const auto& [file, known] : kTitles) {
      if (known == title) name = file;
    }
    pages.insert(name);
  }
  return pages;
}

std::set<std::string> Expected(const std::vector<Found>& found) {
  std::set<std::string> pages;
  for (const Found& f : found) pages.insert(f.page);
  return pages;
}

// Runs of hits in the body of a shown document.
int HitRuns(const std::string& document) {
  const std::string lower = Lower(document);
  const size_t body = lower.find("<body");
  int runs = 0;
  for (size_t at = lower.find("<font color=\"red\">", body); body != std::string::npos && at != std::string::npos;
       at = lower.find("<font color=\"red\">", at + 1)) {
    ++runs;
  }
  return runs;
}

class MultilingualSite : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    if (site_world::FindLighttpd().empty()) s_skip = "lighttpd is not installed (scripts/setup.sh installs it)";
  }
  static void TearDownTestSuite() {
    s_worlds.clear();
    for (const std::string& dir : s_dirs) fs::remove_all(dir);
    s_dirs.clear();
  }
  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << "Skipped: " << s_skip;
    std::unique_ptr<site_world::SiteWorld>& world = s_worlds[GetParam()];
    if (world == nullptr) {
      const std::string dir = gateway_test::MakeTempFolder("multilingual-site");
      s_dirs.push_back(dir);
      world = std::make_unique<site_world::SiteWorld>(dir, kFixture, "langs", GetParam());
    }
    ASSERT_TRUE(world->Ready()) << world->Problem();
    m_world = world.get();
  }

  const std::vector<Found>& Wanted(const QueryCase& c) const { return GetParam() == "UTF-8" ? c.utf8 : c.byDefault; }

  // A search of field 0 straight on the query port.
  std::string AskQueryPort(const std::string& text) const {
    const std::vector<std::string> lines = {"1", "langs", "0", "0", "1", "20", "0", text};
    std::string request;
    for (const std::string& line : lines) request += line + "\n";
    return site_world::Exchange(m_world->QueryPort(), request);
  }

  // The shown document behind a result link: the frame program's frameset,
  // then its document frame.
  std::string ShowDocument(const std::string& link) const {
    const HttpAnswer frames = HttpGet(m_world->HttpPort(), link);
    std::string document;
    if (frames.status != 200 || !Between(frames.body, "<FRAME NAME=\"searchmain\" SRC=\"", "\"", document)) return {};
    const HttpAnswer shown = HttpGet(m_world->HttpPort(), "/cgi-bin/" + Decode(document));
    return shown.status == 200 ? shown.body : std::string();
  }

  static inline std::string s_skip;
  static inline std::map<std::string, std::unique_ptr<site_world::SiteWorld>> s_worlds;
  static inline std::vector<std::string> s_dirs;
  site_world::SiteWorld* m_world = nullptr;
};

TEST_P(MultilingualSite, QueryPortFindsThePagesOfEachQuery) {
  for (const QueryCase& c : kQueries) {
    SCOPED_TRACE(c.query);
    const std::string answer = AskQueryPort(c.query);
    EXPECT_EQ(PagesOf(answer), Expected(Wanted(c))) << answer;
  }
}

TEST_P(MultilingualSite, GatewayFindsThePagesAndTheirDocumentsMarkEveryHit) {
  for (const QueryCase& c : kQueries) {
    SCOPED_TRACE(c.query);
    const HttpAnswer list = m_world->Search(c.query, 20);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(PagesOf(list.body), Expected(Wanted(c))) << list.body;
    const std::map<std::string, std::string> items = ResultItems(list.body);
    for (const Found& f : Wanted(c)) {
      SCOPED_TRACE(f.page);
      const auto item = items.find(kTitles.at(f.page));
      if (item == items.end()) continue;  // reported above
      const std::string document = ShowDocument(item->second);
      ASSERT_FALSE(document.empty()) << item->second;
      if (f.hits < 0) {
        EXPECT_GT(HitRuns(document), 0) << document;
      } else {
        EXPECT_EQ(HitRuns(document), f.hits) << document;
      }
    }
  }
}

// A wildcard term offers each word it matches once (a heading of one word
// is stored as the word and as an expression), and the ticked word finds
// its pages, marked.
TEST_P(MultilingualSite, WildcardOffersEachWordOnce) {
  const HttpAnswer offer = m_world->Search("sécu*", 20);
  ASSERT_EQ(offer.status, 200);
  std::vector<std::string> boxes;
  size_t at = 0;
  std::string value;
  while (Between(offer.body, "type=\\\"checkbox\\\" name=\\\"chk", "\\\">", value, at, &at)) boxes.push_back(value);
  const std::string word = GetParam() == "UTF-8" ? "sécurité" : "sécurit";
  ASSERT_EQ(boxes, std::vector<std::string>{"0\\\" value=\\\"f000_sécu*_" + word}) << offer.body;
  const HttpAnswer list = site_world::HttpPost(
      m_world->HttpPort(), "/cgi-bin/Gallun.exe",
      site_world::FormBody({{"qtype", "6"}, {"dbid", "langs"}, {"resNo", "0"}, {"maxfieldno", "0"},
                            {"f000", "sécu*"}, {"titleCount", "20"}, {"chkno", "1"}, {"chk0", "f000_sécu*_" + word}}));
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(PagesOf(list.body), (std::set<std::string>{"fr", "fr_entities"})) << list.body;
  const std::map<std::string, std::string> items = ResultItems(list.body);
  const auto fr = items.find(kTitles.at("fr"));
  ASSERT_NE(fr, items.end());
  EXPECT_EQ(HitRuns(ShowDocument(fr->second)), 2);
}

// A visitor's result link after more than 1,000 other searches, through
// the gateway: the document, the list's page and the search from the
// list's position are answered as expired, never with another search's
// page or document; the links of a new search show their document.
TEST_P(MultilingualSite, AnOldResultLinkIsAnsweredExpired) {
  if (GetParam() != "UTF-8") GTEST_SKIP() << "checked once, under the UTF-8 pack";
  const auto linkOf = [&](const std::string& query, const std::string& page) {
    const HttpAnswer list = m_world->Search(query, 20);
    const std::map<std::string, std::string> items = ResultItems(list.body);
    const auto item = items.find(kTitles.at(page));
    return item == items.end() ? std::string() : item->second;
  };
  const std::string link = linkOf("Straße", "de");
  ASSERT_FALSE(link.empty());
  ASSERT_NE(ShowDocument(link).find("Köln"), std::string::npos);
  const std::string program = "/cgi-bin/OrvexGetFrame.exe?qtype=3&";
  ASSERT_EQ(link.rfind(program, 0), 0u) << link;
  const std::string rest = link.substr(program.size());
  const std::string pageLink = "/cgi-bin/Gallun.exe?qtype=4&" + rest;
  const std::string searchLink = "/cgi-bin/Gallun.exe?qtype=5&" + rest;
  ASSERT_NE(HttpGet(m_world->HttpPort(), pageLink).body.find(kTitles.at("de")), std::string::npos);

  for (int i = 0; i < 1001; ++i) ASSERT_NE(AskQueryPort("init").find(kTitles.at("code")), std::string::npos) << i;
  const std::string expired = "This search has expired. Please search again.";
  EXPECT_NE(ShowDocument(link).find(expired), std::string::npos);
  for (const std::string& other : {pageLink, searchLink}) {
    const HttpAnswer answer = HttpGet(m_world->HttpPort(), other);
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(expired), std::string::npos) << other;
    EXPECT_NE(answer.body.find("Back to the search form"), std::string::npos) << other;
  }
  const std::string fresh = linkOf("Straße", "de");
  ASSERT_FALSE(fresh.empty());
  EXPECT_NE(fresh, link);
  EXPECT_NE(ShowDocument(fresh).find("Köln"), std::string::npos);
}

// Titles are shown when the pack finds a word in them: under the UTF-8 pack
// any letter counts, under the Default pack only ASCII ones.
TEST_P(MultilingualSite, TitlesWithoutAsciiLetters) {
  const HttpAnswer list = m_world->Search("Москва OR Αθήνα OR القاهرة OR 東京 OR init", 20);
  ASSERT_EQ(list.status, 200);
  const std::set<std::string> pages = PagesOf(list.body);
  if (GetParam() == "UTF-8") {
    EXPECT_EQ(pages, (std::set<std::string>{"ru", "el", "ar", "ja", "code"})) << list.body;
  } else {
    EXPECT_EQ(pages, (std::set<std::string>{"code"})) << list.body;
  }
}

// A dictionary page past the last one is an empty answer, which the gateway
// passes on as an empty page with its header.
TEST_P(MultilingualSite, EmptyAnswerIsAnEmptyPage) {
  EXPECT_EQ(site_world::Exchange(m_world->QueryPort(), "10\nlangs\n1\n100\n50\n"), "");
  const HttpAnswer page =
      site_world::HttpGet(m_world->HttpPort(), "/cgi-bin/Gallun.exe?qtype=10&dbid=langs&fieldNo=1&pageSize=100&pageNo=50");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.body, "");
  EXPECT_NE(page.headers.find("text/plain"), std::string::npos) << page.headers;
}

// The header lines of an answer that say what it is (the web server's own
// date and length left out), one a line, in their order.
std::string AnswerHeaders(const HttpAnswer& answer) {
  std::string kept;
  size_t start = 0;
  while (start < answer.headers.size()) {
    size_t end = answer.headers.find("\r\n", start);
    if (end == std::string::npos) end = answer.headers.size();
    const std::string line = answer.headers.substr(start, end - start);
    const std::string name = Lower(line.substr(0, line.find(':')));
    if (name != "date" && name != "content-length") kept += line + "\n";
    start = end + 2;
  }
  return kept;
}

// HEAD through the web server: the status and the header lines of the GET
// (a shown document's security header too), and no body; for a shown
// document, a frameset, each kind of list and dictionary answer and an
// invalid request alike.
TEST_P(MultilingualSite, HeadGivesTheHeadersOfTheGet) {
  if (GetParam() != "UTF-8") GTEST_SKIP() << "asked once, under the UTF-8 pack";
  const HttpAnswer list = m_world->Search("sécurité", 20);
  ASSERT_EQ(list.status, 200);
  const std::map<std::string, std::string> items = ResultItems(list.body);
  const auto fr = items.find(kTitles.at("fr"));
  ASSERT_NE(fr, items.end()) << list.body;
  const std::string frame = fr->second;  // OrvexGetFrame.exe?qtype=3&...
  std::string document;
  ASSERT_TRUE(Between(HttpGet(m_world->HttpPort(), frame).body, "<FRAME NAME=\"searchmain\" SRC=\"", "\"", document));
  std::string resNo;
  ASSERT_TRUE(Between(frame, "resNo=", "&", resNo)) << frame;
  const std::string gateway = "/cgi-bin/Gallun.exe?";
  const std::vector<std::string> targets = {
      "/cgi-bin/" + Decode(document),
      frame,
      gateway + "qtype=4&dbid=langs&resNo=" + resNo + "&pageNo=0&maxfieldno=-1",
      gateway + "qtype=1&dbid=langs&resNo=0&maxfieldno=0&f000=r%C3%A9seau",
      gateway + "qtype=10&dbid=langs&fieldNo=0&pageSize=10&pageNo=0",
      gateway + "qtype=2&dbid=langs",
      "/cgi-bin/OrvexGetFrame.exe",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const HttpAnswer got = HttpGet(m_world->HttpPort(), target);
    const HttpAnswer head = site_world::Http(m_world->HttpPort(), "HEAD", target);
    ASSERT_EQ(got.status, 200) << got.headers;
    EXPECT_FALSE(got.body.empty());
    EXPECT_EQ(head.status, got.status) << head.headers;
    EXPECT_EQ(AnswerHeaders(head), AnswerHeaders(got));
    EXPECT_EQ(head.body, "");
  }
  const HttpAnswer shown = site_world::Http(m_world->HttpPort(), "HEAD", targets[0]);
  EXPECT_NE(shown.headers.find("Content-Security-Policy: sandbox "), std::string::npos) << shown.headers;
}

// A highlighted page in a browser: its non-ASCII title and its hits.
TEST_P(MultilingualSite, BrowserShowsAHighlightedPageWithItsTitle) {
  if (GetParam() != "UTF-8") GTEST_SKIP() << "shown once, under the UTF-8 pack";
  std::string problem;
  const std::unique_ptr<vorn_test::HeadlessBrowser> browser = vorn_test::StartHeadlessBrowser(problem);
  if (browser == nullptr && problem.find("chromium is not installed") == 0) GTEST_SKIP() << "Skipped: " << problem;
  ASSERT_NE(browser, nullptr) << problem;
  const HttpAnswer list = m_world->Search("sécurité", 20);
  const std::map<std::string, std::string> items = ResultItems(list.body);
  const auto item = items.find(kTitles.at("fr"));
  ASSERT_NE(item, items.end()) << list.body;
  const HttpAnswer frames = HttpGet(m_world->HttpPort(), item->second);
  std::string document;
  ASSERT_TRUE(Between(frames.body, "<FRAME NAME=\"searchmain\" SRC=\"", "\"", document)) << frames.body;
  const std::string url = "http://127.0.0.1:" + std::to_string(m_world->HttpPort()) + "/cgi-bin/" + Decode(document);

  const std::string shots = std::string(VORN_BIN_DIR) + "/../browser-screenshots";
  fs::create_directories(shots);
  const std::string shot = shots + "/multilingual-highlighted.png";
  fs::remove(shot);
  const vorn_test::BrowserPage page = browser->Load(url, {shot, ""});
  ASSERT_TRUE(page.loaded) << page.problem;
  EXPECT_TRUE(fs::exists(shot));
  const std::string& dom = page.dom;
  // The browser read the page as UTF-8: the title is the page's own.
  EXPECT_NE(dom.find("<title>Sécurité informatique</title>"), std::string::npos) << dom;
  EXPECT_NE(Lower(dom).find("<font color=\"red\">sécurité</font>"), std::string::npos) << dom;
}

INSTANTIATE_TEST_SUITE_P(Packs, MultilingualSite, ::testing::Values("UTF-8", "Default"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "UTF-8" ? std::string("Utf8") : info.param;
                         });

}  // namespace
