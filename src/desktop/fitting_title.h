#pragma once
// A dialog title that the title bar shows whole: the dialog is made at
// least as wide as the title (in the bold face title bars use) and the
// window manager's icon and buttons beside it. Header only: the server's
// desktop side and the administration client both use it.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace vorn::desktop {

// Room for the window icon, the three title-bar buttons and the margins.
inline constexpr int kTitleBarRoom = 170;

inline int FittingTitleWidth(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

inline void SetFittingTitle(QWidget* window, const QString& title) {
  window->setWindowTitle(title);
  window->setMinimumWidth(std::max(window->minimumWidth(), FittingTitleWidth(title)));
}

}  // namespace vorn::desktop
