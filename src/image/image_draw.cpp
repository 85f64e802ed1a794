// Drawing a picture on an ImageDevice, plain or stretched, and the mask
// passes that leave a transparent index's pixels unpainted.
#include "image/image_impl.h"

namespace vorn::image {

// The pixels are lent, not copied: bits points into m_bits, so a view must not outlive the next
// Create or Adopt on this picture. The colours are copied. Without a DIB the view keeps its zero
// sizes and null bits.
DibView CImageImpl::View() const {
  DibView view;
  if (!HasDib()) return view;
  view.width = m_width;
  view.height = m_height;
  view.bitsPerPixel = m_bitsPerPixel;
  view.bytesPerRow = m_bytesPerRow;
  view.bits = m_bits.data();
  if (m_bitsPerPixel <= 8) view.colors = m_imagePalette ? m_imagePalette->Entries() : m_colorTable;
  return view;
}

int CImageImpl::DrawRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                        int32_t sourceY) const {
  if (!HasDib()) return 0;
  if (device == nullptr) return 1;
  // Realizes whichever palette the caller has already selected on the device; no palette is
  // selected here.
  device->RealizePalette();
  if (width == -1) width = m_width;
  if (height == -1) height = m_height;
  return device->SetBits(x, y, width, height, sourceX, sourceY, View()) ? 1 : 0;
}

int CImageImpl::StretchRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const {
  if (!HasDib()) return 0;
  if (device == nullptr) return 1;
  if (width == -1) width = m_width;
  if (height == -1) height = m_height;
  // With a picture 100 pixels wide and sourceX 30 this gives 70 columns, so the rectangle stops at
  // the edge.
  if (sourceWidth == -1) sourceWidth = m_width - sourceX;
  if (sourceHeight == -1) sourceHeight = m_height - sourceY;
  DibView view = View();
  const int32_t whiteIndex = NearestIndex(255, 255, 255);
  const int32_t blackIndex = NearestIndex(0, 0, 0);
  // One plain copy is enough without a transparent index or with 24-bit pixels, which carry no
  // index. NearestIndex gives -1 when there are no colours to build the mask from.
  if (m_transparentIndex < 0 || m_bitsPerPixel > 8 || whiteIndex < 0 || blackIndex < 0) {
    return device->StretchBits(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, view,
                               RasterOp::kCopy)
               ? 1
               : 0;
  }
  // Two passes over copies of the pixels: a mask (transparent white, the
  // rest black) ANDed clears where the picture shows; the picture with its
  // transparent pixels black ORed paints there and leaves the rest.
  const auto white = static_cast<uint8_t>(whiteIndex);
  const auto black = static_cast<uint8_t>(blackIndex);
  const auto transparent = static_cast<uint8_t>(m_transparentIndex);
  PixelBuffer mask(m_bits);
  PixelBuffer paint(m_bits);
  if (mask.empty() || paint.empty()) return 0;
  // Both copies cover the whole picture, so the caller's source rectangle and the view's colours
  // fit either pass. Per channel, dest AND 255 keeps dest and dest AND 0 clears it; then dest OR 0
  // keeps dest, and 0 OR a colour gives that colour.
  for (int32_t row = 0; row < m_height; ++row) {
    const size_t offset = static_cast<size_t>(row) * m_bytesPerRow;
    for (int32_t col = 0; col < m_width; ++col) {
      const bool clear = ReadIndex(m_bits.data() + offset, col, m_bitsPerPixel) == transparent;
      WriteIndex(mask.data() + offset, col, m_bitsPerPixel, clear ? white : black);
      if (clear) WriteIndex(paint.data() + offset, col, m_bitsPerPixel, black);
    }
  }
  view.bits = mask.data();
  bool ok = device->StretchBits(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, view,
                                RasterOp::kAnd);
  view.bits = paint.data();
  // The device call stands left of && so that this pass runs even when the mask pass failed; ok
  // then reports a failure of either.
  ok = device->StretchBits(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, view,
                           RasterOp::kPaint) &&
       ok;
  return ok ? 1 : 0;
}

}  // namespace vorn::image
