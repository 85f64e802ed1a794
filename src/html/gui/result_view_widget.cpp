/*
 * Shows a view's document in a Qt text browser and serves as the host which that view calls back.
 * Hit requests and F3 go into the view, which checks them and answers with a kNavigate callback;
 * ShowLocation then loads the file if it changed, scrolls to the anchor and marks the hit. Window
 * commands arrive by the same callback and end in Status or Execute. The callbacks must be set
 * before the view's first update and removed before the view is destroyed.
 */
#include "html/gui/result_view_widget.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPen>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QUrl>

namespace vorn::html {
namespace {

// The hit that follows "<a name=...>": from the fragment whose format names
// the anchor (Qt keeps the name on the first character only), over the
// fragments after it that are drawn as the hit is (the highlight's colour).
QTextCursor AnchoredHit(const QTextDocument& document, const QString& anchor) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment first = it.fragment();
      if (!first.charFormat().anchorNames().contains(anchor)) continue;
      int end = first.position() + first.length();
      auto next = it;
      // A hit may be split into several fragments. One at position 10 with length 1, followed by
      // one at 11 with length 4 in the same colour, gives end 15. A gap, another colour or the end
      // of the block stops the run.
      for (++next; !next.atEnd(); ++next) {
        const QTextFragment fragment = next.fragment();
        if (fragment.position() != end || fragment.charFormat().foreground() != first.charFormat().foreground()) break;
        end += fragment.length();
      }
      // QTextCursor takes a non-const document; the cursor here only selects and changes no text.
      QTextCursor cursor(const_cast<QTextDocument*>(&document));
      cursor.setPosition(first.position());
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      return cursor;
    }
  }
  // A null cursor tells MarkHit that the anchor was not found.
  return {};
}

}  // namespace
}  // namespace vorn::html

ResultViewWidget::ResultViewWidget(std::unique_ptr<CVornResultView> view, QWidget* parent)
    : QTextBrowser(parent), m_view(std::move(view)) {
  // With this off, a click only emits anchorClicked, so FollowLink can ask the view before
  // anything is loaded.
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { FollowLink(url); });
  if (!m_view) return;
  // Both are set before OnInitialUpdate, which navigates at once: without the callback the first
  // location would not be shown, and without the notifier its loaded notice would be lost.
  m_view->SetCallback(&ResultViewWidget::HostCallback, this);
  m_view->SetParentNotifier(&ResultViewWidget::ParentNotice, this);
  m_view->OnInitialUpdate();
}

ResultViewWidget::~ResultViewWidget() {
  // Deleted while document() still exists, because the preview's paint handler reads it through
  // this widget.
  if (m_preview) delete m_preview;
  if (m_view) {
    // The view is destroyed after this body has run; detaching it first keeps it from calling into
    // a widget that is partly gone.
    m_view->SetParentNotifier(nullptr, nullptr);
    m_view->SetCallback(nullptr, nullptr);
  }
}

int ResultViewWidget::HostCallback(unsigned int code, void* info, void* data) {
  auto* self = static_cast<ResultViewWidget*>(info);
  // The code decides what data points to: a string for a location or a title, a ViewCommand for
  // the commands.
  if (self == nullptr || data == nullptr) return 0;
  switch (code) {
    case CVornResultView::kNavigate:
      // QTextBrowser loads a local file at once: shown and loaded.
      self->ShowLocation(*static_cast<std::string*>(data));
      return 1;
    case CVornResultView::kGiveTitle:
      *static_cast<std::string*>(data) = self->documentTitle().toStdString();
      return self->documentTitle().isEmpty() ? 0 : 1;
    case CVornResultView::kExecCommand:
      return self->Execute(*static_cast<ViewCommand*>(data));
    case CVornResultView::kQueryStatus: {
      auto* command = static_cast<ViewCommand*>(data);
      command->output = self->Status(command->command);
      // Returns 1 even for an unknown command: the question was answered, with output 0.
      return 1;
    }
    default:
      return 0;  // links are followed, nothing is refused
  }
}

void ResultViewWidget::ParentNotice(void* parent, unsigned int message, void*, std::intptr_t) {
  auto* self = static_cast<ResultViewWidget*>(parent);
  if (self == nullptr || message != CVornResultView::kDocumentLoadedMessage) return;
  ++self->m_loadedNotices;
  emit self->documentLoaded();
}

void ResultViewWidget::ShowLocation(const std::string& location) {
  const std::size_t hash = location.find('#');
  const std::string file = location.substr(0, hash);
  const std::string anchor = hash == std::string::npos ? std::string() : location.substr(hash + 1);
  // A jump from "a.html#HLN1" to "a.html#HLN2" keeps the loaded document and only scrolls.
  if (file != m_file) {
    m_file = file;
    setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    if (m_view) m_view->TitleChanged();
  }
  m_anchor = anchor;
  if (anchor.empty()) {
    moveCursor(QTextCursor::Start);
  } else {
    scrollToAnchor(QString::fromStdString(anchor));
  }
  // Comes after the load because it searches the document now shown; an empty anchor removes the
  // old mark.
  MarkHit(anchor);
}

void ResultViewWidget::MarkHit(const std::string& anchor) {
  QList<ExtraSelection> marks;
  if (!anchor.empty()) {
    ExtraSelection mark;
    mark.cursor = vorn::html::AnchoredHit(*document(), QString::fromStdString(anchor));
    if (!mark.cursor.isNull() && mark.cursor.hasSelection()) {
      // The current hit stands out from the other hits: a yellow ground and
      // a frame around it.
      mark.format.setBackground(QColor(255, 230, 0));
      mark.format.setProperty(QTextFormat::OutlinePen, QPen(Qt::black));
      marks.push_back(mark);
    }
  }
  // Set even when the list is empty, which clears the previous hit's mark.
  setExtraSelections(marks);
}

QString ResultViewWidget::MarkedHit() const {
  const QList<ExtraSelection> marks = extraSelections();
  return marks.isEmpty() ? QString() : marks.front().cursor.selectedText();
}

int ResultViewWidget::Status(int command) const {
  constexpr int kOn = ViewCommand::kSupported | ViewCommand::kEnabled;
  switch (command) {
    case ViewCommand::kCopy:
      // Without a selection the enabled bit is missing, which makes the view's IsSelection return
      // 0.
      return textCursor().hasSelection() ? kOn : ViewCommand::kSupported;
    case ViewCommand::kSelectAll:
    case ViewCommand::kZoom:
    case ViewCommand::kZoomRange:
      return kOn;
    case ViewCommand::kPrint:
    case ViewCommand::kPrintPreview:
      return document()->isEmpty() ? ViewCommand::kSupported : kOn;
    default:
      return 0;
  }
}

int ResultViewWidget::Execute(ViewCommand& command) {
  switch (command.command) {
    case ViewCommand::kCopy:
      copy();
      return 1;
    case ViewCommand::kSelectAll:
      selectAll();
      return 1;
    case ViewCommand::kZoom:
      // Without input this is a query. The output is read after SetZoom, so the caller gets the
      // clamped level.
      if (command.hasInput) SetZoom(command.input);
      command.output = m_zoom;
      return 1;
    case ViewCommand::kZoomRange:
      // The highest level goes in the upper 16 bits and the lowest in the lower, as the view's
      // GetZoomRange unpacks them.
      command.output = (kHighestZoom << 16) | kLowestZoom;
      return 1;
    case ViewCommand::kPrint:
      PrintDocument(command.option != ViewCommand::kDoNotPrompt);
      return 1;
    case ViewCommand::kPrintPreview:
      OpenPreview();
      return 1;
    default:
      return 0;
  }
}

void ResultViewWidget::SetZoom(int level) {
  level = std::clamp(level, kLowestZoom, kHighestZoom);
  if (level == m_zoom) return;
  // zoomIn changes the current font size by an amount, so it gets the difference between levels;
  // one level down passes minus kPointsPerZoomLevel.
  zoomIn((level - m_zoom) * kPointsPerZoomLevel);
  m_zoom = level;
}

void ResultViewWidget::PrintDocument(bool prompt) {
  QPrinter printer(QPrinter::HighResolution);
  if (prompt) {
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted) return;
  } else if (!m_printFile.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_printFile);
  }
  document()->print(&printer);
}

void ResultViewWidget::OpenPreview() {
  // open() does not block, so a second request can come while the preview is up; it brings that
  // one to the front.
  if (m_preview) {
    m_preview->raise();
    return;
  }
  m_preview = new QPrintPreviewDialog(this);
  m_preview->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { document()->print(printer); });
  m_preview->open();
}

void ResultViewWidget::FollowLink(const QUrl& url) {
  // A nonzero answer from the view ends the click here.
  if (m_view && m_view->LinkPressed(url.toString().toStdString()) != 0) return;
  // Other links, such as web addresses, are not loaded into this browser.
  if (url.isLocalFile() || url.isRelative()) setSource(url);
}

void ResultViewWidget::NextHit() {
  // Range checks and the wait for a running navigation are the view's; only a missing view is
  // handled here.
  if (m_view) m_view->JumpNextHighlight();
}

void ResultViewWidget::PreviousHit() {
  if (m_view) m_view->JumpPrevHighlight();
}

void ResultViewWidget::JumpToHit(int n) {
  if (m_view) m_view->JumpToHighlight(n);
}

void ResultViewWidget::keyPressEvent(QKeyEvent* event) {
  // F3 and Shift+F3: the next and the previous hit.
  if (event->key() == Qt::Key_F3) {
    (event->modifiers() & Qt::ShiftModifier) ? PreviousHit() : NextHit();
    // F3 is used up here and does not reach the browser's own key handling.
    return;
  }
  QTextBrowser::keyPressEvent(event);
}
