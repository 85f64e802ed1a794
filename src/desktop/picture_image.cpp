/*
 * Turns pictures of the image library into QImages. LoadPicture reads a file into a CImage and
 * hands it to PictureToImage, which prepares a QImage of the same size and has the picture draw
 * into it. The drawing arrives in QImageDevice::SetBits, which clips it and copies it pixel by
 * pixel, with PixelOf decoding the source. A failed load, an invalid picture or a failed draw ends
 * in a null QImage.
 */
#include "desktop/picture_image.h"

#include "image/image.h"
#include "image/image_device.h"

namespace vorn::desktop {
namespace {

QRgb PixelOf(const image::DibView& dib, int32_t x, int32_t rowFromTop) {
  // Rows are stored bottom-up: with a height of 10, row 0 from the top is the tenth row in memory.
  const uint8_t* row = dib.bits + static_cast<size_t>(dib.height - 1 - rowFromTop) * dib.bytesPerRow;
  if (dib.bitsPerPixel == 24) {
    const uint8_t* p = row + x * 3;
    // The bytes of a 24-bit pixel lie in the order blue, green, red.
    return qRgb(p[2], p[1], p[0]);
  }
  const int bits = dib.bitsPerPixel;
  const int perByte = 8 / bits;
  // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 3 is in byte 1 with
  // shift 8 - 4 * (1 + 1) = 0, the low half.
  const int shift = 8 - bits * (x % perByte + 1);
  const uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
  // An index past the end of the colour table becomes black.
  if (index >= dib.colors.size()) return qRgb(0, 0, 0);
  const image::PaletteEntry& entry = dib.colors[index];
  return qRgb(entry.red, entry.green, entry.blue);
}

// Receives the picture's unscaled copy into a QImage of its size.
class QImageDevice : public image::ImageDevice {
 public:
  explicit QImageDevice(QImage& target) : m_target(target) {}

  const image::ImagePalette* SelectPalette(const image::ImagePalette* palette, bool) override {
    const image::ImagePalette* previous = m_palette;
    // Only remembered so that the next call can return it; the colours come from the bitmap's own
    // table in PixelOf.
    m_palette = palette;
    return previous;
  }
  void RealizePalette() override {}

  bool SetBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
               const image::DibView& dib) override {
    if (dib.bits == nullptr) return false;
    // PixelOf relies on this check: a depth above 8 other than 24 would give it zero pixels per
    // byte and a division by zero.
    if (dib.bitsPerPixel != 24 && dib.bitsPerPixel != 8 && dib.bitsPerPixel != 4 && dib.bitsPerPixel != 1)
      return false;
    for (int32_t row = 0; row < height; ++row) {
      const int32_t fromY = sourceY + row;
      const int32_t toY = y + row;
      if (fromY < 0 || fromY >= dib.height || toY < 0 || toY >= m_target.height()) continue;
      for (int32_t column = 0; column < width; ++column) {
        const int32_t fromX = sourceX + column;
        const int32_t toX = x + column;
        if (fromX < 0 || fromX >= dib.width || toX < 0 || toX >= m_target.width()) continue;
        m_target.setPixel(toX, toY, PixelOf(dib, fromX, fromY));
      }
    }
    return true;
  }
  bool StretchBits(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const image::DibView&,
                   image::RasterOp) override {
    return false;  // the splash shows pictures in their own size
  }

 private:
  QImage& m_target;
  const image::ImagePalette* m_palette = nullptr;
};

}  // namespace

QImage PictureToImage(const image::CImage& picture) {
  if (!picture.IsValid() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) return {};
  QImage image(picture.GetWidth(), picture.GetHeight(), QImage::Format_RGB32);
  if (image.isNull()) return {};
  // A new QImage has uninitialised pixels, and the picture need not cover them all.
  image.fill(Qt::black);
  QImageDevice device(image);
  if (!picture.Draw(&device, 0, 0)) return {};
  return image;
}

QImage LoadPicture(const std::string& path) {
  image::CImage picture;
  if (!picture.Load(path)) return {};
  return PictureToImage(picture);
}

}  // namespace vorn::desktop
