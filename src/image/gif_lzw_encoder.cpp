/*
 * Compresses pixel indices into codes of growing width, packed low bit first into length-prefixed
 * blocks. Put lengthens the current prefix while the table knows the longer string; otherwise it
 * sends the prefix through Output, which packs bits, and ByteOut, which gathers bytes into blocks.
 * The constructor already emits a clear code, and Finish must follow the last Put, or the pending
 * prefix and bits are lost. The minimum code size byte is left to the caller.
 */
#include "image/gif_lzw.h"

#include <algorithm>

namespace vorn::image {

namespace {

constexpr int kHashSize = 5003;  // prime, about 80 % of 4096 entries in use at most
constexpr int kHashShift = 4;    // 8 minus the doublings that take kHashSize to 65536
constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;
constexpr int kInitialWidth = 9;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr size_t kBlockBytes = 254;

int MaxCode(int width) { return (1 << width) - 1; }

}  // namespace

GifLzwEncoder::GifLzwEncoder(std::vector<uint8_t>& out)
    : m_out(out), m_hashKeys(kHashSize), m_hashCodes(kHashSize), m_width(kInitialWidth),
      m_maxCode(MaxCode(kInitialWidth)) {
  ClearTable();
  m_freeCode = kFirstFree;
  Output(kClearCode);
}

void GifLzwEncoder::ClearTable() { std::fill(m_hashKeys.begin(), m_hashKeys.end(), -1); }

void GifLzwEncoder::Put(uint8_t pixel) {
  if (m_prefix < 0) {
    m_prefix = pixel;
    return;
  }
  const int32_t key = (static_cast<int32_t>(pixel) << kMaxBits) + m_prefix;
  // At most 4095, so it fits the table. Pixel 1 after prefix 2 starts at slot 18; if that is taken
  // by another key, the step is 4985 and the next slot is 18 - 4985 + 5003 = 36.
  int i = (pixel << kHashShift) ^ m_prefix;
  if (m_hashKeys[static_cast<size_t>(i)] >= 0) {
    const int step = i == 0 ? 1 : kHashSize - i;
    // Ends at the key or at a free slot: codes 258 to 4095 fill at most 3838 of the 5003 slots,
    // and with a prime size the step reaches them all.
    while (m_hashKeys[static_cast<size_t>(i)] >= 0) {
      if (m_hashKeys[static_cast<size_t>(i)] == key) {
        m_prefix = m_hashCodes[static_cast<size_t>(i)];
        return;
      }
      i -= step;
      if (i < 0) i += kHashSize;
    }
  }
  Output(m_prefix);
  m_prefix = pixel;
  if (m_freeCode < kMaxCodes) {
    m_hashCodes[static_cast<size_t>(i)] = static_cast<uint16_t>(m_freeCode++);
    m_hashKeys[static_cast<size_t>(i)] = key;
  } else {
    ClearTable();
    m_freeCode = kFirstFree;
    m_clearPending = true;
    // The clear code still goes out at the old width; Output drops to 9 bits only after writing
    // it.
    Output(kClearCode);
  }
}

void GifLzwEncoder::Finish() {
  if (m_prefix >= 0) Output(m_prefix);
  Output(kEndCode);
  while (m_accumulatorBits > 0) {
    ByteOut(static_cast<uint8_t>(m_accumulator));
    m_accumulator >>= 8;
    m_accumulatorBits = m_accumulatorBits > 8 ? m_accumulatorBits - 8 : 0;
  }
  FlushBlock();
}

void GifLzwEncoder::Output(int code) {
  m_accumulator |= static_cast<uint32_t>(code) << m_accumulatorBits;
  m_accumulatorBits += m_width;
  while (m_accumulatorBits >= 8) {
    ByteOut(static_cast<uint8_t>(m_accumulator));
    m_accumulator >>= 8;
    m_accumulatorBits -= 8;
  }
  // The reader widens its codes one code later than the table grows here.
  if (m_clearPending) {
    m_width = kInitialWidth;
    m_maxCode = MaxCode(m_width);
    m_clearPending = false;
  } else if (m_freeCode > m_maxCode) {
    ++m_width;
    // m_freeCode stops at 4096 and so cannot exceed this limit, which keeps the width at 12 bits.
    m_maxCode = m_width == kMaxBits ? kMaxCodes : MaxCode(m_width);
  }
}

void GifLzwEncoder::ByteOut(uint8_t byte) {
  m_block.push_back(byte);
  if (m_block.size() >= kBlockBytes) FlushBlock();
}

void GifLzwEncoder::FlushBlock() {
  if (m_block.empty()) return;
  m_out.push_back(static_cast<uint8_t>(m_block.size()));
  m_out.insert(m_out.end(), m_block.begin(), m_block.end());
  m_block.clear();
}

}  // namespace vorn::image
