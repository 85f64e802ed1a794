#include "search/readers/position_readers.h"

#include <algorithm>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/results/result_cache.h"
#include "search/readers/search_log.h"

namespace vorn::search {

using vorn::format::FileCode;
using vorn::format::GetU16;
using vorn::format::GetU32;
using vorn::format::kAddressEntryBytes;
using vorn::format::kUnitHeadGroup;

// ---- CVornLocationReader ------------------------------------------------------------

CVornLocationReader::CVornLocationReader(CVornDatabase& db)
    : m_db(db), m_location(CVornFile(db, FileCode(vorn::format::kRowLocation))), m_texts(db.GetDatabaseNumber()) {}

bool CVornLocationReader::FindData(uint32_t wordKey, uint64_t& begin, uint64_t& end) {
  const std::vector<uint32_t>& table = m_db.GetAddressTable();
  const uint32_t bucket = vorn::format::CodeBucket(wordKey);
  if (bucket + 1 >= table.size()) return false;
  const uint32_t first = table[bucket], last = table[bucket + 1];
  if (last <= first || (last - first) % kAddressEntryBytes != 0 || last - first > (1u << 24)) return false;
  // The bucket's entries and the entry after them (the next word's data
  // begins where this word's ends), in place when the database holds the
  // file.
  const uint32_t entriesEnd = table.back();
  const uint32_t readEnd = last + kAddressEntryBytes <= entriesEnd ? last + kAddressEntryBytes : last;
  const uint8_t* entries = nullptr;
  std::vector<uint8_t> read;
  const std::vector<uint8_t>* resident = m_db.GetResidentFile(FileCode(vorn::format::kRowAddress));
  if (resident != nullptr && readEnd <= resident->size()) {
    entries = resident->data() + first;
  } else {
    CVornFile address(m_db, FileCode(vorn::format::kRowAddress));
    read.resize(readEnd - first);
    if (address.ReadAt(first, read.data(), read.size()) != static_cast<int64_t>(read.size())) {
      VornSearchError(&m_db, "ADDRESS: Can't read the entries of bucket %u", bucket);
      return false;
    }
    entries = read.data();
  }
  // Entries ascend by word number within the bucket.
  const uint16_t number = vorn::format::CodeNumber(wordKey);
  const size_t count = (last - first) / kAddressEntryBytes;
  size_t lo = 0, hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (GetU16(entries + kAddressEntryBytes * mid) < number) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= count || GetU16(entries + kAddressEntryBytes * lo) != number) return false;
  begin = GetU32(entries + kAddressEntryBytes * lo + 2);
  if (first + kAddressEntryBytes * (lo + 1) < readEnd) {
    end = GetU32(entries + kAddressEntryBytes * (lo + 1) + 2);
  } else {
    const int64_t size = m_location.GetFile().GetSize();
    end = size > 0 ? static_cast<uint64_t>(size) : begin;
  }
  if (end < begin) end = begin;
  return true;
}

bool CVornLocationReader::Seek(uint32_t wordKey) {
  m_next = -1;
  m_texts.Clear();
  uint64_t begin = 0, end = 0;
  if (!FindData(wordKey, begin, end)) return false;
  m_location.Seek(begin);
  // The location stream holds one run of positions per text of the word's
  // all-fields list, in ascending order.
  CVornRealResultList* set = m_db.GetResultListCache().Get(m_db.MakeWordCode(wordKey, VORN_ALL_FIELDS));
  m_texts = CVornResultList(set);
  set->Release();
  // Kept for the next search that reads the word's positions (a wildcard
  // term reads those of each of its words).
  m_texts.AddToCache();
  m_next = m_texts.First();
  return m_next >= 0;
}

uint64_t CVornLocationReader::PositionsAtMost(uint32_t wordKey) {
  uint64_t begin = 0, end = 0;
  if (!FindData(wordKey, begin, end)) return 0;
  return (end - begin) / 2;
}

uint64_t CVornLocationReader::CountPositions(uint32_t wordKey, const std::vector<uint32_t>& texts, uint64_t limit) {
  if (texts.empty() || !Seek(wordKey)) return 0;
  uint64_t total = 0;
  for (uint32_t text : texts) {
    while (m_next >= 0 && static_cast<uint32_t>(m_next) < text) {
      if (!Skip()) return total;
      m_next = m_texts.Next(static_cast<uint32_t>(m_next));
    }
    if (m_next < 0) break;
    if (static_cast<uint32_t>(m_next) != text) continue;
    uint32_t count = 0;
    if (!TakeCount(count)) return total;
    total += count;
    if (total > limit) break;
    m_location.Seek(m_location.Tell() + 2ull * count);
    m_next = m_texts.Next(static_cast<uint32_t>(m_next));
  }
  return total;
}

bool CVornLocationReader::TakeCount(uint32_t& count) {
  uint8_t count8 = 0;
  if (!m_location.TakeU8(count8)) return false;
  count = count8;
  if (count8 == vorn::format::kLocationLongCount) {
    uint16_t count16 = 0;
    if (!m_location.TakeU16(count16)) return false;
    count = count16;
  }
  return true;
}

bool CVornLocationReader::Skip() {
  uint32_t count = 0;
  if (!TakeCount(count)) return false;
  m_location.Seek(m_location.Tell() + 2ull * count);
  return true;
}

bool CVornLocationReader::ReadPositions(uint32_t text, std::vector<uint16_t>& positions) {
  positions.clear();
  while (m_next >= 0 && static_cast<uint32_t>(m_next) < text) {
    if (!Skip()) {
      m_next = -1;
      return false;
    }
    m_next = m_texts.Next(static_cast<uint32_t>(m_next));
  }
  if (m_next < 0 || static_cast<uint32_t>(m_next) != text) return false;
  uint32_t count = 0;
  const bool ok = TakeCount(count);
  const uint8_t* bytes = ok ? m_location.Take(2ull * count) : nullptr;
  if (bytes == nullptr) {
    VornSearchError(&m_db, "LOCATION: Can't read the positions of text %u", text);
    m_next = -1;
    return false;
  }
  positions.resize(count);
  for (uint32_t i = 0; i < count; ++i) positions[i] = GetU16(bytes + 2 * i);
  // Positions are stored in ascending order, and the hit lists built from
  // them are taken to be in order: positions out of order are damage, never
  // hits.
  if (!std::is_sorted(positions.begin(), positions.end())) {
    VornSearchError(&m_db, "LOCATION: The positions of text %u are out of order", text);
    positions.clear();
    m_next = -1;
    return false;
  }
  m_next = m_texts.Next(static_cast<uint32_t>(m_next));
  return !positions.empty();
}

// ---- CVornUnitReader -------------------------------------------------------------------

CVornUnitReader::CVornUnitReader(CVornDatabase& db, bool paragraphs)
    : m_decoded(db.GetDecodedUnits(paragraphs)),
      m_data(CVornFile(db, FileCode(paragraphs ? vorn::format::kRowParag : vorn::format::kRowSentence))),
      m_head(db, FileCode(paragraphs ? vorn::format::kRowPargHead : vorn::format::kRowSntcHead)) {}

bool CVornUnitReader::PositionOn(uint32_t text) {
  if (m_text == text && text != 0) return true;
  m_text = 0;
  m_hasData = false;
  if (text == 0) return false;
  // Walk on from where the last text left off when it lies in the same group
  // of 32 texts; else start at the group's entry in the head file.
  if (!m_walkValid || text < m_walkText || text / kUnitHeadGroup != m_walkText / kUnitHeadGroup) {
    if (text >= kUnitHeadGroup) {
      const uint32_t group = text / kUnitHeadGroup;
      constexpr uint32_t kEntry = vorn::format::kUnitHeadEntryBytes;
      uint8_t entry[kEntry];
      if (m_head.ReadAt(uint64_t{kEntry} * (group - 1), entry, kEntry) != kEntry) return false;
      m_walkOffset = vorn::format::GetU24(entry);
      m_walkText = kUnitHeadGroup * group;
    } else {
      m_walkOffset = 0;
      m_walkText = 1;
    }
    m_walkValid = true;
  }
  m_data.Seek(m_walkOffset);
  for (;;) {
    uint8_t length8 = 0;
    if (!m_data.TakeU8(length8)) {
      m_walkValid = false;
      return false;
    }
    uint32_t length = 0;
    bool hasData = length8 != vorn::format::kUnitNoData;
    if (length8 == vorn::format::kUnitLong) {
      uint16_t length16 = 0;
      if (!m_data.TakeU16(length16)) {
        m_walkValid = false;
        return false;
      }
      length = length16;
    } else if (hasData) {
      length = length8;
    }
    if (m_walkText == text) {
      const uint8_t* bytes = hasData && length > 0 ? m_data.Take(length) : nullptr;
      if (hasData && length > 0 && bytes == nullptr) {
        m_walkValid = false;
        return false;
      }
      // Read in place: the reader's bytes stay until its next Take, which
      // only the walk to another text makes.
      m_bytes = bytes;
      m_size = bytes != nullptr ? length : 0;
      m_hasData = m_size > 0;
      m_walkText = text + 1;
      m_walkOffset = m_data.Tell();
      m_text = text;
      m_pos = 0;
      m_lastPosition = 0xFFFFFFFFu;
      return true;
    }
    m_data.Seek(m_data.Tell() + length);
    ++m_walkText;
    m_walkOffset = m_data.Tell();
  }
}

bool CVornUnitReader::GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field) {
  if (m_decoded != nullptr) return m_decoded->GetUnit(text, position, unit, field, m_cursor);
  unit = 0;
  field = 0;
  if (!PositionOn(text) || !m_hasData) return false;
  if (m_lastPosition == 0xFFFFFFFFu || position < m_lastPosition) {
    m_field = m_bytes[0];
    m_pos = 1;
    m_units = 0;
    m_words = 0;
  }
  m_lastPosition = position;
  while (m_words < position && m_pos < m_size) {
    const uint8_t b = m_bytes[m_pos++];
    if (b == vorn::format::kUnitLong) {
      if (m_pos + 2 > m_size) break;
      m_words += GetU16(m_bytes + m_pos);
      m_pos += 2;
      ++m_units;
    } else if (b == vorn::format::kUnitEmpty) {
      ++m_units;
    } else if (b == vorn::format::kUnitFieldMark) {
      if (m_pos >= m_size) break;
      m_field = m_bytes[m_pos++];
    } else {
      m_words += b;
      ++m_units;
    }
  }
  unit = std::min<uint32_t>(m_units, 0xFFFF);
  field = m_field;
  return true;
}

// ---- VornDecodedUnits ------------------------------------------------------------------

VornDecodedUnits::VornDecodedUnits(const std::vector<uint8_t>& file) {
  const uint8_t* const data = file.data();
  const size_t size = file.size();
  // The zeros after the last text (a long length of 0 each) end the texts:
  // where they begin is found once, so that a damaged file of zeros with
  // something after them costs one pass, not one pass per zero.
  const size_t trailingZeros = static_cast<size_t>(
      std::find_if(file.rbegin(), file.rend(), [](uint8_t b) { return b != 0; }) - file.rbegin());
  const size_t zerosFrom = size - trailingZeros;
  size_t at = 0;
  while (at < size) {
    if (data[at] == vorn::format::kUnitLong && at >= zerosFrom) break;
    const uint8_t length8 = data[at++];
    Text text;
    text.begin = static_cast<uint32_t>(m_ends.size());
    size_t length = 0;
    if (length8 == vorn::format::kUnitLong) {
      if (at + 2 > size) break;
      length = GetU16(data + at);
      at += 2;
    } else if (length8 != vorn::format::kUnitNoData) {
      length = length8;
    }
    if (length > size - at) break;  // cut short: the walk fails there as well
    if (length > 0) Decode(data + at, length, text);
    at += length;
    m_texts.push_back(text);
  }
}

void VornDecodedUnits::Decode(const uint8_t* bytes, size_t size, Text& text) {
  // The walk of CVornUnitReader::GetUnit over all of the text's data.
  text.hasData = true;
  uint8_t field = bytes[0];
  text.firstField = field;
  uint32_t words = 0;
  for (size_t pos = 1; pos < size;) {
    const uint8_t b = bytes[pos++];
    if (b == vorn::format::kUnitLong) {
      if (pos + 2 > size) break;
      words += GetU16(bytes + pos);
      pos += 2;
    } else if (b == vorn::format::kUnitFieldMark) {
      if (pos >= size) break;
      field = bytes[pos++];
      continue;
    } else if (b != vorn::format::kUnitEmpty) {
      words += b;
    }
    m_ends.push_back(words);
    m_fields.push_back(field);
  }
  text.lastField = field;
  text.count = static_cast<uint32_t>(m_ends.size()) - text.begin;
}

namespace {

// The first end in [from, end) that reaches `position` (the ends ascend),
// `from` being at or before it: a step a unit for the next few units (hits
// of a word often fall in the same or the next units), then a doubling
// stride and a search within the last stride.
const uint32_t* ForwardTo(const uint32_t* from, const uint32_t* end, uint32_t position) {
  constexpr int kSteps = 4;
  for (int i = 0; i < kSteps; ++i, ++from) {
    if (from == end || *from >= position) return from;
  }
  // *(from - 1) < position: the answer lies after `below`.
  const uint32_t* below = from - 1;
  size_t stride = 1;
  while (static_cast<size_t>(end - below) > stride && below[stride] < position) {
    below += stride;
    stride *= 2;
  }
  const uint32_t* const last = static_cast<size_t>(end - below) > stride ? below + stride + 1 : end;
  return std::lower_bound(below + 1, last, position);
}

}  // namespace

bool VornDecodedUnits::GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field) const {
  Cursor none;
  return GetUnit(text, position, unit, field, none);
}

bool VornDecodedUnits::GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field,
                               Cursor& cursor) const {
  unit = 0;
  field = 0;
  if (text == 0 || text > m_texts.size()) return false;
  const Text& t = m_texts[text - 1];
  if (!t.hasData) return false;
  if (position == 0) {
    field = t.firstField;
    return true;
  }
  // The walk stops at the first unit that brings the words to `position`.
  const uint32_t* const begin = m_ends.data() + t.begin;
  const uint32_t* const end = begin + t.count;
  const uint32_t* at = nullptr;
  if (cursor.text != text || cursor.index > t.count) {
    at = ForwardTo(begin, end, position);  // a text not asked just before: from its start
  } else if (cursor.position <= position) {
    at = ForwardTo(begin + cursor.index, end, position);
  } else {
    // Backwards: the answer is no later than the last one.
    at = std::lower_bound(begin, begin + std::min<uint32_t>(cursor.index + 1, t.count), position);
  }
  const auto k = static_cast<uint32_t>(at - begin);
  cursor = Cursor{text, position, k};
  if (at == end) {
    unit = std::min<uint32_t>(t.count, 0xFFFF);
    field = t.lastField;
  } else {
    unit = std::min<uint32_t>(k + 1, 0xFFFF);
    field = m_fields[t.begin + k];
  }
  return true;
}

}  // namespace vorn::search
