// Fuzz target of the PNG reader (and, for what it accepts, its writer).
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_checks.h"
#include "image/image_png.h"

using vorn::image::CImageImplPNG;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::CheckDecoder<CImageImplPNG>(data, size, true);
  return 0;
}
