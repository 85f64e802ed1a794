#pragma once
// Pixel decoding of the BMP reader that goes beyond copying rows: run-length
// compressed rows and 16/32-bit pixels behind colour masks.
#include <cstdint>
#include <span>

namespace vorn::image {

class CImageImpl;

// Colour masks of 16- and 32-bit pixels.
struct BmpMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};

// Whether every mask is one run of set bits within `bits`, and no two share
// a bit.
bool MasksValid(const BmpMasks& masks, int bits);

// Converts one file row of 16- or 32-bit pixels into a 24-bit row.
void ConvertMaskedRow(const uint8_t* in, uint8_t* out, int32_t width, int bits, const BmpMasks& masks);

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into the picture, bottom row
// first. Runs and deltas that leave the picture are cut at its edges;
// decoding ends at the end-of-bitmap code, above the top row, or where the
// data ends.
void DecodeRle(std::span<const uint8_t> data, int bits, CImageImpl& picture);

}  // namespace vorn::image
