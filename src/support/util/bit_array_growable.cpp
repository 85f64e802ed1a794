/*
 * Resizes, shifts, combines and serialises the growable bit array, leaving single-word work to the
 * base class. Nearly all changes of length pass through Grow or SetSize, which share one rule:
 * each buffer word past the used ones, and each bit past the size in the last used word, is 0.
 * Growth within the capacity therefore only raises the bit count. Range writes and inserts first
 * grow the array, then move existing bits up, then write the new ones. Loading checks the whole
 * stored form before Adopt replaces the buffer, so a rejected input leaves the array as it was.
 */
#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "support/util/bit_array.h"

namespace {

// Sizes are int32, so end positions are summed in int64 and compared with this limit before being
// narrowed.
constexpr int64_t kMaxBits = std::numeric_limits<int32_t>::max();

// Rounds up: 64 bits need 1 word, 65 need 2, 0 need none. The int64 parameter keeps the added 63
// from overflowing near the largest size.
int32_t WordsFor(int64_t bits) { return static_cast<int32_t>((bits + 63) / 64); }
int64_t BytesFor(int64_t bits) { return (bits + 7) / 8; }

// Shifting an unsigned copy fixes the byte order whatever the sign: 300 is stored as 2C 01 00 00.
void PutInt32(unsigned char* out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

int32_t GetInt32(const unsigned char* in) {
  return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                              static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24);
}

// The two counts of a stored form agree with each other: bits >= 0 and
// bytes == ceil(bits / 8).
bool CountsAgree(int32_t bits, int32_t bytes) { return bits >= 0 && bytes == BytesFor(bits); }

// No bit is set above the bit count in the last byte.
bool TailIsClear(int32_t bits, const unsigned char* bytes) {
  // For 13 bits r is 5, so byte 1 shifted right by 5 must be 0. When r is 0 the last byte is full,
  // and bytes[bits / 8] would lie one past the image, so it is not read.
  const int r = bits & 7;
  return r == 0 || (bytes[bits / 8] >> r) == 0;
}

}  // namespace

// ---- construction -----------------------------------------------------------

CVornBitArray::CVornBitArray() noexcept : CVornFixedBitArray(GrowableTag{}) { m_bits = 0; }

CVornBitArray::CVornBitArray(int32_t bits, const void* bytes) : CVornBitArray() {
  // Sizing first gives zeroed words. The copy may fill only part of the last one: 13 bits take 2
  // bytes, and ClearTailBits then drops bits 13 to 15 that the caller's second byte may carry.
  SetSize(bits);
  if (bytes != nullptr && m_bits > 0) {
    std::memcpy(ByteData(), bytes, static_cast<size_t>(UsedBytes()));
    ClearTailBits();
  }
}

CVornBitArray::CVornBitArray(const CVornBitArray& other) : CVornBitArray() {
  if (other.m_bits == 0) return;
  const int32_t words = other.UsedWords();
  m_words = std::make_unique_for_overwrite<uint64_t[]>(static_cast<size_t>(words));
  std::memcpy(m_words.get(), other.m_words.get(), static_cast<size_t>(words) * 8);
  m_capacityWords = words;
  m_bits = other.m_bits;
}

CVornBitArray::CVornBitArray(CVornBitArray&& other) noexcept : CVornBitArray() {
  m_words = std::move(other.m_words);
  m_bits = other.m_bits;
  m_capacityWords = other.m_capacityWords;
  // The buffer has left the source, so its counts must drop to 0 too, or its next access would go
  // through a null pointer.
  other.m_bits = 0;
  other.m_capacityWords = 0;
}

CVornBitArray& CVornBitArray::operator=(const CVornBitArray& other) {
  if (this == &other) return *this;
  const int32_t words = other.UsedWords();
  if (words > m_capacityWords) {
    // The allocation happens in the temporary, so if it throws this array still holds its old
    // bits.
    CVornBitArray copy(other);
    *this = std::move(copy);
    return *this;
  }
  // The buffer is big enough: reuse it, keeping everything past the copy clear.
  if (words > 0) std::memcpy(m_words.get(), other.m_words.get(), static_cast<size_t>(words) * 8);
  // Taken before m_bits changes, since UsedWords depends on it. Going from 200 bits to 70 leaves
  // words 2 and 3 stale, and they are zeroed here.
  const int32_t old = UsedWords();
  if (old > words) std::fill_n(m_words.get() + words, old - words, uint64_t{0});
  m_bits = other.m_bits;
  return *this;
}

CVornBitArray& CVornBitArray::operator=(CVornBitArray&& other) noexcept {
  // Without this check a self-move would end with the size set to 0 and the bits lost.
  if (this == &other) return *this;
  m_words = std::move(other.m_words);
  m_bits = other.m_bits;
  m_capacityWords = other.m_capacityWords;
  other.m_bits = 0;
  other.m_capacityWords = 0;
  return *this;
}

CVornBitArray::~CVornBitArray() = default;

// ---- size -------------------------------------------------------------------

void CVornBitArray::Grow(int32_t bits) {
  if (bits <= m_bits) return;
  const int32_t words = WordsFor(bits);
  if (words > m_capacityWords) {
    // Exactly the words needed: most arrays are sized once, to the number
    // of texts of a textbase.
    auto fresh = std::make_unique_for_overwrite<uint64_t[]>(static_cast<size_t>(words));
    // The fresh buffer is uninitialised, so the copy and the fill must cover it between them: from
    // 100 to 200 bits, 2 words are copied and 2 zeroed.
    const int32_t used = UsedWords();
    if (used > 0) std::memcpy(fresh.get(), m_words.get(), static_cast<size_t>(used) * 8);
    std::fill_n(fresh.get() + used, words - used, uint64_t{0});
    m_words = std::move(fresh);
    m_capacityWords = words;
  }
  // Bits past the old size are already clear (class invariant).
  m_bits = bits;
}

void CVornBitArray::SetSize(int32_t bits) {
  if (bits < 0) bits = 0;
  if (bits >= m_bits) {
    Grow(bits);
    return;
  }
  // The old word count is needed after m_bits is lowered. Cutting 200 bits to 70 clears bits 70 to
  // 127 through ClearTailBits and words 2 and 3 through the fill; a later Grow relies on both.
  const int32_t oldWords = UsedWords();
  m_bits = bits;
  const int32_t newWords = UsedWords();
  ClearTailBits();
  std::fill_n(m_words.get() + newWords, oldWords - newWords, uint64_t{0});
}

void CVornBitArray::RemoveAll() noexcept {
  m_words.reset();
  m_bits = 0;
  m_capacityWords = 0;
}

void CVornBitArray::FreeExtra() {
  if (m_bits == 0) {
    RemoveAll();
    return;
  }
  const int32_t used = UsedWords();
  if (used == m_capacityWords) return;
  auto fitted = std::make_unique_for_overwrite<uint64_t[]>(static_cast<size_t>(used));
  std::memcpy(fitted.get(), m_words.get(), static_cast<size_t>(used) * 8);
  m_words = std::move(fitted);
  m_capacityWords = used;
}

void CVornBitArray::RemoveAt(int32_t /*n*/, uint32_t count) {
  // The subtraction is done in 64 bits so that a large count gives a negative number, not a
  // wrapped one: 10 bits less 25 is -15, which becomes 0.
  SetSize(static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(m_bits) - count)));
}

// ---- writing ranges and inserting ---------------------------------------------

void CVornBitArray::SetAt(int32_t pos, const CVornBitArray& src) {
  if (pos < 0 || src.m_bits == 0) return;
  // Grow would also raise src.m_bits here: 10 bits written at 4 would become a 14-bit copy ending
  // at 18, past the array.
  if (&src == this) {
    const CVornBitArray copy(src);
    SetAt(pos, copy);
    return;
  }
  const int64_t end = static_cast<int64_t>(pos) + src.m_bits;
  if (end > kMaxBits) return;
  Grow(static_cast<int32_t>(end));
  CopyBitsFrom(src, pos, src.m_bits);
}

// Chunks of up to 64 bits go from the top down, so a chunk is always read
// before a lower chunk's write can reach it.
void CVornBitArray::ShiftUp(int64_t n, int64_t end, int64_t k) {
  // With n = 10, end = 110 and k = 3, bits 46 to 109 move to 49 to 112 first, then bits 10 to 45
  // move to 13 to 48.
  for (int64_t remaining = end - n; remaining > 0;) {
    const int len = static_cast<int>(std::min<int64_t>(64, remaining));
    const int64_t from = n + remaining - len;
    WriteBits(from + k, ReadBits(from, len), len);
    remaining -= len;
  }
}

void CVornBitArray::InsertAt(int32_t n, int value) {
  if (n < 0) return;
  const int32_t old = m_bits;
  if (n < old) {
    if (old == kMaxBits) return;
    Grow(old + 1);
    ShiftUp(n, old, 1);
  } else {
    if (n == kMaxBits) return;
    Grow(n + 1);
  }
  // Needed for a 0 as well, because ShiftUp leaves the old bit in place at n.
  SetAt(n, value);
}

void CVornBitArray::InsertAt(int32_t n, const CVornBitArray& src) {
  if (n < 0 || src.m_bits == 0) return;
  // ShiftUp would move the very bits that are about to be copied, so a separate copy serves as the
  // source.
  if (&src == this) {
    const CVornBitArray copy(src);
    InsertAt(n, copy);
    return;
  }
  const int32_t old = m_bits;
  const int64_t k = src.m_bits;
  // A gap between the old end and n reads 0: 5 bits inserted at 20 into a 10-bit array give 25
  // bits, with 10 to 19 clear.
  const int64_t size = (n < old ? old : static_cast<int64_t>(n)) + k;
  if (size > kMaxBits) return;
  Grow(static_cast<int32_t>(size));
  if (n < old) ShiftUp(n, old, k);
  CopyBitsFrom(src, n, k);
}

// ---- set operations -----------------------------------------------------------

CVornBitArray& CVornBitArray::operator|=(const CVornBitArray& other) {
  // The base operator covers only the words this array has, so without growing first the higher
  // bits of other would be lost.
  Grow(other.m_bits);
  CVornFixedBitArray::operator|=(other);
  return *this;
}

CVornBitArray& CVornBitArray::operator&=(const CVornBitArray& other) {
  // Growth adds only clear bits, so it affects the resulting size and not which bits are set.
  Grow(other.m_bits);
  CVornFixedBitArray::operator&=(other);
  return *this;
}

CVornBitArray& CVornBitArray::operator-=(const CVornBitArray& other) {
  Grow(other.m_bits);
  CVornFixedBitArray::operator-=(other);
  return *this;
}

// One allocation of the final size, instead of a copy that then grows.
CVornBitArray CVornBitArray::CopyWithSize(int32_t bits) const {
  CVornBitArray result;
  // Already the longer of the two sizes, so the Grow inside the operator that follows finds
  // nothing to do.
  result.Grow(std::max(bits, m_bits));
  const int32_t used = UsedWords();
  if (used > 0) std::memcpy(result.m_words.get(), m_words.get(), static_cast<size_t>(used) * 8);
  return result;
}

CVornBitArray CVornBitArray::operator|(const CVornBitArray& b) const {
  CVornBitArray result = CopyWithSize(b.m_bits);
  result |= b;
  return result;
}

CVornBitArray CVornBitArray::operator&(const CVornBitArray& b) const {
  CVornBitArray result = CopyWithSize(b.m_bits);
  result &= b;
  return result;
}

// "a without b", as for the block: the search library's Minus reads it so.
CVornBitArray CVornBitArray::operator-(const CVornBitArray& b) const {
  CVornBitArray result = CopyWithSize(b.m_bits);
  result -= b;
  return result;
}

// ---- stored form ----------------------------------------------------------------

void CVornBitArray::Save(std::string& out) const {
  // A 13-bit array takes 10 bytes: the counts 13 and 2, then 2 bytes of bits.
  unsigned char header[8];
  PutInt32(header, m_bits);
  PutInt32(header + 4, UsedBytes());
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  if (m_bits > 0) out.append(reinterpret_cast<const char*>(ByteData()), static_cast<size_t>(UsedBytes()));
}

int CVornBitArray::Save(std::ostream& out) const {
  unsigned char header[8];
  PutInt32(header, m_bits);
  PutInt32(header + 4, UsedBytes());
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  if (m_bits > 0) out.write(reinterpret_cast<const char*>(ByteData()), UsedBytes());
  return out.good() ? 1 : 0;
}

void CVornBitArray::Adopt(int32_t bits, const unsigned char* bytes) {
  if (bits == 0) {
    RemoveAll();
    return;
  }
  const int32_t words = WordsFor(bits);
  // Zero-initialised because the image may end inside the last word, and the bytes after it must
  // read 0.
  auto fresh = std::make_unique<uint64_t[]>(static_cast<size_t>(words));
  std::memcpy(fresh.get(), bytes, static_cast<size_t>(BytesFor(bits)));
  m_words = std::move(fresh);
  m_capacityWords = words;
  m_bits = bits;
}

int CVornBitArray::Load(std::string_view in, size_t* consumed) {
  if (in.size() < 8) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const int32_t bits = GetInt32(p);
  const int32_t bytes = GetInt32(p + 4);
  // CountsAgree runs first and rules out a negative byte count before the cast. The size check
  // above keeps the subtraction from wrapping.
  if (!CountsAgree(bits, bytes) || in.size() - 8 < static_cast<size_t>(bytes)) return 0;
  if (bits > 0 && !TailIsClear(bits, p + 8)) return 0;
  Adopt(bits, p + 8);
  // Lets a caller step to whatever follows when several stored forms lie back to back.
  if (consumed != nullptr) *consumed = 8 + static_cast<size_t>(bytes);
  return 1;
}

int CVornBitArray::Load(std::istream& in) {
  unsigned char header[8];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  const int32_t bits = GetInt32(header);
  const int32_t bytes = GetInt32(header + 4);
  if (!CountsAgree(bits, bytes)) return 0;
  // Read in slices, so that a damaged count cannot make us allocate far
  // more than the stream actually holds.
  constexpr size_t kSlice = size_t{1} << 20;
  std::vector<unsigned char> data;
  // The vector grows by at most one slice beyond what has been read, and a short read returns
  // before the array is touched. The bytes already taken from the stream are not put back.
  for (size_t got = 0; got < static_cast<size_t>(bytes);) {
    const size_t want = std::min(kSlice, static_cast<size_t>(bytes) - got);
    data.resize(got + want);
    if (!in.read(reinterpret_cast<char*>(data.data() + got), static_cast<std::streamsize>(want))) return 0;
    got += want;
  }
  if (bits > 0 && !TailIsClear(bits, data.data())) return 0;
  Adopt(bits, data.data());
  return 1;
}
