// A crawled page shown through the search site must not act as the search
// site: headless Chromium loads a document whose script reads the search
// page (same origin) and writes what it got into the page. Served as the
// site's document answer, the script never runs and the page's own bytes are
// unchanged; the same page served plainly by the web server shows that the
// script would have run and read the search page.
//
// Skipped (with the reason) when lighttpd or Chromium is not installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/chromium.h"
#include "site_world.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace sandbox_browser {
namespace {

using site_world::HttpAnswer;
using site_world::HttpGet;

const std::string kFixture = std::string(VORN_SOURCE_DIR) + "/tests/gateway/fixtures/sandbox";

std::string DecodeAmpersands(std::string text) { return site_world::ReplaceAll(text, "&amp;", "&"); }

// The first link of the page whose target holds `part`; empty when none.
std::string LinkWith(const std::string& page, const std::string& part) {
  for (size_t at = page.find("HREF=\""); at != std::string::npos; at = page.find("HREF=\"", at + 1)) {
    const size_t begin = at + 6;
    const size_t end = page.find('"', begin);
    if (end == std::string::npos) break;
    const std::string link = page.substr(begin, end - begin);
    if (link.find(part) != std::string::npos) return DecodeAmpersands(link);
  }
  return {};
}

class SandboxBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_browser = vorn_test::StartHeadlessBrowser(s_problem);
    if (s_browser == nullptr) return;
    s_dir = vorn_test::MakeTempFolder("sandbox-site");
    s_world = std::make_unique<site_world::SiteWorld>(s_dir, kFixture, "sandbox");
  }
  static void TearDownTestSuite() {
    s_world.reset();
    s_browser.reset();
  }

  void SetUp() override {
    if (s_browser == nullptr && s_problem.find("chromium is not installed") == 0) GTEST_SKIP() << s_problem;
    ASSERT_NE(s_browser, nullptr) << s_problem;
    if (!s_world->Ready()) {
      if (s_world->Problem().find("lighttpd is not installed") == 0) GTEST_SKIP() << s_world->Problem();
      FAIL() << s_world->Problem();
    }
  }

  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(s_world->HttpPort()) + target;
  }
  // The page as the browser left it once it had loaded.
  std::string Dom(const std::string& target) const {
    const vorn_test::BrowserPage page = s_browser->Load(Url(target));
    EXPECT_TRUE(page.loaded) << page.problem;
    return page.dom;
  }

  static inline std::unique_ptr<vorn_test::HeadlessBrowser> s_browser;
  static inline std::string s_problem;
  static inline std::string s_dir;
  static inline std::unique_ptr<site_world::SiteWorld> s_world;
};

TEST_F(SandboxBrowserTest, AShownDocumentsScriptCannotReadTheSearchSite) {
  const HttpAnswer list = s_world->Search("zebrafinch");
  ASSERT_EQ(list.status, 200) << list.body;
  std::string frame = LinkWith(list.body, "qtype=3");
  ASSERT_FALSE(frame.empty()) << list.body;
  // The document answer itself, as the frame asks it from the gateway.
  const size_t program = frame.find("OrvexGetFrame.exe");
  if (program != std::string::npos) frame.replace(program, std::string("OrvexGetFrame.exe").size(), "Gallun.exe");
  const std::string document = frame.substr(frame.find("/cgi-bin/"));

  const HttpAnswer shown = HttpGet(s_world->HttpPort(), document);
  ASSERT_EQ(shown.status, 200) << shown.headers;
  EXPECT_NE(shown.headers.find("Content-Security-Policy: sandbox"), std::string::npos) << shown.headers;
  // The page's bytes are left as they were: its script is still there.
  EXPECT_NE(shown.body.find("request.open(\"GET\", \"/sandbox/sandbox.html\", false);"), std::string::npos);

  // Served plainly, the script runs and reads the search page...
  const std::string plain = Dom("/docs/hostile.html");
  ASSERT_NE(plain.find(">SCRIPT-RAN READ-SEARCH-SITE:200:true"), std::string::npos) << plain;
  // ...shown by the search site, it does nothing.
  const std::string sandboxed = Dom(document);
  ASSERT_NE(sandboxed.find("zebrafinch"), std::string::npos) << sandboxed;
  EXPECT_NE(sandboxed.find(">untouched<"), std::string::npos) << sandboxed;
  EXPECT_EQ(sandboxed.find(">SCRIPT-RAN"), std::string::npos) << sandboxed;  // (the script's own text holds the word)

  // A page of the site (as the toolbar is) still reads the shown document's
  // hit count, and finds its script never ran.
  vorn_test::WriteFile(s_dir + "/html/probe.html",
                       "<HTML><BODY><P ID=\"seen\">nothing</P><IFRAME ID=\"doc\" SRC=\"" + document +
                           "\"></IFRAME><SCRIPT>\n"
                           "document.getElementById('doc').onload = function () {\n"
                           "  var shown = document.getElementById('doc').contentDocument;\n"
                           "  var said = 'HITS:' + shown.forms['documentform'].elements['maxhighlightno'].value;\n"
                           "  said += ' OUT:' + shown.getElementById('out').textContent;\n"
                           "  document.getElementById('seen').textContent = said;\n"
                           "};\n</SCRIPT></BODY></HTML>\n");
  const std::string probe = Dom("/probe.html");
  const size_t hits = probe.find("HITS:");
  ASSERT_NE(hits, std::string::npos) << probe;
  EXPECT_TRUE(probe[hits + 5] >= '1' && probe[hits + 5] <= '9') << probe;
  EXPECT_NE(probe.find(" OUT:untouched", hits), std::string::npos) << probe;
}

// The point (window pixels) at the middle of an element of one frame of
// the frameset; `element` is a script expression over that frame's
// document `d`.
std::string PointOf(const std::string& frame, const std::string& element) {
  return "(function () { var f = document.getElementsByName('" + frame +
         "')[0]; var d = f.contentDocument;"
         " var e = " + element + "; e.scrollIntoView({block: 'center'});"
         " var fr = f.getBoundingClientRect(); var r = e.getBoundingClientRect();"
         " return [fr.left + f.clientLeft + r.left + r.width / 2, fr.top + f.clientTop + r.top + r.height / 2]; })()";
}

// A result link opens the toolbar over the shown document. A visitor who
// clicks a link of the document leaves the frameset for the page it names
// (the server aims every link of a shown document at the whole window);
// the document's script link still runs nothing, and the toolbar still
// moves between the document's hits.
TEST_F(SandboxBrowserTest, AShownDocumentsLinkOpensOnAClick) {
  const HttpAnswer list = s_world->Search("zebrafinch");
  ASSERT_EQ(list.status, 200) << list.body;
  const std::string link = LinkWith(list.body, "qtype=3");
  ASSERT_NE(link.find("OrvexGetFrame.exe"), std::string::npos) << link;  // the site has a toolbar
  vorn_test::PageOptions framed;
  framed.readyWhen =
      "frames['searchmain'].document.forms['documentform'] &&"
      " document.getElementsByName('toolbar')[0].contentDocument.readyState == 'complete'";
  const vorn_test::BrowserPage page = s_browser->Load(Url(link.substr(link.find("/cgi-bin/"))), framed);
  std::string problem;
  ASSERT_TRUE(page.loaded) << page.problem;
  const auto click = [&](const std::string& frame, const std::string& element) {
    problem.clear();
    const vorn_test::JsonValue point = s_browser->Evaluate(PointOf(frame, element), problem);
    if (problem.empty()) s_browser->Click(point[size_t{0}].Number(), point[size_t{1}].Number(), problem);
  };

  // The toolbar's hit buttons move the document between its hits.
  const double hits =
      s_browser->Evaluate("+frames['searchmain'].document.forms['documentform'].elements['maxhighlightno'].value",
                          problem)
          .Number();
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_GE(hits, 2) << page.dom;
  const std::string button = "[...d.querySelectorAll('button')].find(b => b.textContent == '";
  for (const auto& [name, hash] : std::vector<std::pair<std::string, std::string>>{
           {"Hit >", "#HLN1"}, {"Hit >", "#HLN2"}, {"< Hit", "#HLN1"}}) {
    click("toolbar", button + name + "')");
    ASSERT_TRUE(problem.empty()) << problem;
    EXPECT_TRUE(s_browser->WaitUntilTrue("frames['searchmain'].location.hash == '" + hash + "'", problem))
        << name << ": " << problem;
  }

  // The document's script link, clicked: it runs nothing.
  // (The browser says it blocked the script, as it did for the page's own
  // script when the page loaded.)
  const size_t before = s_browser->Console().size();
  click("searchmain", "[...d.links].find(a => a.href.startsWith('javascript:'))");
  ASSERT_TRUE(problem.empty()) << problem;
  s_browser->WaitForConsole("Blocked script execution", before, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  problem.clear();
  EXPECT_EQ(s_browser->Evaluate("document.title", problem).Text(), "Document");
  EXPECT_EQ(s_browser->Evaluate("frames['searchmain'].document.title", problem).Text(), "Hostile zebrafinch page");

  // The document's link, clicked: the window shows the page it names.
  click("searchmain", "d.getElementById('plain')");
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_TRUE(s_browser->WaitForTopNavigation("/docs/plain.html", problem)) << problem;
  EXPECT_TRUE(s_browser->WaitUntilTrue("document.title == 'Plain page'", problem)) << problem;
}

}  // namespace

}  // namespace sandbox_browser
