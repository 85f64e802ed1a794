// The picture object: type by extension, implementations, creating, pixels,
// palettes and drawing.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "image/image.h"
#include "image/image_bmp.h"
#include "image/image_gif.h"
#include "image/image_jpeg.h"
#include "image/image_png.h"
#include "image_test_util.h"

using namespace vorn::image;

namespace {

using image_test::FillRandom;
using image_test::MemoryDevice;
using image_test::PixelRGB;
using image_test::Rgb;

// Only the text after the last dot counts, in any case, and it must match whole: "p.tar.gif" is a
// GIF, while "a.gif.txt" and "a.pngx" are unknown. A dot in a folder name gives no type.
TEST(ImageType, ExtensionsAnyCaseAndNamesWithoutOne) {
  const struct {
    const char* name;
    int32_t type;
  } cases[] = {
      {"a.bmp", kImageBMP},       {"a.BMP", kImageBMP},      {"x/y.Gif", kImageGIF},    {"p.jpeg", kImageJPEG},
      {"p.JPG", kImageJPEG},      {"p.png", kImagePNG},      {"p.xpm", kImageXPM},      {"p.tar.gif", kImageGIF},
      {"noext", kImageUnknown},   {"ends.", kImageUnknown},  {"a.jp", kImageUnknown},   {"a.pngx", kImageUnknown},
      {"a.gif.txt", kImageUnknown}, {"", kImageUnknown},     {"dir.gif/file", kImageUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageTypeFromName(c.name), c.type) << c.name;
}

// The name "a" has no extension, so the type argument alone decides. One CImage is used
// throughout, which also covers replacing an earlier implementation.
TEST(Image, CreateImplMakesTheFormatOfTheType) {
  CImage image;
  ASSERT_EQ(image.CreateImpl("a", kImageBMP), 1);
  EXPECT_NE(dynamic_cast<CImageImplBMP*>(image.GetImpl()), nullptr);
  ASSERT_EQ(image.CreateImpl("a", kImageJPEG), 1);
  ASSERT_NE(dynamic_cast<CImageImplJPEG*>(image.GetImpl()), nullptr);
  // A JPEG implementation starts with quality 30.
  EXPECT_EQ(dynamic_cast<CImageImplJPEG*>(image.GetImpl())->GetQuality(), 30);
  ASSERT_EQ(image.CreateImpl("a", kImageGIF), 1);
  EXPECT_NE(dynamic_cast<CImageImplGIF*>(image.GetImpl()), nullptr);
  ASSERT_EQ(image.CreateImpl("a", kImagePNG), 1);
  EXPECT_NE(dynamic_cast<CImageImplPNG*>(image.GetImpl()), nullptr);
  // XPM is recognised as an extension but has no implementation here. A refused type also drops
  // the PNG implementation left from the step before, so GetImpl returns null.
  for (int32_t type : {int32_t{kImageXPM}, int32_t{kImageUnknown}, int32_t{17}}) {
    EXPECT_EQ(image.CreateImpl("a", type), 0);
    EXPECT_EQ(image.GetImpl(), nullptr);
  }
}

TEST(Image, LoadChoosesByExtensionReusesTheSameTypeAndReplacesAnother) {
  vorn_test::TempFolder folder;
  // The sample files are written by the format classes themselves, with mixed-case extensions, so
  // that loading has to ignore case.
  CImageImplBMP bmp("");
  FillRandom(bmp, 3, 2, 24, 1);
  ASSERT_EQ(bmp.Write(folder.File("one.bmp")), 1);
  ASSERT_EQ(bmp.Write(folder.File("two.BMP")), 1);
  CImageImplGIF gif("");
  FillRandom(gif, 4, 4, 8, 2);
  ASSERT_EQ(gif.Write(folder.File("three.Gif")), 1);

  CImage image;
  ASSERT_EQ(image.Load(folder.File("one.bmp")), 1);
  EXPECT_EQ(image.GetType(), kImageBMP);
  CImageImpl* first = image.GetImpl();
  ASSERT_EQ(image.Load(folder.File("two.BMP")), 1);
  // The same pointer proves that a second file of the same type goes into the existing
  // implementation.
  EXPECT_EQ(image.GetImpl(), first);
  ASSERT_EQ(image.Load(folder.File("three.Gif")), 1);
  EXPECT_EQ(image.GetType(), kImageGIF);
  EXPECT_NE(dynamic_cast<CImageImplGIF*>(image.GetImpl()), nullptr);
  // Width 4 belongs to the GIF; the BMP files loaded before are 3 wide.
  EXPECT_EQ(image.GetWidth(), 4);

  // A name without extension, or ending in a dot, loads nothing.
  EXPECT_EQ(image.Load(folder.File("three")), 0);
  // A failed load does not keep the earlier picture: the GIF that was valid a moment ago is gone.
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.Load(folder.File("three.")), 0);
  // An explicit type wins over the name.
  EXPECT_EQ(image.Load(folder.File("three.Gif"), kImageBMP), 0);
  // The same object loads normally again after the failures above.
  EXPECT_EQ(image.Load(folder.File("one.bmp"), kImageBMP), 1);
  // A file that is not there.
  EXPECT_EQ(image.Load(folder.File("none.png")), 0);
}

// One row of the table below. The value in bytesPerRow is expected both as the result of Create
// and from GetBytesPerRow.
struct CreateCase {
  int32_t width, height, bits, kind;
  int32_t bytesPerRow;  // 0: refused
  int32_t expectedKind;
};

TEST(Image, CreateSizesRowsKindsAndRefusals) {
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes and become 32,
  // and 33 pixels of 1 bit take 5 and become 8. Kind -1 gives 0 up to 8 bits and 2 at 24 bits,
  // while an explicit 2 or 3 is kept. The refusals cover other depths, sides of zero or less, a
  // width of 16385 and 5000 x 5000 pixels.
  const CreateCase cases[] = {
      {10, 10, 8, -1, 12, 0}, {10, 10, 24, -1, 32, 2}, {10, 10, 4, -1, 8, 0},  {10, 10, 1, -1, 4, 0},
      {33, 1, 1, -1, 8, 0},   {1, 1, 24, 3, 4, 3},     {3, 7, 8, 2, 4, 2},     {10, 10, 16, -1, 0, 0},
      {10, 10, 32, -1, 0, 0}, {10, 10, 2, -1, 0, 0},   {0, 10, 8, -1, 0, 0},   {10, 0, 8, -1, 0, 0},
      {-5, 10, 8, -1, 0, 0},  {16385, 1, 8, -1, 0, 0}, {5000, 5000, 8, -1, 0, 0},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    CImage image;
    EXPECT_EQ(image.Create(c.width, c.height, c.bits, c.kind), c.bytesPerRow);
    EXPECT_EQ(image.GetType(), kImageBMP);  // a fresh picture gets a BMP implementation
    ASSERT_NE(dynamic_cast<CImageImplBMP*>(image.GetImpl()), nullptr);
    // A refused size still leaves the BMP implementation in place, but the picture is not valid.
    EXPECT_EQ(image.IsValid(), c.bytesPerRow != 0);
    if (c.bytesPerRow == 0) continue;
    EXPECT_EQ(image.GetBytesPerRow(), c.bytesPerRow);
    EXPECT_EQ(image.GetColorKind(), c.expectedKind);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
  }
}

TEST(Image, NewEightBitPictureHasTheStandardColoursRepeated) {
  CImage image;
  ASSERT_EQ(image.Create(10, 10, 8, -1), 12);
  const std::vector<PaletteEntry>& table = image.GetImpl()->GetColorTable();
  ASSERT_EQ(table.size(), 256u);
  const std::array<PaletteEntry, 16> standard = {{
      {0, 0, 0, 0}, {128, 0, 0, 0}, {0, 128, 0, 0}, {128, 128, 0, 0}, {0, 0, 128, 0}, {128, 0, 128, 0},
      {0, 128, 128, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},
      {255, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
  }};
  // The 16 colours fill the 256 entries 16 times over, so entry i equals entry i % 16.
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], standard[i % 16]) << i;
  // Pixels start at index 0 and show the table's colour.
  EXPECT_EQ(image.GetPixelIndex(9, 9), 0);
  // Index 41 is 9 + 2 * 16 and so shows the same red as entry 9.
  ASSERT_EQ(image.SetPixelIndex(9, 9, 9 + 32), 1);
  EXPECT_EQ(PixelRGB(*image.GetImpl(), 9, 9), (Rgb{255, 0, 0}));
  // Without a palette the nearest colour of the table is set.
  ASSERT_EQ(image.SetPixelRGB(0, 0, 250, 250, 5), 1);
  // Yellow (255,255,0) is nearest to (250,250,5). It occurs at 11, 27, 43 and so on, and the first
  // match is expected.
  EXPECT_EQ(image.GetPixelIndex(0, 0), 11);
}

TEST(Image, PixelAccessAtEveryDepth) {
  for (int32_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    CImage image;
    // Width 13 makes a row end inside a byte at 1 and 4 bits, so packed pixels are tested in both
    // full and partly used bytes.
    ASSERT_NE(image.Create(13, 3, bits, -1), 0);
    const int32_t mask = (1 << bits) - 1;
    // The pattern changes from pixel to pixel: 3, 10, 1, 8 at 4 bits, and 1, 0, 1, 0 at 1 bit. The
    // whole row is written before it is read, so a write that damaged its neighbour would show.
    for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(image.SetPixelIndex(x, 1, (x * 7 + 3) & mask), 1);
    for (int32_t x = 0; x < 13; ++x) {
      EXPECT_EQ(image.GetPixelIndex(x, 1), (x * 7 + 3) & mask);
      EXPECT_EQ(image.GetPixelIndex(x, 0), 0);  // neighbours untouched
      EXPECT_EQ(image.GetPixelIndex(x, 2), 0);
    }
    // Only the index's own bits are stored.
    ASSERT_EQ(image.SetPixelIndex(0, 0, 0x1FF), 1);
    // 0x1FF is cut to 0xFF, 15 or 1 at 8, 4 and 1 bits.
    EXPECT_EQ(image.GetPixelIndex(0, 0), bits == 8 ? 0xFF : mask);
    // The bits cut off must not spill into the next pixel.
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
  }
  CImage rgb;
  ASSERT_EQ(rgb.Create(3, 2, 24, -1), 12);
  ASSERT_EQ(rgb.SetPixelRGB(2, 1, 10, 20, 30), 1);
  // Row 1 starts after 12 bytes (9 padded to 12), and column 2 is 2 * 3 = 6 bytes further.
  const uint8_t* pixel = rgb.GetBits() + 12 + 6;  // memory row 1: blue, green, red
  EXPECT_EQ(pixel[0], 30);
  EXPECT_EQ(pixel[1], 20);
  EXPECT_EQ(pixel[2], 10);
  EXPECT_EQ(PixelRGB(*rgb.GetImpl(), 2, 1), (Rgb{10, 20, 30}));
  // A 24-bit pixel has no index: reading gives -1 and writing is refused with 0.
  EXPECT_EQ(rgb.GetPixelIndex(2, 1), -1);
  EXPECT_EQ(rgb.SetPixelIndex(2, 1, 3), 0);
  // Outside the picture.
  uint8_t r = 0, g = 0, b = 0;
  // Each pair lies one step beyond one edge of the 3 x 2 picture: left, right, top, bottom.
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
    EXPECT_FALSE(rgb.IsInside(x, y));
    EXPECT_EQ(rgb.GetPixelRGB(x, y, r, g, b), 0);
    EXPECT_EQ(rgb.SetPixelRGB(x, y, 1, 2, 3), 0);
    EXPECT_EQ(rgb.GetPixelIndex(x, y), -1);
  }
}

TEST(Image, PalettesGrayDefaultNearestIndexAndReplacement) {
  CImage image;
  ASSERT_EQ(image.Create(4, 4, 8, -1), 4);
  const uint8_t levels[3] = {0, 100, 200};
  // With a single array the levels serve for red, green and blue alike, and the colour kind
  // becomes 3.
  ASSERT_EQ(image.SetPalette(3, levels), 1);
  EXPECT_EQ(image.GetColorKind(), 3);
  ASSERT_EQ(image.GetPalette()->Size(), 3);
  EXPECT_EQ(image.GetPalette()->Entries()[1], (PaletteEntry{100, 100, 100, 0}));
  ASSERT_EQ(image.SetPixelRGB(1, 1, 160, 160, 160), 1);
  // 160 is 40 away from level 200 but 60 away from 100, so index 2 is chosen.
  EXPECT_EQ(image.GetPixelIndex(1, 1), 2);
  // An index past the palette has no colour.
  ASSERT_EQ(image.SetPixelIndex(2, 2, 7), 1);
  uint8_t r = 0, g = 0, b = 0;
  // The index 7 was stored although the palette has only 3 entries; asking for its colour is what
  // fails.
  EXPECT_EQ(image.GetPixelRGB(2, 2, r, g, b), 0);

  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(image.CreatePaletteFromRGB(2, rgb), 1);  // replaces the gray palette
  ASSERT_EQ(image.GetPalette()->Size(), 2);
  // The bytes are read as red, green, blue triples, so entry 1 starts at the fourth byte.
  EXPECT_EQ(image.GetPalette()->Entries()[1], (PaletteEntry{4, 5, 6, 0}));
  // A palette needs 1 to 256 entries; the counts just outside that range are refused.
  EXPECT_EQ(image.SetPalette(0, levels), 0);
  EXPECT_EQ(image.SetPalette(257, levels), 0);
  // Level 3 of 4 is 3 * 256 / 4 = 192, so this gray scale ends below white.
  EXPECT_EQ(ImagePalette::Gray(4).Entries()[3], (PaletteEntry{192, 192, 192, 0}));
  // An empty palette has no nearest colour, which is reported as -1.
  EXPECT_EQ(ImagePalette().NearestIndex(1, 2, 3), -1);
}

// A CImage with no CreateImpl, Create or Load before it must answer each call with its failure
// value and not touch a missing implementation.
TEST(Image, WithoutImplementationEverythingFails) {
  CImage image;
  MemoryDevice device(4, 4, {});
  uint8_t r = 0, g = 0, b = 0;
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetImpl(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetPixelIndex(0, 0), -1);
  EXPECT_EQ(image.GetPixelRGB(0, 0, r, g, b), 0);
  EXPECT_EQ(image.SetPixelRGB(0, 0, r, g, b), 0);
  EXPECT_EQ(image.Draw(&device, 0, 0), 0);
  EXPECT_EQ(image.StretchDraw(&device, 0, 0, 4, 4), 0);
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetPalette(), nullptr);
  // The failed draws must not have reached the device at all.
  EXPECT_TRUE(device.Calls().empty());
}

TEST(ImageDraw, PlainDrawSelectsThePaletteAndGivesTheOldOneBack) {
  CImage image;
  ASSERT_NE(image.Create(3, 2, 8, -1), 0);
  FillRandom(*image.GetImpl(), 3, 2, 8, 5);
  MemoryDevice device(6, 6, {});
  const ImagePalette other;
  // Gives the device a palette to return to; this call is also the first entry in the history
  // checked below.
  device.SelectPalette(&other, false);
  ASSERT_EQ(image.Draw(&device, 1, 2), 1);
  ASSERT_EQ(device.Calls().size(), 1u);
  const MemoryDevice::Call& call = device.Calls()[0];
  EXPECT_EQ(call.width, 3);  // -1: the picture's size
  EXPECT_EQ(call.height, 2);
  // The order matters: the test's own palette, then the picture's for the drawing, then the first
  // one again.
  EXPECT_EQ(device.Selections(), (std::vector<const ImagePalette*>{&other, image.GetPalette(), &other}));
  EXPECT_EQ(device.Selected(), &other);
  // Only a minimum is fixed, so realizing once more after the old palette is back is allowed.
  EXPECT_GE(device.Realized(), 1);
  // The top row as shown is memory row 1.
  EXPECT_EQ(device.At(1, 2), PixelRGB(*image.GetImpl(), 0, 1));
  // The picture was drawn at (1,2), so canvas (3,3) is its column 2 in the second shown row, which
  // is memory row 0.
  EXPECT_EQ(device.At(3, 3), PixelRGB(*image.GetImpl(), 2, 0));
  // No device: nothing drawn, not a failure; no DIB: failure.
  EXPECT_EQ(image.DrawRaw(nullptr, 0, 0), 1);
  // CreateImpl alone gives an implementation without pixels, since Create has not run.
  CImage empty;
  empty.CreateImpl("x.bmp", kImageBMP);
  EXPECT_EQ(empty.Draw(&device, 0, 0), 0);
}

TEST(ImageDraw, StretchSourceSidesDefaultToThePicturesEdge) {
  CImage image;
  ASSERT_NE(image.Create(10, 6, 24, -1), 0);
  MemoryDevice device(20, 20, {});
  ASSERT_EQ(image.StretchDraw(&device, 0, 0, 14, 12, 3, 1), 1);
  ASSERT_EQ(device.Calls().size(), 1u);
  // From the source corner (3,1) the missing sides reach the edge of the 10 x 6 picture: 10 - 3 =
  // 7 and 6 - 1 = 5.
  EXPECT_EQ(device.Calls()[0].sourceWidth, 7);
  EXPECT_EQ(device.Calls()[0].sourceHeight, 5);
  EXPECT_EQ(device.Calls()[0].op, RasterOp::kCopy);
  ASSERT_EQ(image.StretchDraw(&device, 0, 0, -1, -1), 1);
  // Target sides of -1 stand for the picture's own size.
  EXPECT_EQ(device.Calls()[1].width, 10);
  EXPECT_EQ(device.Calls()[1].height, 6);
  EXPECT_TRUE(device.Selections().empty());  // no palette, nothing selected
}

TEST(ImageDraw, TransparentPixelsLeaveTheBackgroundAndThePictureUnchanged) {
  for (int32_t bits : {4, 8}) {
    SCOPED_TRACE(bits);
    CImage image;
    ASSERT_NE(image.Create(4, 2, bits, -1), 0);
    // Five colours as triples: black, (200,10,10), (10,200,10), white and (30,30,30). The last
    // one, index 4, is made transparent.
    const uint8_t rgb[] = {0, 0, 0, 200, 10, 10, 10, 200, 10, 255, 255, 255, 30, 30, 30};
    ASSERT_EQ(image.CreatePaletteFromRGB(5, rgb), 1);
    image.GetImpl()->SetTransparentIndex(4);
    // Rows are in memory order, so the second one is shown on top.
    const int32_t indices[2][4] = {{1, 4, 2, 4}, {4, 3, 0, 1}};
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) image.SetPixelIndex(x, y, indices[y][x]);
    // Keeps the raw bytes of both rows, padding included, to compare after drawing.
    const std::vector<uint8_t> before(image.GetBits(), image.GetBits() + 2 * image.GetBytesPerRow());

    // No palette entry has this colour, so a background pixel cannot be mistaken for a drawn one.
    const Rgb background{17, 99, 163};
    MemoryDevice device(8, 4, background);
    ASSERT_EQ(image.StretchDraw(&device, 0, 0, 8, 4), 1);
    ASSERT_EQ(device.Calls().size(), 2u);
    // AND has to come before OR. Under a mask that is white at transparent pixels and black
    // elsewhere, 17 & 255 | 0 leaves the background's red at 17, while 17 & 0 | 200 gives the
    // picture's 200.
    EXPECT_EQ(device.Calls()[0].op, RasterOp::kAnd);
    EXPECT_EQ(device.Calls()[1].op, RasterOp::kPaint);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        // Each picture pixel covers 2 x 2 canvas pixels. Canvas (2,0) maps to indices[1][1] = 3
        // and is white; canvas (0,0) maps to index 4 and keeps the background.
        const int32_t index = indices[1 - y / 2][x / 2];  // shown row 0 is memory row 1
        const Rgb expected = index == 4 ? background : Rgb{rgb[3 * index], rgb[3 * index + 1], rgb[3 * index + 2]};
        EXPECT_EQ(device.At(x, y), expected) << x << "," << y;
      }
    }
    // Whatever drawing does for the two passes, the pixel bytes must end up as they were.
    EXPECT_EQ(std::vector<uint8_t>(image.GetBits(), image.GetBits() + 2 * image.GetBytesPerRow()), before);
  }
}

}  // namespace
