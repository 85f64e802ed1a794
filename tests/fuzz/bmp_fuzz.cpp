// Fuzz target of the BMP reader (and, for what it accepts, its writer).
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_checks.h"
#include "image/image_bmp.h"

using vorn::image::CImageImplBMP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::CheckDecoder<CImageImplBMP>(data, size, true);
  return 0;
}
