/*
 * Converts bitmaps to QImage and lets the image library draw through a QPainter. PictureCache::Get
 * loads a file, draws it onto an image in memory through a QtImageDevice and keeps the result by
 * path; SetBits and StretchBits convert their bitmap with DibToImage before painting it.
 */
#include "sfm/gui/qt_picture.h"

#include "image/image.h"

namespace vorn::calvora::gui {

namespace {

QRgb Entry(const image::DibView& dib, int index) {
  // A pixel beyond a short palette comes out black instead of reading past its end.
  if (index < 0 || index >= static_cast<int>(dib.colors.size())) return qRgb(0, 0, 0);
  const image::PaletteEntry& e = dib.colors[static_cast<size_t>(index)];
  return qRgb(e.red, e.green, e.blue);
}

}  // namespace

QImage DibToImage(const image::DibView& dib) {
  const int bpp = dib.bitsPerPixel;
  // Each row must hold all its pixels: 10 pixels of 24 bits need 240 bits, so at least 30 bytes.
  // The 64-bit products can't overflow. Callers recognise a refusal by the null image.
  if (dib.bits == nullptr || dib.width <= 0 || dib.height <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) ||
      static_cast<int64_t>(dib.bytesPerRow) * 8 < static_cast<int64_t>(dib.width) * bpp) {
    return {};
  }
  QImage image(dib.width, dib.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < dib.height; ++y) {
    // Bottom-up rows: the picture's top row is the last in memory.
    const uint8_t* row = dib.bits + static_cast<size_t>(dib.height - 1 - y) * static_cast<size_t>(dib.bytesPerRow);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.width; ++x) {
      switch (bpp) {
        case 24:
          // The bytes of a pixel lie in the order blue, green, red.
          out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
          break;
        case 8:
          out[x] = Entry(dib, row[x]);
          break;
        case 4:
          // The left pixel of a pair is in the high half: 0x3A gives 3, then 10.
          out[x] = Entry(dib, (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
          break;
        default:
          // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
          out[x] = Entry(dib, (row[x / 8] >> (7 - x % 8)) & 1);
          break;
      }
    }
  }
  return image;
}

const image::ImagePalette* QtImageDevice::SelectPalette(const image::ImagePalette* palette, bool) {
  // Qt paints in true colour: the palette only travels with the bitmap.
  const image::ImagePalette* previous = m_palette;
  m_palette = palette;
  return previous;
}

bool QtImageDevice::SetBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                            const image::DibView& dib) {
  const QImage image = DibToImage(dib);
  if (image.isNull()) return false;
  m_painter.drawImage(QPoint(x, y), image, QRect(sourceX, sourceY, width, height));
  return true;
}

bool QtImageDevice::StretchBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                                int32_t sourceWidth, int32_t sourceHeight, const image::DibView& dib,
                                image::RasterOp op) {
  const QImage image = DibToImage(dib);
  if (image.isNull()) return false;
  // The mode is put back after drawing, because the painter belongs to the caller; other
  // operations draw in the mode already set.
  const QPainter::CompositionMode mode = m_painter.compositionMode();
  if (op == image::RasterOp::kAnd) m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  if (op == image::RasterOp::kPaint) m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  m_painter.drawImage(QRect(x, y, width, height), image, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
  m_painter.setCompositionMode(mode);
  return true;
}

// Failures are kept too, as null images, so a missing file isn't tried again at every paint until
// its path is forgotten.
const QImage& PictureCache::Get(const std::string& path) {
  auto found = m_images.find(path);
  if (found != m_images.end()) return found->second;
  QImage image;
  image::CImage picture;
  if (!path.empty() && picture.Load(path) && picture.GetWidth() > 0 && picture.GetHeight() > 0) {
    image = QImage(picture.GetWidth(), picture.GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::black);
    bool drawn = false;
    {
      // The inner block ends the painter before the image is replaced or moved; an image must not
      // go while it is being painted on.
      QPainter painter(&image);
      QtImageDevice device(painter);
      drawn = picture.Draw(&device, 0, 0) != 0;
    }
    if (!drawn) image = QImage();
  }
  return m_images.emplace(path, std::move(image)).first->second;
}

}  // namespace vorn::calvora::gui
