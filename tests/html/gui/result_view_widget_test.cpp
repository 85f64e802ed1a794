// The HTML handler's view in its Qt window (offscreen): a page of the
// PostgreSQL manual highlighted for a word, shown at its first hit, and the
// moves to the next and the previous hit.
#include "html/gui/result_view_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "common/pgdoc.h"
#include "common/qt_app.h"
#include "common/qt_leak_suppressions.h"
#include "html/browser_view.h"
#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"

using vorn::html::CVornBrowserView;
using vorn::html::VornHTMLWrapper;

namespace {

using html_test::HTMLProjectTest;
using html_test::WordMarker;

// The text shown in red (the hits), lower-cased, hit after hit.
QString RedText(const QTextDocument& document) {
  QString red;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().foreground().color() == QColor(Qt::red)) red += it.fragment().text().toLower();
  return red;
}

class ResultViewWidgetTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    if (HasFatalFailure()) return;
    vorn_test::QtApp();
    std::string reason;
    pgdoc_ = vorn_test::FindPgdoc(reason);
    if (pgdoc_.empty()) GTEST_SKIP() << reason;
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
    request_.SetSearch(&marker_);
    request_.SetURL("file://" + pgdoc_ + "/sql-select.html");
  }
  void TearDown() override {
    widget_.reset();
    wrapper_.reset();
    HTMLProjectTest::TearDown();
  }

  // The manual's page highlighted for the marker's words, in a window.
  void ShowPage(const std::string& page, int jumpToFirst) {
    VornParseFile* parser = wrapper_->GetViewParser(nullptr);
    parser->SetHighlightWrapper(&request_);
    VornInput* input = parser->CreateInput();
    const std::string text = html_test::ReadFile(pgdoc_ + "/" + page);
    ASSERT_FALSE(text.empty());
    input->SetString(text.c_str());
    std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, jumpToFirst, nullptr));
    ASSERT_NE(view, nullptr);
    widget_ = std::make_unique<ResultViewWidget>(std::move(view));
    widget_->resize(800, 600);
    widget_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get(), vorn_test::kWindowWaitMs));
  }

  int Scroll() const { return widget_->verticalScrollBar()->value(); }

  std::string pgdoc_;
  std::unique_ptr<VornHTMLWrapper> wrapper_;
  WordMarker marker_{{"where"}};
  VornHighlightWrapper request_;
  std::unique_ptr<ResultViewWidget> widget_;
};

TEST_F(ResultViewWidgetTest, ShowsTheHighlightedPageAtItsFirstHitAndMovesBetweenHits) {
  ShowPage("sql-select.html", 1);
  CVornResultView* view = widget_->View();
  const int hits = view->GetHighlightsNumber();
  ASSERT_GT(hits, 5);
  EXPECT_EQ(RedText(*widget_->document()), QString("where").repeated(hits));
  EXPECT_TRUE(widget_->toPlainText().contains("SELECT"));
  EXPECT_EQ(widget_->ShownFile(), static_cast<CVornBrowserView*>(view)->GetFilePath());
  EXPECT_EQ(widget_->ShownAnchor(), "HLN1");
  EXPECT_EQ(view->GetCurrentHighlight(), 1);
  const int first = Scroll();

  // Forward through every hit: the page never moves up, and the last hit
  // lies further down than the first.
  int previous = first;
  for (int n = 2; n <= hits; ++n) {
    widget_->NextHit();
    EXPECT_EQ(widget_->ShownAnchor(), "HLN" + std::to_string(n));
    EXPECT_GE(Scroll(), previous) << "hit " << n;
    previous = Scroll();
  }
  const int last = Scroll();
  EXPECT_GT(last, first);
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(widget_->grab().save(QString::fromStdString(shots + "/browser_view_offscreen.png"), "PNG"));
  widget_->NextHit();  // past the last: stays
  EXPECT_EQ(widget_->ShownAnchor(), "HLN" + std::to_string(hits));

  // And back: F3 with Shift goes to the previous hit.
  QTest::keyClick(widget_.get(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(widget_->ShownAnchor(), "HLN" + std::to_string(hits - 1));
  EXPECT_LE(Scroll(), last);
  widget_->JumpToHit(1);
  EXPECT_EQ(widget_->ShownAnchor(), "HLN1");
  EXPECT_EQ(Scroll(), first);
  widget_->PreviousHit();  // before the first: stays
  EXPECT_EQ(widget_->ShownAnchor(), "HLN1");
}

TEST_F(ResultViewWidgetTest, WithoutTheJumpThePageOpensAtItsTop) {
  ShowPage("sql-select.html", 0);
  EXPECT_EQ(widget_->ShownAnchor(), "");
  EXPECT_EQ(Scroll(), 0);
  QTest::keyClick(widget_.get(), Qt::Key_F3);
  EXPECT_EQ(widget_->ShownAnchor(), "HLN1");
}

// The current hit is marked apart from the others, and the mark follows
// the jumps; the view told its parent frame that the document loaded.
TEST_F(ResultViewWidgetTest, TheCurrentHitIsMarkedAndTheLoadIsTold) {
  ShowPage("sql-select.html", 1);
  EXPECT_EQ(widget_->MarkedHit().toLower(), "where");
  EXPECT_GE(widget_->LoadedNotices(), 1);
  const QList<QTextEdit::ExtraSelection> first = widget_->extraSelections();
  ASSERT_EQ(first.size(), 1);
  const int firstAt = first.front().cursor.selectionStart();
  widget_->NextHit();
  EXPECT_EQ(widget_->MarkedHit().toLower(), "where");
  EXPECT_GT(widget_->extraSelections().front().cursor.selectionStart(), firstAt);
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(widget_->grab().save(QString::fromStdString(shots + "/browser_view_current_hit.png"), "PNG"));
}

// The manual's list of commands: nearly every hit is the first word of a
// link. The current-hit mark lies on each hit in turn, inside its link.
TEST_F(ResultViewWidgetTest, TheMarkLiesOnEachHitInsideItsLink) {
  WordMarker create({"create"});
  request_.SetSearch(&create);
  ShowPage("sql-commands.html", 1);
  const int hits = widget_->View()->GetHighlightsNumber();
  ASSERT_GE(hits, 44);
  int inLinks = 0;
  int previous = -1;
  for (int n = 1; n <= hits; ++n) {
    widget_->JumpToHit(n);
    ASSERT_EQ(widget_->ShownAnchor(), "HLN" + std::to_string(n));
    EXPECT_EQ(widget_->MarkedHit().toLower(), "create") << "hit " << n;
    const QList<QTextEdit::ExtraSelection> marks = widget_->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    QTextCursor first(marks.front().cursor);
    EXPECT_GT(first.selectionStart(), previous) << "hit " << n;
    previous = first.selectionStart();
    first.setPosition(first.selectionStart() + 1);  // the format of the hit's first character
    if (!first.charFormat().anchorHref().isEmpty()) ++inLinks;
  }
  EXPECT_GE(inLinks, 42);
}

// Copy, select all, zoom, print and print preview, asked of the view as a
// host program asks them, are carried out by the window.
TEST_F(ResultViewWidgetTest, TheViewsOperationsWorkInTheWindow) {
  ShowPage("sql-select.html", 1);
  CVornResultView* view = widget_->View();
  OperationsTag tag;
  view->GetOperationTypes(&tag);
  EXPECT_EQ(tag.m_operations, 0x4000u | 0x1800u | 0x200u | 0x80u | 0x40u | 0x20u | 0x4u);
  EXPECT_EQ(view->IsSelection(), 0);
  view->SelectAll();
  EXPECT_EQ(view->IsSelection(), 1);
  QApplication::clipboard()->clear();
  view->CopySelection(0);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("SELECT"));

  int low = -1;
  int high = -1;
  view->GetZoomRange(&low, &high);
  EXPECT_EQ(low, ResultViewWidget::kLowestZoom);
  EXPECT_EQ(high, ResultViewWidget::kHighestZoom);
  EXPECT_EQ(view->GetCurrentZoom(), ResultViewWidget::kNormalZoom);
  const qreal normal = widget_->font().pointSizeF();
  const struct {
    int asked;
    int level;
  } zooms[] = {{4, 4}, {9, 4}, {0, 0}, {-3, 0}, {2, 2}};
  for (const auto& z : zooms) {
    view->Zoom(z.asked);
    EXPECT_EQ(view->GetCurrentZoom(), z.level) << z.asked;
    EXPECT_DOUBLE_EQ(widget_->font().pointSizeF(),
                     normal + (z.level - ResultViewWidget::kNormalZoom) * ResultViewWidget::kPointsPerZoomLevel)
        << z.asked;
  }

  const std::string pdf = folder_ + "/printed.pdf";
  widget_->SetPrintFile(QString::fromStdString(pdf));
  view->Print(0, 0);
  EXPECT_EQ(html_test::ReadFile(pdf).substr(0, 5), "%PDF-");
  view->PrintPreview(nullptr, 0);
  ASSERT_NE(widget_->PreviewDialog(), nullptr);
  EXPECT_TRUE(widget_->PreviewDialog()->isVisible());
  widget_->PreviewDialog()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return widget_->PreviewDialog() == nullptr; }, vorn_test::kWindowWaitMs));
}

}  // namespace
