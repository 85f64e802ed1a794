#include "html/gui/result_view_widget.h"

#include <QKeyEvent>
#include <QUrl>

ResultViewWidget::ResultViewWidget(std::unique_ptr<CVornResultView> view, QWidget* parent)
    : QTextBrowser(parent), m_view(std::move(view)) {
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { FollowLink(url); });
  if (!m_view) return;
  m_view->SetCallback(&ResultViewWidget::HostCallback, this);
  m_view->OnInitialUpdate();
}

ResultViewWidget::~ResultViewWidget() {
  if (m_view) m_view->SetCallback(nullptr, nullptr);
}

int ResultViewWidget::HostCallback(unsigned int code, void* info, void* data) {
  auto* self = static_cast<ResultViewWidget*>(info);
  if (self == nullptr || data == nullptr) return 0;
  switch (code) {
    case CVornResultView::kNavigate:
      self->ShowLocation(*static_cast<std::string*>(data));
      return 1;
    case CVornResultView::kGiveTitle:
      *static_cast<std::string*>(data) = self->documentTitle().toStdString();
      return self->documentTitle().isEmpty() ? 0 : 1;
    default:
      return 0;  // links are followed, nothing is refused
  }
}

void ResultViewWidget::ShowLocation(const std::string& location) {
  const std::size_t hash = location.find('#');
  const std::string file = location.substr(0, hash);
  const std::string anchor = hash == std::string::npos ? std::string() : location.substr(hash + 1);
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
}

void ResultViewWidget::FollowLink(const QUrl& url) {
  if (m_view && m_view->LinkPressed(url.toString().toStdString()) != 0) return;
  if (url.isLocalFile() || url.isRelative()) setSource(url);
}

void ResultViewWidget::NextHit() {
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
    return;
  }
  QTextBrowser::keyPressEvent(event);
}
