#include "image/image_gif.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <optional>

#include "image/byte_io.h"
#include "image/gif_lzw.h"
#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

constexpr uint8_t kExtension = '!';
constexpr uint8_t kImage = ',';
constexpr uint8_t kTrailer = ';';
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kTablePresent = 0x80;
constexpr uint8_t kInterlaced = 0x40;

bool Refuse(const char* why) {
  VORN_IMAGE_TRACE_LINE("GIF refused: %s", why);
  return false;
}

// A colour table of 2^(n+1) entries (n = low 3 bits of the packed byte).
std::optional<std::vector<PaletteEntry>> ReadTable(ByteReader& in, uint8_t packed) {
  std::vector<PaletteEntry> table(size_t{2} << (packed & 7));
  for (PaletteEntry& e : table) {
    if (!in.U8(e.red) || !in.U8(e.green) || !in.U8(e.blue)) return std::nullopt;
  }
  return table;
}

// Skips sub-blocks through their terminator; false at the file's end.
bool SkipSubBlocks(ByteReader& in) {
  uint8_t size = 0;
  while (in.U8(size)) {
    if (size == 0) return true;
    if (!in.Skip(size)) return false;
  }
  return false;
}

// The palette of an image: its table, and with a transparent index the
// 256-entry form whose transparent entry is black and that has a white one
// (the mask passes of drawing need both). When the table has no white left,
// white goes into the highest entry that no pixel uses: an entry a pixel
// shows keeps its colour (a full table whose only white is the transparent
// entry would otherwise lose a real colour). With every entry in use no
// white is added.
std::vector<PaletteEntry> ImagePaletteEntries(std::vector<PaletteEntry> table, int32_t transparent,
                                              const std::bitset<256>& used) {
  if (transparent < 0) return table;
  table.resize(256, PaletteEntry{255, 255, 255, 0});
  table[static_cast<size_t>(transparent)] = PaletteEntry{};
  const PaletteEntry white{255, 255, 255, 0};
  if (std::find(table.begin(), table.end(), white) != table.end()) return table;
  for (int index = 255; index >= 0; --index) {
    if (index != transparent && !used[static_cast<size_t>(index)]) {
      table[static_cast<size_t>(index)] = white;
      break;
    }
  }
  return table;
}

// Puts decoded rows into the picture from its top row down, in the order of
// the four interlace passes when interlaced; rows past the last are dropped.
class RowWriter {
 public:
  RowWriter(CImageImpl& picture, bool interlaced) : m_picture(picture), m_interlaced(interlaced) {}

  void Put(const uint8_t* data, size_t length) {
    const int32_t height = m_picture.GetHeight();
    if (m_row >= height) return;
    const size_t count = std::min(length, static_cast<size_t>(m_picture.GetWidth()));
    std::memcpy(m_picture.Row(height - 1 - m_row), data, count);
    if (!m_interlaced) {
      ++m_row;
      return;
    }
    m_row += kSteps[m_pass];
    while (m_row >= height && m_pass + 1 < kStarts.size()) {
      ++m_pass;
      m_row = kStarts[m_pass];
    }
  }

 private:
  static constexpr std::array<int32_t, 4> kStarts = {0, 4, 2, 1};
  static constexpr std::array<int32_t, 4> kSteps = {8, 8, 4, 2};

  CImageImpl& m_picture;
  bool m_interlaced;
  int32_t m_row = 0;
  size_t m_pass = 0;
};

}  // namespace

int CImageImplGIF::Decode(std::span<const uint8_t> data) {
  ByteReader in(data);
  std::span<const uint8_t> signature = in.Bytes(6);
  uint16_t screenWidth = 0;
  uint16_t screenHeight = 0;
  uint8_t packed = 0;
  uint8_t ignored = 0;
  if (signature.empty() || std::memcmp(signature.data(), "GIF8", 4) != 0) return Refuse("signature");
  if (!in.U16(screenWidth) || !in.U16(screenHeight) || !in.U8(packed) || !in.U8(ignored) || !in.U8(ignored)) {
    return Refuse("short screen descriptor");
  }
  std::vector<PaletteEntry> table;
  if (packed & kTablePresent) {
    std::optional<std::vector<PaletteEntry>> global = ReadTable(in, packed);
    if (!global) return Refuse("short global colour table");
    table = std::move(*global);
  }

  int32_t transparent = -1;
  std::unique_ptr<CImageImpl> picture;
  uint8_t introducer = 0;
  bool reading = true;
  while (reading && in.U8(introducer)) {
    if (introducer == kExtension) {
      uint8_t label = 0;
      if (!in.U8(label)) break;
      if (label == kGraphicControl) {
        uint8_t size = 0;
        if (!in.U8(size)) break;
        std::span<const uint8_t> control = in.Bytes(std::min<size_t>(size, 4));
        if (size != 4 || control.size() != 4) break;  // a damaged control block ends the file
        if (control[0] & 1) transparent = control[3];
      }
      reading = SkipSubBlocks(in);
    } else if (introducer == kImage) {
      uint16_t left = 0;
      uint16_t top = 0;
      uint16_t width = 0;
      uint16_t height = 0;
      uint8_t flags = 0;
      if (!in.U16(left) || !in.U16(top) || !in.U16(width) || !in.U16(height) || !in.U8(flags)) break;
      if (flags & kTablePresent) {
        std::optional<std::vector<PaletteEntry>> local = ReadTable(in, flags);
        if (!local) break;
        table = std::move(*local);
      }
      if (!SizeAllowed(width, height)) return Refuse("image size");
      auto next = std::make_unique<CImageImpl>();
      if (!next->Create(width, height, 8, -1)) return 0;
      next->SetTransparentIndex(transparent);
      RowWriter rows(*next, (flags & kInterlaced) != 0);
      GifLzwDecoder decoder;
      std::bitset<256> used;  // the entries that the pixels show
      const auto put = [&](const uint8_t* row, size_t length) {
        for (size_t i = 0; i < std::min(length, static_cast<size_t>(width)); ++i) used.set(row[i]);
        rows.Put(row, length);
      };
      if (decoder.Decode(in, width, put) != 0) return Refuse("minimum code size");
      if (!table.empty()) {
        next->SetPalette(std::make_unique<ImagePalette>(ImagePaletteEntries(table, transparent, used)));
      }
      if (decoder.BadCodes() > 0) VORN_IMAGE_TRACE_LINE("GIF: %d bad LZW codes", decoder.BadCodes());
      picture = std::move(next);
    } else {
      reading = false;  // the trailer, or anything unexpected
    }
  }
  if (!picture) return Refuse("no image");
  Adopt(std::move(*picture));
  return 1;
}

int CImageImplGIF::Encode(std::vector<uint8_t>& out) const {
  if (!HasDib()) return 0;
  if (GetBitsPerPixel() > 8) {
    VORN_IMAGE_TRACE_LINE("GIF Images must be 8 bit or less");
    return 0;
  }
  const ImagePalette* palette = GetPalette();
  if (palette == nullptr) {
    VORN_IMAGE_TRACE_LINE("GIF: a picture without palette is not written");
    return 0;
  }
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  ByteWriter w(out);
  w.Text("GIF87a");
  w.U16(static_cast<uint16_t>(width));
  w.U16(static_cast<uint16_t>(height));
  w.U8(0xE7);  // global table of 256 entries, colour resolution 8 bits
  w.U8(0);     // background
  w.U8(0);     // aspect
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = i < palette->Size() ? palette->Entries()[static_cast<size_t>(i)] : PaletteEntry{};
    w.U8(e.red);
    w.U8(e.green);
    w.U8(e.blue);
  }
  w.U8(kImage);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<uint16_t>(width));
  w.U16(static_cast<uint16_t>(height));
  w.U8(0);  // no local table, not interlaced
  w.U8(8);  // minimum code size
  GifLzwEncoder encoder(out);
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) encoder.Put(static_cast<uint8_t>(GetPixelIndex(x, y)));
  }
  encoder.Finish();
  w.U8(0);
  w.U8(kTrailer);
  return 1;
}

}  // namespace vorn::image
