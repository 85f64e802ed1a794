/*
 * Writes the words grouped by length, and within a length by highest and then lowest character,
 * together with an index of where the groups start. The caller begins a length, adds its words in
 * order and goes on to the next; input out of order is fatal. Words and their bucket numbers go
 * out as they come, while the index rows stay in memory until Close writes them.
 */
#include "index/textbase/word_table.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace vorn::textbase {

using format::PutU16;
using format::PutU32;

uint8_t HighestChar(std::string_view word) {
  uint8_t h = 0;
  for (unsigned char c : word) h = std::max<uint8_t>(h, c);
  return h;
}

uint8_t LowestChar(std::string_view word) {
  uint8_t l = 0xFF;
  for (unsigned char c : word) l = std::min<uint8_t>(l, c);
  return l;
}

// Rows start out with the empty entry, so lengths without words need no further work. Raising
// highest to at least lowest keeps the character span at 1 or more.
WordTableWriter::WordTableWriter(TextbaseFiles& files, uint8_t lowest, uint8_t highest, unsigned table_fields)
    : m_files(files),
      m_lowest(lowest),
      m_highest(std::max(lowest, highest)),
      m_tableFields(std::min(table_fields, kMaxTableFields)),
      m_words(files.Sink()),
      m_treenos(files.Sink()),
      m_block(format::kBlockBytes, 0) {
  m_rows.assign(kTableSection0Lengths + kTableSection1Lengths,
                std::vector<uint32_t>(format::TablesRowEntries(m_lowest, m_highest), format::kTablesEmptyEntry));
  const uint32_t words = FileCode(kRowWords);
  const uint32_t treenos = FileCode(kRowTreeNos);
  m_words.Attach(files.CreateTextbaseFile(words, false), files.BuildTextbasePath(words));
  m_treenos.Attach(files.CreateTextbaseFile(treenos, false), files.BuildTextbasePath(treenos));
}

std::vector<uint32_t>& WordTableWriter::Row(unsigned section, unsigned length) {
  return m_rows[(section == 0 ? 0 : kTableSection0Lengths) + length - 1];
}

void WordTableWriter::Refuse(std::string_view word, const char* why) {
  Fatal(m_files.Sink(), kLevelFatal,
        Format("Word table: %s (length %u, section %u, word '%.*s').\n", why, m_length, m_section,
               static_cast<int>(word.size()), word.data()));
}

// Rows are counted from 1 across both sections, so 0 in m_lastRow means none begun yet. With 20
// lengths in section 0, length 3 of section 1 is row 23, and going back to section 0 is refused.
void WordTableWriter::BeginLength(unsigned section, unsigned length) {
  if (m_inLength) EndLength();
  const unsigned limit = section == 0 ? kTableSection0Lengths : kTableSection1Lengths;
  const unsigned row = (section == 0 ? 0 : kTableSection0Lengths) + length;
  if (section > 1 || length == 0 || length > limit || row <= m_lastRow) {
    Fatal(m_files.Sink(), kLevelFatal, Format("Word table: length %u of section %u out of order.\n", length, section));
  }
  m_lastRow = row;
  m_inLength = true;
  m_section = section;
  m_length = length;
  m_perBlock = WordsPerBlock(section, length, m_tableFields);
  m_lengthStart = m_words.Size();
  m_count = 0;
  m_nextChar = 0;
  m_lastHigh = -1;
  m_lastLow = -1;
  std::fill(m_block.begin(), m_block.end(), 0);
}

// The clearing matters beyond the padding: AddWord ORs the field bits in, so bits left from the
// last block would show up as fields of new words.
void WordTableWriter::FlushBlock() {
  m_words.Append(m_block.data(), m_block.size());
  std::fill(m_block.begin(), m_block.end(), 0);
}

void WordTableWriter::AddWord(std::string_view word, uint16_t number, const uint8_t* field_bitmap) {
  if (!m_inLength) Refuse(word, "no length begun");
  if (word.size() != m_length) Refuse(word, "word of another length");
  const int high = HighestChar(word);
  const int low = LowestChar(word);
  if (low < m_lowest || high > m_highest) Refuse(word, "character outside the table's range");
  if (high < m_lastHigh || (high == m_lastHigh && low < m_lastLow)) Refuse(word, "words out of order");
  const uint32_t slot = m_count % m_perBlock;
  const uint64_t offset = format::WordsEntryOffset(m_lengthStart, m_count, m_length, m_perBlock);
  // Every character group from the last one up to this word's starts here.
  std::vector<uint32_t>& row = Row(m_section, m_length);
  // With lowest 'a', a first word whose highest character is 'c' sets entries 0 to 2. If the next
  // highest is 'f', its offset goes into 3 to 5, so a group ends where the following entry points,
  // and an empty group has equal start and end.
  for (unsigned c = m_nextChar; c <= static_cast<unsigned>(high - m_lowest); ++c) row[c] = static_cast<uint32_t>(offset);
  m_nextChar = std::max(m_nextChar, static_cast<unsigned>(high - m_lowest) + 1);
  m_lastHigh = high;
  m_lastLow = low;

  std::memcpy(m_block.data() + slot * m_length, word.data(), m_length);
  if (m_section == 0 && field_bitmap != nullptr) {
    const uint32_t bits = m_perBlock * m_length + 1;  // the bitmaps follow the words and a spare byte
    for (unsigned f = 0; f < m_tableFields; ++f) {
      if (field_bitmap[f >> 3] & (1u << (f & 7))) {
        // The bitmaps are packed without byte alignment: with 10 table fields, slot 2 and f = 3
        // give bit 23, which is mask 0x80 in byte 2.
        const uint32_t bit = slot * m_tableFields + f;
        m_block[bits + (bit >> 3)] |= static_cast<uint8_t>(1u << (bit & 7));
      }
    }
  }
  uint8_t n[2];
  PutU16(n, number);
  m_treenos.Append(n, 2);
  ++m_count;
  if (m_count % m_perBlock == 0) FlushBlock();
}

void WordTableWriter::EndLength() {
  if (!m_inLength) return;
  m_inLength = false;
  if (m_count == 0) return;  // the row stays empty (every entry 0xFFFFFFFF)
  const uint64_t end = format::WordsEntryOffset(m_lengthStart, m_count, m_length, m_perBlock);
  std::vector<uint32_t>& row = Row(m_section, m_length);
  const unsigned span = static_cast<unsigned>(m_highest - m_lowest) + 1;
  for (unsigned c = m_nextChar; c < span; ++c) row[c] = static_cast<uint32_t>(end);
  // The extra last entry is the byte offset of this length's first number in TREENOS: after 5
  // earlier words and 3 of this length, 16 - 6 = 10.
  row[span] = static_cast<uint32_t>(m_treenos.Size() - 2 * static_cast<uint64_t>(m_count));
  if (m_count % m_perBlock != 0) FlushBlock();
}

void WordTableWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  // Must run before the padding below, since it derives the last row's number offset from the size
  // of TREENOS.
  EndLength();
  m_words.Close();
  m_treenos.PadTo(format::kBlockBytes);
  m_treenos.Close();
  const uint32_t code = FileCode(kRowTables);
  OutputFile tables(m_files.Sink());
  tables.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  const uint8_t range[2] = {m_lowest, m_highest};
  tables.Append(range, 2);
  std::vector<uint8_t> bytes;
  // Rows have equal size, so a row's place follows from its index: for 'a' to 'z' a row is 27
  // entries or 108 bytes, and row 20 (from 0) starts at 2 + 20 * 108 = 2162.
  for (const std::vector<uint32_t>& row : m_rows) {
    bytes.resize(row.size() * 4);
    for (size_t i = 0; i < row.size(); ++i) PutU32(bytes.data() + 4 * i, row[i]);
    tables.Append(bytes.data(), bytes.size());
  }
  tables.Close();
}

}  // namespace vorn::textbase
