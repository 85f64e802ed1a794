/*
 * Builds evenly stepped gray palettes and finds the entry closest to a colour by a linear scan.
 */
#include "image/image_palette.h"

#include <cstddef>

namespace vorn::image {

ImagePalette ImagePalette::Gray(int levels) {
  std::vector<PaletteEntry> entries;
  for (int i = 0; i < levels; ++i) {
    // Four levels give 0, 64, 128 and 192, so the top one stays below white; with 256 levels each
    // entry equals its index.
    const auto level = static_cast<uint8_t>((i * 256) / levels);
    entries.push_back({level, level, level, 0});
  }
  return ImagePalette(std::move(entries));
}

int ImagePalette::NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const {
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < Size(); ++i) {
    const PaletteEntry& e = m_entries[static_cast<size_t>(i)];
    const int dr = e.red - red;
    const int dg = e.green - green;
    const int db = e.blue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace vorn::image
