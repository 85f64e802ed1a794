#include "support/text/unicode_punctuation.h"

#include <algorithm>
#include <bitset>
#include <iterator>

namespace vorn::support {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kPunctuation[] = {
#include "support/text/unicode_punctuation_table.inc"
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The lead byte of the character that `p` belongs to: a character is at
// most four bytes, so at most three continuation bytes are stepped back.
const char* LeadByte(const char* begin, const char* p) {
  const char* lead = p;
  while (lead > begin && p - lead < 3 && IsContinuation(static_cast<unsigned char>(*lead))) --lead;
  return lead;
}

}  // namespace

bool IsUnicodePunctuation(char32_t code) {
  const auto* end = std::end(kPunctuation);
  const auto* at = std::upper_bound(std::begin(kPunctuation), end, code,
                                    [](char32_t c, const Range& r) { return c < r.first; });
  return at != std::begin(kPunctuation) && code <= (at - 1)->last;
}

bool IsUtf8Punctuation(const char* begin, const char* p) {
  // Most text past ASCII is letters of blocks of 64 code points that hold no
  // punctuation at all (Cyrillic, Greek, CJK ideographs, Hangul): those are
  // told from the character's first two bytes alone.
  static const std::bitset<0x400> kBlocksWithPunctuation = [] {
    std::bitset<0x400> blocks;
    for (const Range& range : kPunctuation)
      for (char32_t c = range.first; c <= range.last && c < 0x10000; c += 1) blocks.set(c >> 6);
    return blocks;
  }();
  const char* lead = LeadByte(begin, p);
  const auto first = static_cast<unsigned char>(*lead);
  const auto second = static_cast<unsigned char>(lead[1]);
  if (first >= 0xC2 && first <= 0xDF) {
    if (!kBlocksWithPunctuation.test(first & 0x1F)) return false;
  } else if (first >= 0xE0 && first <= 0xEF && IsContinuation(second)) {
    if (!kBlocksWithPunctuation.test(((first & 0x0F) << 6) | (second & 0x3F))) return false;
  }
  return IsUnicodePunctuation(Utf8CharacterAround(begin, p));
}

char32_t Utf8CharacterAround(const char* begin, const char* p) {
  const char* lead = LeadByte(begin, p);
  const auto first = static_cast<unsigned char>(*lead);
  int length = 0;
  char32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (p - lead >= length) return 0;  // p lies past this character
  // The continuation bytes stop at the NUL that ends the text.
  for (int i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(lead[i]);
    if (!IsContinuation(c)) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < smallest || code > 0x10FFFF) return 0;
  return code;
}

}  // namespace vorn::support
