// PNG and JPEG through libpng and libjpeg: written and read by the real
// libraries, compared pixel by pixel with the same picture in BMP.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_fixtures.h"
#include "common/temp_folder.h"
#include "image/image.h"
#include "image/image_bmp.h"
#include "image/image_jpeg.h"
#include "image/image_png.h"
#include "image_test_util.h"

using vorn::image::CImage;
using vorn::image::CImageImpl;
using vorn::image::CImageImplBMP;
using vorn::image::CImageImplJPEG;
using vorn::image::CImageImplPNG;
using vorn::image::ImagePalette;
using vorn::image::PaletteEntry;

namespace {

using image_test::ExpectSamePixels;
using image_test::FillRandom;
using image_test::MakeJpeg;
using image_test::MakePng;
using image_test::PixelRGB;
using image_test::PngFileParams;
using image_test::Rgb;

// Expected colour of fully transparent pixels in the tests below; half transparent ones are mixed
// with it.
const Rgb kBackground{31, 127, 255};

// Loads the file through CImage, as the programs do.
void LoadFile(CImage& image, const std::string& path) { ASSERT_EQ(image.Load(path), 1) << path; }

TEST(Png, WrittenAndReadLikeTheSamePictureInBmp) {
  vorn_test::TempFolder folder;
  for (int32_t bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    CImageImplPNG picture("");
    // Both pictures get the same size and seed, so they hold the same pixels. A width of 37 leaves
    // the last byte of a row partly filled at 1 bit (37 = 4 * 8 + 5) and at 4 bits.
    FillRandom(picture, 37, 23, bits, static_cast<uint32_t>(bits));
    CImageImplBMP same("");
    FillRandom(same, 37, 23, bits, static_cast<uint32_t>(bits));
    ASSERT_EQ(picture.Write(folder.File("p.png")), 1);
    ASSERT_EQ(same.Write(folder.File("p.bmp")), 1);
    CImage png;
    CImage bmp;
    LoadFile(png, folder.File("p.png"));
    LoadFile(bmp, folder.File("p.bmp"));
    // Pictures of 1 and 4 bits come back widened to 8. The colour kind follows PNG's own
    // numbering: 2 is RGB, 3 is palette, and 0, checked further down, is gray.
    EXPECT_EQ(png.GetBitsPerPixel(), bits == 24 ? 24 : 8);
    EXPECT_EQ(png.GetColorKind(), bits == 24 ? 2 : 3);
    ExpectSamePixels(*png.GetImpl(), *bmp.GetImpl());
  }
  // A gray picture without palette is written as gray and reads with gray colours.
  CImageImplPNG gray("");
  ASSERT_NE(gray.Create(5, 2, 8, -1), 0);
  gray.SetColorTable(ImagePalette::Gray(256).Entries());
  // The values 0, 60, 120, 180 and 240 all fit in 8 bits; row 0 keeps the value Create gave it.
  for (int x = 0; x < 5; ++x) gray.SetPixelIndex(x, 1, x * 60);
  std::vector<uint8_t> file;
  ASSERT_EQ(gray.Encode(file), 1);
  CImageImplPNG back("");
  ASSERT_EQ(back.Decode(file), 1);
  EXPECT_EQ(back.GetColorKind(), 0);
  EXPECT_EQ(back.GetPalette(), nullptr);
  ExpectSamePixels(gray, back);
}

TEST(Png, SmallPalettePadsThePlteAndFullPaletteIsKept) {
  CImageImplPNG picture("");
  ASSERT_NE(picture.Create(3, 1, 8, -1), 0);
  const uint8_t rgb[] = {200, 0, 0, 0, 200, 0};
  ASSERT_EQ(picture.CreatePaletteFromRGB(2, rgb), 1);
  picture.SetPixelIndex(1, 0, 1);
  picture.SetPixelIndex(2, 0, 5);  // no colour of its own: black in the file
  std::vector<uint8_t> file;
  ASSERT_EQ(picture.Encode(file), 1);
  CImageImplPNG back("");
  ASSERT_EQ(back.Decode(file), 1);
  // The two colours given come back as a table of 256, so index 5 has an entry when the file is
  // read.
  ASSERT_EQ(back.GetPalette()->Size(), 256);
  EXPECT_EQ(PixelRGB(back, 0, 0), (Rgb{200, 0, 0}));
  EXPECT_EQ(PixelRGB(back, 1, 0), (Rgb{0, 200, 0}));
  EXPECT_EQ(PixelRGB(back, 2, 0), (Rgb{0, 0, 0}));
}

// One row of the table that drives the next test: a file to build and what must come out of
// decoding it.
struct PngKind {
  const char* name;
  PngFileParams params;
  int32_t bits;          // of the loaded picture
  std::vector<Rgb> row;  // colours of the top row as shown
};

// Sets only what differs between the files; height, interlacing, palette and transparency keep
// their defaults until the caller changes them. The pixels are raw row bytes as the PNG stores
// them: packed below 8 bits, high byte first at 16.
PngFileParams PngOf(uint32_t width, int depth, int type, std::vector<uint8_t> pixels) {
  PngFileParams s;
  s.width = width;
  s.depth = depth;
  s.colorType = type;
  s.pixels = std::move(pixels);
  return s;
}

TEST(Png, EveryKindOfFileLoadsInItsColours) {
  std::vector<PngKind> kinds;
  // Samples of 16 bits keep their high byte and are not rounded: 0x1234 gives 0x12, and 0x01FF
  // gives 1 although it lies nearer to 2.
  kinds.push_back({"RGB 16 bits", PngOf(2, 16, PNG_COLOR_TYPE_RGB, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 1, 0xFF}),
                   24, {{0x12, 0x56, 0x9A}, {0xFF, 0, 1}}});
  // Alpha mixes each channel with the background. At alpha 128, red is (200 * 128 + 31 * 127) /
  // 255 = 115.8, so 116; green comes to 113.4, so 113; blue is 127.
  kinds.push_back({"RGBA", PngOf(3, 8, PNG_COLOR_TYPE_RGB_ALPHA, {10, 20, 30, 255, 10, 20, 30, 0, 200, 100, 0, 128}),
                   24, {{10, 20, 30}, kBackground, {116, 113, 127}}});
  kinds.push_back({"RGBA 16 bits", PngOf(1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {1, 0, 2, 0, 3, 0, 0, 0}), 24, {kBackground}});
  kinds.push_back({"gray and alpha", PngOf(2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {90, 255, 90, 0}), 24, {{90, 90, 90}, kBackground}});
  // 0x1B is 00 01 10 11 in binary, so the four pixels are 0, 1, 2 and 3, each scaled by 85 to span
  // 0 to 255.
  kinds.push_back({"gray 2 bits", PngOf(4, 2, PNG_COLOR_TYPE_GRAY, {0x1B}), 8, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}});
  kinds.push_back({"gray 16 bits", PngOf(2, 16, PNG_COLOR_TYPE_GRAY, {0xAB, 0xCD, 0x01, 0x02}), 8, {{0xAB, 0xAB, 0xAB}, {1, 1, 1}}});
  PngFileParams palette = PngOf(4, 2, PNG_COLOR_TYPE_PALETTE, {0x1B});
  palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  // The alpha list may be shorter than the palette: entry 1 turns into the background, while
  // entries 2 and 3 have no alpha and stay opaque. The picture remains one of 8-bit indices.
  palette.paletteAlphas = {255, 0};
  kinds.push_back({"palette 2 bits, tRNS", palette, 8, {{255, 0, 0}, kBackground, {0, 0, 255}, {9, 9, 9}}});
  PngFileParams keyed = PngOf(2, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6});
  // A pixel equal to the key in all three channels is fully transparent, so the second pixel, 4 5
  // 6, must show the background.
  keyed.hasTransparentColor = true;
  keyed.transparentColor.red = 4;
  keyed.transparentColor.green = 5;
  keyed.transparentColor.blue = 6;
  kinds.push_back({"RGB with tRNS colour", keyed, 24, {{1, 2, 3}, kBackground}});
  PngFileParams grayKey = PngOf(2, 8, PNG_COLOR_TYPE_GRAY, {7, 8});
  grayKey.hasTransparentColor = true;
  grayKey.transparentColor.gray = 8;
  // A gray file with a transparent value loads as 24 bits, unlike the plain gray ones above, since
  // the background is not a gray.
  kinds.push_back({"gray with tRNS value", grayKey, 24, {{7, 7, 7}, kBackground}});

  for (const PngKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> file = MakePng(k.params);
    ASSERT_FALSE(file.empty());
    CImageImplPNG png("");
    ASSERT_EQ(png.Decode(file), 1);
    EXPECT_EQ(png.GetBitsPerPixel(), k.bits);
    for (size_t x = 0; x < k.row.size(); ++x) EXPECT_EQ(PixelRGB(png, static_cast<int32_t>(x), 0), k.row[x]) << x;
  }
}

TEST(Png, InterlacedFileEqualsItsPlainTwin) {
  PngFileParams params = PngOf(19, 8, PNG_COLOR_TYPE_RGB, {});
  params.height = 13;
  // Fills 741 bytes with a running pattern that wraps at 256, so a pixel put in the wrong place by
  // the interlace passes shows up as a difference.
  for (uint32_t i = 0; i < 19 * 13 * 3; ++i) params.pixels.push_back(static_cast<uint8_t>(i * 7));
  CImageImplPNG plain("");
  ASSERT_EQ(plain.Decode(MakePng(params)), 1);
  params.interlaced = true;
  CImageImplPNG interlaced("");
  ASSERT_EQ(interlaced.Decode(MakePng(params)), 1);
  ExpectSamePixels(plain, interlaced);
  // Row 0 is the bottom one, so the first row of the file is y = 12. Its second pixel has bytes 3,
  // 4 and 5, times 7.
  EXPECT_EQ(PixelRGB(plain, 1, 12), (Rgb{21, 28, 35}));  // top row, second pixel
}

TEST(Png, DamagedTruncatedAndOversizedFilesGiveZeroAndKeepThePicture) {
  CImageImplPNG source("");
  FillRandom(source, 40, 30, 24, 11);
  std::vector<uint8_t> file;
  ASSERT_EQ(source.Encode(file), 1);
  CImageImplPNG png("");
  ASSERT_EQ(png.Decode(file), 1);
  // Each cut goes into the same object, which already holds a picture; a decoder that changed it
  // before knowing the file is complete would fail the comparison after the loop.
  for (size_t length = 0; length < file.size(); length += 7) {
    EXPECT_EQ(png.Decode({file.data(), length}), 0) << length;
  }
  ExpectSamePixels(source, png);
  for (size_t i = 0; i < file.size(); i += 3) {
    std::vector<uint8_t> bad = file;
    bad[i] ^= 0x33;
    CImageImplPNG p("");
    // Either result is allowed, as a changed byte may sit where it does no harm to the picture. If
    // the file does load, it must still have its real width.
    if (p.Decode(bad) == 1) {
      EXPECT_EQ(p.GetWidth(), 40);
    }
  }
  // One row of 20000 pixels at 1 bit takes just 2500 bytes, so it is the width that gets refused,
  // not the amount of data.
  PngFileParams wide = PngOf(20000, 1, PNG_COLOR_TYPE_GRAY, std::vector<uint8_t>(2500));
  EXPECT_EQ(png.Decode(MakePng(wide)), 0);
  // 5000 by 5000 makes 25 million pixels from 625 bytes a row. It is refused although each side is
  // a quarter of the width above.
  PngFileParams large = PngOf(5000, 1, PNG_COLOR_TYPE_GRAY, std::vector<uint8_t>(625 * 5000));
  large.height = 5000;
  EXPECT_EQ(png.Decode(MakePng(large)), 0);
  EXPECT_EQ(png.GetWidth(), 40);
}

// A picture of smooth colours, which JPEG keeps well.
void FillGradient(CImageImpl& picture, int32_t width, int32_t height) {
  // A failed ASSERT leaves only this helper, which must return void for it; the calling test goes
  // on.
  ASSERT_NE(picture.Create(width, height, 24, -1), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.SetPixelRGB(x, y, static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height), 128);
}

TEST(Jpeg, ColourPictureLoadsQuantisedAndMatchesItsBmpCopy) {
  vorn_test::TempFolder folder;
  CImageImplJPEG picture("");
  FillGradient(picture, 64, 48);
  ASSERT_EQ(picture.Write(folder.File("g.jpg")), 1);
  const std::string bytes = vorn_test::ReadFile(folder.File("g.jpg"));
  // Inside compressed JPEG data an FF byte is followed by 00 or a restart marker, so this pair is
  // not met there by chance.
  EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);  // baseline frame

  CImage jpeg;
  LoadFile(jpeg, folder.File("g.jpg"));
  EXPECT_EQ(jpeg.GetBitsPerPixel(), 8);
  EXPECT_EQ(jpeg.GetColorKind(), 3);
  ASSERT_NE(jpeg.GetPalette(), nullptr);
  // Both bounds matter: the upper one is the limit on colours, the lower one shows that the
  // gradient was not crushed to a handful.
  EXPECT_LE(jpeg.GetPalette()->Size(), 128);
  EXPECT_GT(jpeg.GetPalette()->Size(), 16);
  // Lossy and quantised, but near the original everywhere.
  long error = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const Rgb a = PixelRGB(picture, x, y);
      const Rgb b = PixelRGB(*jpeg.GetImpl(), x, y);
      error += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    }
  }
  // The sum runs over 9216 channel values, so the mean difference, rounded down, must stay below
  // 12 of 255.
  EXPECT_LT(error / (64 * 48 * 3), 12);
  // Its BMP copy shows exactly the same pixels.
  CImageImplBMP bmp(folder.File("g.bmp"));
  ASSERT_EQ(bmp.Decode(std::vector<uint8_t>()), 0);
  ASSERT_NE(bmp.Create(64, 48, 8, -1), 0);
  // Copies indices, not colours, so the palette has to come along. It is cloned because the JPEG
  // picture keeps its own for the comparison at the end.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) bmp.SetPixelIndex(x, y, jpeg.GetPixelIndex(x, y));
  bmp.SetPalette(std::make_unique<ImagePalette>(*jpeg.GetPalette()));
  ASSERT_EQ(bmp.Write(""), 1);
  CImage bmpBack;
  LoadFile(bmpBack, folder.File("g.bmp"));
  ExpectSamePixels(*jpeg.GetImpl(), *bmpBack.GetImpl());
}

TEST(Jpeg, PicturesOfIndicesAreWrittenInTheirColours) {
  for (int32_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    CImageImplJPEG picture("");
    ASSERT_NE(picture.Create(32, 32, bits, -1), 0);
    const uint8_t rgb[] = {250, 250, 250, 0, 0, 200};
    ASSERT_EQ(picture.CreatePaletteFromRGB(2, rgb), 1);
    // Only the right half is set; the left half relies on Create leaving index 0, the light
    // colour.
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 16; x < 32; ++x) picture.SetPixelIndex(x, y, 1);
    std::vector<uint8_t> file;
    ASSERT_EQ(picture.Encode(file), 1);
    CImageImplJPEG back("");
    ASSERT_EQ(back.Decode(file), 1);
    // Samples well inside each half, away from the edge at x = 16 where JPEG blurs colours. The
    // wide limits leave room for compression and quantising.
    const Rgb left = PixelRGB(back, 4, 16);
    const Rgb right = PixelRGB(back, 28, 16);
    EXPECT_GT(left.red, 220);
    EXPECT_LT(right.red, 40);
    EXPECT_GT(right.blue, 160);
  }
}

TEST(Jpeg, GrayFileLoadsWith256GrayLevels) {
  std::vector<uint8_t> pixels;
  // The edge at x = 8 falls on a border of JPEG's 8 by 8 blocks, so every block is flat and its
  // level survives almost unchanged.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels.push_back(static_cast<uint8_t>(x < 8 ? 40 : 220));
  CImageImplJPEG jpeg("");
  ASSERT_EQ(jpeg.Decode(MakeJpeg(16, 16, 1, JCS_GRAYSCALE, pixels)), 1);
  EXPECT_EQ(jpeg.GetBitsPerPixel(), 8);
  ASSERT_EQ(jpeg.GetPalette()->Size(), 256);
  EXPECT_EQ(jpeg.GetPalette()->Entries()[200], (PaletteEntry{200, 200, 200, 0}));
  // Entry n of the palette is gray n, so an index can be compared directly with the level written.
  EXPECT_NEAR(jpeg.GetPixelIndex(2, 2), 40, 3);
  EXPECT_NEAR(jpeg.GetPixelIndex(13, 13), 220, 3);
}

TEST(Jpeg, CmykTruncatedAndDamagedFilesGiveZeroAndKeepThePicture) {
  CImageImplJPEG jpeg("");
  std::vector<uint8_t> file;
  FillGradient(jpeg, 40, 24);
  ASSERT_EQ(jpeg.Encode(file), 1);
  ASSERT_EQ(jpeg.Decode(file), 1);
  // Taken after the decode, since the lossy round trip may already have moved the colours of the
  // gradient.
  const Rgb before = PixelRGB(jpeg, 5, 5);

  EXPECT_EQ(jpeg.Decode(MakeJpeg(8, 8, 4, JCS_CMYK, std::vector<uint8_t>(8 * 8 * 4, 9))), 0);
  // Stops short of the cut that removes just the two bytes of the end marker, which is the case
  // allowed below.
  for (size_t length = 0; length + 2 < file.size(); length += 5) {
    EXPECT_EQ(jpeg.Decode({file.data(), length}), 0) << length;
  }
  // Only the end marker missing: every row is there, so the picture loads.
  CImageImplJPEG noEnd("");
  EXPECT_EQ(noEnd.Decode({file.data(), file.size() - 2}), 1);
  for (size_t i = 0; i < file.size(); i += 2) {
    std::vector<uint8_t> bad = file;
    bad[i] ^= 0x71;
    CImageImplJPEG j("");
    if (j.Decode(bad) == 1) {
      // JPEG has no checksum, so a damaged header can load with another size; only a positive
      // width can be asked for.
      EXPECT_GT(j.GetWidth(), 0);
    }
  }
  EXPECT_EQ(PixelRGB(jpeg, 5, 5), before);
  EXPECT_EQ(jpeg.GetWidth(), 40);
}

}  // namespace
