/*
 * Collects word occurrences as packed 64-bit keys and turns them into text lists and position
 * lists. Feed expects the markers in document order, keeps the current text and position between
 * calls, and puts one key per indexed word into its bucket, while sentence and paragraph breaks go
 * to m_units. Finish takes the buckets one by one and sorts each twice: with the field for the
 * per-field lists, then without it for the positions and the list over all fields.
 */
#include "index/textbase/word_index_builder.h"

#include <algorithm>
#include <vector>

#include "index/textbase/radix_sort.h"
#include "index/textbase/word_tree.h"

namespace vorn::textbase {

namespace {
// One occurrence, packed so that sorting the numbers sorts the records:
// bits 56-62 field, 40-55 number within bucket, 16-39 text, 0-15 position.
constexpr uint64_t kNoPosition = 0xFFFF;
constexpr uint64_t kDropField = (uint64_t{1} << 56) - 1;

// Field 2, number 5, text 7, position 3 gives 0x0200050000070003. The text is masked to 24 bits so
// that it cannot spill into the number.
constexpr uint64_t Pack(unsigned field, uint16_t number, uint32_t text, uint64_t position) {
  return (static_cast<uint64_t>(field) << 56) | (static_cast<uint64_t>(number) << 40) |
         (static_cast<uint64_t>(text & 0xFFFFFF) << 16) | position;
}
constexpr unsigned FieldOf(uint64_t r) { return static_cast<unsigned>(r >> 56); }
constexpr uint16_t NumberOf(uint64_t r) { return static_cast<uint16_t>(r >> 40); }
constexpr uint32_t TextOf(uint64_t r) { return static_cast<uint32_t>((r >> 16) & 0xFFFFFF); }
constexpr uint16_t PositionOf(uint64_t r) { return static_cast<uint16_t>(r); }
}  // namespace

uint8_t UnitFieldOf(const FieldFlagTable& flags, unsigned field) {
  if (field >= flags.size()) return 0;
  const uint32_t f = flags[field];
  return (f & kFieldProximity) && !(f & kFieldGeneral) ? static_cast<uint8_t>(field) : 0;
}

WordIndexBuilder::WordIndexBuilder(TextbaseFiles& files, const FieldFlagTable& field_flags, bool keep_wordtext_backup,
                                   unsigned virtual_field, size_t memory_bound)
    : m_files(files),
      m_flags(field_flags),
      m_keepBackup(keep_wordtext_backup),
      m_virtualField(virtual_field),
      m_keys(files, kBucketCount, memory_bound),
      m_units(files) {}

void WordIndexBuilder::Feed(std::span<const MarkerItem> items) {
  for (const MarkerItem& item : items) Feed(item);
}

void WordIndexBuilder::Feed(const MarkerItem& item) {
  ++m_items;
  switch (KindOf(item)) {
    case MarkerKind::TextStart:
      if (item.value == 0 || item.value > kMaxTextNumber) {
        // Words are dropped from here until the next valid start.
        m_text = 0;
        return;
      }
      m_text = item.value;
      m_position = 0;
      m_lastPosition = 0;
      ++m_texts;
      m_units.StartText(m_text);
      return;
    case MarkerKind::Sentence:
      m_units.SentenceBreak();
      return;
    case MarkerKind::Paragraph:
      m_units.ParagraphBreak();
      return;
    case MarkerKind::Word:
      break;
  }
  if (m_text == 0) return;  // no text has started
  const unsigned field = CodeField(item.value);
  // Leaves before a position is counted, so the words on either side of this one get adjacent
  // positions.
  if (m_flags[field] & kFieldNoIndex) return;
  // A word flagged as having no position takes that of the word before it: after a word at 4 it is
  // stored at 4 too, and the next plain word gets 5.
  if (!(item.flags & kMarkerNoPosition)) {
    if (m_position < kMaxPosition) {
      m_lastPosition = ++m_position;
      m_units.Word(UnitFieldOf(m_flags, field));
    } else {
      m_lastPosition = kNoPosition;
    }
  }
  // These words may have used up a position but get no key. Keeping out fields from kAllFields up
  // also leaves that field free for the combined list in Finish.
  if (field == m_virtualField || field >= kAllFields) return;
  m_keys.Put(CodeBucket(item.value), Pack(field, CodeNumber(item.value), m_text, m_lastPosition));
}

void WordIndexBuilder::Finish() {
  if (m_finished) return;
  m_finished = true;
  m_units.Close();
  TextListWriter lists = TextListWriter::ForWords(m_files, m_keepBackup);
  LocationWriter locations(m_files);
  // Both buffers grow to the largest bucket and serve every bucket.
  std::vector<uint64_t> taken;
  std::vector<uint64_t> scratch;
  std::vector<uint16_t> positions;
  positions.reserve(kMaxPositionsPerText);
  int last_percent = -1;

  for (unsigned bucket = 0; bucket < kBucketCount; ++bucket) {
    size_t count = m_keys.Take(bucket, taken);
    if (scratch.size() < count) scratch.resize(taken.size());
    // The lists per field: ordered by field, number, text (the key order).
    uint64_t* records = RadixSortKeys(taken.data(), scratch.data(), count);
    // The sorted keys may end up in either buffer, so the second sort needs to know which one is
    // free.
    uint64_t* other = records == taken.data() ? scratch.data() : taken.data();
    for (size_t i = 0; i < count; ++i) {
      const uint64_t r = records[i];
      lists.Add(format::WithField(format::WordCode(bucket, NumberOf(r)), FieldOf(r)), TextOf(r));
    }

    // Positions over all fields: ordered by number, text, position. Every
    // text with a position enters the word's field-126 list, so the two
    // agree text for text.
    for (size_t i = 0; i < count; ++i) records[i] &= kDropField;
    records = RadixSortKeys(records, other, count);
    // Keys that differed only in their field are equal now, and one position must not be listed
    // twice.
    count = static_cast<size_t>(std::unique(records, records + count) - records);
    int32_t word = -1;
    for (size_t i = 0; i < count;) {
      const uint16_t number = NumberOf(records[i]);
      const uint32_t text = TextOf(records[i]);
      positions.clear();
      size_t j = i;
      for (; j < count && NumberOf(records[j]) == number && TextOf(records[j]) == text; ++j) {
        if (PositionOf(records[j]) == kNoPosition) continue;
        if (positions.size() < kMaxPositionsPerText) {
          positions.push_back(PositionOf(records[j]));
        } else if (positions.size() == kMaxPositionsPerText) {
          m_files.Sink().Message(kLevelNotice,
                                 Format("Word %08x occurs more than %u times in text %u; the later positions are "
                                        "left out.\n",
                                        format::WordCode(bucket, number), kMaxPositionsPerText, text));
          positions.push_back(0);  // marks the message as written
        }
      }
      i = j;
      // A text with no usable position stays in its per-field lists but gets neither a location
      // nor a combined entry.
      if (positions.empty()) continue;
      // Takes off the 0 pushed above as a marker, which is not a position.
      if (positions.size() > kMaxPositionsPerText) positions.pop_back();
      if (word != number) {
        locations.BeginWord(bucket, number);
        word = number;
      }
      locations.AddText(positions);
      lists.Add(format::WithField(format::WordCode(bucket, number), kAllFields), text);
    }
    // Climbs to 100 with the last bucket; halfway through the buckets it is 25 + 37 = 62.
    const int percent = static_cast<int>(25 + 75 * (bucket + 1) / kBucketCount);
    if (percent != last_percent) {
      m_files.Sink().Progress(percent);
      last_percent = percent;
    }
  }
  lists.Close();
  locations.Close();
}

}  // namespace vorn::textbase
