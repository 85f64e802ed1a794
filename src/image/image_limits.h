#pragma once
// Sizes above which a picture is refused. Pictures here are splash screens
// and form previews; the limits keep a hostile header from making the reader
// allocate gigabytes before the first pixel is read.
#include <cstddef>
#include <cstdint>

namespace vorn::image {

inline constexpr int32_t kMaxSide = 16384;               // width or height
inline constexpr int64_t kMaxPixels = int64_t{1} << 24;  // width x height (16 M)
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// Whether a picture of this size may be made (both sides positive, each at
// most kMaxSide, the area at most kMaxPixels).
inline bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

}  // namespace vorn::image
