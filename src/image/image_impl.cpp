/*
 * Keeps a picture as padded rows of packed pixels together with the colours that its indices refer
 * to. Create allocates the pixels, and until it or Adopt has supplied some, the pixel accessors
 * report failure. Indexed pixels are packed and unpacked by ReadIndex and WriteIndex, then turned
 * into colours through the palette or, without one, the colour table.
 */
#include "image/image_impl.h"

#include <array>

#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

// The 16 standard colours a new picture of 4 or 8 bits starts with.
constexpr std::array<PaletteEntry, 16> kStandardColors = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
}};

}  // namespace

// Does no bounds check: x must lie inside the row, and bits must be 1, 4 or 8.
uint8_t ReadIndex(const uint8_t* row, int32_t x, int32_t bits) {
  if (bits == 8) return row[x];
  const int32_t perByte = 8 / bits;
  // The leftmost pixel sits in the highest bits. For x = 10 at 1 bit, perByte is 8 and the shift
  // is 7 - 2 = 5 in byte 1; for x = 5 at 4 bits the shift is 0 in byte 2.
  const int32_t shift = (perByte - 1 - x % perByte) * bits;
  return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1 << bits) - 1));
}

void WriteIndex(uint8_t* row, int32_t x, int32_t bits, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
    return;
  }
  const int32_t perByte = 8 / bits;
  const int32_t shift = (perByte - 1 - x % perByte) * bits;
  // Limits the write to this pixel's bits, so its neighbours in the byte survive and excess index
  // bits are dropped: 0x1F at 4 bits is stored as 15.
  const int mask = ((1 << bits) - 1) << shift;
  uint8_t& byte = row[x / perByte];
  byte = static_cast<uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

int32_t CImageImpl::Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colorKind) {
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) {
    VORN_IMAGE_TRACE_LINE("picture of %d bits per pixel refused", bitsPerPixel);
    return 0;
  }
  if (!SizeAllowed(width, height)) {
    VORN_IMAGE_TRACE_LINE("picture of %d x %d pixels refused", width, height);
    return 0;
  }
  // Five 24-bit pixels take 15 bytes and are padded to 16. The 64-bit type keeps the product with
  // the height from overflowing 32 bits.
  const int64_t rowBytes = RowBytes(width, bitsPerPixel);
  PixelBuffer bits(static_cast<size_t>(rowBytes * height));
  if (bits.empty()) {
    VORN_IMAGE_TRACE_LINE("no memory for a picture of %d x %d pixels", width, height);
    return 0;
  }
  // 1-bit pictures start with two black entries (an empty table).
  std::vector<PaletteEntry> table(bitsPerPixel == 1 ? 2 : 0);
  if (bitsPerPixel == 4 || bitsPerPixel == 8) {
    table.resize(size_t{1} << bitsPerPixel);
    for (size_t i = 0; i < table.size(); ++i) table[i] = kStandardColors[i % kStandardColors.size()];
  }
  // Everything that can fail is done by now, so a refused call has not touched the old picture.
  // The members change together from here on; m_transparentIndex is not among them and keeps its
  // value.
  m_width = width;
  m_height = height;
  m_bitsPerPixel = bitsPerPixel;
  m_colorKind = colorKind >= 0 ? colorKind : (bitsPerPixel <= 8 ? 0 : 2);
  m_bytesPerRow = static_cast<int32_t>(rowBytes);
  m_bits = std::move(bits);
  m_colorTable = std::move(table);
  m_imagePalette.reset();
  return m_bytesPerRow;
}

uint8_t* CImageImpl::Row(int32_t y) {
  return HasDib() && y >= 0 && y < m_height ? m_bits.data() + static_cast<size_t>(y) * m_bytesPerRow : nullptr;
}

// The cast is sound because the other overload changes nothing, and the result becomes const again
// on return.
const uint8_t* CImageImpl::Row(int32_t y) const { return const_cast<CImageImpl*>(this)->Row(y); }

bool CImageImpl::IsInside(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

int32_t CImageImpl::GetPixelIndex(int32_t x, int32_t y) const {
  if (!HasDib() || !IsInside(x, y) || m_bitsPerPixel > 8) return -1;
  return ReadIndex(Row(y), x, m_bitsPerPixel);
}

int CImageImpl::SetPixelIndex(int32_t x, int32_t y, int32_t index) {
  if (!HasDib() || !IsInside(x, y) || m_bitsPerPixel > 8) return 0;
  // The index is cut to 8 bits here and to the pixel's depth in WriteIndex: 300 becomes 44 in an
  // 8-bit picture.
  WriteIndex(Row(y), x, m_bitsPerPixel, static_cast<uint8_t>(index));
  return 1;
}

bool CImageImpl::IndexColor(int32_t index, uint8_t& red, uint8_t& green, uint8_t& blue) const {
  const std::vector<PaletteEntry>& colors = m_imagePalette ? m_imagePalette->Entries() : m_colorTable;
  // A palette may hold fewer entries than the depth allows, so an index read from a valid pixel
  // can still have no colour. The outputs are then left unchanged.
  if (index < 0 || static_cast<size_t>(index) >= colors.size()) return false;
  const PaletteEntry& e = colors[static_cast<size_t>(index)];
  red = e.red;
  green = e.green;
  blue = e.blue;
  return true;
}

int32_t CImageImpl::NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const {
  if (m_imagePalette) return m_imagePalette->NearestIndex(red, green, blue);
  // Builds a temporary palette from the colour table on each call, which makes colour writes to a
  // picture without palette costly per pixel.
  return ImagePalette(m_colorTable).NearestIndex(red, green, blue);
}

int CImageImpl::GetPixelRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const {
  if (!HasDib() || !IsInside(x, y)) return 0;
  if (m_bitsPerPixel <= 8) return IndexColor(GetPixelIndex(x, y), red, green, blue) ? 1 : 0;
  const uint8_t* pixel = Row(y) + static_cast<size_t>(x) * 3;
  blue = pixel[0];
  green = pixel[1];
  red = pixel[2];
  return 1;
}

int CImageImpl::SetPixelRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
  if (!HasDib() || !IsInside(x, y)) return 0;
  if (m_bitsPerPixel <= 8) {
    // The choice is limited to colours already present; no entry is added. A fresh 1-bit picture
    // has two black entries, so it needs a palette or colour table before colours can differ.
    const int32_t index = NearestIndex(red, green, blue);
    return index >= 0 ? SetPixelIndex(x, y, index) : 0;
  }
  uint8_t* pixel = Row(y) + static_cast<size_t>(x) * 3;
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
  return 1;
}

// The caller provides 3 x width bytes at out. The triples are written without the padding that the
// stored rows have.
bool CImageImpl::RowToRGB(int32_t y, uint8_t* out) const {
  const uint8_t* row = Row(y);
  if (row == nullptr) return false;
  for (int32_t x = 0; x < m_width; ++x, out += 3) {
    if (m_bitsPerPixel > 8) {
      out[0] = row[3 * x + 2];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x];
    } else if (!IndexColor(ReadIndex(row, x, m_bitsPerPixel), out[0], out[1], out[2])) {
      // IndexColor writes nothing when it fails, so without this the caller's old bytes would
      // remain in the row.
      out[0] = out[1] = out[2] = 0;
    }
  }
  return true;
}

int CImageImpl::SetPalette(int count, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  // Each array passed must hold at least count values; only the count and a null red are checked.
  if (count < 1 || count > ImagePalette::kMaxEntries || red == nullptr) return 0;
  if (green == nullptr) green = red;
  if (blue == nullptr) blue = red;
  std::vector<PaletteEntry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = {red[i], green[i], blue[i], 0};
  SetPalette(std::make_unique<ImagePalette>(std::move(entries)));
  return 1;
}

int CImageImpl::CreatePaletteFromRGB(int count, const uint8_t* rgb) {
  if (count < 1 || count > ImagePalette::kMaxEntries || rgb == nullptr) return 0;
  // Only traced: the call goes on, and SetPalette frees the old palette.
  if (m_imagePalette) VORN_IMAGE_TRACE_LINE("CImageImpl::imagePalette already exists!");
  std::vector<PaletteEntry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
  SetPalette(std::make_unique<ImagePalette>(std::move(entries)));
  return 1;
}

void CImageImpl::SetPalette(std::unique_ptr<ImagePalette> palette) {
  m_imagePalette = std::move(palette);
  // Kinds 0 and 2 both become 3. Dropping a palette with null does not turn the kind back.
  if (m_imagePalette) m_colorKind |= 3;
}

// Moves field by field, so a derived class keeps its own members, such as the file name. A field
// added to the class must be added here too, or decoded pictures lose it.
void CImageImpl::Adopt(CImageImpl&& picture) {
  m_width = picture.m_width;
  m_height = picture.m_height;
  m_bitsPerPixel = picture.m_bitsPerPixel;
  m_colorKind = picture.m_colorKind;
  m_bytesPerRow = picture.m_bytesPerRow;
  m_bits = std::move(picture.m_bits);
  m_colorTable = std::move(picture.m_colorTable);
  m_transparentIndex = picture.m_transparentIndex;
  m_imagePalette = std::move(picture.m_imagePalette);
}

int CImageImpl::Read(const std::string&) { return 0; }
int CImageImpl::Write(const std::string&) { return 0; }

}  // namespace vorn::image
