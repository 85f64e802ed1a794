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

}  // namespace
