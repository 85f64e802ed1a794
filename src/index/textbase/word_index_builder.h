#pragma once
// The heart of the sorting pass: turns the marker stream of the input scan
// into the word text lists (WORDTEXT, per field and per word over all
// fields, field 126), the word positions (ADDRESS, LOCATION) and the units
// (PARAG, PARGHEAD, SENTENCE, SNTCHEAD). Positions, units and the all-fields
// lists come from one walk over the same items, so a reader always finds in
// LOCATION exactly the texts of a word's field-126 list, and each position's
// unit in the unit files.
//
// The position rule (docs/formats/textbase.md, "Positions"): at each text
// start the position is 0; every word item of a field that is indexed
// (no flag 0x20) and whose item does not carry "no position" takes the next
// position (1, 2, ...); positions end at 65516 (later words get none). An
// item with "no position" takes the position of the word before it. Words of
// the virtual field (125) take positions but are not indexed.
#include <array>
#include <cstdint>
#include <span>

#include "format/word_codes.h"
#include "index/textbase/locations.h"
#include "index/textbase/sorters.h"
#include "index/textbase/text_list.h"
#include "index/textbase/textbase_files.h"
#include "index/textbase/work_files.h"

namespace vorn::textbase {

using format::kAllFields;
using format::kVirtualField;
// Field-definition flags the builder looks at.
inline constexpr uint32_t kFieldProximity = 0x4;
inline constexpr uint32_t kFieldNoIndex = 0x20;
inline constexpr uint32_t kFieldGeneral = 0x10000;

// Flags of each field number (0-127), from the field definitions.
using FieldFlagTable = std::array<uint32_t, 128>;

// The field a positioned word counts for in the unit files: its own field
// when that field has the proximity flag and is not the general field, else 0.
uint8_t UnitFieldOf(const FieldFlagTable& flags, unsigned field);

class WordIndexBuilder {
 public:
  // The occurrences wait in memory up to `memory_bound` bytes (beyond it
  // they go to sort runs in the run folder).
  WordIndexBuilder(TextbaseFiles& files, const FieldFlagTable& field_flags, bool keep_wordtext_backup = false,
                   unsigned virtual_field = kVirtualField, size_t memory_bound = KeyBuckets::kDefaultMemoryBound);

  // The marker items, in order (any number of calls): those of FULLLIST.WRK,
  // or straight from the input scan as it makes them.
  void Feed(std::span<const MarkerItem> items);
  void Feed(const MarkerItem& item);
  // Writes every file; progress goes to the sink as 25 + 75 * bucket / 257.
  void Finish();

  uint64_t Occurrences() const { return m_keys.Total(); }
  uint32_t Texts() const { return m_texts; }
  // Marker items fed so far.
  uint64_t Items() const { return m_items; }
  // Bytes of occurrences written to sort runs (0 when all fit in memory).
  uint64_t SpilledBytes() const { return m_keys.SpilledBytes(); }

 private:
  TextbaseFiles& m_files;
  FieldFlagTable m_flags;
  bool m_keepBackup;
  unsigned m_virtualField;
  KeyBuckets m_keys;
  UnitWriter m_units;
  uint32_t m_text = 0;
  uint32_t m_position = 0;      // positions given in the text so far
  uint32_t m_lastPosition = 0;  // position of the last positioned word (kNoPosition: none)
  uint32_t m_texts = 0;
  uint64_t m_items = 0;
  bool m_finished = false;
};

}  // namespace vorn::textbase
