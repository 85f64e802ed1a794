#pragma once
// 31-bit polynomial signatures of byte strings, and the keyed scrambling of
// textbase text stores and file names.
//
// The signature is a CRC over x^31 + x^3 + 1 with no final XOR: the remainder
// of the polynomial formed by the start value's bits followed by the bits of
// the bytes fed (each byte most significant bit first). Administrator
// passwords are stored as this value, so it must never change.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

class signature32 {
 public:
  // The polynomial with its x^31 term in bit 31, and its degree.
  static constexpr uint32_t Q = 0x80000009u;
  static constexpr int DegQ = 31;

  // Value 0.
  signature32() = default;
  signature32(std::nullptr_t) {}
  // The signature of `length` bytes; null bytes or length < 1 give 0.
  signature32(const void* bytes, int length) { Feed(bytes, length); }
  // The signature of a NUL-terminated text without its NUL; null or "" give 0.
  signature32(const char* text);
  explicit signature32(std::string_view text) { Feed(text.data(), static_cast<int>(text.size())); }
  // The value is that number (no signature is computed).
  template <std::integral T>
  signature32(T value) : m_value(static_cast<uint32_t>(value)) {}

  template <std::integral T>
  signature32& operator=(T value) {
    m_value = static_cast<uint32_t>(value);
    return *this;
  }
  signature32(const signature32&) = default;
  signature32& operator=(const signature32&) = default;

  // Continues the signature over further bytes, from the current value.
  // Null bytes or length < 1 leave the value. A value of 2^31 or more (set
  // directly) is first reduced modulo Q, which keeps the result the true
  // remainder and keeps the table look-up inside the table.
  signature32& Feed(const void* bytes, int length);

  // Feeds the text's bytes without its NUL (the text must not be null).
  signature32& operator<<(const char* text);
  signature32& operator<<(std::string_view text) { return Feed(text.data(), static_cast<int>(text.size())); }
  // One byte.
  signature32& operator<<(char c) { return FeedLittleEndian(static_cast<unsigned char>(c), 1); }
  signature32& operator<<(signed char c) { return FeedLittleEndian(static_cast<unsigned char>(c), 1); }
  signature32& operator<<(unsigned char c) { return FeedLittleEndian(c, 1); }
  // Two bytes, least significant first.
  signature32& operator<<(short v) { return FeedLittleEndian(static_cast<uint16_t>(v), 2); }
  signature32& operator<<(unsigned short v) { return FeedLittleEndian(v, 2); }
  // Four bytes, least significant first. long and unsigned long also feed
  // only their low 32 bits: the stored values were made with 32-bit longs.
  signature32& operator<<(int v) { return FeedLittleEndian(static_cast<uint32_t>(v), 4); }
  signature32& operator<<(unsigned int v) { return FeedLittleEndian(v, 4); }
  signature32& operator<<(long v) { return FeedLittleEndian(static_cast<uint32_t>(v), 4); }
  signature32& operator<<(unsigned long v) { return FeedLittleEndian(static_cast<uint32_t>(v), 4); }

  operator uint32_t() const { return m_value; }
  uint32_t GetValue() const { return m_value; }

  // Row b of the reduction table: b(x) * x^31 mod Q(x).
  static uint32_t TableEntry(unsigned char b);

 private:
  signature32& FeedLittleEndian(uint32_t v, int bytes);
  // The signature of `data` continued from `start`; when `mask` is given,
  // only the bytes whose bit (i mod 8) of mask byte i / 8 is set count.
  static uint32_t MaskedCRC(uint32_t start, int length, const unsigned char* mask, const unsigned char* data);

  uint32_t m_value = 0;
};

// Block size of scrambled textbase files.
inline constexpr int SCRAMBLE_BLOCK_SIZE = 2048;

// Scrambles (or, applied again, unscrambles) `block_count` consecutive
// 2048-byte blocks in place; the first of them is block `first_block` of the
// file numbered `file_number`. Byte j of block n is XORed with byte (j mod L)
// of the key schedule of seeds (low byte of file number, low byte of n).
// Block number 0 (16-bit, counted from the file's start) stays plain.
// A null or empty key takes the built-in key. Allocates nothing.
void OldEncrypt(void* buffer, uint16_t file_number, uint16_t first_block, uint16_t block_count, const char* key);

// Scrambles the first `length` bytes (rounded down to even) with one
// schedule of the built-in key; an XOR, so it is its own inverse.
void encrypt(void* buffer, uint16_t seed1, uint16_t seed2, uint16_t length);

// Letter substitution of a path in place: every ASCII letter becomes an
// upper-case letter chosen by the key; other characters stay and restart
// the key; processing stops at a final ".TBX" (any case), which stays.
// A null or empty key takes the built-in key. This process has no "current
// database", so the one-argument forms always use the built-in key.
void encrypt_filename(char* path, const char* key);
void encrypt_filename(char* path);
// The inverse: gives back the path with its letters in upper case.
void encrypt_unfilename(char* path, const char* key);
void encrypt_unfilename(char* path);
