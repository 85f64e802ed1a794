// The arithmetic of a live screen's window, by tables.
#include "sfm/gui/screen_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn::calvora;
using namespace vorn::calvora::gui;

TEST(ScreenGeometry, TheScreenIsCentredInTheClientArea) {
  struct Case {
    int width, height;
    Rect screen;
    Point expected;
  } cases[] = {
      {610, 191, {0, 0, 610, 191}, {0, 0}},      {800, 600, {0, 0, 610, 191}, {95, 204}},
      {611, 192, {0, 0, 610, 191}, {0, 0}},       // integer division
      {400, 100, {0, 0, 610, 191}, {-105, -45}},  // a smaller window cuts both sides
      {100, 100, {10, 10, 10, 10}, {50, 50}},     // an empty screen
  };
  for (const Case& c : cases) EXPECT_EQ(CentringOffset(c.width, c.height, c.screen), c.expected);
}

TEST(ScreenGeometry, TilesOverlapByOnePixelAndAlwaysAdvance) {
  struct Case {
    int width, height, pictureWidth, pictureHeight;
    size_t count;
    Point last;
  } cases[] = {
      {10, 10, 5, 5, 9, {8, 8}},    // steps of 4: 0, 4, 8
      {10, 10, 11, 11, 1, {0, 0}},  // one tile covers it
      {3, 2, 1, 1, 6, {2, 1}},      // a one-pixel picture still steps by one
      {3, 2, 2, 2, 6, {2, 1}},      // a two-pixel picture steps by one
      {10, 10, 0, 5, 0, {}},        // an empty picture draws nothing
      {0, 10, 5, 5, 0, {}},         // and an empty area has no tiles
  };
  for (const Case& c : cases) {
    const std::vector<Point> tiles = TileOrigins(c.width, c.height, c.pictureWidth, c.pictureHeight);
    ASSERT_EQ(tiles.size(), c.count) << c.width << "x" << c.height << " by " << c.pictureWidth;
    if (c.count == 0) continue;
    EXPECT_EQ(tiles.front(), (Point{0, 0}));
    EXPECT_EQ(tiles.back(), c.last);
  }
}

TEST(ScreenGeometry, FontHeightsFollowTheScreensDotsPerInch) {
  struct Case {
    int points, dpi, pixels;
  } cases[] = {{9, 96, 12}, {10, 96, 13}, {10, 72, 10}, {12, 120, 20},
               {0, 96, 0},  {-3, 96, 0},  {9, 0, 0},    {1000000, 100000, 1388888888}};  // multiplied in 64 bits
  for (const Case& c : cases) EXPECT_EQ(FontPixelHeight(c.points, c.dpi), c.pixels) << c.points << " " << c.dpi;
}

TEST(ScreenGeometry, APictureButtonShowsThePictureOfItsState) {
  struct Case {
    ButtonState state;
    int picture;
  } cases[] = {
      {{true, false, false, false, false}, 0},
      {{true, true, true, true, true}, 1},     // pressed beats focus and fly-by
      {{false, true, true, false, false}, 3},  // disabled beats everything
      {{true, false, true, false, false}, 2},
      {{true, false, true, true, true}, 4},    // the pointer over it, with a fly-by picture
      {{true, false, false, true, false}, 0},  // no fly-by picture: the normal one
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonPictureIndex(c.state), c.picture);
}

TEST(ScreenGeometry, DialogFiltersTakeTheToolkitsForm) {
  struct Case {
    const char* filter;
    const char* expected;
  } cases[] = {
      {"Picture File (*.bmp;*.jpeg;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|All Files (*.*)|*.*||",
       "Picture File (*.bmp *.jpg *.jpeg *.gif *.png);;All Files (*)"},
      {"CSS File (*.css)|*.css|All Files (*.*)|*.*||", "CSS File (*.css);;All Files (*)"},
      {"Text|*.txt", "Text (*.txt)"},
      {"", ""},
      {"|||", ""},
      {"Dangling", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolkitFileFilter(c.filter), c.expected) << c.filter;
}

TEST(ScreenGeometry, ColoursKeepRedInTheLowByte) {
  EXPECT_EQ(Channels(0x0000FF), (Rgb{255, 0, 0}));
  EXPECT_EQ(Channels(0xC0C0C0), (Rgb{192, 192, 192}));
  EXPECT_EQ(Channels(0xFF112233), (Rgb{0x33, 0x22, 0x11}));
}

}  // namespace
