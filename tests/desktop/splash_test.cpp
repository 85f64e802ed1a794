// The splash window: the picture in its own size, shown the set seconds
// from its first paint, one at a time; pictures decoded by the image
// library keep their orientation and colours.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "desktop/desktop.h"
#include "desktop/picture_image.h"
#include "desktop/splash_window.h"
#include "desktop_test_util.h"

using vorn::image::CImage;

namespace {

using desktop_test::App;
using desktop_test::TestFolder;
using desktop_test::WaitFor;
using vorn::desktop::SplashWindow;

TEST(SplashTest, TheWindowHasThePicturesSizeAndClosesAfterItsTime) {
  App();
  const std::string picture = TestFolder() + "/splash.bmp";
  ASSERT_TRUE(desktop_test::WritePicture(picture, 120, 80));
  QPointer<SplashWindow> splash = SplashWindow::Show(picture, 1);
  ASSERT_FALSE(splash.isNull());
  EXPECT_EQ(splash->size(), QSize(120, 80));
  EXPECT_EQ(splash->DisplayMilliseconds(), 1000);
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  // Centred on the screen.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(splash->geometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(splash->geometry().center().y() - area.center().y()), 1);
  // A second splash while one is shown does nothing.
  EXPECT_EQ(SplashWindow::Show(picture, 5), nullptr);
  EXPECT_EQ(SplashWindow::Current(), splash.data());
  // It goes by itself (and deletes itself).
  EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }));
  EXPECT_EQ(SplashWindow::Current(), nullptr);
}

TEST(SplashTest, NoPictureMeansNoSplash) {
  App();
  EXPECT_EQ(SplashWindow::Show(TestFolder() + "/missing.bmp", 1), nullptr);
  const std::string junk = TestFolder() + "/junk.png";
  FILE* file = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not a picture at all", file);
  std::fclose(file);
  EXPECT_EQ(SplashWindow::Show(junk, 1), nullptr);
  EXPECT_EQ(SplashWindow::Current(), nullptr);
}

TEST(SplashTest, TheCoresSignalShowsTheSplashForTheSetSeconds) {
  App();
  const std::string picture = TestFolder() + "/signal.bmp";
  ASSERT_TRUE(desktop_test::WritePicture(picture, 64, 48));
  desktop_test::RecordingCore core;
  vorn::desktop::DesktopHooks hooks;
  hooks.traySettings = [] { return vorn::desktop::TraySettings{}; };
  vorn::desktop::Desktop desktop(&core, VornDesktopOptions{"1.5.67", "brennick"}, hooks);
  // Long enough that the splash cannot go by itself before the test sees it.
  desktop.PostSignal(VornDesktopSignal{VornDesktopSignal::kShowSplash, picture, 600});
  ASSERT_TRUE(WaitFor([] { return SplashWindow::Current() != nullptr; }));
  QPointer<SplashWindow> splash = SplashWindow::Current();
  EXPECT_EQ(splash->size(), QSize(64, 48));
  EXPECT_EQ(splash->DisplayMilliseconds(), 600000);
  splash->close();
  EXPECT_TRUE(WaitFor([&] { return splash.isNull(); }));
}

TEST(SplashTest, PicturesKeepTheirOrientationAndColours) {
  App();
  // 24 bits: the red band is at the top.
  const std::string path = TestFolder() + "/orientation.bmp";
  ASSERT_TRUE(desktop_test::WritePicture(path, 8, 8));
  const QImage image = vorn::desktop::LoadPicture(path);
  ASSERT_EQ(image.size(), QSize(8, 8));
  EXPECT_EQ(image.pixel(0, 0), qRgb(200, 30, 30));
  EXPECT_EQ(image.pixel(7, 1), qRgb(200, 30, 30));
  EXPECT_EQ(image.pixel(4, 7), qRgb(20, 255 * 4 / 8, 255 * 7 / 8));

  // 8 and 4 bits through their palettes; 1 bit with its two entries.
  for (int bits : {8, 4, 1}) {
    SCOPED_TRACE(bits);
    CImage picture;
    ASSERT_NE(picture.Create(5, 3, bits, -1), 0);
    const uint8_t red[] = {0, 255};
    const uint8_t green[] = {0, 128};
    const uint8_t blue[] = {0, 64};
    ASSERT_NE(picture.SetPalette(2, red, green, blue), 0);
    // The picture counts rows from the bottom: row 2 is the top one shown.
    for (int32_t x = 0; x < 5; ++x)
      for (int32_t row = 0; row < 3; ++row) picture.SetPixelIndex(x, row, (x == 2 && row == 2) ? 1 : 0);
    const QImage indexed = vorn::desktop::PictureToImage(picture);
    ASSERT_EQ(indexed.size(), QSize(5, 3));
    EXPECT_EQ(indexed.pixel(2, 0), qRgb(255, 128, 64));
    EXPECT_EQ(indexed.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(indexed.pixel(4, 0), qRgb(0, 0, 0));
  }
  // A picture without pixels gives no image.
  CImage empty;
  EXPECT_TRUE(vorn::desktop::PictureToImage(empty).isNull());
}

}  // namespace
