/*
 * Builds pictures with repeatable content, compares them and records what is drawn, so image tests
 * need no screen and no sample files. FillRandom creates and fills a picture from a seed, and
 * ExpectSamePixels reads two pictures back through PixelRGB. MemoryDevice stands where a real
 * drawing target would: SetBits and StretchBits log the call and then change a canvas that At
 * reads, while SelectPalette keeps a history of palettes. The byte builders append in
 * little-endian order.
 */
#pragma once
// Helpers of the image tests: a drawing device over memory, pictures with
// known pixels, byte builders for hand-made files.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"
#include "image/image_device.h"
#include "image/image_impl.h"

namespace image_test {

using vorn::image::CImageImpl;
using vorn::image::DibView;
using vorn::image::ImageDevice;
using vorn::image::ImagePalette;
using vorn::image::PaletteEntry;
using vorn::image::RasterOp;

// Takes ints so that callers can write plain numbers without casts; only the low eight bits are
// kept, so -1 becomes 0xFF.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Appends the low 16 bits, low byte first: 0x1234 gives 34 12.
inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first again: 0x01020304 gives 04 03 02 01.
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this operator through the namespace of Rgb and uses it in failure messages. The
// int casts matter because a uint8_t would be streamed as a character.
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed read is
// reported and the test goes on.
inline Rgb PixelRGB(const CImageImpl& picture, int32_t x, int32_t y) {
  Rgb c;
  EXPECT_EQ(picture.GetPixelRGB(x, y, c.red, c.green, c.blue), 1) << x << "," << y;
  return c;
}

// A picture of the depth with pseudo-random pixels; up to 8 bits it has a
// palette of 2^bits distinct colours.
inline void FillRandom(CImageImpl& picture, int32_t width, int32_t height, int32_t bits, uint32_t seed) {
  // A failed ASSERT leaves only this function, so the caller's next statement still runs.
  ASSERT_NE(picture.Create(width, height, bits, -1), 0);
  std::mt19937 random(seed);
  if (bits <= 8) {
    const int count = 1 << bits;
    std::vector<uint8_t> red(count), green(count), blue(count);
    for (int i = 0; i < count; ++i) {
      // Spreads red over the full range: steps of 17 at 4 bits, just 0 and 255 at 1 bit. Blue
      // falls by one per entry, which keeps the colours distinct whatever the random green is.
      red[i] = static_cast<uint8_t>(i * 255 / (count - 1));
      green[i] = static_cast<uint8_t>(random());
      blue[i] = static_cast<uint8_t>(255 - i);
    }
    ASSERT_EQ(picture.SetPalette(count, red.data(), green.data(), blue.data()), 1);
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (bits <= 8) {
        // The modulo keeps the index inside the palette set above, so each pixel has a colour.
        picture.SetPixelIndex(x, y, static_cast<int32_t>(random() % (1u << bits)));
      } else {
        picture.SetPixelRGB(x, y, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                            static_cast<uint8_t>(random()));
      }
    }
  }
}

// Every pixel shows the same colour (and, up to 8 bits, has the same index).
inline void ExpectSamePixels(const CImageImpl& a, const CImageImpl& b) {
  // Sizes are asserted first, since the loops use the bounds of a to read b as well.
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  int differences = 0;
  for (int32_t y = 0; y < a.GetHeight(); ++y) {
    for (int32_t x = 0; x < a.GetWidth(); ++x) {
      // The counter rises on each mismatch, but only the first five are printed; the total is
      // checked after the loops.
      if (PixelRGB(a, x, y) != PixelRGB(b, x, y) && ++differences <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << PixelRGB(a, x, y) << " vs " << PixelRGB(b, x, y);
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

// A device over an RGB canvas. Source rectangles count from the picture's
// top left as shown; AND and OR work on the colour bytes.
class MemoryDevice : public ImageDevice {
 public:
  struct Call {
    int32_t x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
    RasterOp op;
  };

  MemoryDevice(int32_t width, int32_t height, Rgb background) : m_width(width), m_height(height) {
    m_canvas.assign(static_cast<size_t>(width * height), background);
  }

  // Returns the palette selected before, so the caller can put it back. Only the pointer is
  // stored: the device does not own the palette.
  const ImagePalette* SelectPalette(const ImagePalette* palette, bool) override {
    const ImagePalette* previous = m_selected;
    m_selected = palette;
    m_selections.push_back(palette);
    return previous;
  }
  void RealizePalette() override { ++m_realized; }

  // An unscaled copy is logged as a stretch with equal source and target sizes, so tests find both
  // kinds in Calls().
  bool SetBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
               const DibView& dib) override {
    return StretchBits(x, y, width, height, sourceX, sourceY, width, height, dib, RasterOp::kCopy);
  }

  bool StretchBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                   int32_t sourceWidth, int32_t sourceHeight, const DibView& dib, RasterOp op) override {
    // Logged before any clipping, so a call that lies wholly outside the canvas is recorded too.
    m_calls.push_back({x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, op});
    for (int32_t dy = 0; dy < height; ++dy) {
      for (int32_t dx = 0; dx < width; ++dx) {
        const int32_t cx = x + dx;
        const int32_t cy = y + dy;
        // Nearest pixel by integer division: 4 source columns stretched to 8 map dx 0 and 1 to
        // column 0, and 6 and 7 to column 3.
        const int32_t sx = sourceX + dx * sourceWidth / width;
        const int32_t sy = sourceY + dy * sourceHeight / height;
        // Pixels outside the canvas or the DIB are skipped one by one; the rest of the rectangle
        // is still drawn.
        if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) continue;
        if (sx < 0 || sy < 0 || sx >= dib.width || sy >= dib.height) continue;
        const Rgb source = Source(dib, sx, sy);
        Rgb& target = m_canvas[static_cast<size_t>(cy * m_width + cx)];
        switch (op) {
          case RasterOp::kCopy: target = source; break;
          case RasterOp::kAnd:
            target = {uint8_t(target.red & source.red), uint8_t(target.green & source.green),
                      uint8_t(target.blue & source.blue)};
            break;
          case RasterOp::kPaint:
            target = {uint8_t(target.red | source.red), uint8_t(target.green | source.green),
                      uint8_t(target.blue | source.blue)};
            break;
        }
      }
    }
    return true;
  }

  Rgb At(int32_t x, int32_t y) const { return m_canvas[static_cast<size_t>(y * m_width + x)]; }
  const std::vector<Call>& Calls() const { return m_calls; }
  const std::vector<const ImagePalette*>& Selections() const { return m_selections; }
  const ImagePalette* Selected() const { return m_selected; }
  int Realized() const { return m_realized; }

 private:
  static Rgb Source(const DibView& dib, int32_t sx, int32_t sy) {
    // Rows lie bottom-up in memory, so the shown row 0 is the last one, height - 1.
    const uint8_t* row = dib.bits + static_cast<size_t>(dib.height - 1 - sy) * dib.bytesPerRow;
    if (dib.bitsPerPixel == 24) return {row[3 * sx + 2], row[3 * sx + 1], row[3 * sx]};
    const uint8_t index = vorn::image::ReadIndex(row, sx, dib.bitsPerPixel);
    // An index without an entry in the colour table reads as black.
    if (index >= dib.colors.size()) return {};
    const PaletteEntry& e = dib.colors[index];
    return {e.red, e.green, e.blue};
  }

  int32_t m_width;
  int32_t m_height;
  std::vector<Rgb> m_canvas;
  std::vector<Call> m_calls;
  std::vector<const ImagePalette*> m_selections;
  const ImagePalette* m_selected = nullptr;
  int m_realized = 0;
};

}  // namespace image_test
