#pragma once
// The splash window: a picture in its own size, centred on the screen,
// without a frame. It stays the given seconds from its first paint, then
// closes and deletes itself. One splash at a time.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <string>

namespace vorn::desktop {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the picture file for `seconds` (at least 1). Null when a splash
  // is already shown or the picture cannot be read.
  static SplashWindow* Show(const std::string& path, int seconds);
  // The splash shown now, or null.
  static SplashWindow* Current();

  ~SplashWindow() override;
  int DisplayMilliseconds() const { return m_milliseconds; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SplashWindow(QImage picture, int seconds);

  QImage m_picture;
  int m_milliseconds;
  QTimer m_timer;
};

}  // namespace vorn::desktop
