#pragma once
// CImageImpl: a picture held as a device-independent bitmap (DIB), with an
// optional palette. The format classes (BMP, GIF, JPEG, PNG) derive from it
// through CImageImplFile and add reading and writing.
//
// Pixels: 1, 4, 8 or 24 bits. Rows are ((width x bits + 31) / 32) x 4 bytes
// and stored bottom-up: pixel (x, y) of the accessors is in memory row y, so
// y = 0 is the bottom row of the picture as shown. 24-bit pixels are blue,
// green, red. Pixels of 8 bits or fewer are indices: into the palette when
// the picture has one, else into the DIB's colour table.
//
// Colour kind (PNG's colour-type numbers): 0 gray, 2 RGB, 3 palette; bit 0
// means the pixels are palette indices.
//
// Every operation returns 0 (-1 for a pixel index) on failure and leaves the
// picture as it was. Single-threaded use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_device.h"
#include "image/image_palette.h"
#include "image/pixel_buffer.h"

namespace vorn::image {

class CImageImpl {
 public:
  CImageImpl() = default;
  virtual ~CImageImpl() = default;
  CImageImpl(const CImageImpl&) = delete;
  CImageImpl& operator=(const CImageImpl&) = delete;

  // ---- The DIB ---------------------------------------------------------------

  // Makes a new zero-filled picture, dropping the old one and its palette.
  // Bits per pixel: 1, 4, 8 or 24. A negative colour kind means 0 for up to 8
  // bits and 2 above. Pictures of 4 and 8 bits get the 16 standard colours,
  // repeated, as colour table, 1-bit pictures two black entries. Returns the
  // bytes per row; 0 for a depth or a size that is refused (see
  // image_limits.h), with the old picture kept.
  int32_t Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colorKind);
  bool HasDib() const { return !m_bits.empty(); }

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
  int32_t GetColorKind() const { return m_colorKind; }
  int32_t GetBytesPerRow() const { return m_bytesPerRow; }
  uint8_t* GetBits() { return HasDib() ? m_bits.data() : nullptr; }
  const uint8_t* GetBits() const { return HasDib() ? m_bits.data() : nullptr; }
  // Memory row y (0 = the bottom row as shown); null outside.
  uint8_t* Row(int32_t y);
  const uint8_t* Row(int32_t y) const;

  // The DIB's colour table (blue-green-red entries as PaletteEntry), used for
  // the colours of indices while the picture has no palette.
  const std::vector<PaletteEntry>& GetColorTable() const { return m_colorTable; }
  void SetColorTable(std::vector<PaletteEntry> table) { m_colorTable = std::move(table); }

  int32_t GetTransparentIndex() const { return m_transparentIndex; }
  void SetTransparentIndex(int32_t index) { m_transparentIndex = index; }

  // ---- Pixels ----------------------------------------------------------------

  bool IsInside(int32_t x, int32_t y) const;
  // The index at (x, y) for pictures of up to 8 bits; -1 for 24 bits or outside.
  int32_t GetPixelIndex(int32_t x, int32_t y) const;
  // Sets the index (its low bits); 0 for 24 bits or outside.
  int SetPixelIndex(int32_t x, int32_t y, int32_t index);
  // The colour at (x, y): 24-bit pixels directly, indices through the palette
  // or the colour table. 0 outside or for an index without a colour.
  int GetPixelRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const;
  // 24 bits: writes the colour; up to 8 bits: the nearest colour's index.
  int SetPixelRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
  // The colour that an index shows (palette, else colour table); false when
  // there is none.
  bool IndexColor(int32_t index, uint8_t& red, uint8_t& green, uint8_t& blue) const;
  // The index whose colour is nearest (palette, else colour table); -1 when
  // there are no colours.
  int32_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const;

  // Memory row y as width red-green-blue triples (indices without a colour
  // give black); false outside.
  bool RowToRGB(int32_t y, uint8_t* out) const;

  // ---- Palette ---------------------------------------------------------------

  // A palette of `count` colours (1 to 256) from the arrays; green and blue
  // default to red (gray levels). Colour kind 3 after it. 0 for a bad count.
  int SetPalette(int count, const uint8_t* red, const uint8_t* green = nullptr, const uint8_t* blue = nullptr);
  // The same from red-green-blue triples; an existing palette is replaced
  // (and the replacement traced).
  int CreatePaletteFromRGB(int count, const uint8_t* rgb);
  // Takes the palette over (null drops it); colour kind 3 with one.
  void SetPalette(std::unique_ptr<ImagePalette> palette);
  const ImagePalette* GetPalette() const { return m_imagePalette.get(); }

  // ---- Drawing ---------------------------------------------------------------

  // The pixels and the colours the device needs to show them.
  DibView View() const;
  // Unscaled copy; -1 for width or height means the picture's. 0 without a
  // DIB, 1 without a device (nothing drawn) or when drawn.
  int DrawRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
              int32_t sourceY) const;
  // Scaled copy; -1 for a destination side means the picture's, -1 for a
  // source side means from the source point to the picture's edge. With a
  // transparent index, its pixels leave the device's pixels as they were.
  int StretchRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                 int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const;

  // ---- Files -----------------------------------------------------------------

  // Each format overrides both; the base reads and writes nothing (0).
  virtual int Read(const std::string& fileName);
  virtual int Write(const std::string& fileName);

 protected:
  // Takes over another picture's DIB, colour table, palette and transparent
  // index; what this picture held is dropped. Readers decode into a scratch
  // picture and adopt it only when the whole file was read.
  void Adopt(CImageImpl&& picture);

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bitsPerPixel = 0;
  int32_t m_colorKind = 0;
  int32_t m_bytesPerRow = 0;
  PixelBuffer m_bits;
  std::vector<PaletteEntry> m_colorTable;
  int32_t m_transparentIndex = -1;
  std::unique_ptr<ImagePalette> m_imagePalette;
};

// Bytes of one row of `width` pixels of `bits` each, padded to 4 bytes.
inline int64_t RowBytes(int64_t width, int64_t bits) { return ((width * bits + 31) / 32) * 4; }

// The index of pixel x in a row of 1, 4 or 8 bits (most significant bits
// first), and writing one.
uint8_t ReadIndex(const uint8_t* row, int32_t x, int32_t bits);
void WriteIndex(uint8_t* row, int32_t x, int32_t bits, uint8_t index);

}  // namespace vorn::image
