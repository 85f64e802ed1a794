/*
 * Writes two kinds of per-field file and supplies the byte-wise comparison by sort value.
 * SortOrderWriter gathers ranks in memory and creates its file only in Close. DictionaryWriter
 * creates its file at once, leaves room for the head, and fills one block at a time; the head is
 * kept in memory and written over that room in Close. Words must reach Add already sorted, since
 * nothing here sorts them.
 */
#include "index/textbase/orders.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace vorn::textbase {

using format::PutU16;
using format::PutU32;

void SortOrderWriter::SetRank(uint32_t text, uint32_t rank) {
  // Numbers start at 1 and index the vector at text - 1; 0 or a number above the limit is dropped
  // without a message.
  if (text == 0 || text > format::kMaxTextNumber) return;
  // Texts skipped on the way up get 0, which means no key.
  if (m_ranks.size() < text) m_ranks.resize(text, 0);
  m_ranks[text - 1] = rank;
}

void SortOrderWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  size_t used = m_ranks.size();
  while (used > 0 && m_ranks[used - 1] == 0) --used;
  // Rounds up: with 1024 ranks to a page, 1025 used ranks take two pages. With no rank at all the
  // file is still created, but empty.
  const size_t pages = (used + kSortPageTexts - 1) / kSortPageTexts;
  const uint32_t code = FileCode(kRowSort, m_field);
  OutputFile out(m_files.Sink());
  out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  std::vector<uint8_t> page(4 * kSortPageTexts);
  for (size_t p = 0; p < pages; ++p) {
    std::fill(page.begin(), page.end(), 0);
    for (size_t i = 0; i < kSortPageTexts; ++i) {
      const size_t t = p * kSortPageTexts + i;
      // The last page may reach past the vector; those slots keep the zeros from the fill.
      if (t < m_ranks.size()) PutU32(page.data() + 4 * i, m_ranks[t]);
    }
    out.Append(page.data(), page.size());
  }
  out.Close();
}

SortTable IdentitySortTable() {
  SortTable t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  return t;
}

int CompareBySortTable(const SortTable& table, std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
    const int va = table[static_cast<unsigned char>(a[i])];
    const int vb = table[static_cast<unsigned char>(b[i])];
    if (va != vb) return va - vb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------

DictionaryWriter::DictionaryWriter(TextbaseFiles& files, unsigned field)
    : m_files(files), m_out(files.Sink()), m_block(kDictBlockBytes, 0) {
  const uint32_t code = FileCode(kRowDict, field);
  m_out.Attach(files.CreateTextbaseFile(code, false), files.BuildTextbasePath(code));
  // Holds the place of the head, whose block count and shift are known only at the end.
  m_out.AppendZeros(kDictHeadBytes);
}

// Writes the block at full size, zero tail included. Forgetting the previous word keeps prefix
// sharing inside one block, so a block can be decoded without the one before it.
void DictionaryWriter::FlushBlock() {
  if (m_used == 0) return;
  m_out.Append(m_block.data(), m_block.size());
  std::fill(m_block.begin(), m_block.end(), 0);
  m_used = 0;
  m_lastRecord = -1;
  m_previous.clear();
}

void DictionaryWriter::StartBlock(std::string_view first_word) {
  if (m_blocks >= kDictMaxBlocks) {
    Fatal(m_files.Sink(), kLevelFatal, "Alphabet header overflow\n");
  }
  const uint32_t index = m_blocks >> m_shift;
  if (index >= kDictHeadEntries) {
    // The head is full: merge pairs of entries and let each stand for twice
    // as many blocks.
    if (m_shift + 1 > kDictMaxShift) Fatal(m_files.Sink(), kLevelFatal, "Alphabet header divisor overflow\n");
    // A pair keeps the prefix of its first entry and the sum of both word counts; with an odd
    // number, the last entry stays alone. Five entries become three, and block 5 then falls under
    // entry 5 >> 1 = 2.
    std::vector<HeadEntry> merged((m_head.size() + 1) / 2);
    for (size_t i = 0; i < m_head.size(); ++i) {
      if (i % 2 == 0) merged[i / 2].prefix = m_head[i].prefix;
      merged[i / 2].words += m_head[i].words;
    }
    m_head = std::move(merged);
    ++m_shift;
  }
  // Only the first block of a group opens an entry. At shift 1, block 6 opens entry 3 and block 7
  // joins it.
  if ((m_blocks >> m_shift) >= m_head.size()) {
    HeadEntry e;
    std::memcpy(e.prefix.data(), first_word.data(), std::min<size_t>(4, first_word.size()));
    m_head.push_back(e);
  }
  ++m_blocks;
}

void DictionaryWriter::Add(std::string_view word, uint32_t texts) {
  std::string stored;
  word = word.substr(0, word.find('\0'));
  if (!word.empty() && word[0] == '=') {
    stored.assign(word.substr(1));
    stored.push_back('=');
  } else {
    stored.assign(word);
  }
  // The size is not tested again after a flush, so this cap has to keep a single record within an
  // empty block.
  if (stored.size() > kDictBlockBytes - 8) stored.resize(kDictBlockBytes - 8);
  uint32_t shared = 0;
  if (m_lastRecord >= 0) {
    // The shared length is stored in one byte, hence the limit of 255.
    const size_t limit = std::min({m_previous.size(), stored.size(), size_t{255}});
    while (shared < limit && m_previous[shared] == stored[shared]) ++shared;
  }
  uint32_t size = format::kDictRecordHeader + static_cast<uint32_t>(stored.size()) - shared + 1;
  // The word moves to a new block as its first record, so it must be stored whole and its size
  // worked out again without sharing.
  if (m_lastRecord >= 0 && m_used + size > kDictBlockBytes) {
    FlushBlock();
    shared = 0;
    size = format::kDictRecordHeader + static_cast<uint32_t>(stored.size()) + 1;
  }
  if (m_used == 0) StartBlock(stored);
  uint8_t* r = m_block.data() + m_used;
  PutU32(r, texts);
  PutU16(r + 4, 0);
  r[6] = static_cast<uint8_t>(shared);
  std::memcpy(r + format::kDictRecordHeader, stored.data() + shared, stored.size() - shared);
  r[format::kDictRecordHeader + stored.size() - shared] = 0;
  // The previous record learns where its successor starts only now. The last record of a block
  // keeps 0 there.
  if (m_lastRecord >= 0) PutU16(m_block.data() + m_lastRecord + 4, static_cast<uint16_t>(m_used));
  m_lastRecord = static_cast<int32_t>(m_used);
  m_used += size;
  m_previous = std::move(stored);
  ++m_head.back().words;
}

void DictionaryWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  FlushBlock();
  std::vector<uint8_t> head(kDictHeadBytes, 0);
  PutU32(head.data(), (m_blocks & format::kDictBlocksMask) | (m_shift << format::kDictShiftAt));
  for (size_t i = 0; i < m_head.size(); ++i) {
    uint8_t* e = head.data() + 4 + 6 * i;
    std::memcpy(e, m_head[i].prefix.data(), 4);
    PutU16(e + 4, static_cast<uint16_t>(m_head[i].words));
  }
  m_out.WriteAt(0, head.data(), head.size());
  m_out.Close();
}

}  // namespace vorn::textbase
