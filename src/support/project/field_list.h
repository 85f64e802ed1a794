#pragma once
// Sets of field numbers.
//
// A database divides every document into fields numbered 0 to 124; number 0
// is the general field (every field). CVornFieldList is a 128-bit mask of
// four 32-bit words in which bit n (word n / 32, bit n % 32) stands for field
// n. Set operations work on all 128 bits; iteration only visits 0 to 124.
//
// Iteration uses a position that is a field number + 1; position 0 means
// that no field is left:
//   for (int pos = list.GetStartPosition(); pos != 0;) {
//     int fieldno = list.GetNextFieldno(pos);
//     ...
//   }
//
// A plain value type: copy it freely; no locking inside.
#include <array>
#include <bit>
#include <cstdint>

// Field numbers of a database.
inline constexpr int VORN_FIELD_COUNT = 125;    // numbers 0 .. 124
inline constexpr int VORN_MAX_FIELDNO = 124;
inline constexpr int VORN_GENERAL_FIELDNO = 0;  // the general field

class CVornFieldList {
 public:
  static constexpr int kWords = 4;
  static constexpr int kBits = 128;

  CVornFieldList() = default;

  void Clear() { m_words = {}; }
  // All 128 bits (including 125-127, which iteration never visits).
  void SetAll() { m_words.fill(0xFFFFFFFFu); }
  void Invert() {
    for (auto& w : m_words) w = ~w;
  }
  // Numbers outside 0-127 are ignored (IsSet gives 0 for them).
  void Set(int n) {
    if (InRange(n)) m_words[n >> 5] |= Bit(n);
  }
  void Reset(int n) {
    if (InRange(n)) m_words[n >> 5] &= ~Bit(n);
  }
  int IsSet(int n) const { return InRange(n) && (m_words[n >> 5] & Bit(n)) ? 1 : 0; }
  // No bit of the 128 is set.
  int IsEmpty() const { return (m_words[0] | m_words[1] | m_words[2] | m_words[3]) == 0 ? 1 : 0; }
  // Number of field numbers 0-124 in the set.
  int GetCount() const;

  CVornFieldList& operator|=(const CVornFieldList& other) {
    for (int i = 0; i < kWords; ++i) m_words[i] |= other.m_words[i];
    return *this;
  }
  CVornFieldList& operator&=(const CVornFieldList& other) {
    for (int i = 0; i < kWords; ++i) m_words[i] &= other.m_words[i];
    return *this;
  }
  CVornFieldList operator|(const CVornFieldList& other) const { return CVornFieldList(*this) |= other; }
  CVornFieldList operator&(const CVornFieldList& other) const { return CVornFieldList(*this) &= other; }
  CVornFieldList operator~() const {
    CVornFieldList result(*this);
    result.Invert();
    return result;
  }
  bool operator==(const CVornFieldList& other) const = default;

  // Position of the lowest number 0-124 in the set, 0 when there is none.
  int GetStartPosition() const { return PositionFrom(0); }
  // The number at `position` (position - 1); advances `position` to the next
  // number in the set, or to 0 at the end. Position 0 (or one beyond 125)
  // gives -1 and leaves position 0.
  int GetNextFieldno(int& position) const;

  // Copies the first `count` bytes of the mask (little-endian: byte 0 holds
  // fields 0-7); count is clamped to 0..16.
  void CopyBytes(void* destination, int count) const;

  std::uint32_t GetWord(int i) const { return i >= 0 && i < kWords ? m_words[i] : 0; }
  void SetWord(int i, std::uint32_t word) {
    if (i >= 0 && i < kWords) m_words[i] = word;
  }

 private:
  static bool InRange(int n) { return n >= 0 && n < kBits; }
  static std::uint32_t Bit(int n) { return 1u << (n & 31); }
  // Lowest set number >= n and <= 124, + 1; 0 when none.
  int PositionFrom(int n) const;

  std::array<std::uint32_t, kWords> m_words{};
};
