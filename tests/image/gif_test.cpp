// GIF files: pinned written bytes, hand-made files with literal codes,
// transparency, interlacing, several images, round trips and damage.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image_bmp.h"
#include "image/image_gif.h"
#include "image_test_util.h"

using vorn::image::CImageImplBMP;
using vorn::image::CImageImplGIF;
using vorn::image::PaletteEntry;

namespace {

using image_test::Bytes;
using image_test::ExpectSamePixels;
using image_test::FillRandom;
using image_test::PixelRGB;
using image_test::PutU16;
using image_test::Rgb;

// Packs codes least significant bit first into sub-blocks.
class CodeWriter {
 public:
  // New bits go above those still waiting, and full bytes leave from the bottom. The 3-bit codes
  // 4, 1, 2 give 4 + (1 << 3) + (2 << 6) = 140, so one byte of 140 goes out and one bit waits. The
  // code must fit its width, as nothing masks it.
  void Put(int code, int width) {
    m_bits |= static_cast<uint64_t>(code) << m_count;
    m_count += width;
    while (m_count >= 8) {
      m_bytes.push_back(static_cast<uint8_t>(m_bits));
      m_bits >>= 8;
      m_count -= 8;
    }
  }
  // Call it once, after the last Put: it adds the waiting bits as a final byte and does not reset
  // them.
  std::vector<uint8_t> Blocks(bool terminate = true) {
    if (m_count > 0) m_bytes.push_back(static_cast<uint8_t>(m_bits));
    std::vector<uint8_t> out;
    // The length of a sub-block is a single byte, so 300 bytes become blocks of 255 and 45.
    for (size_t i = 0; i < m_bytes.size(); i += 255) {
      const size_t n = std::min<size_t>(255, m_bytes.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), m_bytes.begin() + static_cast<long>(i), m_bytes.begin() + static_cast<long>(i + n));
    }
    // A block of length 0 ends the image data.
    if (terminate) out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> m_bytes;
  uint64_t m_bits = 0;
  int m_count = 0;
};

// Image data that uses literal codes only, with a clear code before the
// table would grow into a wider code: an encoding independent of ours.
std::vector<uint8_t> LiteralData(int minimum, const std::vector<uint8_t>& pixels, bool withEnd = true) {
  const int clear = 1 << minimum;
  const int width = minimum + 1;
  // After a clear, the first code adds no table entry and each later one adds one. With minimum 2,
  // entries 6 and 7 are free and filling both would widen the codes to 4 bits; two literals add
  // just one entry, so the width stays at 3.
  const size_t perClear = static_cast<size_t>(clear - 2);
  CodeWriter codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % perClear == 0) codes.Put(clear, width);
    codes.Put(pixels[i], width);
  }
  if (withEnd) codes.Put(clear + 1, width);
  // The data starts with the minimum code size, outside the sub-blocks.
  std::vector<uint8_t> out{static_cast<uint8_t>(minimum)};
  std::vector<uint8_t> blocks = codes.Blocks();
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

// Writes the 13 bytes before the colour table and then the table. The flag byte holds 0x80 for a
// table that is present and its bit count less one, so 16 entries give 0x83. Entry values wrap at
// 256: entry 30 has red 300 - 256 = 44.
std::vector<uint8_t> Header(uint16_t width, uint16_t height, int tableBits, const char* version = "GIF89a") {
  std::vector<uint8_t> out(version, version + 6);
  PutU16(out, width);
  PutU16(out, height);
  out.push_back(tableBits > 0 ? static_cast<uint8_t>(0x80 | (tableBits - 1)) : 0);
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; tableBits > 0 && i < (1 << tableBits); ++i) {
    for (int c : {i * 10, 100 + i, 200 - i}) out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

// The colour that Header gives entry i, with the same wrapping. The two formulas have to be
// changed together.
Rgb TableColor(int i) { return {uint8_t(i * 10), uint8_t(100 + i), uint8_t(200 - i)}; }

// Adds the image separator, a position of (0, 0), the size and the flags, then the local table and
// the data. The flags are not derived: a local table needs 0x80 and a matching size from the
// caller, and 0x40 announces interlaced rows.
void AddImage(std::vector<uint8_t>& out, uint16_t width, uint16_t height, const std::vector<uint8_t>& data,
              uint8_t flags = 0, const std::vector<uint8_t>& localTable = {}) {
  out.push_back(',');
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, width);
  PutU16(out, height);
  out.push_back(flags);
  out.insert(out.end(), localTable.begin(), localTable.end());
  out.insert(out.end(), data.begin(), data.end());
}

// A graphic control block whose flag 1 says that the index is valid. It applies to the image that
// follows, so call this before AddImage.
void AddTransparency(std::vector<uint8_t>& out, uint8_t index) {
  const std::vector<uint8_t> control = Bytes({'!', 0xF9, 4, 1, 0, 0, index, 0});
  out.insert(out.end(), control.begin(), control.end());
}

std::vector<uint8_t> Sequence(size_t count, int modulo) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i % static_cast<size_t>(modulo));
  return out;
}

TEST(Gif, WrittenBytesArePinned) {
  CImageImplGIF gif("");
  // Three pixels' worth of state is left to Create: the ones not set below are expected to have
  // index 0.
  ASSERT_EQ(gif.Create(2, 2, 8, -1), 4);
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(gif.CreatePaletteFromRGB(2, rgb), 1);
  gif.SetPixelIndex(1, 1, 1);  // top row as shown: 0 1
  gif.SetPixelIndex(0, 0, 1);  // bottom row: 1 0
  std::vector<uint8_t> out;
  ASSERT_EQ(gif.Encode(out), 1);
  std::vector<uint8_t> expected = Bytes({'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0xE7, 0, 0, 1, 2, 3, 4, 5, 6});
  // 13 bytes of header and 256 entries of 3 bytes: the two colours of the palette are filled up
  // with black to a full table.
  expected.resize(13 + 768, 0);
  // Codes of 9 bits: clear, 0, 1, 1, 0, end.
  const std::vector<uint8_t> image = Bytes({',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 8,  //
                                            7, 0x00, 0x01, 0x04, 0x08, 0x00, 0x20, 0x20, 0, ';'});
  // Six 9-bit codes are 54 bits, hence 7 data bytes. The clear code 256 sets bit 8, the 0x01 of
  // the second byte. The end code 257 starts at bit 45 and sets bits 45 and 53, the two 0x20
  // bytes.
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_EQ(out, expected);

  CImageImplGIF back("");
  ASSERT_EQ(back.Decode(out), 1);
  ExpectSamePixels(gif, back);
}

TEST(Gif, LiteralCodedFileReadsWithItsColours) {
  // 2 is the smallest code size GIF allows and 8 the largest, so both ends of the range are
  // covered.
  for (int minimum : {2, 3, 8}) {
    SCOPED_TRACE(minimum);
    const int tableBits = minimum;
    std::vector<uint8_t> file = Header(5, 3, tableBits);
    const std::vector<uint8_t> pixels = Sequence(15, 1 << minimum);
    AddImage(file, 5, 3, LiteralData(minimum, pixels));
    file.push_back(';');
    CImageImplGIF gif("");
    ASSERT_EQ(gif.Decode(file), 1);
    EXPECT_EQ(gif.GetBitsPerPixel(), 8);
    EXPECT_EQ(gif.GetColorKind(), 3);
    EXPECT_EQ(gif.GetTransparentIndex(), -1);
    // Without a transparent index the palette keeps the size of the file's table and is not
    // extended to 256 entries.
    ASSERT_EQ(gif.GetPalette()->Size(), 1 << tableBits);
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t x = 0; x < 5; ++x) {
        const int index = pixels[static_cast<size_t>(r * 5 + x)];
        EXPECT_EQ(gif.GetPixelIndex(x, 2 - r), index);  // first row is the top
        EXPECT_EQ(PixelRGB(gif, x, 2 - r), TableColor(index));
      }
    }
  }
}

TEST(Gif, TransparentIndexMakesA256EntryPaletteWithBlackAndWhite) {
  std::vector<uint8_t> file = Header(2, 1, 4);
  AddTransparency(file, 5);
  AddImage(file, 2, 1, LiteralData(4, {5, 3}));
  file.push_back(';');
  CImageImplGIF gif("");
  ASSERT_EQ(gif.Decode(file), 1);
  EXPECT_EQ(gif.GetTransparentIndex(), 5);
  const std::vector<PaletteEntry>& entries = gif.GetPalette()->Entries();
  ASSERT_EQ(entries.size(), 256u);
  // The transparent entry loses its colour {50, 105, 195} and becomes black, its neighbours keep
  // theirs, and the entries from 16 on, which the table lacks, become white.
  EXPECT_EQ(entries[5], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(entries[3], (PaletteEntry{30, 103, 197, 0}));
  for (size_t i = 16; i < 256; ++i) EXPECT_EQ(entries[i], (PaletteEntry{255, 255, 255, 0})) << i;

  // A full table without white gets white in entry 255 (254 when 255 is
  // the transparent one).
  for (uint8_t transparent : {uint8_t{7}, uint8_t{255}}) {
    // Header's colours contain no white: green is 255 just at entry 155, where blue is 45. The
    // white found below must therefore have been put there by the decoder.
    std::vector<uint8_t> full = Header(1, 1, 8);
    AddTransparency(full, transparent);
    AddImage(full, 1, 1, LiteralData(8, {0}));
    CImageImplGIF g("");
    ASSERT_EQ(g.Decode(full), 1);
    const std::vector<PaletteEntry>& e = g.GetPalette()->Entries();
    EXPECT_EQ(e[transparent], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(e[transparent == 255 ? 254 : 255], (PaletteEntry{255, 255, 255, 0}));
  }
}

// A full table whose only white entry is the transparent one (index 255),
// with black at 254: the pattern of logos whose black text turned white.
// White goes into the highest entry that no pixel shows; a shown entry
// keeps its colour, and with every entry shown none is changed.
TEST(Gif, WhiteForTheMaskNeverRecoloursAnEntryThePixelsShow) {
  // The pixels decide the place. In the first case 255 is the transparent entry and 254 is shown,
  // so the search going down ends at 253.
  const struct {
    const char* what;
    std::vector<uint8_t> pixels;
    int whiteAt;  // -1: no entry made white
  } cases[] = {
      {"black text at 254 over the transparent 255", {254, 255, 254, 0}, 253},
      {"253 and 254 shown", {253, 254, 255}, 252},
      {"254 not shown: it takes white", {0, 255}, 254},
  };
  auto fullTable = [] {
    std::vector<uint8_t> file = Header(4, 1, 8);
    // The global table starts after the 13 header bytes, so entry 255 lies at 13 + 765 = 778, the
    // last three bytes of the file so far.
    const size_t table = 13;
    for (size_t c = 0; c < 3; ++c) {
      file[table + 3 * 255 + c] = 255;  // 255 white
      file[table + 3 * 254 + c] = 0;    // 254 black
    }
    AddTransparency(file, 255);
    return file;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = fullTable();
    AddImage(file, static_cast<uint16_t>(c.pixels.size()), 1, LiteralData(8, c.pixels));
    file.push_back(';');
    CImageImplGIF gif("");
    ASSERT_EQ(gif.Decode(file), 1);
    const std::vector<PaletteEntry>& e = gif.GetPalette()->Entries();
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[255], (PaletteEntry{0, 0, 0, 0}));
    for (size_t x = 0; x < c.pixels.size(); ++x) {
      const uint8_t shown = c.pixels[x];
      // The transparent entry has been turned black by the decoder, so its pixels no longer show
      // the white of the file.
      if (shown == 255) continue;
      // fullTable painted entry 254 black; the other entries still have the colours from Header.
      const Rgb color = shown == 254 ? Rgb{0, 0, 0} : TableColor(shown);
      EXPECT_EQ(PixelRGB(gif, static_cast<int32_t>(x), 0), color) << int(shown);
    }
    EXPECT_EQ(e[static_cast<size_t>(c.whiteAt)], (PaletteEntry{255, 255, 255, 0}));
  }

  // Every entry shown: the colours stay as the file has them.
  std::vector<uint8_t> all(256);
  // One pixel for each index, so no entry is free to take white.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> every = Header(256, 1, 8);
  for (size_t c = 0; c < 3; ++c) {
    every[13 + 3 * 255 + c] = 255;
    every[13 + 3 * 254 + c] = 0;
  }
  AddTransparency(every, 255);
  AddImage(every, 256, 1, LiteralData(8, all));
  every.push_back(';');
  CImageImplGIF gif("");
  ASSERT_EQ(gif.Decode(every), 1);
  const std::vector<PaletteEntry>& e = gif.GetPalette()->Entries();
  EXPECT_EQ(e[254], (PaletteEntry{0, 0, 0, 0}));
  for (size_t i = 0; i < 254; ++i) {
    const Rgb color = TableColor(static_cast<int>(i));
    EXPECT_EQ(e[i], (PaletteEntry{color.red, color.green, color.blue, 0})) << i;
  }
}

TEST(Gif, InterlacedRowsFollowThePasses) {
  // The passes start at rows 0, 4, 2 and 1 and step by 8, 8, 4 and 2. With 5 rows this gives 0,
  // then 4, then 2, then 1 and 3; a pass that starts below the picture adds nothing.
  const struct {
    uint16_t height;
    std::vector<int> order;  // picture row of each decoded row
  } cases[] = {
      {5, {0, 4, 2, 1, 3}},
      {1, {0}},
      {2, {0, 1}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    std::vector<uint8_t> file = Header(3, c.height, 8);
    std::vector<uint8_t> pixels;
    // Each decoded row is filled with its own number plus one, so a pixel tells which row of the
    // data landed there. At height 5 the second decoded row is picture row 4, which is y = 0 and
    // holds 2.
    for (int r = 0; r < c.height; ++r) pixels.insert(pixels.end(), 3, static_cast<uint8_t>(r + 1));
    AddImage(file, 3, c.height, LiteralData(8, pixels), 0x40);
    CImageImplGIF gif("");
    ASSERT_EQ(gif.Decode(file), 1);
    for (size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(gif.GetPixelIndex(1, c.height - 1 - c.order[i]), static_cast<int>(i + 1)) << "row " << c.order[i];
    }
  }
}

TEST(Gif, RowsBeyondTheHeightAreDropped) {
  for (uint8_t flags : {uint8_t{0}, uint8_t{0x40}}) {
    std::vector<uint8_t> file = Header(4, 3, 8);
    // 203 pixels for a picture of 12: fifty rows and part of another where three fit. Were the
    // surplus to wrap round, the top row would no longer hold 0 1 2 3.
    AddImage(file, 4, 3, LiteralData(8, Sequence(4 * 50 + 3, 200)), flags);
    file.push_back(';');
    CImageImplGIF gif("");
    ASSERT_EQ(gif.Decode(file), 1);
    EXPECT_EQ(gif.GetPixelIndex(3, 2), 3);  // the first row is the top row in both orders
  }
}

TEST(Gif, TheLastImageIsKeptAndLocalTablesReplaceTheGlobalOne) {
  std::vector<uint8_t> file = Header(4, 4, 2);
  AddImage(file, 2, 2, LiteralData(2, {1, 2, 3, 0}));
  const std::vector<uint8_t> comment = Bytes({'!', 0xFE, 3, 'a', 'b', 'c', 0});
  file.insert(file.end(), comment.begin(), comment.end());
  const std::vector<uint8_t> local = Bytes({9, 9, 9, 8, 8, 8});
  // The flag 0x80 with size bits 0 announces a local table of two entries, the 6 bytes of local.
  // In it index 1 is {8, 8, 8}, while the global table has {10, 101, 199} there.
  AddImage(file, 3, 1, LiteralData(2, {1, 0, 1}), 0x80, local);
  file.push_back(';');
  file.push_back('x');  // after the trailer: ignored
  CImageImplGIF gif("");
  ASSERT_EQ(gif.Decode(file), 1);
  EXPECT_EQ(gif.GetWidth(), 3);
  EXPECT_EQ(gif.GetHeight(), 1);
  EXPECT_EQ(PixelRGB(gif, 0, 0), (Rgb{8, 8, 8}));
  EXPECT_EQ(PixelRGB(gif, 1, 0), (Rgb{9, 9, 9}));
}

TEST(Gif, RoundTripsThroughOurCoder) {
  const struct {
    int32_t width, height, bits;
    uint32_t seed;
  } cases[] = {{1, 1, 8, 1}, {300, 200, 8, 2}, {17, 9, 4, 3}, {33, 5, 1, 4}, {255, 3, 8, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    // The same seed fills a BMP object and a GIF object, so the decoded file is compared with a
    // picture that did not go through the GIF coder.
    CImageImplBMP picture("");
    FillRandom(picture, c.width, c.height, c.bits, c.seed);
    CImageImplGIF gif("");
    FillRandom(gif, c.width, c.height, c.bits, c.seed);
    std::vector<uint8_t> file;
    ASSERT_EQ(gif.Encode(file), 1);
    CImageImplGIF back("");
    ASSERT_EQ(back.Decode(file), 1);
    // The reader gives 8 bits for 1-bit and 4-bit sources too, which is why colours are compared
    // and not depths.
    EXPECT_EQ(back.GetBitsPerPixel(), 8);
    ExpectSamePixels(picture, back);
  }
  // One colour: the longest strings the table can hold, table resets.
  CImageImplGIF flat("");
  ASSERT_NE(flat.Create(1000, 700, 8, -1), 0);
  const uint8_t gray[1] = {77};
  // One entry, gray 77, at index 0. No pixel is set afterwards, so the whole picture is expected
  // to show that index.
  flat.SetPalette(1, gray);
  std::vector<uint8_t> file;
  ASSERT_EQ(flat.Encode(file), 1);
  CImageImplGIF back("");
  ASSERT_EQ(back.Decode(file), 1);
  EXPECT_EQ(back.GetPixelIndex(999, 0), 0);
  EXPECT_EQ(PixelRGB(back, 500, 350), (Rgb{77, 77, 77}));
}

TEST(Gif, WriterRefusesDeepPicturesAndPicturesWithoutPalette) {
  CImageImplGIF gif("");
  std::vector<uint8_t> out;
  // Three reasons to refuse in turn: no picture at all, 24 bits, and 8 bits without a palette,
  // which Create alone does not supply.
  EXPECT_EQ(gif.Encode(out), 0);
  ASSERT_NE(gif.Create(2, 2, 24, -1), 0);
  EXPECT_EQ(gif.Encode(out), 0);
  ASSERT_NE(gif.Create(2, 2, 8, -1), 0);
  EXPECT_EQ(gif.Encode(out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(Gif, BadFilesAreRefusedAndKeepThePicture) {
  // Wraps the given size and data in an otherwise complete file, so that the cases differ just in
  // the image part.
  auto withImage = [](uint16_t w, uint16_t h, std::vector<uint8_t> data) {
    std::vector<uint8_t> file = Header(4, 4, 2);
    AddImage(file, w, h, data);
    file.push_back(';');
    return file;
  };
  // The short global table announces 256 entries with 0x87 but brings a single one. The code sizes
  // 1, 10 and 12 lie outside the range of 2 to 8.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"signature", Bytes({'G', 'I', 'F', '9', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0})},
      {"short screen", Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0})},
      {"short global table", Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0, 1, 2, 3})},
      {"no image", Header(4, 4, 2)},
      {"width 0", withImage(0, 2, LiteralData(2, {1}))},
      {"height 0", withImage(2, 0, LiteralData(2, {1}))},
      {"above the size limit", withImage(20000, 20000, LiteralData(2, {1}))},
      {"code size 1", withImage(1, 1, Bytes({1, 1, 0x04, 0}))},
      {"code size 10", withImage(1, 1, Bytes({10, 1, 0x04, 0}))},
      {"code size 12", withImage(1, 1, Bytes({12, 0}))},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    CImageImplGIF gif("");
    ASSERT_NE(gif.Create(1, 1, 8, -1), 0);
    // A marker that the files do not contain; finding it again shows that the refused Decode left
    // the old picture alone.
    gif.SetPixelIndex(0, 0, 9);
    EXPECT_EQ(gif.Decode(bytes), 0);
    EXPECT_EQ(gif.GetPixelIndex(0, 0), 9);
  }
}

TEST(Gif, EarlyEndsAndDamagedCodesKeepWhatWasDecoded) {
  // Data that stops inside a sub-block, without end code or terminator.
  std::vector<uint8_t> file = Header(4, 2, 2);
  std::vector<uint8_t> data = LiteralData(2, {1, 2, 3, 1, 2, 3, 1, 2}, false);
  // Twelve 3-bit codes take 5 bytes. Removing the terminator and the last of them leaves 32 bits,
  // enough for ten codes, so six of the eight pixels are complete while the length byte still says
  // 5.
  data.erase(data.end() - 2, data.end());  // cut inside the sub-block
  AddImage(file, 4, 2, data);
  CImageImplGIF gif("");
  ASSERT_EQ(gif.Decode(file), 1);
  EXPECT_EQ(gif.GetPixelIndex(0, 1), 1);

  // Codes that name entries far beyond the table, and a first code that is
  // no literal: decoded as the rules say, never beyond the picture.
  CodeWriter codes;
  for (int code : {4, 100, 1, 511, 500, 2, 7, 6, 3, 200, 5}) codes.Put(code, code > 255 ? 9 : (code > 7 ? 8 : 3));
  std::vector<uint8_t> junk{2};
  std::vector<uint8_t> blocks = codes.Blocks();
  junk.insert(junk.end(), blocks.begin(), blocks.end());
  std::vector<uint8_t> bad = Header(3, 3, 2);
  AddImage(bad, 3, 3, junk);
  CImageImplGIF g("");
  EXPECT_EQ(g.Decode(bad), 1);

  // A damaged graphic control block ends reading before the image.
  std::vector<uint8_t> control = Header(1, 1, 2);
  const std::vector<uint8_t> shortControl = Bytes({'!', 0xF9, 3, 1, 0, 0, 0});
  control.insert(control.end(), shortControl.begin(), shortControl.end());
  AddImage(control, 1, 1, LiteralData(2, {1}));
  // The block claims 3 bytes where AddTransparency writes 4. No image was reached, so there is
  // nothing to keep and the result is 0.
  EXPECT_EQ(CImageImplGIF("").Decode(control), 0);
}

TEST(Gif, EveryTruncationAndByteFlipIsHandled) {
  CImageImplGIF picture("");
  FillRandom(picture, 23, 11, 8, 7);
  std::vector<uint8_t> file;
  ASSERT_EQ(picture.Encode(file), 1);
  for (size_t length = 0; length < file.size(); ++length) {
    CImageImplGIF gif("");
    // The limit of 791 bytes is 13 of header, 768 of table and 10 of image descriptor. From there
    // on the size is known, so Decode returns 1 even with no pixel data at all.
    const int result = gif.Decode({file.data(), length});
    // Up to the image descriptor nothing can be shown; after it, what was
    // decoded is kept.
    EXPECT_EQ(result, length >= 13 + 768 + 10 ? 1 : 0) << length;
  }
  for (size_t i = 0; i < file.size(); ++i) {
    std::vector<uint8_t> bad = file;
    // Changes four bits of the byte, so the value differs from the original. Both results are
    // allowed, as a hit in the table or pixels leaves the file readable.
    bad[i] ^= 0x5A;
    CImageImplGIF gif("");
    if (gif.Decode(bad) == 1) {
      EXPECT_GT(gif.GetWidth(), 0);
    }
  }
}

}  // namespace
