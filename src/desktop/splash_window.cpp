/*
 * Shows one picture as a splash window that manages its own life. Show loads the picture and
 * creates the window, the first paint starts the timer, and the timer closes the window, which
 * deletes it. g_current points to the living splash from constructor to destructor and keeps a
 * second one from opening.
 */
#include "desktop/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "desktop/picture_image.h"

namespace vorn::desktop {
namespace {

SplashWindow* g_current = nullptr;

}  // namespace

SplashWindow* SplashWindow::Current() { return g_current; }

SplashWindow* SplashWindow::Show(const std::string& path, int seconds) {
  if (g_current != nullptr) return nullptr;
  QImage picture = LoadPicture(path);
  if (picture.isNull()) return nullptr;
  auto* splash = new SplashWindow(std::move(picture), seconds);  // deletes itself when closed
  splash->show();
  return splash;
}

SplashWindow::SplashWindow(QImage picture, int seconds)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(std::move(picture)),
      m_milliseconds((seconds < 1 ? 1 : seconds) * 1000) {
  // Set here and cleared in the destructor, so Current gives null again once the window is gone.
  g_current = this;
  // Closing deletes the object, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(m_picture.size());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // Single shot, and started only while inactive: repaints during the display time do not prolong
  // it.
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

SplashWindow::~SplashWindow() {
  if (g_current == this) g_current = nullptr;
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
  // The time counts from the first paint, when the picture is really seen.
  if (!m_timer.isActive()) m_timer.start(m_milliseconds);
}

}  // namespace vorn::desktop
