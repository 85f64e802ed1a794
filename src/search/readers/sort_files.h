#pragma once
// The sort orders of a textbase: INDEX/SORT%04x holds, for each text, its
// rank under one sort field (1 for the smallest key, equal keys sharing a
// rank, 0 = the text has no key). Layout: docs/formats/textbase.md, "Sort
// orders". Result lists read in a sort field's order are sorted with these.
//
// Sorting is stable: texts of equal rank keep ascending text numbers, so a
// page of a sorted list is the same every time it is asked for.
//
// Threads: the readers are made on first use under the set's writer lock and
// read whole on first use (once, under a lock); afterwards any number of
// threads read them at once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "search/readers/file_cache.h"
#include "support/util/reader_writer_lock.h"

namespace vorn::search {

class CVornRealResultList;

class CVornSortFile : public CVornFile {
 public:
  CVornSortFile(CVornDatabase& db, unsigned field);

  // The rank of a text (0 when it has none, or the file cannot be read).
  uint32_t GetSortKey(uint32_t textNo);
  // Every rank, index = text - 1 (read on first use and kept).
  const std::vector<uint32_t>& GetRanks();

 private:
  std::once_flag m_once;
  std::vector<uint32_t> m_ranks;
};

class CVornSortFiles {
 public:
  explicit CVornSortFiles(CVornDatabase& db) : m_db(db) {}
  CVornSortFiles(const CVornSortFiles&) = delete;
  CVornSortFiles& operator=(const CVornSortFiles&) = delete;

  // The reader of a field's SORT file, made on first use.
  CVornSortFile& GetSortFile(unsigned field);
  uint32_t GetSortKey(unsigned field, uint32_t textNo) { return GetSortFile(field).GetSortKey(textNo); }

  // `order` := the set's texts in ascending order of the field's ranks (equal
  // ranks in ascending text order). 1; 0 for an empty set (order unchanged).
  int SortByKey(const CVornRealResultList& set, std::vector<uint32_t>& order, unsigned field);
  // The same over several fields: each key is a field number, with bit 31
  // set for descending; equal ranks fall through to the next key, then to
  // ascending text numbers. 1; 0 for an empty set or no keys.
  int SortByKeys(const CVornRealResultList& set, std::vector<uint32_t>& order, const std::vector<uint32_t>& keys);

 private:
  CVornDatabase& m_db;
  ReaderWriterLock m_lock{"CVornSortFiles"};
  std::map<unsigned, std::unique_ptr<CVornSortFile>> m_files;
};

}  // namespace vorn::search
