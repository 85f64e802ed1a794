#pragma once
// The image library's reports. It shows no messages: a call that fails
// returns 0 and says why in the trace.
#include <cstdint>

#include "support/runtime/trace.h"

namespace vorn::image {

inline constexpr uint32_t VORN_IMAGE_TRACE = 0x400;  // trace category ("Module" bit)
inline constexpr uint32_t kImageTraceLevel = 2;

}  // namespace vorn::image

// For the library's own code, inside vorn::image.
#define VORN_IMAGE_TRACE_LINE(...) VORN_TRACE(VORN_IMAGE_TRACE, kImageTraceLevel, __VA_ARGS__)
