#pragma once
// The limits the textbase format sets (docs/formats/textbase.md, "Limits").
// The indexer stops with a message rather than write past a hard limit; it
// leaves out what passes a soft one with a notice. Readers may rely on the
// hard limits when they check what they read.
#include <cstddef>
#include <cstdint>

namespace vorn::format {

// ---- Hard limits
// Text numbers run 1 to 0xFFFFFE (0xFFFFFF is never a text).
inline constexpr uint32_t kMaxTextNumber = 0xFFFFFE;
// A bucket's node space in the word tree ends below this offset.
inline constexpr uint32_t kNodeSpaceLimit = 65536;
// Data blocks of TEXT/HEADER (its head counts them in 16 bits).
inline constexpr uint32_t kHeaderMaxBlocks = 0xFFFF;
// Pages (or parts) a text-list head names.
inline constexpr uint32_t kTextListHeadEntries = 2729;
// Offsets a 3-byte unit head entry holds.
inline constexpr uint32_t kUnitHeadMaxOffset = 0xFFFFFF;
// Data blocks of a field dictionary, and the greatest group shift.
inline constexpr uint32_t kDictMaxBlocks = 0x1FFF;
inline constexpr uint32_t kDictMaxShift = 7;

// ---- Soft limits
// Longer words are never indexed.
inline constexpr size_t kMaxIndexedWord = 256;
// Words of the word table: section 0 up to 20 bytes, section 1 up to 61;
// longer words cannot be looked up.
inline constexpr unsigned kTableSection0Lengths = 20;
inline constexpr unsigned kTableSection1Lengths = 61;
// Table fields (fields with their own bitmap bit in section 0).
inline constexpr unsigned kMaxTableFields = 124;
// Positions within a text run 1 to 65516; later words get none.
inline constexpr uint16_t kMaxPosition = 65516;
// Positions of one word kept per text.
inline constexpr uint32_t kMaxPositionsPerText = 10240;
// Bytes of unit data of one text.
inline constexpr uint32_t kMaxUnitData = 65530;
// Bytes of a title line and of a record key.
inline constexpr size_t kMaxTitle = 1024;
inline constexpr size_t kMaxRecordKey = 512;

}  // namespace vorn::format
