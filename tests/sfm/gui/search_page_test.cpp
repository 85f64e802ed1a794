// The screen program's page layout and its buttons' feedback, offscreen:
// the demo's three-field screen laid out as its exported page (heading,
// "<name>:" rows with boxes of the page's size, the result-list choice,
// Search and Reset), and Search, D and P telling on the status line what
// they could not do, under the busy cursor only while they run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "common/qt_app.h"
#include "sfm/form_set.h"
#include "sfm/gui/qt_prompts.h"
#include "sfm/gui/live_windows.h"
#include "sfm/gui/press_feedback.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/simple_page.h"
#include "sfm/user_prompts.h"
#include "sfm/write_form.h"
#include "sfm_test_util.h"
#include "support/project/web_action.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace search_page {
namespace {

using namespace vorn::calvora;
using namespace vorn::calvora::gui;
namespace fs = std::filesystem;

QWidget* WidgetOf(const VornSearchControl* control) {
  auto* window = control != nullptr ? dynamic_cast<LiveWindow*>(control->GetWindow()) : nullptr;
  return window != nullptr ? window->Widget() : nullptr;
}

struct RecordingPrompts : HeadlessPrompts {
  std::vector<std::string> messages;
  bool busyWhileRunning = false;
  void ShowMessage(const std::string& text, const std::string&) override {
    messages.push_back(text);
    const QCursor* cursor = QApplication::overrideCursor();
    busyWhileRunning = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  }
};

TEST(PressFeedback, BusyTextsByActionAndWhatStaysAfterwards) {
  struct Kind {
    const char* action;
    PressKind kind;
    const char* busy;
  };
  for (const Kind& k : {Kind{CWebAction::SEARCH, PressKind::kSearch, "Searching..."},
                        Kind{CWebAction::OPEN_DICTIONARY, PressKind::kDictionary, "Opening the dictionary..."},
                        Kind{CWebAction::OPEN_PROX_ASSISTANT, PressKind::kProximity, "Opening the proximity assistant..."},
                        Kind{CWebAction::RESET_FORM, PressKind::kReset, "Clearing the form..."},
                        Kind{CWebAction::OPEN_URL, PressKind::kOther, "Running the button's script..."},
                        Kind{"", PressKind::kOther, "Running the button's script..."}}) {
    SCOPED_TRACE(k.action);
    const PressKind kind = PressKindOf(CWebAction(k.action, "", -1, -1, ""));
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(PressBusyText(kind), k.busy);
  }
  struct Outcome {
    bool ran;
    const char* notice;
    const char* error;
    const char* shown;
  };
  for (const Outcome& o : {Outcome{true, "", "", ""},  // done: the busy text goes
                           Outcome{true, "No project", "", "No project"},
                           Outcome{false, "No search server", "Error while Opening Screen At Line 1", "No search server"},
                           Outcome{false, "", "Invalid Control ID At Line 1", "Invalid Control ID At Line 1"}}) {
    EXPECT_EQ(PressOutcomeText(o.ran, o.notice, o.error), o.shown);
  }
}

class SearchPageTest : public sfm_test::FormWriterTest {
 protected:
  void SetUp() override {
    FormWriterTest::SetUp();
    if (HasFatalFailure()) return;
    vorn_test::QtApp();
    MakeProject(sfm_test::ThreeFields());
    ASSERT_EQ(WriteProjectForm(*project_, *fields_, Settings()), 1);
  }
  void TearDown() override {
    SetUserPrompts(nullptr);
    FormWriterTest::TearDown();
  }
};

TEST_F(SearchPageTest, TheScreenIsLaidOutAsItsExportedPage) {
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.Load(Path("project/Docs.sfm")), 1);
  VornSearchScreen* screen = formSet.GetScreen(0);
  SearchScreenView view(screen);
  const SimplePage page = LayOutSimplePage(*screen, fields_.get(), project_->GetDatabaseID());
  ASSERT_EQ(view.ShowPage(page), 1);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, vorn_test::kWindowWaitMs));

  EXPECT_EQ(view.Heading()->text(), QString("Search 'Docs'"));
  int lastTop = view.Heading()->geometry().bottom();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SimplePageRow& row = page.rows[static_cast<size_t>(i)];
    QLabel* label = view.RowLabel(i);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), row.LabelText());
    EXPECT_TRUE(label->text().endsWith(':'));
    auto* box = qobject_cast<QLineEdit*>(WidgetOf(row.edit));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // In its row: below the row before, right of its label, as wide as the
    // page's box of Width / Font Size characters.
    EXPECT_GT(box->geometry().top(), lastTop);
    EXPECT_GT(box->geometry().left(), label->geometry().right());
    EXPECT_GE(box->width(), box->fontMetrics().averageCharWidth() * row.boxChars);
    EXPECT_GT(box->width(), row.edit->GetWidth());  // wider than the designed box, as the page's
    QWidget* dictionary = WidgetOf(row.dictionary);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(dictionary->isVisible());
    EXPECT_GT(dictionary->geometry().left(), box->geometry().right());
    lastTop = box->geometry().top();
  }
  // The designed screen's own labels (the fields' titles) are not on the page.
  QWidget* designedLabel = WidgetOf(screen->FindControl("Title Label"));
  ASSERT_NE(designedLabel, nullptr);
  EXPECT_FALSE(designedLabel->isVisible());

  // "Show <list type> <count> a page", below the rows, as the page offers it.
  ASSERT_NE(view.ListTypeBox(), nullptr);
  ASSERT_EQ(view.ListTypeBox()->count(), 3);
  EXPECT_EQ(view.ListTypeBox()->currentText(), QString("titles and the passage of the first hit"));
  EXPECT_EQ(view.TitleCountBox()->currentData().toInt(), 20);
  EXPECT_GT(view.ListTypeBox()->geometry().top(), lastTop);
  QWidget* search = WidgetOf(screen->FindControl("Search"));
  QWidget* reset = WidgetOf(screen->FindControl("Reset"));
  ASSERT_TRUE(search != nullptr && reset != nullptr);
  EXPECT_GT(search->geometry().top(), view.ListTypeBox()->geometry().bottom());
  EXPECT_LT(search->geometry().left(), reset->geometry().left());

  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(view.grab().save(QString::fromStdString(shots + "/search_page_offscreen.png")));
}

TEST_F(SearchPageTest, SearchDictionaryAndProximitySayWhatTheyCannotDo) {
  struct Case {
    const char* control;  // the proximity button bears its row's edit ID
    const char* action;
    bool withProject;
    const char* notice;
  };
  for (const Case& c :
       {Case{"Search", CWebAction::SEARCH, true, kNoSearchServerNotice},
        Case{"Search", CWebAction::SEARCH, false, kNoProjectNotice},
        Case{"Title Dictionary", CWebAction::OPEN_DICTIONARY, true, kNoDictionaryNotice},
        Case{"All Fields Field", CWebAction::OPEN_PROX_ASSISTANT, true, kNoProximityNotice}}) {
    SCOPED_TRACE(std::string(c.control) + (c.withProject ? "" : " without a project"));
    RecordingPrompts prompts;
    SetUserPrompts(&prompts);
    VornFileSFM formSet(c.withProject ? project_.get() : nullptr, c.withProject ? fields_.get() : nullptr);
    ASSERT_EQ(formSet.Load(Path("project/Docs.sfm")), 1);
    VornSearchScreen* screen = formSet.GetScreen(0);
    SearchScreenView view(screen);
    std::vector<std::string> told;
    view.SetStatusSink([&told](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(view.ShowPage(LayOutSimplePage(*screen, formSet.PeekFieldList(), "Docs")), 1);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, vorn_test::kWindowWaitMs));
    VornSearchButton* button = nullptr;
    for (int i = 0; i < screen->GetControlCount() && button == nullptr; ++i) {
      auto* candidate = dynamic_cast<VornSearchButton*>(screen->GetControl(i));
      if (candidate != nullptr && candidate->GetID() == c.control && candidate->GetWebAction().GetAction() == c.action)
        button = candidate;
    }
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
    // Busy while it ran, then what could not be done; one message; no busy
    // cursor left behind.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], PressBusyText(PressKindOf(CWebAction(c.action, "", -1, -1, ""))));
    EXPECT_EQ(told[1], c.notice);
    EXPECT_EQ(view.StatusText(), c.notice);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{c.notice});
    EXPECT_TRUE(prompts.busyWhileRunning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetUserPrompts(nullptr);
  }
}

// The program's own message box: read with the arrow, while the status
// line says what could not be done; no busy cursor is left behind.
TEST_F(SearchPageTest, TheMessageBoxShowsTheArrowAndTheStatusLineStays) {
  QtUserPrompts prompts;
  SetUserPrompts(&prompts);
  VornFileSFM formSet(project_.get(), fields_.get());
  ASSERT_EQ(formSet.Load(Path("project/Docs.sfm")), 1);
  VornSearchScreen* screen = formSet.GetScreen(0);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* view = new SearchScreenView(screen, &window);
  auto* status = new QLabel(&window);
  status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status->setWordWrap(true);
  status->setMinimumHeight(2 * status->fontMetrics().lineSpacing() + 8);  // as the program's
  column->addWidget(view, 1);
  column->addWidget(status);
  view->SetStatusSink([status](const std::string& text) { status->setText(QString::fromStdString(text)); });
  ASSERT_EQ(view->ShowPage(LayOutSimplePage(*screen, fields_.get(), "Docs")), 1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vorn_test::kWindowWaitMs));
  QString boxText;
  Qt::CursorShape boxCursor = Qt::WaitCursor;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text();
      boxCursor = QApplication::overrideCursor() != nullptr ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      box->accept();
    }
  });
  closer.start(20);
  QTest::mouseClick(WidgetOf(screen->FindControl("Search")), Qt::LeftButton);
  closer.stop();
  EXPECT_EQ(boxText.toStdString(), kNoSearchServerNotice);
  EXPECT_EQ(boxCursor, Qt::ArrowCursor);
  EXPECT_EQ(status->text().toStdString(), kNoSearchServerNotice);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(window.grab().save(QString::fromStdString(shots + "/search_page_after_search.png")));
}

}  // namespace

}  // namespace search_page
