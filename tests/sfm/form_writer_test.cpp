// WriteSFM's road: the default screen of a project's fields, the form-set
// file it is saved in (golden files for 1 and 3 fields, left to right and
// right to left), the refusals, and the plug-in as the project tool loads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/write_form.h"
#include "sfm_test_util.h"
#include "support/project/ini_worker.h"

namespace {

using namespace vorn::calvora;
namespace fs = std::filesystem;
using sfm_test::FormWriterTest;
using vorn_test::ReadFile;

// One golden file and the project that must produce it: `three` picks the field list, `rtl` is the
// direction handed to MakeProject. The fixture name also becomes the test's name, so two cases
// must not share one.
struct GoldenCase {
  const char* fixture;
  bool three;
  int rtl;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase; without it a failing case would be printed as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.fixture; }

// Each parameter runs on a fresh fixture object, so no case sees the project or the saved file of
// another.
class GoldenFormSet : public FormWriterTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenFormSet, WriteSFMSavesTheDefaultScreenByteForByte) {
  const GoldenCase& c = GetParam();
  MakeProject(c.three ? sfm_test::ThreeFields() : sfm_test::OneField(), c.rtl);
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  // The saved text holds the test folder's path, which differs from run to run; Portable puts
  // @DIR@ in its place before the comparison with the golden file.
  sfm_test::ExpectGolden(Portable(ReadFile(Path("project/Docs.sfm"))), c.fixture);
}

INSTANTIATE_TEST_SUITE_P(Projects, GoldenFormSet,
                         ::testing::Values(GoldenCase{"one_field.sfm", false, 0}, GoldenCase{"one_field_rtl.sfm", false, 1},
                                           GoldenCase{"three_fields.sfm", true, 0},
                                           GoldenCase{"three_fields_rtl.sfm", true, 1}),
                         [](const auto& info) {
                           // Test names may not hold a dot, so the name is cut at the first one:
                           // "one_field_rtl.sfm" runs as one_field_rtl.
                           std::string name = info.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

// The geometry of the default screen, control by control.
TEST_F(FormWriterTest, ThreeFieldsGiveTwelveControlsInRowsAndTheButtonsBelow) {
  MakeProject(sfm_test::ThreeFields());
  // The fixture keeps ownership of the project and its fields; the form set is given plain
  // pointers.
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.CreateDefaultScreen(nullptr), 1);
  ASSERT_EQ(formSet.GetScreenCount(), 1);
  VornSearchScreen* screen = formSet.GetScreen(0);
  EXPECT_EQ(screen->GetRect(), (Rect{0, 0, 610, 191}));
  EXPECT_EQ(formSet.GetWizardFields(), (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(screen->GetControlCount(), 12);
  struct Expected {
    const char* type;
    const char* id;
    Rect rect;
  };
  // Rectangles are left, top, right, bottom. Rows are 22 high and start 33 apart (39, 72, 105);
  // the buttons end at 182, 9 above the screen's bottom at 191. Only the All Fields row has a
  // second button, so the count is 4 + 3 + 3 + 2 = 12.
  const Expected expected[] = {
      {"Label", "All Fields Label", {35, 39, 177, 61}},     {"Edit", "All Fields Field", {250, 39, 400, 61}},
      {"Button", "All Fields Dictionary", {470, 39, 495, 61}}, {"Button", "All Fields Field", {495, 39, 520, 61}},
      {"Label", "Title Label", {35, 72, 177, 94}},          {"Edit", "Title Field", {250, 72, 400, 94}},
      {"Button", "Title Dictionary", {470, 72, 495, 94}},   {"Label", "Body Label", {35, 105, 177, 127}},
      {"Edit", "Body Field", {250, 105, 400, 127}},         {"Button", "Body Dictionary", {470, 105, 495, 127}},
      {"Button", "Search", {243, 160, 293, 182}},           {"Button", "Reset", {317, 160, 367, 182}},
  };
  for (int i = 0; i < 12; ++i) {
    // Adds the control's index to any failure below, as the expectations themselves do not name
    // the control.
    SCOPED_TRACE(i);
    VornSearchControl* control = screen->GetControl(i);
    EXPECT_EQ(GetTypeName(*control), expected[i].type);
    EXPECT_EQ(control->GetID(), expected[i].id);
    EXPECT_EQ(control->GetRect(), expected[i].rect);
  }
  auto* search = dynamic_cast<VornSearchButton*>(screen->GetControl(10));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->IsDefault(), 1);
  EXPECT_EQ(search->GetScript().GetLines(), (std::vector<std::string>{"Search Docs", "Open Result Docs"}));
  auto* reset = dynamic_cast<VornSearchButton*>(screen->GetControl(11));
  // Reset clears by script, with one Set line for each edit in row order; the lines name the edits
  // by ID, so a changed ID changes the script too.
  EXPECT_EQ(reset->GetScript().GetLines(),
            (std::vector<std::string>{"Set All Fields Field.Text=\"\"", "Set Title Field.Text=\"\"",
                                      "Set Body Field.Text=\"\""}));
  // Control 5 is the edit of the Title row, bound to field number 1; All Fields is number 0.
  auto* edit = dynamic_cast<VornSearchEdit*>(screen->GetControl(5));
  EXPECT_EQ(edit->GetField(), 1);
  EXPECT_EQ(edit->GetVAlign(), kAlignBottom);
  EXPECT_EQ(formSet.GetPersonalProfileScreen(), nullptr);
}

TEST_F(FormWriterTest, RightToLeftMirrorsLabelsEditsAndFieldButtonsOnly) {
  MakeProject(sfm_test::OneField(), 1);
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.CreateDefaultScreen(nullptr), 1);
  VornSearchScreen* screen = formSet.GetScreen(0);
  ASSERT_EQ(screen->GetControlCount(), 6);
  // Two rows fewer than the three-field screen: 191 - 2 * 33 = 125.
  EXPECT_EQ(screen->GetRawHeight(), 125);
  // Left to right these are 35, 250, 470, 495, 243 and 317. The two field buttons move as a pair,
  // 610 - 520 = 90, and keep their inner order, so the dictionary button stays left of the other.
  // Search and Reset do not move.
  const int lefts[] = {424, 209, 90, 115, 243, 317};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(screen->GetControl(i)->GetLeft(), lefts[i]) << i;
  EXPECT_EQ(screen->GetControl(0)->GetHAlign(), kAlignRight);
  EXPECT_EQ(screen->GetControl(1)->GetHAlign(), kAlignRight);
  EXPECT_TRUE(screen->IsRightToLeft());
}

TEST_F(FormWriterTest, FieldsMarkedNoIndexIdLinkOrEntryGetNoRow) {
  MakeProject({{"A", "A", 1, FIELDRULE_NOINDEX},
               {"B", "B", 2, FIELDRULE_ID},
               {"C", "C", 3, FIELDRULE_LINK},
               {"D", "D", 4, FIELDRULE_ENTRY},
               {"E", "E", 7, FIELDRULE_EXPRESSIONS},
               {"F", "F", 5, 0}});
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.CreateDefaultScreen(nullptr), 1);
  // Field 7 is listed before field 5 above, yet the numbers come back ascending. The expressions
  // rule does not cost field 7 its row.
  EXPECT_EQ(formSet.GetWizardFields(), (std::vector<uint32_t>{5, 7}));
}

TEST_F(FormWriterTest, NoUsableFieldSavesAnEmptyFormSetAndExportsNothing) {
  MakeProject({{"A", "A", 1, FIELDRULE_NOINDEX}});
  // A project without a usable field still counts as success: the form set is saved with no
  // screens.
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  EXPECT_EQ(Portable(ReadFile(Path("project/Docs.sfm"))),
            "[Screens]\nShow Tabs=NO\nNumber=0\nWeb Style=\nExport Directory=@DIR@/html/Docs\n");
  EXPECT_FALSE(fs::exists(Path("html/Docs")));
  // Read back from disk, so the check sees what the project file holds and not the object in
  // memory.
  CVornFileCFG reread;
  ASSERT_TRUE(reread.Load(Path("project/Docs.cfg")));
  EXPECT_EQ(reread.GetToolbarURL(), "");
}

TEST_F(FormWriterTest, RewritingReplacesTheWholeFile) {
  MakeProject(sfm_test::OneField());
  // Neither section belongs to a one-field form set, so both would survive if the writer merged
  // its keys into the old file.
  vorn_test::WriteFile(Path("project/Docs.sfm"), "[Old Section]\nKey=Value\n[Screen 9]\nID=x\n");
  ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  const std::string text = ReadFile(Path("project/Docs.sfm"));
  EXPECT_EQ(text.find("Old Section"), std::string::npos);
  EXPECT_EQ(text.find("Screen 9"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so nothing may precede
  // the first section.
  EXPECT_EQ(text.rfind("[Screens]\n", 0), 0u);
}

TEST_F(FormWriterTest, AFailedSaveKeepsTheOldFileAndThePathAndExportsNothing) {
  MakeProject(sfm_test::OneField());
  // A value with a line break cannot be written (it would add keys).
  const std::string before = "[Screens]\nNumber=0\n";
  vorn_test::WriteFile(Path("project/Docs.sfm"), before);
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.CreateDefaultScreen(nullptr), 1);
  formSet.GetScreen(0)->GetControl(0)->SetTextValue("two\nlines=injected");
  // Tried first on a new path and then on an existing file: a failure must neither leave a new
  // file behind nor touch the old one, and the form set takes over the path only after a
  // successful save.
  ASSERT_EQ(formSet.SaveAs(Path("project/other.sfm")), 0);
  EXPECT_EQ(formSet.GetPath(), "");
  EXPECT_FALSE(fs::exists(Path("project/other.sfm")));
  ASSERT_EQ(formSet.SaveAs(Path("project/Docs.sfm")), 0);
  EXPECT_EQ(ReadFile(Path("project/Docs.sfm")), before);

  // A path in a folder that is a file cannot be written either.
  vorn_test::WriteFile(Path("plain"), "x");
  // The text can be written again, so the next refusal comes from the path alone.
  formSet.GetScreen(0)->GetControl(0)->SetTextValue("Title");
  EXPECT_EQ(formSet.SaveAs(Path("plain/Docs.sfm")), 0);
}

TEST_F(FormWriterTest, EmptyHTMLFolderOrBadProjectNameIsRefusedBeforeAnythingIsWritten) {
  MakeProject(sfm_test::OneField());
  SetSetting("HTMLDir", "");
  EXPECT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 0);
  EXPECT_FALSE(fs::exists(Path("project/Docs.sfm")));
  // The folder is valid again, so each refusal in the loop is due to the name. The name becomes a
  // folder under html: ".." would lead out of it and an empty one would mean html itself.
  SetSetting("HTMLDir", Path("html"));
  for (const char* name : {"..", ".", "a/b", ""}) {
    project_->SetIndexName(name);
    EXPECT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 0) << name;
  }
  EXPECT_FALSE(fs::exists(Path("project/Docs.sfm")));
  EXPECT_TRUE(fs::is_empty(Path("html")));
}

TEST_F(FormWriterTest, EmptyApplicationDataFolderSavesTheFormSetButExportsNothing) {
  MakeProject(sfm_test::OneField());
  SetSetting("Data", "");
  // Here 0 does not mean that nothing was written: the form set is saved before the export fails,
  // unlike the refusals that come ahead of the save.
  EXPECT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 0);
  EXPECT_TRUE(fs::exists(Path("project/Docs.sfm")));
  EXPECT_TRUE(fs::is_empty(Path("html")));
}

// The plug-in as a caller loads it: the project tool checks the version
// export and calls WriteSFM with the process's settings.
TEST_F(FormWriterTest, ThePlugInWritesTheFormThroughTheProjectTool) {
  MakeProject(sfm_test::ThreeFields());
  // The quotes keep a path with spaces in one argument. Both output streams go to tool.out, which
  // is shown if the tool fails.
  const std::string command = std::string("'") + VORN_BIN_DIR + "/vornproject' form '" + Path("project/Docs.cfg") +
                              "' >'" + Path("tool.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(Path("tool.out"));
  EXPECT_TRUE(fs::exists(Path("html/Docs/Docs.html")));
  EXPECT_EQ(ReadFile(Path("project/Docs.sfm")).find("[Screen 1 Control 11]") != std::string::npos, true);
  // The tool ran as another process, so its changes are in the file and not in the fixture's
  // project object.
  CVornFileCFG reread;
  ASSERT_TRUE(reread.Load(Path("project/Docs.cfg")));
  EXPECT_EQ(reread.GetToolbarURL(), "http://www.example.com/search/Docs/SearchNav.html");
  EXPECT_EQ(reread.GetToolbarSize(), "30");
}

}  // namespace
