/*
 * Slides each message in by letting a timer advance the text one step per tick; the timer runs
 * only while something moves, and an empty message stops it and clears the label.
 */
#include "admin/windows/scroll_status_bar.h"

namespace vorn::brennick {

ScrollStatusBar::ScrollStatusBar(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setTextFormat(Qt::PlainText);
  setMinimumWidth(50);
  // Ignored width keeps a long message from widening the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_timer.setInterval(50);
  connect(&m_timer, &QTimer::timeout, this, &ScrollStatusBar::OnStep);
}

void ScrollStatusBar::ShowMessage(const QString& text) {
  if (!text.isEmpty()) m_last = text;
  m_text.SetText(text.toStdString());
  if (text.isEmpty()) {
    m_timer.stop();
    setText(QString());
    return;
  }
  if (m_text.Sliding()) {
    setText(QString::fromStdString(m_text.Shown()));
    if (!m_timer.isActive()) m_timer.start();
  }
}

void ScrollStatusBar::OnStep() {
  const bool moving = m_text.Step();
  setText(QString::fromStdString(m_text.Shown()));
  if (!moving) m_timer.stop();
}

}  // namespace vorn::brennick
