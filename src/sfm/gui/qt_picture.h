#pragma once
// Pictures of the image library on Qt: an ImageDevice that draws a
// picture's bitmap with a QPainter, and a cache that loads each picture file
// once (through CImage) into a QImage for the windows that paint it.
#include <QImage>
#include <QPainter>
#include <map>
#include <string>

#include "image/image_device.h"

namespace vorn::calvora::gui {

// The bitmap a picture hands to its device, as a QImage (rows top-down).
QImage DibToImage(const image::DibView& dib);

class QtImageDevice : public image::ImageDevice {
 public:
  explicit QtImageDevice(QPainter& painter) : m_painter(painter) {}

  const image::ImagePalette* SelectPalette(const image::ImagePalette* palette, bool background) override;
  void RealizePalette() override {}
  bool SetBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
               const image::DibView& dib) override;
  bool StretchBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                   int32_t sourceWidth, int32_t sourceHeight, const image::DibView& dib, image::RasterOp op) override;

 private:
  QPainter& m_painter;
  const image::ImagePalette* m_palette = nullptr;
};

// Picture files loaded once per path; a file that does not load gives a
// null image (and is tried again after Forget).
class PictureCache {
 public:
  const QImage& Get(const std::string& path);
  void Forget(const std::string& path) { m_images.erase(path); }
  void Clear() { m_images.clear(); }

 private:
  std::map<std::string, QImage> m_images;
};

}  // namespace vorn::calvora::gui
