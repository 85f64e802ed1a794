#pragma once
// The option word of a tagged parser: how tolerant it is of tag-closing
// faults and whether it folds tag and attribute names to lower case.
#include <cstdint>

namespace vorn::html {

// Tag and attribute names are lower-cased as they are read.
inline constexpr std::uint32_t VORN_TAG_IGNORE_CASE = 0x1;
// An end tag may close an element that is not the innermost one, or one
// that is not open at all.
inline constexpr std::uint32_t VORN_TAG_IGNORE_CLOSE = 0x2;
// Elements left open at the end of a document do not fail it.
inline constexpr std::uint32_t VORN_TAG_IGNORE_EOF_CLOSE = 0x4;
// Anything between an end tag's name and its ">" is skipped.
inline constexpr std::uint32_t VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES = 0x8;
// With VORN_TAG_IGNORE_CLOSE: an end tag closes the elements opened inside
// its element too, instead of leaving them open.
inline constexpr std::uint32_t VORN_TAG_AUTO_CLOSE = 0x2000;

}  // namespace vorn::html
