#include "sfm/gui/search_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "sfm/gui/frame_painter.h"
#include "sfm/gui/live_windows.h"
#include "sfm/gui/press_feedback.h"
#include "sfm/gui/screen_geometry.h"
#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/simple_page.h"

namespace vorn::calvora::gui {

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

namespace {

QWidget* WidgetOf(const VornSearchControl* control) {
  const auto* window = control != nullptr ? dynamic_cast<const LiveWindow*>(control->GetWindow()) : nullptr;
  return window != nullptr ? window->Widget() : nullptr;
}

// A page's box of `chars` characters is about as wide as a browser makes
// an input of that size (the characters at the font's average width, and
// the frame and padding on both sides), and at least as wide as the web
// theme makes it.
int BoxWidth(const QWidget& box, int chars) {
  constexpr int kFrameAndPadding = 8;
  const int em = QFontInfo(box.font()).pixelSize();
  return std::max(box.fontMetrics().averageCharWidth() * std::max(chars, 1) + kFrameAndPadding,
                  em * kThemeBoxWidthEm);
}

}  // namespace

int SearchScreenView::ShowPage(const SimplePage& page) {
  if (m_screen == nullptr) return 0;
  m_page = true;
  m_screen->CreateWnd(this, 1);
  m_shown = true;
  SetTitle(m_screen->GetText());
  // The page shows only its rows and buttons.
  for (LiveWindow* window : m_windows) {
    if (QWidget* widget = window->Widget()) widget->hide();
  }
  const QFont font = ControlFont(*m_screen, logicalDpiY());
  const QColor text = ToQColor(m_screen->GetEffectiveForeColor());
  const auto pageLabel = [&](const std::string& caption) {
    auto* label = new QLabel(QString::fromStdString(caption), this);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    return label;
  };
  // A control's window in the page, at its designed size when asked.
  const auto place = [](VornSearchControl* control, bool designedSize) {
    QWidget* widget = WidgetOf(control);
    if (widget == nullptr) return widget;
    if (designedSize) widget->setFixedSize(control->GetWidth(), control->GetHeight());
    widget->setVisible(control->IsVisible() != 0);
    return widget;
  };

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 12, 16, 12);
  // The page leaves an empty line between its rows.
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(14);
  m_heading = pageLabel(page.heading);
  QFont headingFont = font;
  headingFont.setBold(true);
  // The page's heading is an H2 at 1.3 times the text.
  if (font.pixelSize() > 0) {
    headingFont.setPixelSize(font.pixelSize() * 13 / 10);
  } else if (font.pointSizeF() > 0) {
    headingFont.setPointSizeF(font.pointSizeF() * 1.3);
  }
  m_heading->setFont(headingFont);
  grid->addWidget(m_heading, 0, 0, 1, 5);
  grid->setRowMinimumHeight(1, 8);
  int gridRow = 2;
  for (const SimplePageRow& row : page.rows) {
    QLabel* label = pageLabel(row.LabelText());
    m_rowLabels.push_back(label);
    grid->addWidget(label, gridRow, 0);
    if (QWidget* box = place(row.edit, false)) {
      box->setFixedSize(BoxWidth(*box, row.boxChars), row.edit->GetHeight());
      grid->addWidget(box, gridRow, 1);
    }
    if (QWidget* button = place(row.dictionary, true)) grid->addWidget(button, gridRow, 2);
    if (QWidget* button = place(row.proximity, true)) grid->addWidget(button, gridRow, 3);
    ++gridRow;
  }
  grid->setRowMinimumHeight(gridRow++, 8);

  auto* choice = new QHBoxLayout;
  choice->setSpacing(8);
  choice->addWidget(pageLabel(kShowText));
  m_listType = new QComboBox(this);
  for (const ListChoice& type : kListTypes) m_listType->addItem(type.text, type.value);
  m_listType->setCurrentIndex(m_listType->findData(kDefaultListType));
  m_titleCount = new QComboBox(this);
  m_titleCount->setAccessibleName("Results a page");
  for (const ListChoice& count : kTitleCounts) m_titleCount->addItem(count.text, count.value);
  m_titleCount->setCurrentIndex(m_titleCount->findData(kDefaultTitleCount));
  for (QComboBox* box : {m_listType, m_titleCount}) {
    box->setFont(font);
    choice->addWidget(box);
  }
  choice->addWidget(pageLabel(kAPageText));
  choice->addStretch();
  grid->addLayout(choice, gridRow++, 0, 1, 5);
  grid->setRowMinimumHeight(gridRow++, 8);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  for (VornSearchButton* button : page.buttons) {
    if (QWidget* widget = place(button, true)) buttons->addWidget(widget);
  }
  buttons->addStretch();
  grid->addLayout(buttons, gridRow++, 0, 1, 5);
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(gridRow, 1);
  resize(sizeHint());
  return m_screen->GetHost() == this ? 1 : 0;
}

QLabel* SearchScreenView::RowLabel(int row) const {
  return row >= 0 && row < static_cast<int>(m_rowLabels.size()) ? m_rowLabels[static_cast<size_t>(row)] : nullptr;
}

QSize SearchScreenView::sizeHint() const {
  if (m_screen == nullptr) return QWidget::sizeHint();
  if (m_page) return QWidget::sizeHint();  // the page's layout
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
  if (m_screen == nullptr || !m_live || m_page) return {};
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

void SearchScreenView::TellStatus(const std::string& text) {
  m_statusText = text;
  if (m_statusSink) m_statusSink(text);
}

void SearchScreenView::RunPress(VornSearchButton& button) {
  TellStatus(PressBusyText(PressKindOf(button.GetWebAction())));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  button.OnPress();  // its message boxes show the arrow (qt_prompts.cpp)
  QApplication::restoreOverrideCursor();
  const VornFileSFM* formSet = button.GetFormSet();
  const VornScript& script = button.GetScript();
  TellStatus(PressOutcomeText(button.LastPressRan() != 0, formSet != nullptr ? formSet->GetNotice() : std::string(),
                              script.GetErrorMessage()));
}

// ---- WindowHost ---------------------------------------------------------------------

std::unique_ptr<ControlWindow> SearchScreenView::CreateControlWindow(VornSearchControl& control,
                                                                     const WindowParams& windowParams) {
  return MakeLiveWindow(*this, control, windowParams);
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
  if (m_screen == nullptr || m_page) return;  // a page's layout places its windows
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

}  // namespace vorn::calvora::gui
