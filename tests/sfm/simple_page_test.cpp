// The simple page of a search screen, which the exported page and the
// screen program both show: its rows, label texts and box sizes, the
// result-list choice that the shipped template offers, and what a pressed
// button says when this library cannot do what it asks (no project, no
// search server, no proximity assistant).
#include <gtest/gtest.h>


#include "common/temp_folder.h"
#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/simple_page.h"
#include "sfm/user_prompts.h"
#include "sfm/write_form.h"
#include "sfm_test_util.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace simple_page {
namespace {

using namespace vorn::calvora;

struct RecordingPrompts : HeadlessPrompts {
  std::vector<std::string> messages;
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
};

TEST(SimplePage, TheBoxIsWidthByFontSizeCharactersWide) {
  struct Case {
    int width, fontSize, chars;
  };
  for (const Case& c : {Case{150, 9, 16}, Case{150, 10, 15}, Case{150, 0, 15}, Case{150, -4, 15}, Case{8, 9, 0},
                        Case{300, 12, 25}}) {
    SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.fontSize));
    ControlParams params;
    params.width = c.width;
    params.fontSize = c.fontSize;
    EXPECT_EQ(BoxChars(VornSearchEdit(params, 0)), c.chars);
  }
}

// The shipped list-type block offers what the screen program offers.
TEST(SimplePage, TheShippedListTypeTemplateOffersTheSameChoices) {
  const std::string html = vorn_test::ReadFile(sfm_test::SourceDir() + "/data/web/ResultListType.html");
  ASSERT_FALSE(html.empty());
  // Each <OPTION value="n"[ selected]>text</OPTION> in order.
  std::vector<std::tuple<int, bool, std::string>> offered;
  const std::string open = "<OPTION value=\"";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const size_t valueEnd = html.find('"', at + open.size());
    const size_t textStart = html.find('>', at);
    const size_t textEnd = html.find("</OPTION>", at);
    ASSERT_TRUE(valueEnd != std::string::npos && textStart != std::string::npos && textEnd != std::string::npos);
    const std::string value = html.substr(at + open.size(), valueEnd - at - open.size());
    const bool selected = html.compare(valueEnd + 1, textStart - valueEnd - 1, " selected") == 0;
    offered.emplace_back(std::stoi(value), selected, html.substr(textStart + 1, textEnd - textStart - 1));
  }
  std::vector<std::tuple<int, bool, std::string>> expected;
  for (const ListChoice& type : kListTypes) expected.emplace_back(type.value, type.value == kDefaultListType, type.text);
  for (const ListChoice& count : kTitleCounts)
    expected.emplace_back(count.value, count.value == kDefaultTitleCount, count.text);
  EXPECT_EQ(offered, expected);
  EXPECT_NE(html.find(std::string(">") + kShowText + "</LABEL>"), std::string::npos);
  EXPECT_NE(html.find(std::string("</SELECT> ") + kAPageText), std::string::npos);
}

// The shipped theme's box width, which the screen's boxes take too.
TEST(SimplePage, TheShippedThemeWidensTheBoxesAsTheScreenDoes) {
  const std::string css = vorn_test::ReadFile(sfm_test::SourceDir() + "/data/web/WebThemes/Default/search.css");
  EXPECT_NE(css.find("input[type=text] { width: " + std::to_string(kThemeBoxWidthEm) + "em;"), std::string::npos)
      << css;
}

class SimplePageTest : public sfm_test::FormWriterTest {
 protected:
  void SetUp() override {
    FormWriterTest::SetUp();
    if (HasFatalFailure()) return;
    MakeProject(sfm_test::ThreeFields());
    ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  }
};

TEST_F(SimplePageTest, OneRowPerEditWithTheFieldsNameAndColonThenTheOtherButtons) {
  for (const bool withFields : {true, false}) {
    SCOPED_TRACE(withFields ? "with the field list" : "without it: names from the edits' IDs");
    VornFileSFM formSet;
    ASSERT_EQ(formSet.Load(Path("project/Docs.sfm")), 1);
    VornSearchScreen& screen = *formSet.GetScreen(0);
    const SimplePage page = LayOutSimplePage(screen, withFields ? fields_.get() : nullptr, "Docs");
    EXPECT_EQ(page.heading, "Search 'Docs'");
    ASSERT_EQ(page.rows.size(), 3u);
    const char* labels[] = {"All Fields:", "Title:", "Body:"};  // names, not the titles the designed screen shows
    for (size_t i = 0; i < page.rows.size(); ++i) {
      const SimplePageRow& row = page.rows[i];
      EXPECT_EQ(row.LabelText(), labels[i]);
      EXPECT_EQ(row.boxChars, 150 / 9);
      ASSERT_NE(row.dictionary, nullptr);
      EXPECT_EQ(row.dictionary->GetWebAction().GetParam1(), row.edit->GetField());
      EXPECT_EQ(row.proximity != nullptr, i == 0);  // the proximity button of the first field only
    }
    ASSERT_EQ(page.buttons.size(), 2u);
    EXPECT_EQ(page.buttons[0]->GetText(), "Search");
    EXPECT_EQ(page.buttons[1]->GetText(), "Reset");
  }
}

// Search, the dictionary and the proximity buttons each say what cannot be
// done here, once, in place of a bare script error or of nothing.
TEST_F(SimplePageTest, APressedButtonSaysWhatCannotBeDoneHere) {
  struct Case {
    const char* button;
    bool withProject;
    const char* notice;
  };
  for (const Case& c : {Case{"Search", true, kNoSearchServerNotice}, Case{"Search", false, kNoProjectNotice},
                        Case{"All Fields Field", true, kNoProximityNotice}, Case{"Reset", true, ""}}) {
    SCOPED_TRACE(std::string(c.button) + (c.withProject ? " with the project" : " without a project"));
    RecordingPrompts prompts;
    SetUserPrompts(&prompts);
    VornFileSFM formSet(c.withProject ? project_.get() : nullptr, c.withProject ? fields_.get() : nullptr);
    ASSERT_EQ(formSet.Load(Path("project/Docs.sfm")), 1);
    VornSearchScreen& screen = *formSet.GetScreen(0);
    VornSearchButton* button = nullptr;
    for (int i = 0; i < screen.GetControlCount() && button == nullptr; ++i) {
      auto* candidate = dynamic_cast<VornSearchButton*>(screen.GetControl(i));
      // The proximity button bears its row's edit ID.
      if (candidate != nullptr && candidate->GetID() == c.button) button = candidate;
    }
    ASSERT_NE(button, nullptr);
    button->OnPress();
    EXPECT_EQ(button->LastPressRan(), 1);
    EXPECT_EQ(formSet.GetNotice(), c.notice);
    if (*c.notice) {
      EXPECT_EQ(prompts.messages, std::vector<std::string>{c.notice});
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
    SetUserPrompts(nullptr);
  }
}

}  // namespace

}  // namespace simple_page
