#pragma once
// CImageImplPNG: PNG files through libpng.
//
// Read: 16-bit samples are cut to 8 bits and samples under 8 bits widened,
// so pictures are 8-bit (palette, or gray with a gray colour table) or
// 24-bit (colour). Transparency is composed over the background colour
// (31, 127, 255): alpha channels and tRNS colours by the library (gray
// pictures with transparency then become 24-bit colour), a palette's tRNS
// alphas on the palette entries. libpng's user limits hold the size to the
// picture limits. Any library error (a truncated or damaged file among
// them) gives 0 and the picture as it was.
//
// Write: 24-bit pictures as RGB; pictures of 8 bits or fewer as palette
// pictures (PLTE of 2^bits entries: the palette's colours, then black) or,
// without palette, as gray of their depth.
#include <cstdint>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace vorn::image {

class CImageImplPNG : public CImageImplFile {
 public:
  using CImageImplFile::CImageImplFile;

  // The colour transparent pixels are composed over.
  static constexpr uint8_t kBackgroundRed = 31;
  static constexpr uint8_t kBackgroundGreen = 127;
  static constexpr uint8_t kBackgroundBlue = 255;

  int Decode(std::span<const uint8_t> data) override;
  int Encode(std::vector<uint8_t>& out) const override;
};

}  // namespace vorn::image
