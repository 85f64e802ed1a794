/*
 * Reads BMP data into a picture and writes a picture back as an uncompressed BMP. Decode goes
 * strictly forward through one reader: optional file header, info header, masks, colour table,
 * pixels; each step relies on the position the previous one left. CheckHeader runs before anything
 * is sized from the header's values. The pixels are built in a separate picture that is adopted
 * only at the end, so refused data leaves the current one untouched. Depths up to 8 bits are kept,
 * and deeper ones become 24 bits.
 */
#include "image/image_bmp.h"

#include <cstdlib>
#include <optional>

#include "image/bmp_pixels.h"
#include "image/byte_io.h"
#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

constexpr uint16_t kFileType = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kOs2HeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// The header fields the reader uses, from either kind of header.
struct BmpHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = kRgb;
  // Only limits the length of RLE data; 0 means up to the end of the data.
  uint32_t imageSize = 0;
  // For depths up to 8 bits, 0 stands for the full table of 2^bitCount entries.
  uint32_t colorsUsed = 0;
  BmpMasks masks;
  bool hasMasks = false;
};

// Returns false so that a check can trace and fail in one statement; in Decode this becomes the
// result 0.
bool Refuse(const char* why) {
  VORN_IMAGE_TRACE_LINE("BMP refused: %s", why);
  return false;
}

// On success the reader stands right behind the header, where separate masks or the colour table
// begin.
bool ReadHeader(ByteReader& in, BmpHeader& h) {
  const size_t start = in.Position();
  if (!in.U32(h.size)) return Refuse("no header");
  if (h.size == kOs2HeaderSize) {
    uint16_t width = 0;
    uint16_t height = 0;
    if (!in.U16(width) || !in.U16(height) || !in.U16(h.planes) || !in.U16(h.bitCount)) return Refuse("short header");
    // These sizes are unsigned 16-bit values, so this kind of header cannot describe top-down
    // rows. Compression keeps its default, kRgb.
    h.width = width;
    h.height = height;
    return true;
  }
  // Windows headers: 40 bytes, 52 and 56 (with masks), 108 (V4), 124 (V5).
  if (h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124) return Refuse("header size");
  int32_t resolution = 0;
  uint32_t important = 0;
  if (!in.I32(h.width) || !in.I32(h.height) || !in.U16(h.planes) || !in.U16(h.bitCount) || !in.U32(h.compression) ||
      !in.U32(h.imageSize) || !in.I32(resolution) || !in.I32(resolution) || !in.U32(h.colorsUsed) ||
      !in.U32(important)) {
    return Refuse("short header");
  }
  if (h.size >= 52) {
    if (!in.U32(h.masks.red) || !in.U32(h.masks.green) || !in.U32(h.masks.blue)) return Refuse("short header");
    h.hasMasks = true;
  }
  // Jumps over the fields not read above: after a 124-byte header's masks, 72 bytes remain.
  return in.Seek(start + h.size) || Refuse("short header");
}

bool CheckHeader(const BmpHeader& h) {
  // The height is widened before taking its absolute value, because the lowest int32_t has no
  // positive counterpart.
  if (h.width <= 0 || h.height == 0 || !SizeAllowed(h.width, std::llabs(int64_t{h.height}))) return Refuse("size");
  if (h.planes != 1) return Refuse("layer count");
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Refuse("bit count");
  }
  switch (h.compression) {
    case kRgb: break;
    // RLE rows must be stored bottom-up, since DecodeRle fills from row 0 upwards and knows no
    // other order.
    case kRle8: if (h.bitCount != 8 || h.height < 0) return Refuse("RLE8 layout"); break;
    case kRle4: if (h.bitCount != 4 || h.height < 0) return Refuse("RLE4 layout"); break;
    case kBitFields: if (h.bitCount != 16 && h.bitCount != 32) return Refuse("bit fields depth"); break;
    default: return Refuse("compression");
  }
  // Keeps the table allocation small, 256 entries at most, and in step with what an index can
  // address.
  if (h.bitCount <= 8 && h.colorsUsed > (1u << h.bitCount)) return Refuse("colour count");
  return true;
}

// Masks of plain 16- and 32-bit pixels.
BmpMasks DefaultMasks(int bits) {
  return bits == 16 ? BmpMasks{0x7C00, 0x03E0, 0x001F} : BmpMasks{0xFF0000, 0x00FF00, 0x0000FF};
}

// Entries are stored blue, green, red; a fourth byte follows except in the 12-byte header's
// format. A table cut short gives nullopt, not a partial table.
std::optional<std::vector<PaletteEntry>> ReadColorTable(ByteReader& in, size_t count, bool os2) {
  std::vector<PaletteEntry> table(count);
  for (PaletteEntry& e : table) {
    uint8_t reserved = 0;
    if (!in.U8(e.blue) || !in.U8(e.green) || !in.U8(e.red) || (!os2 && !in.U8(reserved))) return std::nullopt;
  }
  return table;
}

}  // namespace

int CImageImplBMP::Decode(std::span<const uint8_t> data) {
  ByteReader in(data);
  uint16_t type = 0;
  uint32_t pixelOffset = 0;
  if (!in.U16(type) || type != kFileType) {
    // The two bytes just read belong to the info header's size, so reading starts over.
    // pixelOffset stays 0, which later means that the pixels follow directly.
    in.Seek(0);  // a bare DIB: no file header
  } else {
    uint32_t ignored = 0;
    if (!in.U32(ignored) || !in.U32(ignored) || !in.U32(pixelOffset)) return Refuse("short file header");
  }
  BmpHeader h;
  if (!ReadHeader(in, h) || !CheckHeader(h)) return 0;
  const bool os2 = h.size == kOs2HeaderSize;
  const int bits = h.bitCount;

  BmpMasks masks = DefaultMasks(bits);
  if (h.compression == kBitFields) {
    // A 40-byte header has its masks behind it, and reading them here moves the position on to the
    // colour table. Larger headers have already supplied theirs.
    if (!h.hasMasks && (!in.U32(masks.red) || !in.U32(masks.green) || !in.U32(masks.blue))) {
      return Refuse("short masks");
    }
    if (h.hasMasks) masks = h.masks;
    if (!MasksValid(masks, bits)) return Refuse("colour masks");
  }

  // Pictures of up to 8 bits have a table; above, an optional one is skipped.
  std::vector<PaletteEntry> table;
  if (bits <= 8) {
    const size_t count = h.colorsUsed != 0 ? h.colorsUsed : size_t{1} << bits;
    std::optional<std::vector<PaletteEntry>> read = ReadColorTable(in, count, os2);
    if (!read) return Refuse("short colour table");
    table = std::move(*read);
  }
  if (pixelOffset != 0) {
    // An offset may leave a gap before the pixels but must not point back into the headers or the
    // table.
    if (pixelOffset < in.Position() || !in.Seek(pixelOffset)) return Refuse("pixel offset");
  } else if (bits > 8 && !in.Skip(size_t{h.colorsUsed} * (os2 ? 3 : 4))) {
    return Refuse("short colour table");
  }

  const int32_t height = h.height < 0 ? -h.height : h.height;
  CImageImpl picture;
  if (!picture.Create(h.width, height, bits <= 8 ? bits : 24, -1)) return 0;
  if (h.compression == kRle8 || h.compression == kRle4) {
    // The stated size counts only if it is smaller than what is left: with 500 stated and 300
    // left, 300 bytes are decoded.
    const size_t size = h.imageSize != 0 && h.imageSize < in.Remaining() ? h.imageSize : in.Remaining();
    DecodeRle(in.Bytes(size), bits, picture);
  } else {
    const auto fileRowBytes = static_cast<size_t>(RowBytes(h.width, bits));
    // Dividing avoids the overflow that rows times bytes could cause. After this check each Bytes
    // call below returns a full row.
    if (in.Remaining() / fileRowBytes < static_cast<size_t>(height)) return Refuse("short pixel data");
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = in.Bytes(fileRowBytes).data();
      // Row 0 is the bottom row. In a top-down file of height 3, file rows 0, 1, 2 go to rows 2,
      // 1, 0.
      uint8_t* target = picture.Row(h.height < 0 ? height - 1 - r : r);
      if (bits == 16 || bits == 32) {
        ConvertMaskedRow(row, target, h.width, bits, masks);
      } else {
        std::copy(row, row + fileRowBytes, target);
      }
    }
  }
  if (bits <= 8) {
    // Must come before the next line, which moves the entries out of `table`.
    picture.SetColorTable(table);
    picture.SetPalette(std::make_unique<ImagePalette>(std::move(table)));
  }
  Adopt(std::move(picture));
  return 1;
}

// Appends to `out` without clearing it. The palette takes precedence over the stored colour table
// and is cut to what the depth can address, 16 entries for 4 bits.
int CImageImplBMP::Encode(std::vector<uint8_t>& out) const {
  if (!HasDib()) return 0;
  const int32_t bits = GetBitsPerPixel();
  std::vector<PaletteEntry> colors;
  if (bits <= 8) {
    colors = GetPalette() != nullptr ? GetPalette()->Entries() : GetColorTable();
    if (colors.size() > (size_t{1} << bits)) colors.resize(size_t{1} << bits);
  }
  const auto tableBytes = static_cast<uint32_t>(colors.size() * 4);
  const auto imageSize = static_cast<uint32_t>(GetBytesPerRow()) * static_cast<uint32_t>(GetHeight());
  ByteWriter w(out);
  w.U16(kFileType);
  w.U32(kFileHeaderSize + kInfoHeaderSize + tableBytes + imageSize);
  w.U16(0);
  w.U16(0);
  // Pixels start right behind the table: 14 + 40 + 4 * 2 = 62 for two colours, 54 without a table.
  w.U32(kFileHeaderSize + kInfoHeaderSize + tableBytes);
  w.U32(kInfoHeaderSize);
  w.I32(GetWidth());
  // Written positive, meaning bottom-up, which is the order of the picture's own rows, so they can
  // be written as one block.
  w.I32(GetHeight());
  w.U16(1);
  w.U16(static_cast<uint16_t>(bits));
  w.U32(kRgb);
  w.U32(imageSize);
  w.I32(0);
  w.I32(0);
  w.U32(static_cast<uint32_t>(colors.size()));
  w.U32(0);
  for (const PaletteEntry& e : colors) {
    w.U8(e.blue);
    w.U8(e.green);
    w.U8(e.red);
    w.U8(0);
  }
  w.Bytes({GetBits(), imageSize});
  return 1;
}

}  // namespace vorn::image
