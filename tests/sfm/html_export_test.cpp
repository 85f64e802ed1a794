// The HTML export: the page of the default screen byte for byte (with small
// fixture templates), the web files beside it, escaping, and what a hostile
// form set cannot do.
#include <gtest/gtest.h>

#include <unistd.h>

#include "sfm/export_files.h"
#include "sfm/form_set.h"
#include "sfm/html_export.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/write_form.h"
#include "sfm_test_util.h"

namespace {

using namespace vorn::calvora;
namespace fs = std::filesystem;
using sfm_test::FormWriterTest;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the whole export through WriteProjectForm and then compares exact bytes, so a change in
// line endings, attribute order or blanks fails here. The small web files show the placeholders of
// their templates already filled in.
TEST_F(FormWriterTest, TheDefaultScreenExportsByteForByteWithItsWebFiles) {
  MakeProject(sfm_test::ThreeFields());
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  sfm_test::ExpectGolden(ReadFile(Path("html/Docs/Docs.html")), "default_screen.html");

  EXPECT_EQ(ReadFile(Path("html/Docs/SearchNav.html")),
            "<A href=\"/cgi-bin/Gallun.exe\">list</A> <A href=\"Docs.html\">search</A>\n");
  EXPECT_EQ(ReadFile(Path("html/Docs/SearchScreen.js")), "var root = \"/cgi-bin\";\n");
  EXPECT_FALSE(fs::exists(Path("html/Docs/SearchNav2.html")));  // no template: skipped
  EXPECT_EQ(ReadFile(Path("html/Docs/readme.txt")), "copied as it is\n");
  EXPECT_EQ(ReadFile(Path("html/Docs/Images/dclosed.gif")),
            ReadFile(sfm_test::Fixture("appdata/To HTML Root/Images/dclosed.gif")));
  EXPECT_EQ(ReadFile(Path("project/orvex_resultlist.html")), "<LINK href=\"/orvex/WebThemes/Default/list.css\">\n");
  // One file carries four filled values: the picture address, the theme path, the page address and
  // the program path. It lands in the project folder, not beside the page under html.
  EXPECT_EQ(ReadFile(Path("project/wild_exp.htm")),
            "http://www.example.com/search/Docs/Images /orvex/WebThemes/Default "
            "http://www.example.com/search/Docs/Docs.html /cgi-bin\n");
  // The mask keeps a single permission bit. An account other than the owner's, as a web server
  // often has, needs it to read the page.
  EXPECT_EQ((fs::status(Path("html/Docs/Docs.html")).permissions() & fs::perms::others_read), fs::perms::others_read);
  // Loading the settings afresh from disk proves that the toolbar values were saved, not merely
  // set in memory.
  CVornFileCFG reread;
  ASSERT_TRUE(reread.Load(Path("project/Docs.cfg")));
  EXPECT_EQ(reread.GetToolbarURL(), "http://www.example.com/search/Docs/SearchNav.html");
  EXPECT_EQ(reread.GetToolbarSize(), "30");

  // An existing page is overwritten without a question.
  WriteFile(Path("html/Docs/Docs.html"), "old");
  // The second run must return 1 as well, and the page must match the fixture again, so nothing of
  // "old" may survive.
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  EXPECT_EQ(ReadFile(Path("html/Docs/Docs.html")), ReadFile(sfm_test::Fixture("default_screen.html")));
}

// Of the fields 0, 5, 9 and 12 the last is not indexed, so it gets no input and does not count
// towards the maximum. That leaves 9, written with three digits as "009". Field number 0 is valid
// and must still get its "f000".
TEST_F(FormWriterTest, HiddenFieldsCarryTheHighestSearchableFieldNumber) {
  MakeProject({{"A", "A", 0, FIELDRULE_EXPRESSIONS},
               {"B", "B", 5, FIELDRULE_EXPRESSIONS},
               {"C", "C", 9, FIELDRULE_EXPRESSIONS},
               {"D", "D", 12, FIELDRULE_NOINDEX}});
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  const std::string page = ReadFile(Path("html/Docs/Docs.html"));
  EXPECT_TRUE(Has(page, "name=\"maxfieldno\" value=\"009\"")) << page;
  for (const char* input : {"name=\"f000\"", "name=\"f005\"", "name=\"f009\""}) EXPECT_TRUE(Has(page, input)) << input;
  EXPECT_FALSE(Has(page, "name=\"f012\""));
}

// Taking the part after the point for an extension would turn "my.docs" into "my". The folder, the
// page name, both links and the hidden dbid must therefore all keep the full name.
TEST_F(FormWriterTest, AProjectNameWithAPointKeepsItsNameInThePageAndLinks) {
  MakeProject(sfm_test::OneField(), 0, "my.docs");
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  EXPECT_TRUE(fs::exists(Path("html/my.docs/my.docs.html")));
  EXPECT_TRUE(Has(ReadFile(Path("html/my.docs/SearchNav.html")), "href=\"my.docs.html\""));
  EXPECT_TRUE(Has(ReadFile(Path("project/wild_exp.htm")), "/my.docs/my.docs.html"));
  const std::string page = ReadFile(Path("html/my.docs/my.docs.html"));
  EXPECT_TRUE(Has(page, "name=\"dbid\" value=\"my.docs\""));
}

TEST_F(FormWriterTest, TheToolbarIsSetEvenWhenATemplateIsMissing) {
  // A template is about to be deleted, so the test works on its own copy and leaves the shared
  // fixture whole for the other tests. The "Data" setting must point to the copy before the export
  // runs.
  fs::copy(sfm_test::Fixture("appdata"), Path("appdata"), fs::copy_options::recursive);
  fs::remove(Path("appdata/To Database/wild_exp.htm"));
  SetSetting("Data", Path("appdata"));
  MakeProject(sfm_test::OneField());
  // Without wild_exp.htm the result is 0, whereas the absent SearchNav2.html in the first test
  // still gave 1. The page and the toolbar settings must be written in spite of the failure.
  EXPECT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 0);
  EXPECT_TRUE(fs::exists(Path("html/Docs/Docs.html")));
  CVornFileCFG reread;
  ASSERT_TRUE(reread.Load(Path("project/Docs.cfg")));
  EXPECT_EQ(reread.GetToolbarURL(), "http://www.example.com/search/Docs/SearchNav.html");
}

// A form set made by hand, exported by hand.
class HandMadeExport : public FormWriterTest {
 protected:
  void SetUp() override {
    FormWriterTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would go on with a half-prepared fixture.
    if (HasFatalFailure()) return;
    MakeProject({{"Title", "Title", 7, FIELDRULE_EXPRESSIONS}, {"<i>Body</i> & \"more\"", "B", 8, FIELDRULE_EXPRESSIONS}});
    m_formSet = std::make_unique<VornFileSFM>(project_.get(), fields_.get());
    m_formSet->SetExportDirectory(Path("html/Docs"));
    auto screen = std::make_unique<VornSearchScreen>(m_formSet.get(), "Docs", 600, 300, 0, "Arial", "Tahoma", 9,
                                                     "Search <Docs> & \"more\"", "");
    // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
    m_screen = screen.get();
    m_formSet->InsertScreen(std::move(screen), -1);
  }

  // The ID uses the number of controls before the insertion, so the first edit is "E0" and IDs
  // stay distinct as controls are added. The new control goes last and is fetched back from the
  // screen, because its unique_ptr has been given away.
  VornSearchEdit* AddEdit(int field, int width, int fontSize, const std::string& text) {
    ControlParams params;
    params.id = "E" + std::to_string(m_screen->GetControlCount());
    params.field = field;
    params.width = width;
    params.fontSize = fontSize;
    params.text = text;
    m_screen->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
    return dynamic_cast<VornSearchEdit*>(m_screen->GetControl(m_screen->GetControlCount() - 1));
  }
  void AddButton(const CWebAction& action, const std::string& text) {
    ControlParams params;
    params.id = "B" + std::to_string(m_screen->GetControlCount());
    params.text = text;
    m_screen->InsertControl(std::make_unique<VornSearchButton>(params, nullptr, action, 0), -1);
  }
  // Builds the page into a string with a new exporter each time, so a test can look at the markup
  // without reading an exported file. The mode selects the layout; the positional test passes 3.
  std::string Page(int mode = 1) {
    CSfmToHtml exporter(fields_.get(), project_.get(), mode, Settings());
    std::string page;
    exporter.BuildPage(*m_screen, page);
    return page;
  }

  std::unique_ptr<VornFileSFM> m_formSet;
  // Borrowed from m_formSet, which was handed the screen; it must not be used after the form set
  // is gone.
  VornSearchScreen* m_screen = nullptr;
};

// Hostile text goes into the title, a value, a label and a script, each with its own escaping. The
// label comes from the title of field 8, found through the edit's field number.
TEST_F(HandMadeExport, EveryTextIsEscapedForItsPlace) {
  AddEdit(7, 150, 9, "\"><script>alert(1)</script>");
  AddEdit(8, 150, 0, "plain");
  AddButton(CWebAction(CWebAction::OPEN_URL, "javascript:alert(\"x\")'; y", -1, -1, ""), "Go \"there\"");
  AddButton(CWebAction("Something", "", -1, -1, ""), "Other");
  const std::string page = Page();
  EXPECT_TRUE(Has(page, "<TITLE>Search &lt;Docs&gt; &amp; &quot;more&quot;</TITLE>")) << page;
  // The box size is width divided by font size, rounded down: 150 / 9 gives 16. In the next check,
  // 150 / 10 gives 15.
  EXPECT_TRUE(Has(page, "name=\"f007\" size=\"16\" value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""));
  EXPECT_TRUE(Has(page, "name=\"f008\" size=\"15\" value=\"plain\""));  // font size 0: the default 10
  EXPECT_TRUE(Has(page, "<LABEL>&lt;i&gt;Body&lt;/i&gt; &amp; &quot;more&quot;</LABEL>"));
  // The address is escaped twice, first with backslashes for the script string and then as HTML
  // for the attribute. A browser undoes the HTML layer first, so the script still sees \" and \'
  // and neither quote ends the string or the attribute early.
  EXPECT_TRUE(Has(page,
                  "<INPUT name=\"Go &quot;there&quot;\" onClick='window.location.href=\"javascript:alert(\\&quot;x\\&quot;)"
                  "\\&#39;; y\";' type=\"button\" value=\"Go &quot;there&quot;\">\r\n"))
      << page;
  // An action the exporter does not know yields a button without onClick; the two blanks mark the
  // place where it would stand.
  EXPECT_TRUE(Has(page, "<INPUT name=\"Other\"  type=\"button\" value=\"Other\">\r\n"));
  EXPECT_FALSE(Has(page, "<script>"));
}

// The five controls form two rows of two with a label below, so the layout has to split the screen
// both across and down.
TEST_F(HandMadeExport, APositionalLayoutWritesEachControlOnceInNestedTables) {
  m_screen->InsertControl(std::make_unique<VornSearchList>(), -1);
  // Index 0 is the list only because it was inserted first into an empty screen; the edit that
  // follows is index 1.
  m_screen->GetControl(0)->SetRect(10, 10, 100, 20);
  AddEdit(7, 100, 10, "");
  m_screen->GetControl(1)->SetRect(200, 10, 100, 20);
  auto combo = std::make_unique<VornSearchComboSearches>();
  combo->SetField(7);
  combo->SetItems({"All <b>", "Some"});
  combo->SetRect(10, 100, 100, 20);
  m_screen->InsertControl(std::move(combo), -1);
  auto bitmapButton = std::make_unique<VornSearchBitmapButton>();
  bitmapButton->SetRect(200, 100, 50, 20);
  m_screen->InsertControl(std::move(bitmapButton), -1);
  auto label = std::make_unique<VornSearchLabel>();
  label->SetTextValue("Read <this>");
  label->SetHREF("help.html?a=1&b=2");
  label->SetRect(10, 200, 100, 20);
  m_screen->InsertControl(std::move(label), -1);
  const std::string page = Page(3);
  // Counts occurrences, because Has would not notice a control written twice by neighbouring table
  // cells.
  const auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<!-- SEARCH LIST IS UNSUPPORTED -->"), 1u) << page;
  EXPECT_EQ(count("<!-- BITMAP BUTTON IS UNSUPPORTED -->"), 1u);
  EXPECT_EQ(count("name=\"f007\""), 1u);
  // The combo shares field 7 with the edit but is named "007" without the "f", so the count of
  // "f007" above stays at one.
  EXPECT_EQ(count("<SELECT name=\"007\">"), 1u);
  EXPECT_TRUE(Has(page, "\t<OPTION value=\"All &lt;b&gt;\">All &lt;b&gt;</OPTION>\r\n"));
  EXPECT_TRUE(Has(page, "<LABEL><A href=\"help.html?a=1&amp;b=2\">Read &lt;this&gt;</A></LABEL>\r\n"));
  EXPECT_TRUE(Has(page, "<TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" BORDER=\"0\" WIDTH=\"600\" HEIGHT=\"300\">"));
  // The slash keeps "<TABLE" from matching a closing tag, so equal counts mean that as many tables
  // are closed as opened.
  EXPECT_EQ(count("<TABLE"), count("</TABLE>"));
}

// The page is written to its end before the export reports 0, but the web files that would follow
// it are not.
TEST_F(HandMadeExport, AScreenWithoutControlsFailsTheExportAfterItsPage) {
  CSfmToHtml exporter(fields_.get(), project_.get(), 1, Settings());
  EXPECT_EQ(exporter.Export(*m_formSet), 0);
  const std::string page = ReadFile(Path("html/Docs/Docs.html"));
  EXPECT_TRUE(Has(page, "</FORM>\r\n</BODY></HTML>\r\n"));
  EXPECT_FALSE(fs::exists(Path("html/Docs/SearchNav.html")));
}

TEST_F(HandMadeExport, ScreenIdsAndPicturesCannotReachOutsideTheExportFolder) {
  // The screen needs at least one control, or the export would return 0 for that reason alone.
  AddEdit(7, 100, 10, "");
  fs::create_directories(Path("pictures"));
  fs::copy_file(sfm_test::Fixture("appdata/To HTML Root/Images/dclosed.gif"), Path("pictures/real.gif"));
  WriteFile(Path("pictures/fake.gif"), "not a picture");
  // The link leads to a genuine picture, so only its being a link can keep it from being copied.
  fs::create_symlink(Path("pictures/real.gif"), Path("pictures/link.gif"));
  for (const char* name : {"real.gif", "fake.gif", "link.gif"}) {
    auto bitmap = std::make_unique<VornSearchBitmap>();
    bitmap->SetPicture(Path(std::string("pictures/") + name));
    m_screen->InsertControl(std::move(bitmap), -1);
  }
  m_screen->SetBackgroundPicture(Path("pictures/.."));
  CSfmToHtml exporter(fields_.get(), project_.get(), 1, Settings());
  // A refused picture does not fail the export: the result is still 1, though even the good
  // real.gif is left out.
  EXPECT_EQ(exporter.Export(*m_formSet), 1);
  EXPECT_FALSE(fs::exists(Path("html/Docs/real.gif")));  // the background's ".." stopped the copying

  m_screen->SetBackgroundPicture("");
  EXPECT_EQ(exporter.Export(*m_formSet), 1);
  EXPECT_TRUE(fs::exists(Path("html/Docs/real.gif")));
  EXPECT_FALSE(fs::exists(Path("html/Docs/fake.gif")));
  EXPECT_FALSE(fs::exists(Path("html/Docs/link.gif")));

  // IDs as a loaded form set may hold them (a point is a blank already).
  for (const char* id : {"a/b", "", "/etc/x", "../../escape"}) {
    m_screen->SetID(id);
    // Earlier exports created this folder. Removing it before each run lets the check below show
    // that a bad ID is refused before anything is made there.
    fs::remove_all(Path("html"));
    EXPECT_EQ(exporter.Export(*m_formSet), 0) << id;
    EXPECT_FALSE(fs::exists(Path("html"))) << id;
  }
}

}  // namespace
