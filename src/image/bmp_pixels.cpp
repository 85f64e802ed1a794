/*
 * Turns masked 16- and 32-bit pixels and run-length codes into the rows of a picture.
 * ConvertMaskedRow splits each pixel by the three masks and brings each part to 8 bits; it relies
 * on masks that MasksValid has accepted, since an empty one would mean a shift by 32 and a
 * division by zero. DecodeRle walks its codes through a bounded reader and writes the indices
 * straight into the picture's rows.
 */
#include "image/bmp_pixels.h"

#include <algorithm>
#include <bit>

#include "image/byte_io.h"
#include "image/image_impl.h"

namespace vorn::image {

namespace {

// Shifted down to bit 0, a single run is all ones, so adding one leaves no common bit: 0x7C00
// becomes 0x1F, and 0x1F & 0x20 is 0. A gap shows up, as in 0x5 & 0x6 = 4.
bool OneRun(uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

uint8_t Component(uint32_t pixel, uint32_t mask) {
  const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const int width = std::popcount(mask);
  // Wide fields keep their top 8 bits; narrow ones are scaled so that their maximum becomes 255,
  // rounding down: 16 in a 5-bit field gives 16 * 255 / 31 = 131.
  if (width >= 8) return static_cast<uint8_t>(value >> (width - 8));
  return static_cast<uint8_t>(value * 255 / ((1u << width) - 1));
}

}  // namespace

bool MasksValid(const BmpMasks& masks, int bits) {
  // Needs 64 bits, because with `bits` 32 the limit is one past the largest uint32_t.
  const uint64_t limit = uint64_t{1} << bits;
  for (uint32_t mask : {masks.red, masks.green, masks.blue}) {
    if (!OneRun(mask) || mask >= limit) return false;
  }
  return (masks.red & masks.green) == 0 && (masks.red & masks.blue) == 0 && (masks.green & masks.blue) == 0;
}

void ConvertMaskedRow(const uint8_t* in, uint8_t* out, int32_t width, int bits, const BmpMasks& masks) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t pixel = 0;
    if (bits == 16) {
      pixel = static_cast<uint32_t>(in[2 * x] | (in[2 * x + 1] << 8));
    } else {
      const uint8_t* p = in + 4 * static_cast<size_t>(x);
      pixel = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    out[3 * x] = Component(pixel, masks.blue);
    out[3 * x + 1] = Component(pixel, masks.green);
    out[3 * x + 2] = Component(pixel, masks.red);
  }
}

void DecodeRle(std::span<const uint8_t> data, int bits, CImageImpl& picture) {
  ByteReader in(data);
  int32_t x = 0;
  int32_t y = 0;
  const int32_t width = picture.GetWidth();
  const int32_t height = picture.GetHeight();
  auto put = [&](uint8_t index) {
    if (x < width && y < height) WriteIndex(picture.Row(y), x, bits, index);
    ++x;
  };
  uint8_t count = 0;
  uint8_t value = 0;
  while (y < height && in.U8(count) && in.U8(value)) {
    if (count > 0) {  // a run: one index, or two alternating nibbles
      for (int i = 0; i < count && x < width; ++i) {
        put(bits == 8 ? value : static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F));
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      uint8_t dx = 0;
      uint8_t dy = 0;
      if (!in.U8(dx) || !in.U8(dy)) return;
      x = std::min(x + dx, width);  // past the edge is dropped anyway
      y += dy;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      // Five 4-bit pixels take 3 bytes plus one of padding. All bytes are taken before the loop,
      // so the reader stays in step even when the run is cut at the right edge.
      const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      std::span<const uint8_t> pixels = in.Bytes(bytes);
      if (pixels.size() != bytes) return;
      for (int i = 0; i < value && x < width; ++i) {
        const uint8_t b = pixels[static_cast<size_t>(bits == 8 ? i : i / 2)];
        put(bits == 8 ? b : static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F));
      }
      if (bytes % 2 != 0 && !in.Skip(1)) return;
    }
  }
}

}  // namespace vorn::image
