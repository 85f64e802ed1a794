/*
 * Stores record keys in numbered slots of fixed-size blocks and afterwards builds an index from
 * the first key of each block. AddRecordKey draws ascending entry numbers, from which file, block
 * and slot follow; one block is held in memory and written when an entry falls into another. A
 * block begins with its used length, then a table of 16-bit record offsets by slot, then the
 * records. Close writes the last block before the index is built.
 */
#include "index/textbase/record_keys.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace vorn::textbase {

using format::GetU16;
using format::PutU16;

namespace {
// The leading characters two keys share, as a record stores it: only when
// both agree in their first four bytes (a shorter key's end counts).
uint32_t SharedPrefix(const std::string& a, std::string_view b) {
  // "abcd1" and "abcd2" share 4, "abc" and "abd" share 0 because they differ within the first four
  // bytes, and two keys "ab" share 2 because both end together.
  for (size_t i = 0; i < 4; ++i) {
    const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (ca != cb) return 0;
    if (ca == 0) break;
  }
  size_t n = 0;
  const size_t limit = std::min({a.size(), b.size(), size_t{255}});
  while (n < limit && a[n] == b[n]) ++n;
  return static_cast<uint32_t>(n);
}
}  // namespace

void RecordKeyStore::WriteBlock() {
  if (!m_haveBlock) return;
  m_out.WriteAt(static_cast<uint64_t>(m_blockNumber) * kEntryBlockBytes, m_block.data(), m_block.size());
  m_haveBlock = false;
}

void RecordKeyStore::LoadBlockOf(uint32_t entry) {
  const uint32_t file = EntryFile(entry);
  const uint32_t block = EntryBlock(entry);
  if (m_haveBlock && m_file == file && m_blockNumber == block) return;
  // Must come before the file is switched, as the held block belongs to the file that is still
  // open.
  WriteBlock();
  if (m_fileOpen && file != m_file) {
    m_out.Close();
    m_fileOpen = false;
  }
  if (!m_fileOpen) {
    const uint32_t code = FileCode(kRowEntry, file);
    m_out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
    m_fileOpen = true;
    m_file = file;
  }
  // Blocks are taken in order, so a new block is always a fresh, empty one.
  m_blockNumber = block;
  m_block.assign(kEntryBlockBytes, 0);
  // The used length starts behind the slot table, so this value also marks a block without
  // records.
  PutU16(m_block.data(), kEntryBlockEmpty);
  m_haveBlock = true;
}

uint32_t RecordKeyStore::AddRecordKey(std::string_view key) {
  // The cut at a NUL is needed because the stored record ends with one; find returns npos when
  // there is none, and the minimum then gives the length limit.
  key = key.substr(0, std::min(key.find('\0'), kMaxRecordKey));
  uint32_t entry = m_entry;
  uint32_t shared = 0;
  for (;;) {
    ++entry;
    if (entry >= 0xFFFFFF) Fatal(m_files.Sink(), kLevelFatal, "Error: overflow of maximum record key number\n");
    shared = 0;
    // Sharing needs the directly preceding entry in the same block. The first slot of a block, or
    // an entry reached by skipping slots, stores its key whole.
    if (EntrySlot(entry) != 0 && entry == m_previousEntry + 1) shared = SharedPrefix(m_previous, key);
    // The 2 covers the shared-length byte and the closing zero.
    const uint32_t needed = 2 + static_cast<uint32_t>(key.size()) - shared;
    // The entry may belong to a block that is not loaded yet; such a block counts as empty.
    const bool same_block = m_haveBlock && m_file == EntryFile(entry) && m_blockNumber == EntryBlock(entry);
    const uint32_t used = same_block ? GetU16(m_block.data()) : kEntryBlockEmpty;
    // If entry 37 does not fit, the number is raised to 255 and the next round tries 256, the
    // start of the next block.
    if (used + needed <= kEntryBlockBytes) break;
    // No room in this block: its remaining slots stay empty.
    entry |= 0xFF;
  }
  LoadBlockOf(entry);
  const uint32_t used = GetU16(m_block.data());
  // The first record of a block shares nothing, so its full key is kept for the index.
  if (used == kEntryBlockEmpty) m_firstKeys.emplace_back(static_cast<uint16_t>(m_blockNumber), std::string(key));
  uint8_t* record = m_block.data() + used;
  record[0] = static_cast<uint8_t>(shared);
  std::memcpy(record + 1, key.data() + shared, key.size() - shared);
  record[1 + key.size() - shared] = 0;
  PutU16(m_block.data() + 2 + 2 * EntrySlot(entry), static_cast<uint16_t>(used));
  PutU16(m_block.data(), static_cast<uint16_t>(used + 2 + key.size() - shared));
  m_entry = entry;
  m_previous.assign(key);
  m_previousEntry = entry;
  return entry;
}

void RecordKeyStore::BuildEntryKey() {
  m_files.Sink().Status("Pass 1 - Creating alphabetic record index\n");
  const size_t rows = m_firstKeys.size();
  const size_t row_blocks = (rows + kEntryKeyRowsPerBlock - 1) / kEntryKeyRowsPerBlock;
  // The index key ends at the first comma or tab, or at the row's key length.
  auto make_row = [](uint8_t* row, uint16_t number, const std::string& key) {
    PutU16(row, number);
    PutU16(row + 2, 0);
    size_t n = 0;
    while (n < key.size() && n < format::kEntryKeyRowKey && key[n] != ',' && key[n] != '\t') ++n;
    std::memcpy(row + 4, key.data(), n);
    row[4 + n] = 0;
  };
  const uint32_t code = FileCode(kRowEntryKey);
  OutputFile out(m_files.Sink());
  out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  std::vector<uint8_t> block(format::kBlockBytes, 0);
  if (row_blocks > 1) {
    // The top block: every k-th row (k = number of row blocks), numbered by
    // its running block count.
    size_t slot = 0;
    // There are at most row_blocks times kEntryKeyRowsPerBlock rows, so stepping by row_blocks
    // picks no more than fit into one block.
    for (size_t r = 0; r < rows && slot < kEntryKeyRowsPerBlock; r += row_blocks, ++slot) {
      make_row(block.data() + slot * kEntryKeyRow, static_cast<uint16_t>(r & 0x7FFF), m_firstKeys[r].second);
    }
    out.Append(block.data(), block.size());
  }
  int last_percent = -1;
  for (size_t r = 0; r < rows; ++r) {
    if (r % kEntryKeyRowsPerBlock == 0) std::fill(block.begin(), block.end(), 0);
    // The high bit sets rows that name a block of stored keys apart from those of the top block,
    // where it is masked off.
    make_row(block.data() + (r % kEntryKeyRowsPerBlock) * kEntryKeyRow,
             static_cast<uint16_t>(0x8000u | m_firstKeys[r].first), m_firstKeys[r].second);
    // The last block goes out even when partly filled; its unused rows are zeros.
    if (r % kEntryKeyRowsPerBlock == kEntryKeyRowsPerBlock - 1 || r + 1 == rows) out.Append(block.data(), block.size());
    const int percent = static_cast<int>((r + 1) * 100 / rows);
    if (percent != last_percent) {
      m_files.Sink().Progress(percent);
      last_percent = percent;
    }
  }
  out.Close();
}

void RecordKeyStore::Close() {
  if (m_closed) return;
  m_closed = true;
  WriteBlock();
  if (m_fileOpen) m_out.Close();
  m_fileOpen = false;
  if (!m_firstKeys.empty()) BuildEntryKey();
}

}  // namespace vorn::textbase
