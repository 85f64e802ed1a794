#pragma once
// What a picture draws on. The image library has no window system of its
// own: a GUI program implements this interface over its toolkit (Qt in the
// server's splash window and the form wizard's preview) and hands it to
// CImage::Draw and CImage::StretchDraw. Tests implement it over memory.
#include <cstdint>
#include <vector>

#include "image/image_palette.h"

namespace vorn::image {

// A picture's pixels as the device sees them. Rows are stored bottom-up: the
// top row of the picture is the last row in memory. Depths are 1, 4, 8 (each
// pixel an index into `colors`, the most significant bits the leftmost
// pixel) and 24 (blue, green, red). Each row is `bytesPerRow` bytes (a
// multiple of 4). An index without an entry in `colors` shows black.
struct DibView {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t bytesPerRow = 0;
  const uint8_t* bits = nullptr;
  std::vector<PaletteEntry> colors;  // for 8 bits or fewer
};

// How a stretched copy combines with what the device already shows.
enum class RasterOp { kCopy, kAnd, kPaint };  // source; source AND dest; source OR dest

class ImageDevice {
 public:
  virtual ~ImageDevice() = default;

  // Makes the palette the device's current one (as a background palette when
  // `background`) and returns the one it replaces (may be null). The picture
  // gives the previous palette back after drawing.
  virtual const ImagePalette* SelectPalette(const ImagePalette* palette, bool background) = 0;
  // Maps the current palette onto the device's colours.
  virtual void RealizePalette() = 0;

  // Copies the source rectangle (sourceX, sourceY, width, height; origin at
  // the picture's top left as shown) to (x, y) unscaled. Returns false when
  // the device could not draw.
  virtual bool SetBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                       const DibView& dib) = 0;
  // Scales the source rectangle onto the destination rectangle, dropping
  // pixels (no blending), and combines it by `op`.
  virtual bool StretchBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                           int32_t sourceWidth, int32_t sourceHeight, const DibView& dib, RasterOp op) = 0;
};

}  // namespace vorn::image
