#include "sfm/gui/search_view.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "sfm/gui/frame_painter.h"
#include "sfm/gui/live_windows.h"
#include "sfm/gui/screen_geometry.h"
#include "sfm/search_screen.h"

namespace calvora::gui {

SearchScreenView::SearchScreenView(VornSearchScreen* screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
  setFocusPolicy(Qt::StrongFocus);
}

SearchScreenView::~SearchScreenView() {
  // The controls' windows go before the view that holds their widgets.
  if (m_screen != nullptr && m_screen->GetHost() == this) m_screen->DestroyWnd();
  // Windows of a screen that no longer names this view its host (a script
  // closed it) stay with their controls, without the view.
  for (LiveWindow* window : m_windows) window->ForgetView();
}

int SearchScreenView::Show() {
  if (m_screen == nullptr) return 0;
  m_screen->CreateWnd(this, 1);
  m_shown = true;
  SetTitle(m_screen->GetText());
  resize(sizeHint());
  return m_screen->GetHost() == this ? 1 : 0;
}

int SearchScreenView::ShowDesign() {
  if (m_screen == nullptr) return 0;
  m_live = false;
  m_screen->CreateWnd(this, 0);
  m_shown = true;
  SetTitle(m_screen->GetText());
  resize(sizeHint());
  return m_screen->GetHost() == this ? 1 : 0;
}

QSize SearchScreenView::sizeHint() const {
  if (m_screen == nullptr) return QWidget::sizeHint();
  // The designer leaves the offset free on all sides, and one pixel for
  // the frame's right and bottom line.
  const int margin = m_live ? 0 : 2 * VornSearchScreen::kDesignOffset + 1;
  return QSize(std::max(1, m_screen->GetRect().Width() + margin), std::max(1, m_screen->GetRect().Height() + margin));
}

void SearchScreenView::SetTiled(bool on) {
  m_tiled = on;
  update();
}

Point SearchScreenView::Offset() const {
  if (m_screen == nullptr || !m_live) return {};
  return CentringOffset(width(), height(), m_screen->GetRect());
}

void SearchScreenView::AddLiveWindow(LiveWindow* window) {
  m_windows.push_back(window);
  window->Widget()->installEventFilter(this);
  for (QWidget* child : window->Widget()->findChildren<QWidget*>()) child->installEventFilter(this);
}

void SearchScreenView::RemoveLiveWindow(LiveWindow* window) {
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

void SearchScreenView::PressDefault() {
  if (m_screen != nullptr) m_screen->PressDefaultButton();
}

// ---- WindowHost ---------------------------------------------------------------------

std::unique_ptr<ControlWindow> SearchScreenView::CreateControlWindow(VornSearchControl& control,
                                                                     const WindowSpec& spec) {
  return MakeLiveWindow(*this, control, spec);
}

void SearchScreenView::Invalidate(const Rect& rect) {
  const Point offset = Offset();
  update(ToQRect(rect.Offset(offset.x, offset.y)));
}

void SearchScreenView::BringToFront() {
  QWidget* frame = window();
  if (frame->isMinimized()) {
    frame->showNormal();
  } else {
    frame->show();
  }
  frame->raise();
  frame->activateWindow();
}

void SearchScreenView::CloseFrame() {
  // Posted: the script that asks for it may run inside one of our widgets.
  QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
}

void SearchScreenView::SetTitle(const std::string& title) { window()->setWindowTitle(QString::fromStdString(title)); }

int SearchScreenView::HasFocus() const { return hasFocus() ? 1 : 0; }

// ---- Events -----------------------------------------------------------------------------

void SearchScreenView::paintEvent(QPaintEvent* event) {
  if (m_screen == nullptr) return;
  QPainter painter(this);
  if (!m_live) {
    // The designer's surface; the screen paints its frame and controls.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QtFramePainter framePainter(painter, event->region(), &m_pictures, logicalDpiY());
    m_screen->Draw(framePainter);
    return;
  }
  painter.fillRect(rect(), ToQColor(m_screen->GetEffectiveBackColor()));
  const std::string path = m_screen->GetBackgroundPicturePath();
  const QImage& picture = path.empty() ? QImage() : m_pictures.Get(path);
  if (!picture.isNull()) {
    if (m_tiled) {
      for (const Point& tile : TileOrigins(width(), height(), picture.width(), picture.height())) {
        const QRect area(tile.x, tile.y, picture.width(), picture.height());
        if (event->region().intersects(area)) painter.drawImage(area.topLeft(), picture);
      }
    } else {
      painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
    }
  }
}

void SearchScreenView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_screen == nullptr) return;
  for (int i = 0; i < m_screen->GetControlCount(); ++i) m_screen->GetControl(i)->MoveWindowToRect();
}

void SearchScreenView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The view itself holds the focus: the screen's first control takes it.
  if (m_screen != nullptr && m_shown && m_live) m_screen->MoveFocus(1);
}

void SearchScreenView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    PressDefault();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool SearchScreenView::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab, from the view or from any of its windows (Qt hands
  // them up to the parent).
  if (m_screen == nullptr) return QWidget::focusNextPrevChild(next);
  m_screen->MoveFocus(next ? 1 : -1);
  return true;
}

bool SearchScreenView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      PressDefault();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace calvora::gui
