#pragma once
// The palette of a picture: up to 256 colours that the pixel indices of a
// picture of 8 bits or fewer refer to.
#include <cstdint>
#include <vector>

namespace vorn::image {

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  bool operator==(const PaletteEntry&) const = default;
};

class ImagePalette {
 public:
  static constexpr int kMaxEntries = 256;

  ImagePalette() = default;
  explicit ImagePalette(std::vector<PaletteEntry> entries) : m_entries(std::move(entries)) {}

  // n gray levels, level i being (i x 256) / n (the JPEG reader's gray map).
  static ImagePalette Gray(int levels);

  int Size() const { return static_cast<int>(m_entries.size()); }
  const std::vector<PaletteEntry>& Entries() const { return m_entries; }
  std::vector<PaletteEntry>& Entries() { return m_entries; }

  // The index of the entry nearest to the colour (least squared distance,
  // the lowest index among equals); -1 for an empty palette.
  int NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const;

 private:
  std::vector<PaletteEntry> m_entries;
};

}  // namespace vorn::image
