#pragma once
// A one-part status bar whose messages slide in from the right, a step of
// one character per tick (ScrollingText holds the rule).
#include <QLabel>
#include <QTimer>

#include "admin/logic/scrolling_text.h"

namespace vorn::brennick {

class ScrollStatusBar : public QLabel {
  Q_OBJECT

 public:
  explicit ScrollStatusBar(QWidget* parent = nullptr);
  // Every state text of the owner goes through here; an empty text clears
  // the bar when the state it told of has ended.
  void ShowMessage(const QString& text);
  // The text the bar slides to, empty when cleared (what tests read).
  QString Target() const { return QString::fromStdString(m_text.Target()); }
  // The last non-empty message given, also after the bar was cleared.
  QString LastMessage() const { return m_last; }
  void SetStepMs(int ms) { m_timer.setInterval(ms); }

 private:
  void OnStep();

  ScrollingText m_text;
  QString m_last;
  QTimer m_timer;
};

}  // namespace vorn::brennick
