#include "search/readers/word_index.h"

#include <cstring>
#include <vector>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/search_log.h"

namespace vorn::search {

namespace {
using vorn::format::kBlockBytes;
using vorn::format::kTableSection0Lengths;
using vorn::format::kTableSection1Lengths;
}  // namespace

uint32_t CVornWordIndex::Lookup(std::string_view word, unsigned field) const {
  if (word.empty() || word.size() > kTableSection1Lengths) return 0;
  if (m_db.GetHash() != vorn::format::kPreloadHash) return 0;
  if (m_db.GetTableRowLength() == 0) return 0;
  uint8_t lowest = 0xFF, highest = 0;
  for (char c : word) {
    const auto b = static_cast<uint8_t>(c);
    lowest = std::min(lowest, b);
    highest = std::max(highest, b);
  }
  if (lowest < m_db.GetLowestLetter() || highest > m_db.GetHighestLetter()) return 0;
  for (int table = word.size() <= kTableSection0Lengths ? 0 : 1; table < 2; ++table) {
    const int64_t index = Search(table, word, lowest, highest);
    if (index < 0) continue;
    const uint16_t number = ReadWordNumber(static_cast<uint32_t>(index), static_cast<unsigned>(word.size()), table == 0);
    return m_db.MakeWordCode(vorn::format::WordCode(m_db.HashName(word), number), field);
  }
  return 0;
}

int64_t CVornWordIndex::Search(int table, std::string_view word, uint8_t lowest, uint8_t highest) const {
  const unsigned n = static_cast<unsigned>(word.size());
  const int32_t* row = m_db.GetTableRow(table, n);
  if (row == nullptr) return -1;
  const unsigned lo = m_db.GetLowestLetter();
  const unsigned hiIndex = highest - lo;
  const unsigned lastChar = m_db.GetHighestLetter() - lo;
  const int32_t lengthStart = row[0];
  const int32_t start = row[hiIndex];
  if (lengthStart < 0 || start < 0) return -1;
  // The words of this length end where the next length with words begins
  // (the tables carry that start back into empty rows), or at the end of the
  // file. Within the length, the words whose highest byte is `highest` end
  // where the next byte's group begins.
  CVornFile words(m_db, vorn::format::FileCode(vorn::format::kRowWords));
  int64_t lengthEnd = -1;
  const int32_t* next = table == 0 ? (n < kTableSection0Lengths ? m_db.GetTableRow(0, n + 1) : m_db.GetTableRow(1, 1))
                                   : (n < kTableSection1Lengths ? m_db.GetTableRow(1, n + 1) : nullptr);
  if (next != nullptr && next[0] >= 0) lengthEnd = next[0];
  if (lengthEnd < 0) lengthEnd = words.GetSize();
  if (lengthEnd < 0) {
    VornSearchError(&m_db, "FWRDTREE: Can't read block (Filetype = %d)", table);
    return -1;
  }
  int64_t end = hiIndex < lastChar ? row[hiIndex + 1] : lengthEnd;
  if (end < 0 || end > lengthEnd) end = lengthEnd;
  if (start >= end || start < lengthStart) return -1;

  const uint32_t perBlock =
      vorn::format::WordsPerBlock(static_cast<unsigned>(table), n, static_cast<unsigned>(m_db.GetTableFieldCount()));
  if (perBlock == 0) return -1;
  const int64_t firstIndex = vorn::format::WordsEntryAt(start, lengthStart, n, perBlock);
  const int64_t endIndex = vorn::format::WordsEntriesBefore(end, lengthStart, n, perBlock);
  std::vector<uint8_t> block(kBlockBytes);
  int64_t loaded = -1;
  for (int64_t i = firstIndex; i < endIndex; ++i) {
    const int64_t blockIndex = i / perBlock;
    const int64_t slot = i % perBlock;
    if (blockIndex != loaded) {
      const int64_t blockOffset = lengthStart + blockIndex * kBlockBytes;
      if (words.ReadAt(static_cast<uint64_t>(blockOffset), block.data(), kBlockBytes) != kBlockBytes) {
        VornSearchError(&m_db, "FWRDTREE: Can't read block (Filetype = %d)", table);
        return -1;
      }
      loaded = blockIndex;
    }
    const uint8_t* entry = block.data() + slot * n;
    if (entry[0] == 0) {
      // A zero entry ends the words of a block; the group may go on in the
      // next block only when this block was full, which it was not.
      return -1;
    }
    if (std::memcmp(entry, word.data(), n) == 0) return i;
    // Words of a group ascend by their lowest byte: once past the word's,
    // it is not there.
    uint8_t entryLowest = 0xFF;
    for (unsigned k = 0; k < n; ++k) entryLowest = std::min(entryLowest, entry[k]);
    if (entryLowest > lowest) return -1;
  }
  return -1;
}

uint16_t CVornWordIndex::ReadWordNumber(uint32_t index, unsigned length, bool inTableSection) const {
  const int32_t* row = m_db.GetTableRow(inTableSection ? 0 : 1, length);
  CVornFile* treeNos = m_db.GetTreeNosFile();
  if (row == nullptr || treeNos == nullptr) return 0;
  const int32_t base = row[m_db.GetTableRowLength() - 1];
  if (base < 0) return 0;
  const uint64_t offset = static_cast<uint64_t>(base) + 2ull * index;
  uint8_t bytes[2];
  if (treeNos->ReadAt(offset, bytes, 2) != 2) {
    VornSearchError(&m_db, "FTREENOS: Cannot read segment %u", static_cast<unsigned>(offset / kBlockBytes));
    return 0;
  }
  return vorn::format::GetU16(bytes);
}

}  // namespace vorn::search
