// Fuzz target of the GIF reader (and, for what it accepts, its writer).
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_checks.h"
#include "image/image_gif.h"

using vorn::image::CImageImplGIF;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::CheckDecoder<CImageImplGIF>(data, size, true);
  return 0;
}
