/*
 * Counts, walks and exports the 128-bit mask of field numbers. PositionFrom does the searching for
 * both GetStartPosition and GetNextFieldno, so both stop at field 124.
 */
#include "support/project/field_list.h"

#include <algorithm>
#include <cstring>

int CVornFieldList::GetCount() const {
  int count = 0;
  for (int i = 0; i < kWords; ++i) count += std::popcount(m_words[i]);
  // Bits 125-127 are not field numbers.
  for (int n = VORN_FIELD_COUNT; n < kBits; ++n) count -= IsSet(n);
  return count;
}

int CVornFieldList::PositionFrom(int n) const {
  while (n <= VORN_MAX_FIELDNO) {
    // The rest of n's word at once: the indexer walks these lists per word.
    const std::uint32_t rest = m_words[n >> 5] & (0xFFFFFFFFu << (n & 31));
    // With field 40 set and n = 33, the masked word 1 has bit 8 as its lowest, so found is 32 + 8
    // and the result is 41.
    if (rest != 0) {
      const int found = (n & ~31) + std::countr_zero(rest);
      return found <= VORN_MAX_FIELDNO ? found + 1 : 0;
    }
    n = (n & ~31) + 32;
  }
  return 0;
}

int CVornFieldList::GetNextFieldno(int& position) const {
  if (position <= 0 || position > VORN_FIELD_COUNT) {
    position = 0;
    return -1;
  }
  const int fieldno = position - 1;
  position = PositionFrom(fieldno + 1);
  return fieldno;
}

void CVornFieldList::CopyBytes(void* destination, int count) const {
  if (destination == nullptr) return;
  count = std::clamp(count, 0, kWords * 4);
  unsigned char bytes[kWords * 4];
  // Shifts fix the byte order whatever the host's: field 9 is bit 1 of byte 1.
  for (int i = 0; i < kWords; ++i) {
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(m_words[i] >> (8 * b));
  }
  std::memcpy(destination, bytes, static_cast<size_t>(count));
}
