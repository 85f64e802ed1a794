// The hit anchors of a highlighted page in a real browser: a page with hits
// inside links (at a link's start and end, within inline elements, in a
// link that wraps over many lines), in headings and in tables, highlighted
// as the server shows it, loaded by headless Chromium from a file. Going to
// "#HLN<n>" as the toolbar does must bring hit n itself to the top of the
// window, and a hit inside a link must still be part of that link.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/chromium.h"
#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"

using vorn::html::VornHTMLWrapper;

namespace hit_anchor_browser {
namespace {

using html_test::HTMLProjectTest;
using html_test::WordMarker;

// Run in the page after its load: goes to each hit by its fragment, as the
// toolbar does, and writes what it finds into the body's "data-hits"
// attribute, one entry per hit: number, the fragment's element, the first
// highlighted element from there on, whether it lies in a link, and how far
// below the window's top it stands. True once done.
constexpr char kVisitHits[] = R"JS((function () {
  if (window.hitVisit) return window.hitVisit.done;
  var visit = window.hitVisit = {done: false, results: []};
  var count = parseInt(document.forms['documentform'].elements['maxhighlightno'].value, 10);
  var n = 0;
  function hitFrom(target) {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    walker.currentNode = target;
    for (var node = walker.nextNode(); node; node = walker.nextNode())
      if (node.tagName === 'FONT') return node;
    return null;
  }
  function measure() {
    var target = document.querySelector(':target');
    var hit = target ? hitFrom(target) : null;
    visit.results.push([n, target ? target.tagName : 'none', hit ? hit.textContent : 'none',
                        hit && hit.closest('a[href]') ? 'link' : 'text',
                        hit ? Math.round(hit.getBoundingClientRect().top) : -9999].join(':'));
    next();
  }
  function next() {
    if (++n > count) {
      document.body.setAttribute('data-hits', visit.results.join(' '));
      visit.done = true;
      return;
    }
    location.hash = 'HLN' + n;
  }
  window.addEventListener('hashchange', function () { setTimeout(measure, 0); });
  next();
  return false;
})())JS";

struct Visited {
  int number = 0;
  std::string element;
  std::string text;
  std::string where;
  int top = 0;
};

std::vector<Visited> ReadVisits(const std::string& dom) {
  std::vector<Visited> visits;
  const std::string key = "data-hits=\"";
  const std::size_t at = dom.find(key);
  if (at == std::string::npos) return visits;
  const std::size_t end = dom.find('"', at + key.size());
  std::istringstream entries(dom.substr(at + key.size(), end - at - key.size()));
  std::string entry;
  while (entries >> entry) {
    std::vector<std::string> fields;
    std::istringstream parts(entry);
    for (std::string part; std::getline(parts, part, ':');) fields.push_back(part);
    if (fields.size() != 5) continue;
    visits.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3], std::stoi(fields[4])});
  }
  return visits;
}

class HitAnchorBrowserTest : public HTMLProjectTest {
 protected:
  static void SetUpTestSuite() { s_browser = vorn_test::StartHeadlessBrowser(s_problem); }
  static void TearDownTestSuite() { s_browser.reset(); }

  static inline std::unique_ptr<vorn_test::HeadlessBrowser> s_browser;
  static inline std::string s_problem;
};

TEST_F(HitAnchorBrowserTest, EachFragmentBringsItsHitToTheTop) {
  ASSERT_NE(s_browser, nullptr) << s_problem;
  VornHTMLWrapper wrapper(Cfg(), 0);
  wrapper.Initialize();
  WordMarker create({"create"});
  VornHighlightWrapper request;
  request.SetSearch(&create);
  const std::string fixture = std::string(VORN_SOURCE_DIR) + "/tests/html/fixtures/hits-in-links.html";
  request.SetURL("file://" + fixture);
  VornParseFile* parser = wrapper.GetHighlightParser();
  parser->SetHighlightWrapper(&request);
  ASSERT_EQ(parser->Parse(html_test::ReadFile(fixture).c_str()), 1);
  const std::string page = Path("hits-in-links.html");
  html_test::WriteFile(page, parser->GetOutput()->GetOutputBuffer());
  wrapper.FreeHighlightParser(parser);
  const int hits = request.GetHighlightNumber();
  ASSERT_EQ(hits, 15);

  vorn_test::PageOptions options;
  options.readyWhen = kVisitHits;
  const vorn_test::BrowserPage loaded = s_browser->Load("file://" + page, options);
  ASSERT_TRUE(loaded.loaded) << loaded.problem;
  EXPECT_EQ(loaded.console, std::vector<std::string>{});
  const std::vector<Visited> visits = ReadVisits(loaded.dom);
  ASSERT_EQ(visits.size(), static_cast<std::size_t>(hits)) << loaded.dom;
  int inLinks = 0, spans = 0;
  for (const Visited& visit : visits) {
    SCOPED_TRACE("hit " + std::to_string(visit.number));
    EXPECT_EQ(visit.text == "create" || visit.text == "Create" || visit.text == "CREATE", true) << visit.text;
    // Scrolled to the top of the window, give or take a pixel or two (a
    // line lower when the anchor stood before a break).
    EXPECT_GE(visit.top, -2);
    EXPECT_LE(visit.top, 8);
    // Inside a link the anchor is an element that keeps the link whole.
    if (visit.where == "link") {
      ++inLinks;
      EXPECT_EQ(visit.element, "SPAN");
    }
    if (visit.element == "SPAN") ++spans;
  }
  EXPECT_EQ(inLinks, 11) << loaded.dom;
  EXPECT_EQ(spans, 12);  // and the hit in the page's own named anchor
}

}  // namespace
}  // namespace hit_anchor_browser
