#pragma once
// The record layouts of the textbase files: sizes, offsets and marks that a
// writer and a reader of the same file must share. Section numbers are
// those of docs/formats/textbase.md, which holds the prose; the work files,
// which no reader ever sees, keep their layouts with the indexer.
#include <array>
#include <cstdint>

#include "format/limits.h"
#include "format/word_codes.h"

namespace vorn::format {

// The revision of docs/formats/textbase.md that these layouts follow. Files
// of revision 1 do not record it (PRELOAD's reserved bytes are zero); a
// change of the format raises it (docs/formats/textbase.md, "Changing the
// format"), and the checked-in compatibility textbase names the revision it
// was built with (tests/format/fixtures/compat/REVISION).
inline constexpr int kFormatRevision = 1;

// Readers fetch most files in blocks; such files are whole blocks long.
inline constexpr uint32_t kBlockBytes = 2048;

// Keyed tables: a u16 count, then entries of a u32 key and a u16 value (the
// text-list head and pages, the title blocks).
inline constexpr uint32_t kKeyedEntryBytes = 6;
constexpr uint64_t KeyedTableBytes(uint64_t entries) { return 2 + kKeyedEntryBytes * entries; }
// Where entry i's key lies; its value follows at + 4.
constexpr uint64_t KeyedEntryAt(uint64_t i) { return 2 + kKeyedEntryBytes * i; }

// ---- 4. WORDS/WORDTREE: node spaces of 2048-byte segments
inline constexpr uint32_t kNodeSpaceStart = 130;     // used size of an empty bucket: u16 used + 64 u16 roots
inline constexpr uint32_t kWordTreeHeadBytes = 520;  // bucket starts, word count, most segments
inline constexpr uint32_t kWordTreeWordCountAt = 514;
inline constexpr uint32_t kWordTreeMostSegmentsAt = 518;
inline constexpr uint32_t kNodeWordAt = 4;  // a node: u16 greater, u16 smaller, the word
// Where in WORDTREE the word of a code lies, for its bucket's start block
// (a node never crosses a block, and its number is its offset in the space).
constexpr uint64_t WordTreeWordOffset(uint32_t startBlock, uint16_t number) {
  return (static_cast<uint64_t>(startBlock) + (number >> 11)) * kBlockBytes + (number & 0x7FFu) + kNodeWordAt;
}

// ---- 5. TEXT/TEXT%04d: a directory of 4096 u16, texts on 256-byte steps
inline constexpr uint32_t kTextsPerFile = 4096;
inline constexpr uint32_t kTextDirectoryBytes = 8192;
inline constexpr uint32_t kTextAlign = 256;
// Directory values keep 16 bits of offset / 256: offsets wrap every 16 MB.
inline constexpr uint64_t kTextOffsetWrap = uint64_t{1} << 24;
constexpr uint32_t TextFileNumber(uint32_t text) { return (text >> 12) & 0xFFF; }
constexpr uint32_t TextEntry(uint32_t text) { return text & 0xFFF; }

// ---- 6. TEXT/HEADER: a 20480-byte head of block keys, 8192-byte blocks
inline constexpr uint32_t kHeaderHeadBytes = 20480;
inline constexpr uint32_t kHeaderBlockBytes = 8192;
inline constexpr uint32_t kHeaderHeadKeys = 5119;
inline constexpr uint8_t kTitleEnd = 0x13;  // a title line ends before this byte
// The least power of two m with blocks < 5119 * m: the head keeps the first
// key of every m-th block.
constexpr uint32_t HeaderGroupSize(uint32_t blocks) {
  uint32_t m = 1;
  while (static_cast<uint64_t>(blocks) >= static_cast<uint64_t>(kHeaderHeadKeys) * m) m *= 2;
  return m;
}
// Bytes of a head over `blocks` data blocks: 2 + 4 * ceil(blocks / m).
constexpr uint32_t HeaderHeadSize(uint32_t blocks) {
  const uint32_t m = HeaderGroupSize(blocks);
  return 2 + 4 * ((blocks + m - 1) / m);
}

// ---- 7. PRELOAD/TEXTNO: u32 highest text number, u32 texts
inline constexpr uint32_t kTextNoBytes = 8;

// ---- 8. PRELOAD/PRELOAD: a 316-byte header, then copies of seven heads
inline constexpr uint32_t kPreloadHeaderBytes = 316;
inline constexpr uint32_t kPreloadMark = 0xFFFFFFFFu;  // u32 at 0
inline constexpr uint32_t kPreloadScrambledAt = 13;     // u8: 1 when TEXT is scrambled
// Fixed values: u16 768 at 14, u32 24 at 16.
inline constexpr uint32_t kPreloadFixed14At = 14;
inline constexpr uint16_t kPreloadFixed14 = 768;
inline constexpr uint32_t kPreloadFixed16At = 16;
inline constexpr uint32_t kPreloadFixed16 = 24;
inline constexpr uint32_t kPreloadHashAt = 20;     // u16 HASH
inline constexpr uint32_t kPreloadMaxHashAt = 22;  // u16 MaxHash
// HASH 9: the field number lies in bits 16-22 of a word key; MaxHash: the
// buckets. A reader refuses any other values.
inline constexpr uint16_t kPreloadHash = 9;
inline constexpr uint16_t kPreloadMaxHash = kBucketCount;
inline constexpr uint32_t kPreloadHighestTextAt = 260;  // u32, from TEXTNO
inline constexpr uint32_t kPreloadTextCountAt = 264;    // u32, from TEXTNO
// The seven heads, in the order of their entries in the header.
enum class PreloadHead { WordTree, Wildcard, WordText, InvIndex, Header, LawTable, TextDate };
inline constexpr int kPreloadHeadCount = 7;
// Where each head's entry (u32 offset in PRELOAD, u16 length) lies, by
// PreloadHead.
inline constexpr std::array<uint32_t, kPreloadHeadCount> kPreloadEntryOffsets = {268, 274, 280, 286, 292, 298, 304};
constexpr uint32_t PreloadEntryAt(PreloadHead head) { return kPreloadEntryOffsets[static_cast<size_t>(head)]; }
// The lengths of the heads of files this system never builds (all zeros).
inline constexpr uint32_t kWildcardHeadBytes = 12;
inline constexpr uint32_t kInvIndexHeadBytes = 2;
inline constexpr uint32_t kLawTableHeadBytes = 1028;
inline constexpr uint32_t kTextDateHeadBytes = 158;
// A text-list head copied into PRELOAD: its count and one 6-byte entry each.
constexpr uint32_t TextListHeadSize(uint32_t entries) { return static_cast<uint32_t>(KeyedTableBytes(entries)); }

// ---- 9. Text lists: WORDTEXT, WRDTXT%02d, NUMB%04d
inline constexpr uint32_t kTextListPage = 16384;       // the head page, and the largest data page
inline constexpr uint16_t kTextListPartPage = 0xFFFF;  // a head entry that names a part file
// Records: u8 type (bit 7: another record of the key follows), u16 payload
// length, u32 texts, and for a bitmap u32 base.
inline constexpr uint8_t kRecordList = 2;
inline constexpr uint8_t kRecordBitmap = 3;
inline constexpr uint8_t kRecordContinues = 0x80;
inline constexpr uint8_t kRecordTypeMask = 0x7F;
inline constexpr uint32_t kListRecordHeader = 7;
inline constexpr uint32_t kBitmapRecordHeader = 11;
constexpr uint32_t RecordHeaderBytes(uint8_t typeByte) {
  return (typeByte & kRecordTypeMask) == kRecordBitmap ? kBitmapRecordHeader : kListRecordHeader;
}
// List items: bit 15 set carries bits 15-23 of the texts after it in its
// bits 0-8; the item 0x8000 ends the list.
inline constexpr uint16_t kListHighItem = 0x8000;
inline constexpr uint16_t kListEnd = 0x8000;
inline constexpr uint32_t kTextListMaxItems = 4088;     // u16 items of a list record, end mark included
inline constexpr uint32_t kTextListBitmapSpan = 65424;  // a bitmap covers fewer texts than this
// WORDTEXT is cut into parts before a page that would lie at 30 MB or more,
// or when its head already names this many pages.
inline constexpr uint32_t kTextListCutEntries = 2722;
inline constexpr uint64_t kTextListCutSize = 0x1E00000;

// ---- 10. Word table: WORDS, TREENOS, TABLES
// Words of one length per block: section 0 with `tableFields` table fields
// floor(16376 / (8 L + T)) (the words, a spare byte and their field
// bitmaps), section 1 floor(2048 / L).
inline constexpr uint32_t kWordsSection0Room = 16376;
constexpr uint32_t WordsPerBlock(unsigned section, unsigned length, unsigned tableFields) {
  if (length == 0) return 0;
  if (section == 0) return kWordsSection0Room / (8 * length + tableFields);
  return kBlockBytes / length;
}
// Word `index` of a length (from 0 at its first word) lies at
// lengthStart + (index / C) * 2048 + (index mod C) * L, for C words per block.
constexpr uint64_t WordsEntryOffset(uint64_t lengthStart, uint64_t index, unsigned length, uint32_t perBlock) {
  return lengthStart + (index / perBlock) * kBlockBytes + (index % perBlock) * length;
}
// The index of the word slot at byte `offset` of a length: the words of the
// whole blocks before it, then its slot (slots past the block's last count
// as the next block's first).
constexpr int64_t WordsEntryAt(int64_t offset, int64_t lengthStart, unsigned length, uint32_t perBlock) {
  const int64_t rel = offset - lengthStart;
  const int64_t slot = (rel % kBlockBytes) / length;
  return (rel / kBlockBytes) * perBlock + (slot < perBlock ? slot : perBlock);
}
// The entries of a length that begin before byte `end` (an end inside a slot
// counts that slot).
constexpr int64_t WordsEntriesBefore(int64_t end, int64_t lengthStart, unsigned length, uint32_t perBlock) {
  return WordsEntryAt(end, lengthStart, length, perBlock) + ((end - lengthStart) % kBlockBytes % length != 0 ? 1 : 0);
}
// A TABLES row: one u32 per byte value lowest..highest, then the TREENOS
// offset of the length's first number; 0xFFFFFFFF throughout for a length
// without words.
constexpr unsigned TablesRowEntries(uint8_t lowest, uint8_t highest) {
  return static_cast<unsigned>(highest - lowest) + 2;
}
inline constexpr uint32_t kTablesEmptyEntry = 0xFFFFFFFFu;

// ---- 11. Positions: ADDRESS, LOCATION
inline constexpr uint32_t kAddressHeadEntries = kBucketCount + 1;  // u32 per bucket, then the end
inline constexpr uint32_t kAddressHeadBytes = 4 * kAddressHeadEntries;
inline constexpr uint32_t kAddressEntryBytes = 6;  // u16 number, u32 offset in LOCATION
// LOCATION: per text a u8 count (1-255), or 0 then a u16 count, then the
// u16 positions.
inline constexpr uint8_t kLocationLongCount = 0;

// ---- 12. Units: PARAG/PARGHEAD, SENTENCE/SNTCHEAD
// Unit data bytes: 1-253 a unit of that many words, 0 then u16 a longer
// unit, 254 an empty unit, 255 then a field byte a field change. A text's
// length byte 255 means "no unit data"; 0 then u16 a longer length.
inline constexpr uint8_t kUnitLong = 0;
inline constexpr uint8_t kUnitEmpty = 254;
inline constexpr uint8_t kUnitFieldMark = 255;
inline constexpr uint8_t kUnitNoData = 255;
// Head entry g - 1 (a u24) is where text 32 * g begins.
inline constexpr uint32_t kUnitHeadGroup = 32;
inline constexpr uint32_t kUnitHeadEntryBytes = 3;
// Zero bytes after the last text's unit data.
inline constexpr uint32_t kUnitTrailerBytes = 65530;

// ---- 13. INDEX/SORT%04x: pages of 1024 u32 ranks
inline constexpr uint32_t kSortPageTexts = 1024;

// ---- 14. WORDS/DICT%04d: an 8192-byte alphabet header, 2048-byte blocks
inline constexpr uint32_t kDictHeadBytes = 8192;
inline constexpr uint32_t kDictBlockBytes = kBlockBytes;
inline constexpr uint32_t kDictHeadEntries = 1365;  // groups the header holds
inline constexpr uint32_t kDictBlocksMask = 0x1FFF;  // bits 0-12 of the header's first u32
inline constexpr uint32_t kDictShiftAt = 13;        // bits 13-15: the group shift
inline constexpr uint32_t kDictRecordHeader = 7;    // u32 texts, u16 next, u8 shared bytes
inline constexpr char kDictNoBreakSpace = '\xA0';   // between the words of an expression

// ---- 15. Record keys: TEXT/ENTRY%03d, INDEX/ENTRYKEY
inline constexpr uint32_t kEntryBlockBytes = 6144;
inline constexpr uint32_t kEntryBlockEmpty = 514;
inline constexpr uint32_t kEntryKeyRow = 34;
inline constexpr uint32_t kEntryKeyRowsPerBlock = 60;
inline constexpr size_t kEntryKeyRowKey = 29;  // bytes of a block's first key in its row
// Entry number: bits 20-31 file, bits 8-19 block in the file, bits 0-7 slot.
constexpr uint32_t EntryFile(uint32_t entry) { return entry >> 20; }
constexpr uint32_t EntryBlock(uint32_t entry) { return (entry >> 8) & 0xFFF; }
constexpr uint32_t EntrySlot(uint32_t entry) { return entry & 0xFF; }

}  // namespace vorn::format
