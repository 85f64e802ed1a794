#pragma once
// Word codes and keys (docs/formats/textbase.md, "Word codes and keys").
// Every distinct word of a textbase has a 32-bit code:
//   bits 23-31 the word's bucket (its hash mod 257),
//   bits 16-22 0 in a code, a field number in a key,
//   bits 0-15  the word's number within its bucket (its node's offset in the
//              bucket's node space of the word tree, at least 130).
// Text lists, positions and the word table are all keyed by these, so the
// indexer that hands them out and the search library that computes them
// from a query word must agree bit for bit.
#include <cstdint>
#include <string_view>

namespace vorn::format {

// Buckets of word codes ("MaxHash" in PRELOAD).
inline constexpr unsigned kBucketCount = 257;

// Field numbers: 0 the general field, 1-124 the other defined fields.
inline constexpr unsigned kGeneralField = 0;
inline constexpr unsigned kMaxDefinedField = 124;
// Words that lie in no indexed field: they take positions, no lists.
inline constexpr unsigned kVirtualField = 125;
// The list of every text in which a word occurs in any indexed field.
inline constexpr unsigned kAllFields = 126;

// h = (h * 2) XOR byte over the word's unsigned bytes, in 32 bits.
constexpr uint32_t WordHash(std::string_view word) {
  uint32_t h = 0;
  for (char c : word) h = (h * 2) ^ static_cast<unsigned char>(c);
  return h;
}
// (h AND 0xFFFF) mod 257: only the low 16 bits of the hash count.
constexpr unsigned WordBucket(std::string_view word) { return (WordHash(word) & 0xFFFFu) % kBucketCount; }

constexpr uint32_t WordCode(unsigned bucket, uint16_t number) { return (static_cast<uint32_t>(bucket) << 23) | number; }
constexpr unsigned CodeBucket(uint32_t code) { return code >> 23; }
constexpr unsigned CodeField(uint32_t code) { return (code >> 16) & 0x7F; }
constexpr uint16_t CodeNumber(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFF); }
// The key of a code (or of another key) in `field`.
constexpr uint32_t WithField(uint32_t code, unsigned field) {
  return (code & ~0x007F0000u) | ((field & 0x7Fu) << 16);
}

}  // namespace vorn::format
