/*
 * Reads all words of the table's section 0 into memory and offers them in two orders. The
 * constructor reads length by length in file order, then sorts the word entries while the word
 * bytes stay where they were read. WithPrefix searches the sorted order; OfLength walks the file
 * order and uses m_fileOrder to get back to the sorted entries. Nothing changes after
 * construction, so the pointers handed out last as long as the object.
 */
#include "search/readers/sorted_words.h"

#include <algorithm>
#include <numeric>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/limits.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/file_cache.h"
#include "search/readers/search_log.h"

namespace vorn::search {

namespace {

constexpr int64_t kBlock = vorn::format::kBlockBytes;
using vorn::format::kTableSection0Lengths;

}  // namespace

// m_lengthBegin has one slot past the last length, so that the end of length n can be read as the
// start of n + 1 for the last length too.
SortedTableWords::SortedTableWords(CVornDatabase& db)
    : m_tableFields(db.GetTableFieldCount()),
      m_fieldBytes(static_cast<size_t>((db.GetTableFieldCount() + 7) / 8)),
      m_lengthBegin(kTableSection0Lengths + 2, 0),
      m_numbers(kTableSection0Lengths + 1) {
  if (db.GetTableRowLength() == 0) {
    m_valid = false;
    return;
  }
  for (unsigned length = 1; length <= kTableSection0Lengths && m_valid; ++length) {
    m_lengthBegin[length] = static_cast<uint32_t>(m_words.size());
    m_valid = ReadLength(db, length);
  }
  m_lengthBegin[kTableSection0Lengths + 1] = static_cast<uint32_t>(m_words.size());
  if (!m_valid) return;
  // Sort an index, then lay the words and their field bits out in order.
  std::vector<uint32_t> order(m_words.size());
  std::iota(order.begin(), order.end(), 0u);
  // string_view compares bytes as unsigned values, so bytes from 0x80 up sort after ASCII.
  // WithPrefix searches with the same comparison and depends on this order.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return Text(m_words[a]) < Text(m_words[b]);
  });
  std::vector<Word> words;
  std::vector<uint32_t> fieldsAt;
  words.reserve(order.size());
  fieldsAt.reserve(order.size());
  for (uint32_t i : order) {
    words.push_back(m_words[i]);
    fieldsAt.push_back(m_fieldsAt[i]);
  }
  m_words = std::move(words);
  m_fieldsAt = std::move(fieldsAt);
  // This inverts the sort permutation. File order c, a, b gives order = {1, 2, 0} and m_fileOrder
  // = {2, 0, 1}: the first word of the file, c, is now at index 2.
  m_fileOrder.resize(order.size());
  for (uint32_t sorted = 0; sorted < order.size(); ++sorted) m_fileOrder[order[sorted]] = sorted;
}

// Appends the words of length n to m_words, still in file order. A length without words is a
// success; only an unreadable block returns false and makes the table invalid.
bool SortedTableWords::ReadLength(CVornDatabase& db, unsigned n) {
  const int32_t* row = db.GetTableRow(0, n);
  const unsigned rowLength = db.GetTableRowLength();
  if (row == nullptr || row[rowLength - 1] < 0 || row[0] < 0) return true;  // no words of this length
  CVornFile file(db, vorn::format::FileCode(vorn::format::kRowWords));
  const int64_t lengthStart = row[0];
  const int32_t* next = n < kTableSection0Lengths ? db.GetTableRow(0, n + 1) : db.GetTableRow(1, 1);
  // A length's blocks end where the next length's begin, or at the file's end when the next row
  // gives no start.
  int64_t lengthEnd = next != nullptr && next[0] >= 0 ? next[0] : file.GetSize();
  if (lengthEnd <= lengthStart) return true;
  const uint32_t perBlock = vorn::format::WordsPerBlock(0, n, static_cast<unsigned>(m_tableFields));
  if (perBlock == 0) return true;
  // The field bits follow the space for perBlock words and one more byte: 100 words of 5 bytes put
  // them at offset 501.
  const int64_t bitmapStart = static_cast<int64_t>(perBlock) * n + 1;
  CVornFile* treeNos = db.GetTreeNosFile();
  const int64_t numbersAt = row[rowLength - 1];
  std::vector<uint8_t> block(static_cast<size_t>(kBlock));
  std::vector<uint16_t>& numbers = m_numbers[n];
  for (int64_t offset = lengthStart; offset < lengthEnd; offset += kBlock) {
    if (file.ReadAt(static_cast<uint64_t>(offset), block.data(), static_cast<size_t>(kBlock)) != kBlock) {
      VornSearchError(&db, "FWLDCARD: Cannot read segment %lld", static_cast<long long>(offset / kBlock));
      return false;
    }
    const int64_t blockIndex = (offset - lengthStart) / kBlock;
    for (int64_t slot = 0; slot < perBlock && slot * n + n <= kBlock; ++slot) {
      const uint8_t* entry = block.data() + slot * n;
      if (entry[0] == 0) break;  // the rest of the block is empty
      Word word;
      word.at = static_cast<uint32_t>(m_bytes.size());
      // Each block counts as perBlock entries even when it is not full: with 100 per block, slot 3
      // of the third block is entry 203. Entry numbers can therefore have gaps.
      word.entry = static_cast<uint32_t>(blockIndex * perBlock + slot);
      word.length = static_cast<uint8_t>(n);
      word.number = 0;
      m_bytes.insert(m_bytes.end(), entry, entry + n);
      m_fieldsAt.push_back(static_cast<uint32_t>(m_fields.size()));
      for (size_t b = 0; b < m_fieldBytes; ++b) m_fields.push_back(0);
      for (int f = 0; f < m_tableFields; ++f) {
        // The bits are packed across words without padding: with 10 table fields, slot 3 and f = 4
        // give bit 34, which is bit 2 of the fifth bitmap byte. In m_fields each word starts on a
        // byte of its own.
        const int64_t bit = slot * m_tableFields + f;
        const int64_t byte = bitmapStart + bit / 8;
        if (byte < kBlock && (block[static_cast<size_t>(byte)] & (1u << (bit % 8))))
          m_fields[m_fields.size() - m_fieldBytes + static_cast<size_t>(f / 8)] |= static_cast<uint8_t>(1u << (f % 8));
      }
      m_words.push_back(word);
    }
  }
  // The numbers of the length's entries, in one read.
  int64_t entries = 0;
  // The words of this length are the tail of m_words, so the walk goes back until the length
  // changes. The highest entry sets the size, not the word count, because of the gaps.
  for (size_t i = m_words.size(); i-- > 0 && m_words[i].length == n;) entries = std::max<int64_t>(entries, m_words[i].entry + 1);
  numbers.assign(static_cast<size_t>(entries), 0);
  // Numbers that cannot be read stay 0, and the words themselves remain usable.
  if (treeNos != nullptr && numbersAt >= 0 && entries > 0) {
    std::vector<uint8_t> raw(static_cast<size_t>(entries) * 2);
    if (treeNos->ReadAt(static_cast<uint64_t>(numbersAt), raw.data(), raw.size()) == static_cast<int64_t>(raw.size())) {
      for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = vorn::format::GetU16(raw.data() + 2 * i);
    }
  }
  for (size_t i = m_words.size(); i-- > 0 && m_words[i].length == n;) m_words[i].number = numbers[m_words[i].entry];
  return true;
}

bool SortedTableWords::InField(const Word& word, int tableField) const {
  if (tableField < 1 || tableField > m_tableFields) return false;
  // The index comes from the word's address, so `word` must be a reference into m_words, not a
  // copy.
  const size_t index = static_cast<size_t>(&word - m_words.data());
  const int f = tableField - 1;
  return (m_fields[m_fieldsAt[index] + static_cast<size_t>(f / 8)] >> (f % 8)) & 1u;
}

std::pair<const SortedTableWords::Word*, const SortedTableWords::Word*> SortedTableWords::WithPrefix(
    std::string_view prefix) const {
  const Word* begin = m_words.data();
  const Word* end = begin + m_words.size();
  if (prefix.empty()) return {begin, end};
  const Word* first =
      std::lower_bound(begin, end, prefix, [&](const Word& w, std::string_view p) { return Text(w) < p; });
  // From `first` on, the words with the prefix stand together ahead of all others, so their end
  // can be found by bisection.
  const Word* last = std::partition_point(first, end, [&](const Word& w) { return Text(w).substr(0, prefix.size()) == prefix; });
  return {first, last};
}

SortedTableWords::LengthRun SortedTableWords::OfLength(unsigned length) const {
  // After a failed read m_fileOrder is empty although m_lengthBegin may hold counts, so validity
  // is tested before either is used.
  if (!m_valid || length < 1 || length > kTableSection0Lengths) return {};
  const uint32_t begin = m_lengthBegin[length];
  const uint32_t end = m_lengthBegin[length + 1];
  if (end <= begin) return {};
  // Words are read length by length, each length's bytes after the last's.
  return {m_bytes.data() + m_words[m_fileOrder[begin]].at, m_fileOrder.data() + begin, end - begin};
}

uint16_t SortedTableWords::GetNumber(unsigned length, uint32_t entry) const {
  if (length >= m_numbers.size() || entry >= m_numbers[length].size()) return 0;
  return m_numbers[length][entry];
}

}  // namespace vorn::search
