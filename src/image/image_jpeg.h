#pragma once
// CImageImplJPEG: JPEG files through libjpeg.
//
// Read: colour pictures are quantised by the library to at most 128
// colours and held as 8-bit pictures with that palette; grayscale pictures
// as 8-bit pictures with a 256-level gray palette. Refused (0, the picture
// as it was): sizes above the limits, colour spaces other than gray, YCbCr
// and RGB (CMYK), more than 1000 scans, data that ends before the last row,
// and any error the library reports.
//
// Write: baseline, quality 30 (m_quality), RGB; pictures of 8 bits or fewer
// are written in the colours of their indices.
#include <cstdint>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace vorn::image {

class CImageImplJPEG : public CImageImplFile {
 public:
  static constexpr int kDefaultQuality = 30;

  explicit CImageImplJPEG(std::string fileName, int quality = kDefaultQuality)
      : CImageImplFile(std::move(fileName)), m_quality(quality) {}

  int GetQuality() const { return m_quality; }

  int Decode(std::span<const uint8_t> data) override;
  int Encode(std::vector<uint8_t>& out) const override;

 private:
  int m_quality;
};

}  // namespace vorn::image
