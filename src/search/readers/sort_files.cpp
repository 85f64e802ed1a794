/*
 * Loads the per-text ranks of sort fields into memory and orders result lists by them. SortByKeys
 * fetches one rank column per key through GetSortFile, which makes the reader on demand, and
 * GetRanks, which fills it on demand. The comparisons then touch memory only. Ties stay in the
 * order in which the set gives its texts, so the sorts must remain stable.
 */
#include "search/readers/sort_files.h"

#include <algorithm>

#include "format/file_table.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/results/result_set.h"

namespace vorn::search {

CVornSortFile::CVornSortFile(CVornDatabase& db, unsigned field)
    : CVornFile(db, vorn::format::FileCode(vorn::format::kRowSort, field)) {}

const std::vector<uint32_t>& CVornSortFile::GetRanks() {
  // A failed read also counts as the one call: the ranks stay empty, each text then has rank 0,
  // and the file is not tried again.
  std::call_once(m_once, [this] {
    const int64_t size = GetSize();
    // A text number is below 2^24, so no SORT file holds more ranks.
    if (size <= 0 || size > (int64_t{4} << 24)) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int64_t got = ReadAt(0, bytes.data(), bytes.size());
    if (got <= 0) return;
    // Sized by the bytes really read; an incomplete last rank is dropped, so 10 bytes give 2
    // ranks.
    m_ranks.resize(static_cast<size_t>(got) / 4);
    for (size_t i = 0; i < m_ranks.size(); ++i) m_ranks[i] = vorn::format::GetU32(bytes.data() + 4 * i);
  });
  return m_ranks;
}

uint32_t CVornSortFile::GetSortKey(uint32_t textNo) {
  const std::vector<uint32_t>& ranks = GetRanks();
  return textNo >= 1 && textNo <= ranks.size() ? ranks[textNo - 1] : 0;
}

CVornSortFile& CVornSortFiles::GetSortFile(unsigned field) {
  {
    ReaderWriterLock::ReadGuard guard(m_lock);
    const auto it = m_files.find(field);
    if (it != m_files.end()) return *it->second;
  }
  // Another thread may have made the reader between the two locks, so the slot is tested again.
  // The map holds pointers, so returned references survive later insertions.
  ReaderWriterLock::WriteGuard guard(m_lock);
  auto& slot = m_files[field];
  if (!slot) slot = std::make_unique<CVornSortFile>(m_db, field);
  return *slot;
}

int CVornSortFiles::SortByKey(const CVornRealResultList& set, std::vector<uint32_t>& order, unsigned field) {
  // The mask also clears bit 31, so this form sorts ascending whatever the caller passes.
  return SortByKeys(set, order, {field & 0xFF});
}

int CVornSortFiles::SortByKeys(const CVornRealResultList& set, std::vector<uint32_t>& order,
                               const std::vector<uint32_t>& keys) {
  if (keys.empty()) return 0;
  std::vector<uint32_t> texts = set.GetTexts();
  if (texts.empty()) return 0;
  struct Column {
    const std::vector<uint32_t>* ranks;
    bool descending;
  };
  std::vector<Column> columns;
  for (uint32_t key : keys) {
    columns.push_back({&GetSortFile(key & 0xFF).GetRanks(), (key & VORN_SORT_DESCENDING) != 0});
  }
  const auto rank = [](const std::vector<uint32_t>& ranks, uint32_t text) {
    return text >= 1 && text <= ranks.size() ? ranks[text - 1] : 0u;
  };
  if (columns.size() == 1 && !columns[0].descending) {
    // The common case: one ascending field. Rank and text side by side.
    const std::vector<uint32_t>& ranks = *columns[0].ranks;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(texts.size());
    for (uint32_t t : texts) pairs.emplace_back(rank(ranks, t), t);
    // Only ranks are compared; stability keeps the text order. Texts without a key have rank 0 and
    // so come first here, but last under a descending key.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    order.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) order[i] = pairs[i].second;
    return 1;
  }
  std::stable_sort(texts.begin(), texts.end(), [&](uint32_t a, uint32_t b) {
    for (const Column& c : columns) {
      const uint32_t ra = rank(*c.ranks, a), rb = rank(*c.ranks, b);
      if (ra != rb) return c.descending ? ra > rb : ra < rb;
    }
    return false;
  });
  order = std::move(texts);
  return 1;
}

}  // namespace vorn::search
