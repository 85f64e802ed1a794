// The exported search page in a real browser, on the demo's site: the
// PostgreSQL manual as project "pgdoc", its page written by the form writer
// (vornproject form), lighttpd with the gateway, tarvind. Headless Chromium
// (one browser for the suite) loads the page (its DOM holds the form, the
// field inputs and the hidden inputs; the console stays empty), submits a
// search from it (the result page comes back through the gateway), and
// opens the dictionary window, which fills itself from the gateway's
// dictionary answers. Screenshots go
// under the build folder (browser-screenshots/).
//
// Skipped (with the reason) when lighttpd is not installed or the manual
// cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/chromium.h"
#include "common/temp_folder.h"
#include "gateway/manual_site_test.h"
#include "gateway/site_world.h"

namespace {

namespace fs = std::filesystem;
using vorn_test::BrowserPage;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Loads the exported page in a frame of a page of the same site, fills in a
// field, presses the page's Search picture and copies the answer it got into
// the outer page, where the test reads it.
constexpr char kSubmitPage[] = R"(<!DOCTYPE html>
<HTML><BODY>
<IFRAME id="page" src="PAGE" width="1150" height="850"></IFRAME>
<DIV id="answer"></DIV>
<SCRIPT>
var step = 0;
document.getElementById("page").onload = function () {
  var page = this.contentDocument;
  if (step++ === 0) {
    document.getElementById("answer").setAttribute("data-functions",
        typeof this.contentWindow.Dictionary + " " + typeof this.contentWindow.ProximityEditor);
    page.forms["Orvex"].elements["f000"].value = "vacuum freeze";
    page.querySelector("input[type=image]").click();
  } else {
    document.getElementById("answer").innerHTML = page.body.innerHTML;
  }
};
</SCRIPT>
</BODY></HTML>
)";

class FormPageBrowserTest : public site_world::ManualSiteTest {
 protected:
  static void SetUpTestSuite() {
    ManualSiteTest::SetUpTestSuite();
    if (s_world != nullptr) s_browser = vorn_test::StartHeadlessBrowser(s_problem);
  }
  static void TearDownTestSuite() {
    s_browser.reset();
    ManualSiteTest::TearDownTestSuite();
  }

  void SetUp() override {
    ManualSiteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(s_browser, nullptr) << s_problem;
    m_shots = std::string(VORN_BIN_DIR) + "/../browser-screenshots";
    fs::create_directories(m_shots);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(s_world->HttpPort()) + path;
  }

  // A screenshot and the DOM of a page once it has loaded and `readyWhen`
  // (a script expression; none when empty) holds: what its scripts fetch
  // after the load is there. The console must stay empty.
  std::string Load(const std::string& path, const std::string& screenshot, const std::string& readyWhen = "") {
    const std::string shot = m_shots + "/" + screenshot;
    fs::remove(shot);
    const BrowserPage page = s_browser->Load(Url(path), {shot, readyWhen});
    EXPECT_TRUE(page.loaded) << page.problem;
    EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000) << shot;
    EXPECT_EQ(page.console, std::vector<std::string>{}) << path;
    return page.dom;
  }

  static inline std::unique_ptr<vorn_test::HeadlessBrowser> s_browser;
  static inline std::string s_problem;
  std::string m_shots;
};

TEST_F(FormPageBrowserTest, TheExportedPageHoldsTheFormAndItsInputs) {
  const std::string dom = Load(s_world->SearchPage(), "exported-search-page.png");
  EXPECT_TRUE(Has(dom, "<form name=\"Orvex\" action=\"/cgi-bin/Gallun.exe\" method=\"POST\">")) << dom;
  for (const char* input :
       {"<input type=\"hidden\" name=\"qtype\" value=\"1\">", "<input type=\"hidden\" name=\"dbid\" value=\"pgdoc\">",
        "<input type=\"hidden\" name=\"resNo\" value=\"0\">", "<input type=\"hidden\" name=\"maxfieldno\" value=\"002\">",
        "name=\"f000\"", "name=\"f001\"", "name=\"f002\"", "<select id=\"listType\" name=\"listType\">",
        "<input type=\"image\" src=\"Images/searchbutton.gif\""}) {
    EXPECT_TRUE(Has(dom, input)) << input << "\n" << dom;
  }
  // The page's own files are there.
  for (const char* file : {"SearchScreen.js", "SearchNav.html", "Dictionary.html", "Proximity.html",
                           "Images/searchbutton.gif", "Images/ResetButton.gif", "Images/dclosed.gif",
                           "Images/proxass.gif"}) {
    EXPECT_EQ(site_world::HttpGet(s_world->HttpPort(), "/pgdoc/" + std::string(file)).status, 200) << file;
  }
  EXPECT_EQ(site_world::HttpGet(s_world->HttpPort(), "/orvex/WebThemes/Default/search.css").status, 200);
}

TEST_F(FormPageBrowserTest, ASearchSubmittedFromThePageReturnsTheResultPage) {
  std::string wrapper = kSubmitPage;
  wrapper.replace(wrapper.find("PAGE"), 4, s_world->SearchPage());
  site_world::WriteFile(s_dir + "/html/submit-test.html", wrapper);
  // Ready once the answer to the search is copied out of the frame.
  const std::string dom =
      Load("/submit-test.html", "exported-page-search.png", "document.getElementById('answer').innerHTML !== ''");
  EXPECT_TRUE(Has(dom, "data-functions=\"function function\"")) << dom;
  EXPECT_TRUE(Has(dom, "Matching item")) << dom;
  EXPECT_TRUE(Has(dom, "VACUUM")) << dom;
}

TEST_F(FormPageBrowserTest, TheDictionaryWindowListsTheWordsOfAField) {
  // Ready once the page has shown the gateway's answer (where it stands in
  // the list, or why there is none).
  const std::string dom = Load("/pgdoc/Dictionary.html?dbid=pgdoc&fieldNo=1", "exported-page-dictionary.png",
                               "document.getElementById('where').textContent !== ''");
  EXPECT_TRUE(Has(dom, "Page 1 of ")) << dom;
  EXPECT_TRUE(Has(dom, "<li><a href=\"#\">")) << dom;
  const std::string proximity = Load("/pgdoc/Proximity.html", "exported-page-proximity.png");
  EXPECT_TRUE(Has(proximity, "id=\"distance\"")) << proximity;
}

// The wrapper of the dictionary window's test: the window in a frame; once
// it shows its first page, it is sent to page START (as Next from the page
// before), then back one (Previous); what it shows after each goes into
// the outer page.
constexpr char kDictionaryPage[] = R"(<!DOCTYPE html>
<HTML><BODY>
<IFRAME id="window" src="WINDOW" width="500" height="700"></IFRAME>
<DIV id="after-next"></DIV><DIV id="after-previous"></DIV>
<SCRIPT>
var step = 0;
function shown(frame) {
  var where = frame.document.getElementById("where");
  return where.textContent + " | " + frame.document.getElementById("words").innerHTML;
}
var timer = setInterval(function () {
  var frame = document.getElementById("window").contentWindow;
  var where = frame.document && frame.document.getElementById("where");
  if (!where || where.textContent === "") return;
  if (step === 0) {
    where.textContent = "";
    frame.page(START);
  } else if (step === 1) {
    document.getElementById("after-next").textContent = shown(frame);
    where.textContent = "";
    frame.page(frame.pageNo - 1);
  } else {
    document.getElementById("after-previous").textContent = shown(frame);
    clearInterval(timer);
  }
  ++step;
}, 50);
</SCRIPT>
</BODY></HTML>
)";

// The number of a page's entries in the gateway's dictionary answer.
int EntriesOf(const std::string& answer) { return static_cast<int>(std::count(answer.begin(), answer.end(), '\n')) / 2 - 1; }

TEST_F(FormPageBrowserTest, TheDictionaryWindowGoesOnPastPagesWithoutEntries) {
  // A page of 20 entries none of which a search finds (the manual's
  // expressions holding a double quote come first): the gateway answers it
  // without entries.
  int field = -1, empty = -1;
  for (int f = 0; f < 4 && empty < 0; ++f) {
    for (int p = 1; p < 60 && empty < 0; ++p) {
      const std::string path = "/cgi-bin/Gallun.exe?qtype=10&dbid=pgdoc&fieldNo=" + std::to_string(f) +
                               "&pageSize=20&pageNo=";
      const std::string answer = site_world::HttpGet(s_world->HttpPort(), path + std::to_string(p)).body;
      if (answer.empty() || answer == "0\n0\n") break;
      if (EntriesOf(answer) == 0 && EntriesOf(site_world::HttpGet(s_world->HttpPort(), path + std::to_string(p - 1)).body) > 0) {
        field = f;
        empty = p;
      }
    }
  }
  ASSERT_GE(empty, 1) << "no page without entries among the first pages of the manual's dictionaries";
  std::string wrapper = kDictionaryPage;
  wrapper.replace(wrapper.find("WINDOW"), 6, "/pgdoc/Dictionary.html?dbid=pgdoc&fieldNo=" + std::to_string(field));
  wrapper.replace(wrapper.find("START"), 5, std::to_string(empty));
  site_world::WriteFile(s_dir + "/html/dictionary-test.html", wrapper);
  const std::string dom = Load("/dictionary-test.html", "exported-page-dictionary-skip.png",
                               "document.getElementById('after-previous').textContent !== ''");
  // Next from the page before lands on the first page after the run, with
  // entries; Previous from there goes back over the run to the page before.
  std::string afterNext, afterPrevious;
  ASSERT_TRUE(site_world::Between(dom, "<div id=\"after-next\">", "</div>", afterNext)) << dom;
  ASSERT_TRUE(site_world::Between(dom, "<div id=\"after-previous\">", "</div>", afterPrevious)) << dom;
  const int next = std::stoi(afterNext.substr(std::string("Page ").size()));
  EXPECT_GT(next, empty + 1) << afterNext;
  EXPECT_TRUE(Has(afterNext, "&lt;li&gt;")) << afterNext;
  EXPECT_EQ(afterPrevious.rfind("Page " + std::to_string(empty) + " of ", 0), 0u) << afterPrevious;
  EXPECT_TRUE(Has(afterPrevious, "&lt;li&gt;")) << afterPrevious;
}


}  // namespace
