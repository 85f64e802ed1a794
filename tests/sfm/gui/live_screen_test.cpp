// A search screen of the demo project's form set (written by the form
// writer for the demo's three fields) shown with live Qt windows
// (offscreen): each control's widget at its place with its look,
// Tab and Shift+Tab through the screen's focus order, Enter pressing the
// default button, and a pressed button running its screen script.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/qt_app.h"
#include "common/qt_leak_suppressions.h"
#include "sfm/form_set.h"
#include "sfm/gui/frame_painter.h"
#include "sfm/gui/live_windows.h"
#include "sfm/gui/screen_geometry.h"
#include "sfm/gui/search_view.h"
#include "sfm/program_launch.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/write_form.h"
#include "sfm_test_util.h"

namespace {

using namespace vorn::calvora;
using namespace vorn::calvora::gui;
namespace fs = std::filesystem;

QWidget* WidgetOf(const VornSearchControl* control) {
  auto* window = dynamic_cast<LiveWindow*>(control->GetWindow());
  return window != nullptr ? window->Widget() : nullptr;
}

// What the program a script started wrote; its end is collected.
std::string WaitForFile(const std::string& path) {
  std::string text = sfm_test::WrittenFile(path);
  ReapStartedPrograms();
  return text;
}

// True once every program a script started has ended: what it writes is
// there by then.
bool StartedProgramsEnded() {
  return vorn_test::WaitFor([] { return ReapStartedPrograms() == 0; });
}

class LiveScreenTest : public sfm_test::FormWriterTest {
 protected:
  void SetUp() override {
    FormWriterTest::SetUp();
    if (HasFatalFailure()) return;
    vorn_test::QtApp();
    MakeProject(sfm_test::ThreeFields());
    ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
    ASSERT_EQ(formSet_.Load(Path("project/Docs.sfm")), 1);
    screen_ = formSet_.GetScreen(0);
    ASSERT_NE(screen_, nullptr);
  }

  // Shows the screen in an active top-level view.
  void Show() {
    view_ = std::make_unique<SearchScreenView>(screen_);
    ASSERT_EQ(view_->Show(), 1);
    view_->show();
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get(), vorn_test::kWindowWaitMs));
  }

  // The index of the control whose window holds the focus; -1 for none.
  int Focused() const {
    for (int i = 0; i < screen_->GetControlCount(); ++i) {
      const ControlWindow* window = screen_->GetControl(i)->GetWindow();
      if (window != nullptr && window->HasFocus()) return i;
    }
    return -1;
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  // The Search button's script also starts a program that writes a file.
  VornSearchButton* SearchButtonWritingTo(const std::string& file) {
    auto* button = dynamic_cast<VornSearchButton*>(screen_->FindControl("Search"));
    EXPECT_NE(button, nullptr);
    if (button == nullptr) return nullptr;
    const std::string program = std::string(VORN_BIN_DIR) + "/vorn_record_args";
    EXPECT_EQ(button->GetScript().Parse(
                  {"Search Docs", "Open Result Docs", "Run " + program + " " + file + " \"Search pressed\""}),
              1);
    return button;
  }

  VornFileSFM formSet_;
  VornSearchScreen* screen_ = nullptr;
  std::unique_ptr<SearchScreenView> view_;
};

TEST_F(LiveScreenTest, EveryControlGetsItsWidgetAtItsPlaceWithItsLook) {
  Show();
  ASSERT_EQ(screen_->GetControlCount(), 12);
  EXPECT_EQ(view_->size(), QSize(610, 191));
  EXPECT_EQ(view_->windowTitle(), "Search Docs");
  const int dpi = view_->logicalDpiY();
  for (int i = 0; i < screen_->GetControlCount(); ++i) {
    const VornSearchControl* control = screen_->GetControl(i);
    QWidget* widget = WidgetOf(control);
    ASSERT_NE(widget, nullptr) << control->GetID();
    EXPECT_EQ(widget->parentWidget(), view_.get());
    EXPECT_EQ(widget->geometry(), ToQRect(control->GetRect())) << control->GetID();
    EXPECT_TRUE(widget->isVisible()) << control->GetID();
    EXPECT_EQ(widget->font().pixelSize(), FontPixelHeight(9, dpi)) << control->GetID();
    EXPECT_EQ(widget->font().family(), "Tahoma");
    const std::string type = GetTypeName(*control);
    if (type == "Edit") {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      ASSERT_NE(edit, nullptr);
      // Coloured as its screen (192 192 192): a white field to type in.
      EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
      EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 0, 0));
      EXPECT_EQ(edit->layoutDirection(), Qt::LeftToRight);
    } else if (type == "Button") {
      auto* button = qobject_cast<QPushButton*>(widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text().toStdString(), control->GetText());
      EXPECT_EQ(button->isDefault(), control->GetID() == "Search");
    } else {
      EXPECT_EQ(type, "Label");
      EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
    }
  }
  // A picture of the screen, kept in the build folder.
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(view_->grab().save(QString::fromStdString(shots + "/search_screen_offscreen.png"), "PNG"));
}

TEST_F(LiveScreenTest, TabAndShiftTabFollowTheScreensOrderAndWrap) {
  Show();
  view_->setFocus();  // the view itself: its first control takes the focus
  EXPECT_EQ(Focused(), 1);
  // Labels never take the focus: edits and buttons of each row, then Search
  // and Reset, then round again.
  const int forward[] = {2, 3, 5, 6, 8, 9, 10, 11, 1, 2};
  for (int expected : forward) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), expected);
  }
  const int backward[] = {1, 11, 10, 9};
  for (int expected : backward) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), expected);
  }
  // An edit that takes the focus selects its whole text.
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(screen_->GetControl(8)));
  edit->setText("old words");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), 8);
  EXPECT_EQ(edit->selectedText(), "old words");
  // A hidden or disabled control is passed over.
  screen_->GetControl(9)->GetWindow()->SetEnabled(0);
  screen_->GetControl(10)->GetWindow()->SetVisible(0);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), 11);
}

TEST_F(LiveScreenTest, TypedTextReachesTheControlAndEnterPressesTheDefaultButton) {
  const std::string file = Path("searched.txt");
  ASSERT_NE(SearchButtonWritingTo(file), nullptr);
  Show();
  view_->setFocus();
  ASSERT_EQ(Focused(), 1);
  QTest::keyClicks(QApplication::focusWidget(), "postgres");
  EXPECT_EQ(screen_->GetControl(1)->GetText(), "postgres");
  ASSERT_TRUE(StartedProgramsEnded());
  EXPECT_FALSE(fs::exists(file));
  Key(Qt::Key_Return);
  EXPECT_EQ(WaitForFile(file), "Search pressed\n");
  // Enter pressed nothing else: the focus stays in the edit.
  EXPECT_EQ(Focused(), 1);
}

TEST_F(LiveScreenTest, ClickingSearchRunsItsScriptAndOtherButtonsDoNot) {
  const std::string file = Path("clicked.txt");
  ASSERT_NE(SearchButtonWritingTo(file), nullptr);
  Show();
  QTest::mouseClick(WidgetOf(screen_->FindControl("Reset")), Qt::LeftButton);
  ASSERT_TRUE(StartedProgramsEnded());
  EXPECT_FALSE(fs::exists(file));
  QTest::mouseClick(WidgetOf(screen_->FindControl("Search")), Qt::LeftButton);
  EXPECT_EQ(WaitForFile(file), "Search pressed\n");
}

TEST_F(LiveScreenTest, RightToLeftControlsAndTheCentringFollowTheWindow) {
  screen_->GetControl(1)->SetDirection(1);  // this edit only
  screen_->SetDirection(1);                 // the screen: edits set "as the screen" follow
  screen_->GetControl(5)->SetDirection(0);
  Show();
  auto* rtl = qobject_cast<QLineEdit*>(WidgetOf(screen_->GetControl(1)));
  auto* asScreen = qobject_cast<QLineEdit*>(WidgetOf(screen_->GetControl(8)));
  auto* ltr = qobject_cast<QLineEdit*>(WidgetOf(screen_->GetControl(5)));
  EXPECT_EQ(rtl->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(rtl->alignment() & Qt::AlignRight);
  EXPECT_EQ(asScreen->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(ltr->layoutDirection(), Qt::LeftToRight);
  // A larger window keeps the screen in its middle.
  view_->resize(810, 391);
  QApplication::processEvents();
  EXPECT_EQ(WidgetOf(screen_->GetControl(1))->geometry(), ToQRect(screen_->GetControl(1)->GetRect().Offset(100, 100)));
}

// The designer's drawing of the same screen: the screen's outline at the
// design offset, each control's frame at its place (sunken edits, raised
// buttons with the default one outlined, outlined labels), the closed box
// of a drop-down combo and a radio button's mark.
TEST_F(LiveScreenTest, TheDesignerPaintsEveryControlsFrameAtItsPlace) {
  auto combo = std::make_unique<VornSearchComboSearches>();
  combo->SetItems({"one", "two"});
  combo->SetRect(35, 125, 120, 100);
  screen_->InsertControl(std::move(combo), -1);
  auto radio = std::make_unique<VornSearchRadioButton>(1, 1);
  radio->SetRect(420, 125, 100, 20);
  radio->SetTextValue("Exact words");
  screen_->InsertControl(std::move(radio), -1);
  view_ = std::make_unique<SearchScreenView>(screen_);
  ASSERT_EQ(view_->ShowDesign(), 1);
  EXPECT_EQ(view_->size(), QSize(610 + 21, 191 + 21));
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get(), vorn_test::kWindowWaitMs));
  const QImage image = view_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), view_->size());
  auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
  const int d = VornSearchScreen::kDesignOffset;
  EXPECT_EQ(at(d, d), QColor(Qt::black));                        // the screen's outline
  EXPECT_EQ(at(d + 5, d + 5), QColor(192, 192, 192));            // and its background
  EXPECT_EQ(at(35 + d, 39 + d), QColor(Qt::black));              // a label's outline
  EXPECT_EQ(at(250 + d, 39 + d), QColor(160, 160, 160));         // an edit's sunken edge: shadow above
  EXPECT_EQ(at(250 + d + 149, 39 + d + 21), QColor(Qt::white));  // and light below
  EXPECT_EQ(at(243 + d, 160 + d), QColor(Qt::black));            // Search, the default button: outlined
  EXPECT_EQ(at(243 + d + 1, 160 + d + 1), QColor(Qt::white));    // then raised
  EXPECT_EQ(at(317 + d, 160 + d), QColor(Qt::white));            // Reset: raised, no outline
  // The combo's closed box: 17 pixels high, its arrow button at the right.
  auto* designCombo = dynamic_cast<VornSearchCombo*>(screen_->GetControl(12));
  ASSERT_EQ(designCombo->GetClosedHeight(), 17);
  EXPECT_EQ(designCombo->GetRect().Height(), 17);
  const QRect button(35 + d + 120 - 2 - 16, 125 + d + 2, 16, 13);
  EXPECT_EQ(at(button.left() + 3, button.top() + 2), kButtonFace);
  EXPECT_EQ(at(button.center().x(), button.center().y()), QColor(Qt::black));      // the arrow
  EXPECT_EQ(at(button.center().x(), button.bottom() + 4), QColor(192, 192, 192));  // nothing below the box
  // The radio button's mark, dotted: it is checked.
  EXPECT_EQ(at(420 + d + 6, 125 + d + 3 + 6), QColor(Qt::black));
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(image.save(QString::fromStdString(shots + "/search_screen_design.png"), "PNG"));
}

// A button whose script closes its own screen: the window closes after the
// click, the controls keep their windows without the view once it is gone,
// and the screen can be shown again.
TEST_F(LiveScreenTest, AScriptClosingItsScreenClosesTheWindowSafely) {
  auto* button = dynamic_cast<VornSearchButton*>(screen_->FindControl("Search"));
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->GetScript().Parse({"Close Docs"}), 1);
  Show();
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(view_->isVisible());
  EXPECT_EQ(screen_->GetHost(), nullptr);
  EXPECT_NE(button->GetWindow(), nullptr);
  view_.reset();
  EXPECT_EQ(WidgetOf(button), nullptr);  // went with the view
  Show();
  EXPECT_NE(WidgetOf(button), nullptr);
  EXPECT_EQ(WidgetOf(button)->parentWidget(), view_.get());
}

// A GUI program shows a form set's screen through libCalvoraGui.so: the
// screen tool draws it under Xvfb (offscreen without it) into a picture.
TEST_F(LiveScreenTest, TheScreenToolShowsTheFormSetsScreen) {
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  const std::string shot = shots + "/search_screen_xvfb.png";
  fs::remove(shot);
  const std::string tool = "'" + std::string(VORN_BIN_DIR) + "/vornscreen' ";
  const auto run = [&](const std::string& args) {
    return fs::exists("/usr/bin/xvfb-run") ? "env -u QT_QPA_PLATFORM xvfb-run -a " + tool + args
                                           : "QT_QPA_PLATFORM=offscreen " + tool + args;
  };
  // As designed: the screen's own size and colour, with the status line below.
  const std::string command = run("'" + Path("project/Docs.sfm") + "' 1 --designed --grab '" + shot + "' 2>&1");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const QImage image(QString::fromStdString(shot));
  ASSERT_EQ(image.width(), 610);
  EXPECT_GT(image.height(), 191);
  EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(192, 192, 192));
  // As its page (the default): taller, for the heading and the list-type row.
  const std::string pageShot = shots + "/search_page_xvfb.png";
  fs::remove(pageShot);
  const std::string pageCommand = run("'" + Path("project/Docs.sfm") + "' --grab '" + pageShot + "' 2>&1");
  ASSERT_EQ(std::system(pageCommand.c_str()), 0) << pageCommand;
  const QImage page(QString::fromStdString(pageShot));
  EXPECT_GT(page.height(), image.height());
  EXPECT_EQ(QColor(page.pixel(5, 5)), QColor(192, 192, 192));
  // No such screen, no such file: refused.
  EXPECT_NE(
      std::system(("QT_QPA_PLATFORM=offscreen " + tool + "'" + Path("project/Docs.sfm") + "' 2 2>/dev/null").c_str()),
      0);
  EXPECT_NE(std::system(("QT_QPA_PLATFORM=offscreen " + tool + "'" + Path("missing.sfm") + "' 2>/dev/null").c_str()),
            0);
  // A control a million pixels wide: refused at once, in a message box
  // naming the control and the key (its picture with --grab).
  std::string wide = vorn_test::ReadFile(Path("project/Docs.sfm"));
  const size_t control = wide.find("[Screen 1 Control 1]");
  ASSERT_NE(control, std::string::npos);
  const size_t width = wide.find("\nWidth=", control) + 1;
  wide.replace(width, wide.find('\n', width) - width, "Width=1000000");
  vorn_test::WriteFile(Path("wide.sfm"), wide);
  const std::string refusedShot = shots + "/vornscreen_refused.png";
  fs::remove(refusedShot);
  EXPECT_NE(std::system(run("'" + Path("wide.sfm") + "' --grab '" + refusedShot + "' 2>/dev/null").c_str()), 0);
  if (fs::exists("/usr/bin/xvfb-run")) {
    const QImage box(QString::fromStdString(refusedShot));
    EXPECT_GT(box.width(), 200);
  }
}

// Radio buttons, a searches combo and their controls, on a screen of their own.
TEST(LiveControls, RadioGroupsAndComboRowsGoBackToTheirControls) {
  vorn_test::QtApp();
  VornFileSFM formSet;
  auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 300, 200, 0xFFFFFF, "", "", 9, "Radios", "");
  VornSearchScreen* screen = owned.get();
  formSet.InsertScreen(std::move(owned), -1);
  const int groups[] = {1, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    auto radio = std::make_unique<VornSearchRadioButton>(groups[i], i == 0 ? 1 : 0);
    radio->SetRect(10, 10 + 25 * i, 120, 20);
    radio->SetTextValue("Radio " + std::to_string(i));
    screen->InsertControl(std::move(radio), -1);
  }
  auto combo = std::make_unique<VornSearchComboSearches>();
  combo->SetItems({"  first", "second"});
  combo->SetRect(150, 10, 120, 100);
  screen->InsertControl(std::move(combo), -1);
  SearchScreenView view(screen);
  ASSERT_EQ(view.Show(), 1);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view, vorn_test::kWindowWaitMs));
  auto radio = [&](int i) { return qobject_cast<QRadioButton*>(WidgetOf(screen->GetControl(i))); };
  auto checked = [&](int i) { return dynamic_cast<VornSearchRadioButton*>(screen->GetControl(i))->IsChecked(); };
  EXPECT_TRUE(radio(0)->isChecked());
  QTest::mouseClick(radio(1), Qt::LeftButton);
  EXPECT_TRUE(radio(1)->isChecked());
  EXPECT_FALSE(radio(0)->isChecked());  // same group: cleared
  EXPECT_FALSE(checked(0));
  EXPECT_TRUE(checked(1));
  QTest::mouseClick(radio(2), Qt::LeftButton);
  EXPECT_TRUE(radio(1)->isChecked());  // another group: kept
  // Arrow keys move within the group and wrap: 1 -> 3 -> 0.
  radio(1)->setFocus();
  QTest::keyClick(radio(1), Qt::Key_Down);
  EXPECT_TRUE(radio(3)->hasFocus());
  EXPECT_TRUE(checked(3));
  QTest::keyClick(radio(3), Qt::Key_Down);
  EXPECT_TRUE(radio(0)->hasFocus());
  EXPECT_TRUE(radio(2)->isChecked());

  auto* box = qobject_cast<QComboBox*>(WidgetOf(screen->GetControl(4)));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 2);
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_LT(box->height(), 100);  // the closed box, not the dropped list
  box->setCurrentIndex(0);
  auto* control = dynamic_cast<VornSearchCombo*>(screen->GetControl(4));
  EXPECT_EQ(control->GetSelection(), 0);
  EXPECT_EQ(control->GetText(), "first");  // leading blanks go
  // Rows the box does not have select nothing.
  control->GetWindow()->SelectItem(7);
  EXPECT_EQ(box->currentIndex(), -1);
}

}  // namespace

// Opening a screen shows a radio button saved checked as checked and runs
// none of the scripts; the user's own click runs its script.
TEST(LiveControls, OpeningAScreenRunsNoScriptOnlyTheUsersClickDoes) {
  vorn_test::QtApp();
  VornFileSFM formSet;
  auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 300, 200, 0xFFFFFF, "", "", 9, "Radios", "");
  VornSearchScreen* screen = owned.get();
  formSet.InsertScreen(std::move(owned), -1);
  ControlParams params;
  params.id = "E";
  params.field = 1;
  params.left = 150;
  params.width = 100;
  params.height = 20;
  screen->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
  for (int i = 0; i < 2; ++i) {
    auto radio = std::make_unique<VornSearchRadioButton>(1, i == 0 ? 1 : 0);
    radio->SetRect(10, 10 + 25 * i, 120, 20);
    radio->SetTextValue("Radio " + std::to_string(i));
    radio->SetCheckLines({"Set E.Text=\"radio " + std::to_string(i) + "\""});
    screen->InsertControl(std::move(radio), -1);
  }
  SearchScreenView view(screen);
  ASSERT_EQ(view.Show(), 1);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, vorn_test::kWindowWaitMs));
  auto radio = [&](int i) { return qobject_cast<QRadioButton*>(WidgetOf(screen->GetControl(1 + i))); };
  EXPECT_TRUE(radio(0)->isChecked());
  EXPECT_EQ(screen->FindControl("E")->GetText(), "");
  QTest::mouseClick(radio(1), Qt::LeftButton);
  EXPECT_EQ(screen->FindControl("E")->GetText(), "radio 1");
  QTest::mouseClick(radio(0), Qt::LeftButton);
  EXPECT_EQ(screen->FindControl("E")->GetText(), "radio 0");
}
