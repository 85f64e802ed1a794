#pragma once
// What every picture decoder's fuzz target does with an accepted picture:
// reads every pixel, draws it through a device that checks its bounds, and,
// for lossless formats, encodes it and decodes the result, which must show
// the same pixels. A broken promise aborts, which libFuzzer reports.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/image_device.h"
#include "image/image_file.h"

namespace vorn_fuzz {

using vorn::image::CImageImpl;
using vorn::image::DibView;
using vorn::image::ImageDevice;
using vorn::image::ImagePalette;
using vorn::image::RasterOp;

// Pictures above this many pixels are only decoded (checks take time).
inline constexpr int64_t kCheckedPixels = 1 << 12;

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// Touches every source pixel a call names inside the picture.
class CheckingDevice : public ImageDevice {
 public:
  const ImagePalette* SelectPalette(const ImagePalette* palette, bool) override { return palette; }
  void RealizePalette() override {}
  bool SetBits(int32_t, int32_t, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
               const DibView& dib) override {
    return Touch(sourceX, sourceY, width, height, dib);
  }
  bool StretchBits(int32_t, int32_t, int32_t, int32_t, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                   int32_t sourceHeight, const DibView& dib, RasterOp) override {
    return Touch(sourceX, sourceY, sourceWidth, sourceHeight, dib);
  }
  unsigned Sum() const { return m_sum; }

 private:
  bool Touch(int32_t x0, int32_t y0, int32_t width, int32_t height, const DibView& dib) {
    Require(dib.bits != nullptr && dib.bytesPerRow * 8 >= dib.width * dib.bitsPerPixel);
    for (int32_t y = y0; y < y0 + height && y < dib.height; ++y) {
      const uint8_t* row = dib.bits + static_cast<size_t>(dib.height - 1 - y) * dib.bytesPerRow;
      for (int32_t x = x0; x < x0 + width && x < dib.width; ++x) m_sum += row[x * dib.bitsPerPixel / 8];
    }
    return true;
  }
  unsigned m_sum = 0;
};

// Same colours row by row, as the writers see them (an index without a
// colour is black).
inline bool SameColours(const CImageImpl& a, const CImageImpl& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  std::vector<uint8_t> rowA(static_cast<size_t>(a.GetWidth()) * 3);
  std::vector<uint8_t> rowB(rowA.size());
  for (int32_t y = 0; y < a.GetHeight(); ++y) {
    if (!a.RowToRGB(y, rowA.data()) || !b.RowToRGB(y, rowB.data()) || rowA != rowB) return false;
  }
  return true;
}

// Decodes the input; on success checks the picture and, when `lossless`,
// that its own encoding decodes to the same colours.
template <typename Format>
void CheckDecoder(const uint8_t* data, size_t size, bool lossless) {
  Format picture("");
  if (picture.Decode({data, size}) == 0) {
    Require(!picture.HasDib());
    return;
  }
  Require(picture.HasDib() && picture.GetWidth() > 0 && picture.GetHeight() > 0);
  if (int64_t{picture.GetWidth()} * picture.GetHeight() > kCheckedPixels) return;
  CheckingDevice device;
  Require(picture.StretchRaw(&device, 0, 0, 7, 5, 0, 0, -1, -1) == 1);
  Require(picture.DrawRaw(&device, 0, 0, -1, -1, 0, 0) == 1);
  std::vector<uint8_t> encoded;
  if (picture.Encode(encoded) == 0) return;  // e.g. GIF needs a palette
  Format again("");
  Require(again.Decode(encoded) == 1);
  if (lossless) Require(SameColours(picture, again));
}

}  // namespace vorn_fuzz
