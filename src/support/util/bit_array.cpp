#include "support/util/bit_array.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t kBlockWords = CVornFixedBitArray::BLOCK_BITS / 64;

// Built at compile time, so no thread can see a half-filled table.
constexpr std::array<unsigned char, 256> BuildTrueCount() {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(std::popcount(static_cast<unsigned>(b)));
  return t;
}
constexpr std::array<signed char, 256> BuildLowest() {
  std::array<signed char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<signed char>(b == 0 ? -1 : std::countr_zero(static_cast<unsigned>(b)));
  return t;
}
constexpr std::array<signed char, 256> BuildHighest() {
  std::array<signed char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<signed char>(b == 0 ? -1 : 31 - std::countl_zero(static_cast<unsigned>(b)));
  return t;
}
// Result counts go over whole 64-bit words. Without -mpopcnt the compiler
// turns std::popcount into a library call per word; the clone with the
// instruction is picked once at load time on machines that have it.
// The clone is chosen by a load-time resolver, which runs before a
// ThreadSanitizer runtime is ready; sanitizer builds take the plain loop.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
int64_t CountWords(const uint64_t* words, int32_t n) {
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += std::popcount(words[i]);
  return total;
}

constexpr uint64_t LowMask(int len) { return len >= 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1; }

}  // namespace

// Constant-initialised from the constexpr builders above.
const std::array<unsigned char, 256> CVornFixedBitArray::BITARRAY_TRUE_COUNT = BuildTrueCount();
const std::array<signed char, 256> CVornFixedBitArray::LOWEST_BIT_NUMBER = BuildLowest();
const std::array<signed char, 256> CVornFixedBitArray::HIGHEST_BIT_NUMBER = BuildHighest();

// ---- construction ---------------------------------------------------------

// std::make_unique value-initialises: every block starts clear.
CVornFixedBitArray::CVornFixedBitArray()
    : m_words(std::make_unique<uint64_t[]>(kBlockWords)), m_capacityWords(kBlockWords) {}

CVornFixedBitArray::CVornFixedBitArray(const void* bytes, int count, int offset) : CVornFixedBitArray() {
  // A count that does not fit leaves the block clear: half a stored run
  // would be worse than none.
  if (bytes != nullptr && count > 0 && offset >= 0 && static_cast<int64_t>(offset) + count <= BLOCK_BYTES)
    std::memcpy(ByteData() + offset, bytes, static_cast<size_t>(count));
}

CVornFixedBitArray::CVornFixedBitArray(const void* bytes) : CVornFixedBitArray() {
  if (bytes != nullptr) std::memcpy(ByteData(), bytes, BLOCK_BYTES);
}

CVornFixedBitArray::CVornFixedBitArray(const CVornFixedBitArray& other) : CVornFixedBitArray() {
  CopyWordsFrom(other);
}

CVornFixedBitArray::CVornFixedBitArray(const CVornFixedBitArray* other) : CVornFixedBitArray() {
  if (other != nullptr) CopyWordsFrom(*other);
}

CVornFixedBitArray& CVornFixedBitArray::operator=(const CVornFixedBitArray& other) {
  if (this != &other) CopyWordsFrom(other);
  return *this;
}

CVornFixedBitArray::~CVornFixedBitArray() = default;

// Keeps this array's size: the other's words up to it, the rest clear.
void CVornFixedBitArray::CopyWordsFrom(const CVornFixedBitArray& other) {
  const int32_t mine = UsedWords();
  const int32_t common = std::min(mine, other.UsedWords());
  if (common > 0) std::memcpy(m_words.get(), other.m_words.get(), static_cast<size_t>(common) * 8);
  if (mine > common) std::memset(m_words.get() + common, 0, static_cast<size_t>(mine - common) * 8);
  ClearTailBits();
}

// ---- word helpers -----------------------------------------------------------

void CVornFixedBitArray::ClearTailBits() {
  const int r = m_bits & 63;
  if (r != 0) m_words[m_bits >> 6] &= LowMask(r);
}

uint64_t CVornFixedBitArray::ReadBits(int64_t at, int len) const {
  const int64_t w = at >> 6;
  const int s = static_cast<int>(at & 63);
  uint64_t v = m_words[w] >> s;
  if (s != 0 && s + len > 64) v |= m_words[w + 1] << (64 - s);
  return v & LowMask(len);
}

void CVornFixedBitArray::WriteBits(int64_t at, uint64_t value, int len) {
  const uint64_t mask = LowMask(len);
  value &= mask;
  const int64_t w = at >> 6;
  const int s = static_cast<int>(at & 63);
  m_words[w] = (m_words[w] & ~(mask << s)) | (value << s);
  if (s + len > 64) {  // s > 0 here, since len <= 64
    const uint64_t high = LowMask(s + len - 64);
    m_words[w + 1] = (m_words[w + 1] & ~high) | (value >> (64 - s));
  }
}

void CVornFixedBitArray::CopyBitsFrom(const CVornFixedBitArray& src, int64_t at, int64_t count) {
  if ((at & 63) == 0) {
    // Aligned: whole words go over as they are, the last one masked.
    const int64_t whole = count >> 6;
    if (whole > 0) std::memcpy(m_words.get() + (at >> 6), src.m_words.get(), static_cast<size_t>(whole) * 8);
    const int rest = static_cast<int>(count & 63);
    if (rest != 0) WriteBits(at + whole * 64, src.m_words[whole], rest);
    return;
  }
  for (int64_t k = 0; k < count; k += 64) {
    const int len = static_cast<int>(std::min<int64_t>(64, count - k));
    WriteBits(at + k, src.m_words[k >> 6], len);
  }
}

// ---- single bits and ranges -------------------------------------------------

void CVornFixedBitArray::SetAt(int32_t n, const CVornBitArray& src) {
  if (n < 0 || n >= m_bits || src.GetSize() == 0) return;
  if (static_cast<const CVornFixedBitArray*>(&src) == this) {
    const CVornBitArray copy(src);
    SetAt(n, copy);
    return;
  }
  const int64_t count = std::min<int64_t>(src.GetSize(), static_cast<int64_t>(m_bits) - n);
  CopyBitsFrom(src, n, count);
}

void CVornFixedBitArray::SetAll() {
  const int32_t used = UsedWords();
  if (used == 0) return;
  std::fill_n(m_words.get(), used, ~uint64_t{0});
  ClearTailBits();
}

void CVornFixedBitArray::ResetAll() {
  const int32_t used = UsedWords();
  if (used > 0) std::fill_n(m_words.get(), used, uint64_t{0});
}

void CVornFixedBitArray::Reverse() {
  const int32_t used = UsedWords();
  if (used == 0) return;
  for (int32_t i = 0; i < used; ++i) m_words[i] = ~m_words[i];
  ClearTailBits();
}

void CVornFixedBitArray::SetBits(const void* bytes) {
  if (bytes == nullptr) return;
  const int32_t n = std::min(BLOCK_BYTES, UsedBytes());
  if (n == 0) return;
  std::memcpy(ByteData(), bytes, static_cast<size_t>(n));
  ClearTailBits();
}

void CVornFixedBitArray::SetBitsAt(const void* bytes, int offset, int count) {
  if (bytes == nullptr || offset < 0 || count <= 0 || static_cast<int64_t>(offset) + count > UsedBytes()) return;
  std::memcpy(ByteData() + offset, bytes, static_cast<size_t>(count));
  ClearTailBits();
}

void CVornFixedBitArray::MergeBitsAt(const void* bytes, int offset, int count) {
  if (bytes == nullptr || offset < 0 || count < 1 || static_cast<int64_t>(offset) + count > UsedBytes()) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  unsigned char* data = ByteData();
  data[offset] |= in[0];
  if (count > 1) std::memcpy(data + offset + 1, in + 1, static_cast<size_t>(count - 1));
  ClearTailBits();
}

// ---- counts and scans -------------------------------------------------------

int32_t CVornFixedBitArray::GetTrueCount() const {
  return static_cast<int32_t>(CountWords(m_words.get(), UsedWords()));
}

bool CVornFixedBitArray::IsEmpty() const {
  const int32_t used = UsedWords();
  for (int32_t i = 0; i < used; ++i)
    if (m_words[i] != 0) return false;
  return true;
}

// Bits above m_bits are always clear, so a found bit never lies beyond the
// array and the scans need no bound inside the word.
int32_t CVornFixedBitArray::GetNext(int32_t n) const {
  const int64_t start = n < -1 ? 0 : static_cast<int64_t>(n) + 1;
  if (start >= m_bits) return -1;
  const int32_t used = UsedWords();
  int64_t w = start >> 6;
  uint64_t word = m_words[w] & (~uint64_t{0} << (start & 63));
  while (word == 0) {
    if (++w >= used) return -1;
    word = m_words[w];
  }
  return static_cast<int32_t>(w * 64 + std::countr_zero(word));
}

int32_t CVornFixedBitArray::GetPrevious(int32_t n) const {
  const int32_t end = std::min(n, m_bits);
  if (end <= 0) return -1;
  const int32_t last = end - 1;
  int32_t w = last >> 6;
  // (2 << 63) wraps to 0, so the mask of bit 63 is all ones.
  uint64_t word = m_words[w] & ((uint64_t{2} << (last & 63)) - 1);
  while (word == 0) {
    if (w == 0) return -1;
    word = m_words[--w];
  }
  return w * 64 + 63 - std::countl_zero(word);
}

// ---- set operations ---------------------------------------------------------

CVornFixedBitArray& CVornFixedBitArray::operator|=(const CVornFixedBitArray& other) {
  const int32_t common = std::min(UsedWords(), other.UsedWords());
  uint64_t* a = m_words.get();
  const uint64_t* b = other.m_words.get();
  for (int32_t i = 0; i < common; ++i) a[i] |= b[i];
  // A longer operand may carry bits beyond this array's end.
  if (common > 0) ClearTailBits();
  return *this;
}

CVornFixedBitArray& CVornFixedBitArray::operator&=(const CVornFixedBitArray& other) {
  const int32_t used = UsedWords();
  const int32_t common = std::min(used, other.UsedWords());
  uint64_t* a = m_words.get();
  const uint64_t* b = other.m_words.get();
  for (int32_t i = 0; i < common; ++i) a[i] &= b[i];
  if (used > common) std::fill_n(a + common, used - common, uint64_t{0});
  return *this;
}

CVornFixedBitArray& CVornFixedBitArray::operator-=(const CVornFixedBitArray& other) {
  const int32_t common = std::min(UsedWords(), other.UsedWords());
  uint64_t* a = m_words.get();
  const uint64_t* b = other.m_words.get();
  for (int32_t i = 0; i < common; ++i) a[i] &= ~b[i];
  return *this;
}

CVornFixedBitArray* CVornFixedBitArray::operator|(const CVornFixedBitArray* other) {
  if (other != nullptr) *this |= *other;
  return this;
}

CVornFixedBitArray* CVornFixedBitArray::operator&(const CVornFixedBitArray* other) {
  if (other != nullptr) {
    *this &= *other;
  } else {
    ResetAll();
  }
  return this;
}

CVornFixedBitArray* CVornFixedBitArray::operator-(const CVornFixedBitArray* other) {
  if (other != nullptr) *this -= *other;
  return this;
}

CVornFixedBitArray CVornFixedBitArray::operator|(const CVornFixedBitArray& b) const {
  CVornFixedBitArray result(*this);
  result |= b;
  return result;
}

CVornFixedBitArray CVornFixedBitArray::operator&(const CVornFixedBitArray& b) const {
  CVornFixedBitArray result(*this);
  result &= b;
  return result;
}

// The result-set Minus of the search library (left set without the right
// one) takes its segments through this operator, so a - b is "a without b".
CVornFixedBitArray CVornFixedBitArray::operator-(const CVornFixedBitArray& b) const {
  CVornFixedBitArray result(*this);
  result -= b;
  return result;
}

bool CVornFixedBitArray::operator==(const CVornFixedBitArray& other) const {
  if (m_bits != other.m_bits) return false;
  const int32_t used = UsedWords();
  return used == 0 || std::memcmp(m_words.get(), other.m_words.get(), static_cast<size_t>(used) * 8) == 0;
}
