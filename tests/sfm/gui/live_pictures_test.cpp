// Pictures of a live screen through the image library: bitmaps as the
// image library hands them to its device, the screen's tiled background,
// a label's picture and a picture button's pictures by state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "common/qt_app.h"
#include "common/temp_folder.h"
#include "image/image_bmp.h"
#include "sfm/form_set.h"
#include "sfm/gui/live_windows.h"
#include "sfm/gui/qt_picture.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"

using vorn::image::CImageImplBMP;
using vorn::image::DibView;
using vorn::image::PaletteEntry;

namespace {

using namespace vorn::calvora;
using namespace vorn::calvora::gui;

// The bitmaps of every depth, two pixels by two, rows bottom-up.
TEST(QtPictures, BitmapsOfEveryDepthBecomeTheirColours) {
  const std::vector<PaletteEntry> colors = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
  struct Case {
    int bits;
    std::vector<uint8_t> rows;  // 4 bytes a row, the bottom row first
    QRgb topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {1, {0x40, 0, 0, 0, 0x80, 0, 0, 0}, qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)},
      {4, {0x21, 0, 0, 0, 0x10, 0, 0, 0}, qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
      {8, {2, 7, 0, 0, 0, 1, 0, 0}, qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 0)},  // 7: no entry
      {24,
       {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0},
       qRgb(30, 20, 10),
       qRgb(60, 50, 40),
       qRgb(3, 2, 1),
       qRgb(6, 5, 4)},
  };
  for (const Case& c : cases) {
    DibView dib;
    dib.width = 2;
    dib.height = 2;
    dib.bitsPerPixel = c.bits;
    dib.bytesPerRow = static_cast<int32_t>(c.rows.size() / 2);
    dib.bits = c.rows.data();
    dib.colors = colors;
    const QImage image = DibToImage(dib);
    ASSERT_EQ(image.size(), QSize(2, 2)) << c.bits;
    EXPECT_EQ(image.pixel(0, 0), c.topLeft) << c.bits;
    EXPECT_EQ(image.pixel(1, 0), c.topRight) << c.bits;
    EXPECT_EQ(image.pixel(0, 1), c.bottomLeft) << c.bits;
    EXPECT_EQ(image.pixel(1, 1), c.bottomRight) << c.bits;
  }
  // Refused: no bits, a depth the library never hands over, rows too short.
  const uint8_t row[4] = {};
  DibView bad{2, 1, 24, 4, nullptr, {}};
  EXPECT_TRUE(DibToImage(bad).isNull());
  bad.bits = row;
  EXPECT_TRUE(DibToImage(bad).isNull());  // 6 bytes a row needed
  bad.bitsPerPixel = 16;
  bad.bytesPerRow = 4;
  EXPECT_TRUE(DibToImage(bad).isNull());
}

class LivePicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn_test::QtApp();
    ASSERT_FALSE(folder_.Path().empty());
  }

  // A 24-bit BMP file whose first column has one colour and the rest another.
  std::string Picture(const std::string& name, int width, int height, QRgb first, QRgb rest) {
    const std::string path = folder_.Path() + "/" + name;
    CImageImplBMP bmp(path);
    EXPECT_NE(bmp.Create(width, height, 24, -1), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const QRgb c = x == 0 ? first : rest;
        bmp.SetPixelRGB(x, y, static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                        static_cast<uint8_t>(qBlue(c)));
      }
    EXPECT_EQ(bmp.Write(path), 1);
    return path;
  }

  vorn_test::TempFolder folder_{"sfm-gui-pictures"};
};

TEST_F(LivePicturesTest, BackgroundTilesLabelPicturesAndPictureButtonsShowTheirFiles) {
  const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0);
  VornFileSFM formSet;
  auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 200, 100, 0xFFFFFF, "", "", 9, "Pictures",
                                                  Picture("tile.bmp", 4, 4, blue, red));
  VornSearchScreen* screen = owned.get();
  formSet.InsertScreen(std::move(owned), -1);
  ControlParams params;
  params.left = 100;
  params.top = 10;
  params.width = 40;
  params.height = 20;
  screen->InsertControl(std::make_unique<VornSearchLabel>(params, Picture("label.bmp", 8, 8, green, green), 0), -1);
  auto button = std::make_unique<VornSearchBitmapButton>();
  button->SetRect(100, 50, 30, 30);
  button->SetPicture(0, Picture("normal.bmp", 30, 30, green, green));
  button->SetPicture(1, Picture("pressed.bmp", 30, 30, yellow, yellow));
  screen->InsertControl(std::move(button), -1);

  SearchScreenView view(screen);
  ASSERT_EQ(view.Show(), 1);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, vorn_test::kWindowWaitMs));
  QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Tiles step by 3: their first columns fall on 0, 3, 6, ...
  for (int x : {0, 3, 6, 9}) EXPECT_EQ(image.pixel(x, 5), blue) << x;
  for (int x : {1, 2, 4, 5, 7}) EXPECT_EQ(image.pixel(x, 5), red) << x;
  // The label: its picture at its top left, unstretched, inside its
  // outline; beyond the picture the screen's background shows.
  EXPECT_EQ(image.pixel(100, 10), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(103, 13), green);
  EXPECT_EQ(image.pixel(120, 25), blue);
  EXPECT_EQ(image.pixel(121, 25), red);
  // The picture button: the normal picture, the pressed one while down, the
  // normal one for the missing disabled picture.
  auto* widget = qobject_cast<QAbstractButton*>(static_cast<LiveWindow*>(screen->GetControl(1)->GetWindow())->Widget());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->grab().toImage().pixel(15, 15), green);
  widget->setDown(true);
  EXPECT_EQ(widget->grab().toImage().pixel(15, 15), yellow);
  widget->setDown(false);
  widget->setEnabled(false);
  EXPECT_EQ(widget->grab().toImage().pixel(15, 15), green);
}

}  // namespace
