#pragma once
// CImageImplBMP: device-independent bitmap files.
//
// Read: with or without the 14-byte file header; Windows headers of 40
// bytes and the longer kinds (52, 56, 108, 124: their extra fields are
// skipped, their colour masks used), OS/2 headers of 12 bytes with 3-byte
// colour entries. Depths 1, 4, 8 and 24 are held as they are; 16 and 32
// bits (plain or with colour masks) become 24-bit pictures. RLE8 and RLE4
// are decoded. Negative heights (rows top-down) are read. Every header value
// is checked; anything else is refused (0, the picture as it was).
// A picture with a colour table gets it as palette (colour kind 3).
//
// Write: the file header, a 40-byte header, the colour table (the palette's
// colours, else the picture's table; at most 2^bits entries) and the rows,
// bottom-up.
#include <cstdint>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace vorn::image {

class CImageImplBMP : public CImageImplFile {
 public:
  using CImageImplFile::CImageImplFile;

  int Decode(std::span<const uint8_t> data) override;
  int Encode(std::vector<uint8_t>& out) const override;
};

}  // namespace vorn::image
