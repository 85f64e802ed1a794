#pragma once
// Sets of text numbers as bit arrays.
//
// Bit n lives in byte n / 8 at weight 1 << (n % 8): bit 0 is the least
// significant bit of byte 0, bit 8 the least significant bit of byte 1. Every
// byte image handed to or taken from these classes uses this order.
//
// CVornFixedBitArray is one block of exactly 16384 bits (2048 bytes); the
// search library builds its result sets as arrays of such blocks (block k
// holds the texts k*16384 .. k*16384+16383, a null block is an empty one).
// CVornBitArray is a growable array of up to 2^31-1 bits that derives from it.
//
// Both keep their bits in 64-bit words (the byte image above on a
// little-endian machine), so set operations and scans go a word at a time.
// Every bit at or above the array's bit count is always 0; scans and counts
// rely on it. Which bits a call may touch is decided by the object's own
// size, never by its static type, so a CVornBitArray used through a
// CVornFixedBitArray reference behaves as itself.
//
// An object is used by one thread at a time.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "bit arrays map words to bytes little-endian");

class CVornBitArray;

class CVornFixedBitArray {
 public:
  static constexpr int32_t BLOCK_BITS = 16384;
  static constexpr int32_t BLOCK_BYTES = 2048;

  // Per byte value: its number of 1 bits; the number (0-7) of its lowest and
  // of its highest 1 bit, -1 for 0. For callers that walk byte images.
  static const std::array<unsigned char, 256> BITARRAY_TRUE_COUNT;
  static const std::array<signed char, 256> LOWEST_BIT_NUMBER;
  static const std::array<signed char, 256> HIGHEST_BIT_NUMBER;

  // All clear.
  CVornFixedBitArray();
  // All clear, then `count` bytes of `bytes` copied to byte `offset`. When
  // offset + count exceeds 2048, or either is negative, nothing is copied.
  CVornFixedBitArray(const void* bytes, int count, int offset = 0);
  // A copy of 2048 bytes from `bytes`; all clear when bytes is null.
  explicit CVornFixedBitArray(const void* bytes);
  // A copy of the other's bits (of its first 16384 when it is a growable
  // array; missing bytes read as clear). A null pointer gives all clear.
  CVornFixedBitArray(const CVornFixedBitArray& other);
  explicit CVornFixedBitArray(const CVornFixedBitArray* other);
  CVornFixedBitArray& operator=(const CVornFixedBitArray& other);
  virtual ~CVornFixedBitArray();

  // 1 when bit n is set; 0 when it is clear or n lies outside the array
  // (0..16383 for a block, 0..size-1 for a growable array).
  int GetAt(int32_t n) const {
    return static_cast<uint32_t>(n) < static_cast<uint32_t>(m_bits) ? static_cast<int>((m_words[n >> 6] >> (n & 63)) & 1u)
                                                                     : 0;
  }
  // The bit without a range check: its weight within its byte when set, 0
  // when clear. The caller keeps n within the array.
  int operator[](int32_t n) const { return ByteData()[n >> 3] & (1 << (n & 7)); }
  // Clears bit n, then sets it when value is non-zero. A bit outside the
  // array is ignored: this never grows an array (SetSize and InsertAt do).
  void SetAt(int32_t n, int value) {
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(m_bits)) return;
    const uint64_t bit = uint64_t{1} << (n & 63);
    if (value != 0) {
      m_words[n >> 6] |= bit;
    } else {
      m_words[n >> 6] &= ~bit;
    }
  }
  // Writes src's bits into this array from bit n on; bits that would fall
  // beyond the array are dropped, every bit outside n..n+src.size-1 keeps
  // its value. A negative n writes nothing.
  void SetAt(int32_t n, const CVornBitArray& src);

  // Every bit set / clear / inverted (within the array's bits).
  void SetAll();
  void ResetAll();
  void Reverse();
  // Reverse, then the array itself.
  const CVornFixedBitArray& operator!() {
    Reverse();
    return *this;
  }

  // 0 for a block (its capacity is the constant BLOCK_BITS); the bit count
  // of a growable array.
  int32_t GetSize() const { return m_growable ? m_bits : 0; }

  unsigned char* GetData() { return ByteData(); }
  const unsigned char* GetData() const { return ByteData(); }

  // Copies 2048 bytes into a block (a null pointer is ignored). On a
  // growable array, the first min(2048, used bytes) bytes.
  void SetBits(const void* bytes);
  // Copies `count` bytes to byte `offset` when offset + count lies within
  // the array's bytes (2048 for a block); otherwise changes nothing. Note the
  // order: offset before count here, count before offset in the constructor.
  void SetBitsAt(const void* bytes, int offset, int count);
  // Joins a stored run whose first byte shares bits already placed: byte
  // `offset` becomes its old value OR bytes[0], bytes[1..count-1] are copied
  // over the following bytes. Only when count >= 1 and offset + count lies
  // within the array's bytes; otherwise changes nothing.
  void MergeBitsAt(const void* bytes, int offset, int count);

  // Number of set bits.
  int32_t GetTrueCount() const;
  // True when no bit is set (cheaper than GetTrueCount() == 0).
  bool IsEmpty() const;

  // Bit numbers of set bits, -1 when there is none.
  // GetFirst: the lowest. GetLast: the highest.
  // GetNext(n): the lowest above n; GetNext(-1) == GetFirst(); any n < -1
  //   counts as -1.
  // GetPrevious(n): the highest below n; GetPrevious(0) == -1; an n beyond
  //   the array gives GetLast().
  int32_t GetFirst() const { return GetNext(-1); }
  int32_t GetNext(int32_t n) const;
  int32_t GetPrevious(int32_t n) const;
  int32_t GetLast() const { return GetPrevious(m_bits); }

  // In place, over all words this array has; an operand's missing words
  // (a shorter growable array) count as clear, and a null operand as an
  // empty set. Each returns this array.
  //   | and |= : this := this OR other
  //   & and &= : this := this AND other
  //   - and -= : this := this AND NOT other
  CVornFixedBitArray* operator|(const CVornFixedBitArray* other);
  CVornFixedBitArray* operator&(const CVornFixedBitArray* other);
  CVornFixedBitArray* operator-(const CVornFixedBitArray* other);
  CVornFixedBitArray& operator|=(const CVornFixedBitArray& other);
  CVornFixedBitArray& operator&=(const CVornFixedBitArray& other);
  CVornFixedBitArray& operator-=(const CVornFixedBitArray& other);

  // Value forms: a new block. a | b is the union, a & b the intersection,
  // and a - b the bits of a that are not in b (the difference the search
  // library's Minus takes segment by segment), never b - a.
  CVornFixedBitArray operator|(const CVornFixedBitArray& b) const;
  CVornFixedBitArray operator&(const CVornFixedBitArray& b) const;
  CVornFixedBitArray operator-(const CVornFixedBitArray& b) const;

  // Same number of bits (16384 for a block) and the same bits set.
  bool operator==(const CVornFixedBitArray& other) const;

 protected:
  struct GrowableTag {};
  // An empty growable array: no buffer, no bits.
  explicit CVornFixedBitArray(GrowableTag) noexcept : m_growable(true) {}

  unsigned char* ByteData() { return reinterpret_cast<unsigned char*>(m_words.get()); }
  const unsigned char* ByteData() const { return reinterpret_cast<const unsigned char*>(m_words.get()); }
  // Words that hold bits of the array: ceil(m_bits / 64).
  int32_t UsedWords() const { return static_cast<int32_t>((static_cast<int64_t>(m_bits) + 63) / 64); }
  // Bytes that hold bits of the array: ceil(m_bits / 8).
  int32_t UsedBytes() const { return static_cast<int32_t>((static_cast<int64_t>(m_bits) + 7) / 8); }
  // Clears the bits of the last used word at and above m_bits.
  void ClearTailBits();
  // Up to 64 bits [at, at+len) as a value (bit `at` in bit 0); the range
  // must lie within the buffer.
  uint64_t ReadBits(int64_t at, int len) const;
  // Writes the low `len` bits of value to [at, at+len), keeping other bits.
  void WriteBits(int64_t at, uint64_t value, int len);
  // Copies bits [0, count) of src to [at, at+count) of this array; the
  // range must lie within this array.
  void CopyBitsFrom(const CVornFixedBitArray& src, int64_t at, int64_t count);
  void CopyWordsFrom(const CVornFixedBitArray& other);

  std::unique_ptr<uint64_t[]> m_words;
  int32_t m_bits = BLOCK_BITS;     // bits of the array (a block: always 16384)
  int32_t m_capacityWords = 0;     // words in m_words
  bool m_growable = false;
};

class CVornBitArray final : public CVornFixedBitArray {
 public:
  // 0 bits, no buffer.
  CVornBitArray() noexcept;
  // `bits` bits (a negative count gives 0); when bytes is given, the first
  // ceil(bits/8) bytes are copied from it and the bits above the size in
  // the last byte cleared; otherwise all clear.
  explicit CVornBitArray(int32_t bits, const void* bytes = nullptr);
  CVornBitArray(const CVornBitArray& other);
  CVornBitArray(CVornBitArray&& other) noexcept;
  CVornBitArray& operator=(const CVornBitArray& other);
  CVornBitArray& operator=(CVornBitArray&& other) noexcept;
  ~CVornBitArray() override;

  using CVornFixedBitArray::SetAt;
  // Grows the array to pos + src.size bits when that is more than its size,
  // then writes src's bits at pos; every other bit keeps its value. A
  // negative pos writes nothing.
  void SetAt(int32_t pos, const CVornBitArray& src);

  int32_t GetSize() const { return m_bits; }
  // Bytes in use: ceil(size / 8).
  int32_t GetDataSize() const { return UsedBytes(); }

  // Clears the bits above the size in the last used byte (they are kept
  // clear by every operation; this is for callers that wrote GetData()).
  void ClearUnusedBits() { ClearTailBits(); }

  // New size in bits (a negative count gives 0). Bits added read 0; bits
  // cut off are cleared, so growing again later shows them as 0. Growth
  // allocates exactly the words needed; shrinking keeps the buffer.
  void SetSize(int32_t bits);
  // Frees the buffer; size 0.
  void RemoveAll() noexcept;
  // Frees the buffer when the size is 0, else shrinks it to the words in
  // use. The bits are unchanged.
  void FreeExtra();

  // Inserts one bit at n: the bits from n upward move up one place. When n
  // lies at or beyond the size, the array grows to n + 1 bits. A negative n
  // is ignored.
  void InsertAt(int32_t n, int value);
  // Inserts src's bits at n: the bits from n upward move up by src.size.
  // When n lies beyond the size, the array grows to n + src.size bits. A
  // negative n is ignored.
  void InsertAt(int32_t n, const CVornBitArray& src);
  // Shortens the array by `count` bits from its end (n is not looked at);
  // the size never falls below 0.
  void RemoveAt(int32_t n, uint32_t count);

  // In place. When this array is shorter than other it first grows to
  // other's size; other's missing bytes count as clear.
  CVornBitArray& operator|=(const CVornBitArray& other);
  CVornBitArray& operator&=(const CVornBitArray& other);
  CVornBitArray& operator-=(const CVornBitArray& other);
  // Value forms, sized as the longer operand: union, intersection, and
  // a - b = the bits of a that are not in b (never b - a).
  CVornBitArray operator|(const CVornBitArray& b) const;
  CVornBitArray operator&(const CVornBitArray& b) const;
  CVornBitArray operator-(const CVornBitArray& b) const;

  // Stored form, little-endian: int32 bit count, int32 byte count n, then
  // the n bytes in the bit order above.
  //
  // Save writes it: 1 on success, 0 when the stream fails.
  int Save(std::ostream& out) const;
  // Appends the stored form to `out`.
  void Save(std::string& out) const;
  // Load reads it: 1 on success. 0, with the array unchanged, on a short
  // read or when the stored form is inconsistent: a negative bit count, a
  // byte count other than ceil(bits / 8), or bits set above the bit count.
  // A damaged count never makes Load allocate more than the stream holds.
  int Load(std::istream& in);
  // The same from bytes; on success *consumed (when given) is the number of
  // bytes the stored form took.
  int Load(std::string_view in, size_t* consumed = nullptr);

 private:
  // Makes room for `bits` bits, keeping the array's bits; new bits are 0.
  void Grow(int32_t bits);
  // Moves bits [n, end) up by k places inside the buffer (which must hold
  // end + k bits); bits [n, n+k) are left as they were.
  void ShiftUp(int64_t n, int64_t end, int64_t k);
  // A new array of `bits` bits holding a copy of this one's bits.
  CVornBitArray CopyWithSize(int32_t bits) const;
  // Takes over a checked byte image.
  void Adopt(int32_t bits, const unsigned char* bytes);
};
