// Fuzz target of the JPEG reader (and, for what it accepts, its writer).
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_checks.h"
#include "image/image_jpeg.h"

using vorn::image::CImageImplJPEG;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::CheckDecoder<CImageImplJPEG>(data, size, false);
  return 0;
}
