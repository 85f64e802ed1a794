// BMP files: pinned bytes, the header kinds, masks, run lengths, top-down
// rows, round trips and hostile headers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "image/image_bmp.h"
#include "image_test_util.h"

using vorn::image::CImageImplBMP;

namespace {

using image_test::Bytes;
using image_test::ExpectSamePixels;
using image_test::FillRandom;
using image_test::PixelRGB;
using image_test::PutU16;
using image_test::PutU32;
using image_test::Rgb;

// A 2 x 2 picture of 24 bits, byte by byte: bottom row red, green; top row
// blue, white; each row padded to 8 bytes.
const std::vector<uint8_t> kTwoByTwo = Bytes({
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                     // file header
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,       // size, width, height, layers, bits, rgb
    16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // image size, resolutions, colours
    0, 0, 255, 0, 255, 0, 0, 0,                                         // red, green
    255, 0, 0, 255, 255, 255, 0, 0,                                     // blue, white
});

// Fields of a hand-made file; the pixel offset follows header, masks and
// table unless given.
struct BmpFileParams {
  // False leaves off the 14 bytes before the info header, which gives a bare DIB. The pixel offset
  // is then not written and just decides where the pixels are placed.
  bool fileHeader = true;
  uint32_t headerSize = 40;
  int32_t width = 2;
  // A negative height means that the rows are stored from the top down.
  int32_t height = 2;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  // No test here sets it, so the decoder gets 0 for run-length data as well and has to find the
  // end of the pixels without it.
  uint32_t imageSize = 0;
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> masks;  // after a 40-byte header, or inside a longer one
  std::vector<uint8_t> table;
  std::vector<uint8_t> pixels;
  // -1 means computed: with the defaults, 14 + 40 bytes and no table give 54. A value from 0
  // upwards is written as it is, even if it points into the header.
  int64_t pixelOffset = -1;
  size_t keepBytes = SIZE_MAX;  // the file cut after this many bytes
};

// Lays the parts out in file order: file header, info header with masks, colour table, filler up
// to the pixel offset, pixels. Nothing is checked, so fields may contradict each other and still
// end up in the bytes as given.
std::vector<uint8_t> BuildBmp(const BmpFileParams& s) {
  std::vector<uint8_t> info;
  PutU32(info, s.headerSize);
  // The 12-byte OS/2 header keeps width and height in 16 bits and has no place for compression,
  // image size, colour count or masks, so those parameters are dropped.
  if (s.headerSize == 12) {
    PutU16(info, static_cast<uint32_t>(s.width));
    PutU16(info, static_cast<uint32_t>(s.height));
    PutU16(info, s.planes);
    PutU16(info, s.bits);
  } else {
    PutU32(info, static_cast<uint32_t>(s.width));
    PutU32(info, static_cast<uint32_t>(s.height));
    PutU16(info, s.planes);
    PutU16(info, s.bits);
    PutU32(info, s.compression);
    PutU32(info, s.imageSize);
    PutU32(info, 0);
    PutU32(info, 0);
    PutU32(info, s.colorsUsed);
    PutU32(info, 0);
    for (uint32_t m : s.masks) PutU32(info, m);
    // Longer headers are filled with zeros: 108 is 40 bytes of fields and 68 of zeros when there
    // are no masks. The limit of 124 keeps a claimed size of 0xFFFFFFF0 from being allocated, and
    // the max keeps three masks after a 40-byte header, 52 bytes in all.
    info.resize(std::max<size_t>(info.size(), std::min<uint32_t>(s.headerSize, 124)), 0);
  }
  std::vector<uint8_t> out;
  const size_t headerBytes = s.fileHeader ? 14 : 0;
  const size_t offset = s.pixelOffset >= 0 ? static_cast<size_t>(s.pixelOffset) : headerBytes + info.size() + s.table.size();
  if (s.fileHeader) {
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<uint32_t>(offset + s.pixels.size()));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(offset));
  }
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), s.table.begin(), s.table.end());
  // Zeros fill the gap when the offset lies beyond the table. An offset of 20 changes just the
  // header field, and the pixels still follow the table.
  out.resize(std::max(out.size(), offset), 0);
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  // The cut comes last, so the fields go on describing the uncut file: with offset 4000 and 100
  // bytes kept, the pixels lie past the end.
  out.resize(std::min(out.size(), s.keepBytes));
  return out;
}

int Decode(CImageImplBMP& bmp, const std::vector<uint8_t>& bytes) { return bmp.Decode(bytes); }

TEST(Bmp, PinnedFixtureReadsAndWritesBackByteForByte) {
  CImageImplBMP bmp("");
  ASSERT_EQ(Decode(bmp, kTwoByTwo), 1);
  EXPECT_EQ(bmp.GetBitsPerPixel(), 24);
  // A 24-bit picture has kind 2 and no palette; pictures with a palette report kind 3.
  EXPECT_EQ(bmp.GetColorKind(), 2);
  EXPECT_EQ(bmp.GetPalette(), nullptr);
  // y counts from the bottom, as the file stores its rows. The first stored pixel, 0 0 255 in the
  // order blue, green, red, is therefore red at (0, 0).
  EXPECT_EQ(PixelRGB(bmp, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelRGB(bmp, 1, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(PixelRGB(bmp, 0, 1), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelRGB(bmp, 1, 1), (Rgb{255, 255, 255}));
  std::vector<uint8_t> written;
  ASSERT_EQ(bmp.Encode(written), 1);
  EXPECT_EQ(written, kTwoByTwo);

  // Without the file header (a bare DIB) the same picture loads.
  CImageImplBMP bare("");
  // This drops the pixel offset together with the file header, so the decoder must work out the
  // start itself: 40 bytes in, as 24 bits need no table.
  ASSERT_EQ(Decode(bare, std::vector<uint8_t>(kTwoByTwo.begin() + 14, kTwoByTwo.end())), 1);
  ExpectSamePixels(bmp, bare);
}

TEST(Bmp, EightBitPictureWritesItsPaletteAsTable) {
  CImageImplBMP bmp("");
  // The 4 fits one row of three one-byte pixels padded to a multiple of four bytes.
  ASSERT_EQ(bmp.Create(3, 1, 8, -1), 4);
  // Red, green, blue here; the table in the file holds the same colours as blue, green, red and a
  // zero.
  const uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
  ASSERT_EQ(bmp.CreatePaletteFromRGB(2, rgb), 1);
  bmp.SetPixelIndex(1, 0, 1);
  std::vector<uint8_t> written;
  ASSERT_EQ(bmp.Encode(written), 1);
  // 66 is 14 + 40 + 2 table entries of 4 bytes + one padded row of 4, so the pixels start at 62.
  // The colour count of 2 tells a reader that the table is shorter than the 256 entries that 8
  // bits allow.
  EXPECT_EQ(written, Bytes({'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                     //
                            40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,       //
                            4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,        //
                            30, 20, 10, 0, 60, 50, 40, 0,                                      // table
                            0, 1, 0, 0}));                                                     // pixels
  CImageImplBMP back("");
  ASSERT_EQ(Decode(back, written), 1);
  EXPECT_EQ(back.GetColorKind(), 3);
  ASSERT_NE(back.GetPalette(), nullptr);
  EXPECT_EQ(back.GetPalette()->Size(), 2);
  ExpectSamePixels(bmp, back);
}

TEST(Bmp, RoundTripsAtEveryDepthAndWidth) {
  vorn_test::TempFolder folder;
  for (int32_t bits : {1, 4, 8, 24}) {
    // The widths lie around the 4-byte row padding. At 1 bit, 31 pixels fit in 4 bytes and 33 need
    // 8; at 24 bits, 1 pixel takes 3 bytes and one of padding.
    for (int32_t width : {1, 3, 31, 33}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      CImageImplBMP picture("");
      // The seed differs for each pair, for example 431 for 4 bits and width 31, and makes a
      // failing case repeatable.
      FillRandom(picture, width, 5, bits, static_cast<uint32_t>(bits * 100 + width));
      const std::string path = folder.File("p.bmp");
      ASSERT_EQ(picture.Write(path), 1);
      CImageImplBMP back(path);
      // An empty path reads the file named in the constructor.
      ASSERT_EQ(back.Read(""), 1);
      EXPECT_EQ(back.GetBitsPerPixel(), bits);
      ExpectSamePixels(picture, back);
      // The depth is part of the loop condition because 24-bit pixels have no palette index.
      // Comparing indices as well as colours catches a palette that was reordered.
      for (int32_t y = 0; bits <= 8 && y < 5; ++y)
        for (int32_t x = 0; x < width; ++x) ASSERT_EQ(back.GetPixelIndex(x, y), picture.GetPixelIndex(x, y));
    }
  }
}

// A 4-bit, 3 x 2 picture with a 16-colour table.
BmpFileParams FourBitParams() {
  BmpFileParams s;
  s.width = 3;
  s.bits = 4;
  for (int i = 0; i < 16; ++i) {
    // Stored as blue, green, red, so entry i reads as Rgb{i * 3, 255 - i, i * 16}. The 16 colours
    // all differ, so a wrong index shows up as a wrong colour.
    for (int c : {i * 16, 255 - i, i * 3}) s.table.push_back(static_cast<uint8_t>(c));
    s.table.push_back(0);
  }
  // Two pixels share a byte, the high half first, and 3 pixels take 2 bytes padded to 4. The
  // bottom row is 1 2 3 and the top row F E D.
  s.pixels = Bytes({0x12, 0x30, 0, 0, 0xFE, 0xD0, 0, 0});
  return s;
}

TEST(Bmp, Os2HeaderWithThreeByteColoursMatchesItsWindowsTwin) {
  const BmpFileParams windows = FourBitParams();
  BmpFileParams os2 = windows;
  os2.headerSize = 12;
  os2.table.clear();
  // OS/2 table entries have no fourth byte, so three of each four are copied and 64 bytes become
  // 48.
  for (size_t i = 0; i < windows.table.size(); i += 4) os2.table.insert(os2.table.end(), &windows.table[i], &windows.table[i + 3]);
  // Without the file header the start of the pixels follows from the header and table sizes alone:
  // 12 + 16 * 3 = 60.
  for (bool fileHeader : {true, false}) {
    os2.fileHeader = fileHeader;
    CImageImplBMP a("");
    CImageImplBMP b("");
    ASSERT_EQ(Decode(a, BuildBmp(windows)), 1);
    ASSERT_EQ(Decode(b, BuildBmp(os2)), 1);
    ExpectSamePixels(a, b);
    EXPECT_EQ(b.GetPixelIndex(0, 1), 0xF);
    // Pixel (1, 0) has index 2, whose colour is {6, 253, 32}. The three values differ, so swapped
    // channels would be noticed.
    EXPECT_EQ(PixelRGB(b, 1, 0), (Rgb{3 * 2, 255 - 2, 2 * 16}));
  }
}

TEST(Bmp, TopDownRowsAndLongHeadersReadAsTheirPlainTwin) {
  const BmpFileParams plain = FourBitParams();
  CImageImplBMP expected("");
  ASSERT_EQ(Decode(expected, BuildBmp(plain)), 1);

  BmpFileParams topDown = plain;
  topDown.height = -2;
  // The same two rows in the opposite order. Together with the negative height they give the same
  // picture, whose height is reported as 2.
  topDown.pixels = Bytes({0xFE, 0xD0, 0, 0, 0x12, 0x30, 0, 0});
  // The table begins after the whole header, whatever its size, so a reader that assumed 40 bytes
  // would take header zeros for colours.
  for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    topDown.headerSize = headerSize;
    for (bool fileHeader : {true, false}) {
      topDown.fileHeader = fileHeader;
      CImageImplBMP bmp("");
      ASSERT_EQ(Decode(bmp, BuildBmp(topDown)), 1);
      EXPECT_EQ(bmp.GetHeight(), 2);
      ExpectSamePixels(expected, bmp);
    }
  }
}

// One pixel and the colour it must become. The masks are in the order red, green, blue; the cases
// without masks use compression 0 and its fixed layout.
struct MaskCase {
  const char* name;
  uint16_t bits;
  uint32_t compression;
  uint32_t headerSize;
  std::vector<uint32_t> masks;
  std::vector<uint8_t> pixel;  // one pixel, little-endian
  Rgb expected;
};

TEST(Bmp, SixteenAndThirtyTwoBitPixelsBecomeTwentyFourBits) {
  // Channels are stretched to 0..255 with the fraction dropped: 0x0210 holds 16 of 31 in green and
  // in blue, and 16 * 255 / 31 = 131.6 gives 131. A full channel reaches 255 whatever its width,
  // as 63 of 63 and 1023 of 1023 show. Plain 32-bit pixels are blue, green, red and a fourth byte,
  // here 0xEE, that does not affect the colour.
  const MaskCase cases[] = {
      {"16 bits 5-5-5", 16, 0, 40, {}, Bytes({0x1F, 0x7C}), {255, 0, 255}},  // red and blue full
      {"16 bits 5-5-5 mid", 16, 0, 40, {}, Bytes({0x10, 0x02}), {0, 131, 131}},
      {"16 bits 5-6-5 masks", 16, 3, 40, {0xF800, 0x07E0, 0x001F}, Bytes({0xE0, 0x07}), {0, 255, 0}},
      {"32 bits plain", 32, 0, 40, {}, Bytes({1, 2, 3, 0xEE}), {3, 2, 1}},
      {"32 bits masks in a V5 header", 32, 3, 124, {0xFF, 0xFF00, 0xFF0000}, Bytes({1, 2, 3, 4}), {1, 2, 3}},
      {"32 bits 10-bit masks", 32, 3, 40, {0x3FF00000, 0xFFC00, 0x3FF}, Bytes({0xFF, 0x03, 0, 0}), {0, 0, 255}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFileParams s;
    s.width = 1;
    s.height = 1;
    s.bits = c.bits;
    s.compression = c.compression;
    s.headerSize = c.headerSize;
    s.masks = c.masks;
    s.pixels = c.pixel;
    // Rows take a multiple of 4 bytes, so a 16-bit pixel needs two bytes of padding.
    s.pixels.resize(4, 0);
    CImageImplBMP bmp("");
    ASSERT_EQ(Decode(bmp, BuildBmp(s)), 1);
    EXPECT_EQ(bmp.GetBitsPerPixel(), 24);
    EXPECT_EQ(PixelRGB(bmp, 0, 0), c.expected);
  }
}

TEST(Bmp, RunLengthPicturesDecode) {
  BmpFileParams rle8;
  rle8.width = 4;
  rle8.height = 3;
  rle8.bits = 8;
  rle8.compression = 1;
  // Nine entries are just enough for the indices 0 to 8 that the runs use.
  rle8.colorsUsed = 9;
  for (int i = 0; i < 9; ++i) rle8.table.insert(rle8.table.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  rle8.pixels = Bytes({3, 1, 1, 2, 0, 0,           // row 0: 1 1 1 2, end of line
                       0, 3, 5, 6, 7, 0, 1, 8,     // row 1: absolute 5 6 7 (padded), then 8
                       0, 0, 0, 2, 2, 0, 9, 4,     // end of line, delta to (2, 2), run past the edge
                       0, 1});                     // end of bitmap
  CImageImplBMP bmp("");
  ASSERT_EQ(Decode(bmp, BuildBmp(rle8)), 1);
  // The delta skips the first two pixels of row 2, which therefore show index 0. The run of nine
  // finds two places left and is cut there.
  const int expected[3][4] = {{1, 1, 1, 2}, {5, 6, 7, 8}, {0, 0, 4, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bmp.GetPixelIndex(x, y), expected[y][x]) << x << "," << y;

  BmpFileParams rle4 = FourBitParams();
  rle4.width = 5;
  rle4.height = 1;
  rle4.compression = 2;
  // A run alternates between the two halves of its byte, so 3, 0x12 gives 1 2 1. The three
  // absolute pixels fill two bytes, already an even number, so no padding follows them.
  rle4.pixels = Bytes({3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1});  // 1 2 1, then absolute A B (C cut at the edge)
  CImageImplBMP four("");
  ASSERT_EQ(Decode(four, BuildBmp(rle4)), 1);
  const int row[5] = {1, 2, 1, 0xA, 0xB};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(four.GetPixelIndex(x, 0), row[x]) << x;
}

TEST(Bmp, HostileHeadersAreRefusedAndKeepThePicture) {
  // Each entry alters the 2 x 2 default file. Three colours at 1 bit come with all 12 table bytes,
  // so just the count is wrong; the split mask 0xF801 has a gap but shares no bit with the other
  // two. The huge size would need 20000 * 20000 * 3 bytes, 1.2 GB.
  const std::vector<std::pair<const char*, std::function<void(BmpFileParams&)>>> cases = {
      {"width 0", [](BmpFileParams& s) { s.width = 0; }},
      {"negative width", [](BmpFileParams& s) { s.width = -2; }},
      {"height 0", [](BmpFileParams& s) { s.height = 0; }},
      {"height INT_MIN", [](BmpFileParams& s) { s.height = INT32_MIN; }},
      {"huge", [](BmpFileParams& s) { s.width = 20000; s.height = 20000; }},
      {"two layers", [](BmpFileParams& s) { s.planes = 2; }},
      {"2 bits", [](BmpFileParams& s) { s.bits = 2; }},
      {"0 bits", [](BmpFileParams& s) { s.bits = 0; }},
      {"header size 20", [](BmpFileParams& s) { s.headerSize = 20; }},
      {"header size 64", [](BmpFileParams& s) { s.headerSize = 64; }},
      {"header size huge", [](BmpFileParams& s) { s.headerSize = 0xFFFFFFF0; }},
      {"JPEG inside", [](BmpFileParams& s) { s.compression = 4; }},
      {"RLE8 on 24 bits", [](BmpFileParams& s) { s.compression = 1; }},
      {"RLE4 on 24 bits", [](BmpFileParams& s) { s.compression = 2; }},
      {"bit fields on 24 bits", [](BmpFileParams& s) { s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; }},
      {"RLE8 top-down", [](BmpFileParams& s) { s.bits = 8; s.compression = 1; s.height = -2; }},
      {"more colours than the depth has",
       [](BmpFileParams& s) { s.bits = 1; s.colorsUsed = 3; s.table.assign(12, 0); }},
      {"short colour table", [](BmpFileParams& s) { s.bits = 8; s.colorsUsed = 256; s.table.assign(40, 0); s.pixels.clear(); }},
      {"zero mask", [](BmpFileParams& s) { s.bits = 16; s.compression = 3; s.masks = {0xF800, 0, 0x1F}; }},
      {"split mask", [](BmpFileParams& s) { s.bits = 16; s.compression = 3; s.masks = {0xF801, 0x07E0, 0x1E}; }},
      {"overlapping masks", [](BmpFileParams& s) { s.bits = 16; s.compression = 3; s.masks = {0xFC00, 0x07E0, 0x1F}; }},
      {"mask beyond 16 bits", [](BmpFileParams& s) { s.bits = 16; s.compression = 3; s.masks = {0x1F0000, 0x7E0, 0x1F}; }},
      {"short pixel rows", [](BmpFileParams& s) { s.pixels.resize(15); }},
      {"pixel offset inside the header", [](BmpFileParams& s) { s.pixelOffset = 20; }},
      {"pixel offset past the end", [](BmpFileParams& s) { s.pixelOffset = 4000; s.keepBytes = 100; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    BmpFileParams params;
    // The pixel bytes of the pinned picture, which start after 14 + 40 header bytes.
    params.pixels = std::vector<uint8_t>(kTwoByTwo.begin() + 54, kTwoByTwo.end());
    change(params);
    CImageImplBMP bmp("");
    // A good picture is loaded first, so that the checks after the refusal show that size and
    // pixels were not touched by the failed attempt.
    ASSERT_EQ(Decode(bmp, kTwoByTwo), 1);
    EXPECT_EQ(Decode(bmp, BuildBmp(params)), 0);
    EXPECT_EQ(bmp.GetWidth(), 2);
    EXPECT_EQ(PixelRGB(bmp, 1, 1), (Rgb{255, 255, 255}));
  }
}

TEST(Bmp, EveryTruncationIsRefusedAndJunkNeverCrashes) {
  CImageImplBMP picture("");
  FillRandom(picture, 7, 3, 8, 9);
  std::vector<uint8_t> file;
  ASSERT_EQ(picture.Encode(file), 1);
  for (size_t length = 0; length < file.size(); ++length) {
    CImageImplBMP bmp("");
    // Passes a pointer and a shorter length, so the decoder sees just the start of the file. The
    // headers still promise all rows, and even one missing byte must give 0.
    EXPECT_EQ(bmp.Decode({file.data(), length}), 0) << length;
    EXPECT_FALSE(bmp.HasDib());
  }
  // Every byte of the headers and table flipped: either read or refused.
  for (size_t i = 0; i < 14 + 40 + 1024; ++i) {
    // The loop bound is a file header, a 40-byte info header and 256 table entries of 4 bytes, so
    // the encoded file must have at least 1078 bytes.
    std::vector<uint8_t> bad = file;
    bad[i] ^= 0xA5;
    CImageImplBMP bmp("");
    // Either result is right here: a changed table byte just alters a colour, while a changed size
    // field makes the file unreadable. A picture that is accepted must have a real width.
    if (bmp.Decode(bad) == 1) {
      EXPECT_GT(bmp.GetWidth(), 0);
    }
  }
}

TEST(Bmp, FilesThatCannotBeOpenedOrWritten) {
  vorn_test::TempFolder folder;
  CImageImplBMP bmp(folder.File("missing.bmp"));
  EXPECT_EQ(bmp.Read(""), 0);
  EXPECT_EQ(bmp.Read(folder.Path()), 0);  // a folder
  EXPECT_EQ(bmp.Write(folder.File("x.bmp")), 0);  // nothing to write
  ASSERT_EQ(Decode(bmp, kTwoByTwo), 1);
  EXPECT_EQ(bmp.Write(folder.File("no/such/folder.bmp")), 0);
  ASSERT_EQ(bmp.Write(folder.File("x.bmp")), 1);
  // A successful Write makes its path the file name of the object, which until then was the
  // missing file.
  EXPECT_EQ(bmp.GetFileName(), folder.File("x.bmp"));
  EXPECT_EQ(vorn_test::ReadFile(folder.File("x.bmp")), std::string(kTwoByTwo.begin(), kTwoByTwo.end()));
}

}  // namespace
