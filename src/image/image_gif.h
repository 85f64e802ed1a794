#pragma once
// CImageImplGIF: GIF files (87a and 89a), read with our own LZW decoder and
// written as GIF87a with our own LZW encoder.
//
// Read: the global colour table, extensions (the graphic control extension
// gives the transparent index), images (interlaced or not, with a local
// colour table). Each image replaces the picture, so the last one is kept;
// its position on the logical screen is not used. The picture is 8 bits per
// pixel; with a colour table its palette is the table, and with a
// transparent index that entry is black, the palette has 256 entries (those
// past the table white) and one entry at least is white. Refused (0, the
// picture as it was): a wrong signature, an image of width or height 0 or
// above the size limits, a minimum code size outside 2..9, a file without
// image. A file that ends early, or an unknown block, ends reading with what
// was decoded.
//
// Write: 8 bits or fewer with a palette; "GIF87a", a 256-entry global table
// (the palette's colours, then black), one image, minimum code size 8.
#include <cstdint>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace vorn::image {

class CImageImplGIF : public CImageImplFile {
 public:
  using CImageImplFile::CImageImplFile;

  int Decode(std::span<const uint8_t> data) override;
  int Encode(std::vector<uint8_t>& out) const override;
};

}  // namespace vorn::image
