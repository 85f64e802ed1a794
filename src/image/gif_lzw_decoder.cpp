#include <array>

#include "image/byte_io.h"
#include "image/gif_lzw.h"

namespace vorn::image {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

// Codes from the data sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(ByteReader& in) : m_in(in) {}

  bool Next(int width, int& code) {
    while (m_bits < width) {
      uint8_t byte = 0;
      if (!NextByte(byte)) return false;
      m_accumulator |= static_cast<uint32_t>(byte) << m_bits;
      m_bits += 8;
    }
    code = static_cast<int>(m_accumulator & ((1u << width) - 1));
    m_accumulator >>= width;
    m_bits -= width;
    return true;
  }

  // Skips the rest of the data through the terminator (or the file's end).
  void SkipRest() {
    if (m_ended) return;
    if (!m_in.Skip(m_blockLeft)) return;
    uint8_t size = 0;
    while (m_in.U8(size) && size != 0 && m_in.Skip(size)) {
    }
  }

 private:
  bool NextByte(uint8_t& byte) {
    while (m_blockLeft == 0) {
      uint8_t size = 0;
      if (m_ended || !m_in.U8(size) || size == 0) {
        m_ended = true;
        return false;
      }
      m_blockLeft = size;
    }
    if (!m_in.U8(byte)) {
      m_ended = true;
      return false;
    }
    --m_blockLeft;
    return true;
  }

  ByteReader& m_in;
  size_t m_blockLeft = 0;
  bool m_ended = false;
  uint32_t m_accumulator = 0;
  int m_bits = 0;
};

}  // namespace

int GifLzwDecoder::Decode(ByteReader& in, int32_t lineLength, const RowSink& row) {
  uint8_t minimum = 0;
  if (!in.U8(minimum)) return 0;
  if (minimum < 2 || minimum > 9) return kBadCodeSize;
  const int clear = 1 << minimum;
  const int end = clear + 1;

  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{};
  std::array<uint8_t, kMaxCodes> stack{};  // a string is never longer than the table
  for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);

  std::vector<uint8_t> line(static_cast<size_t>(lineLength));
  size_t filled = 0;
  int width = minimum + 1;
  int freeCode = clear + 2;
  int limit = 1 << width;
  int previous = -1;  // none right after a clear code
  uint8_t first = 0;  // first byte of the previous code's string

  CodeReader codes(in);
  int code = 0;
  while (codes.Next(width, code)) {
    if (code == clear) {
      width = minimum + 1;
      freeCode = clear + 2;
      limit = 1 << width;
      previous = -1;
      continue;
    }
    if (code == end) break;
    size_t depth = 0;
    if (previous < 0) {
      if (code >= freeCode) code = 0;  // nothing in the table yet
      first = suffix[static_cast<size_t>(code)];
      stack[depth++] = first;
      previous = code;
    } else {
      int current = code;
      if (code >= freeCode) {  // the entry about to be made: previous + its first byte
        if (code > freeCode) ++m_badCodes;
        stack[depth++] = first;
        current = previous;
        code = freeCode;
      }
      // Table entries point at lower codes only, so the walk ends within
      // the table's size.
      while (current >= clear && depth < stack.size()) {
        stack[depth++] = suffix[static_cast<size_t>(current)];
        current = prefix[static_cast<size_t>(current)];
      }
      if (current >= clear || depth == stack.size()) break;  // a damaged table: stop here
      first = suffix[static_cast<size_t>(current)];
      stack[depth++] = first;
      if (freeCode < limit) {
        prefix[static_cast<size_t>(freeCode)] = static_cast<uint16_t>(previous);
        suffix[static_cast<size_t>(freeCode)] = first;
        ++freeCode;
        if (freeCode == limit && width < kMaxWidth) {
          ++width;
          limit <<= 1;
        }
      }
      previous = code;
    }
    while (depth > 0) {
      line[filled++] = stack[--depth];
      if (filled == line.size()) {
        row(line.data(), filled);
        filled = 0;
      }
    }
  }
  if (filled > 0) row(line.data(), filled);
  codes.SkipRest();
  return 0;
}

}  // namespace vorn::image
