#pragma once
// The text-list reader: the stored records of a key in INDEX/WORDTEXT (the
// texts of a word in one field, or in all fields with field 126), following
// the parts INDEX/WRDTXT%02d when the list store is cut into parts, and in
// INDEX/NUMB%04d (the texts of a value of a numeric or date field, keyed by
// value + 1). Layout: docs/formats/textbase.md, "Text lists".
//
// The records of one key are consecutive entries; every record but the last
// has bit 7 of its type set, and the entries after the first carry key + 1.
// A look-up by key finds the first record by its exact key and then takes
// the following entries whatever their keys; a walk over a range of keys
// tells a continuation by the record before it, since in a numeric file
// key + 1 can be a real key.
//
// A reader belongs to one thread. Damaged pages are logged and read as
// "nothing stored".
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "search/readers/file_cache.h"

namespace vorn::search {

// Copies of stored records, back to back. Each record is: u8 type (bit 7 set
// when another record of the list follows), u16 payload length, u32 count,
// for type 3 a u32 base, then the payload.
class CVornRecordList {
 public:
  void Clear() {
    m_bytes.clear();
    m_starts.clear();
  }
  size_t GetCount() const { return m_starts.size(); }
  bool IsEmpty() const { return m_starts.empty(); }
  const uint8_t* GetRecord(size_t i) const { return m_bytes.data() + m_starts[i]; }
  size_t GetRecordSize(size_t i) const {
    return (i + 1 < m_starts.size() ? m_starts[i + 1] : m_bytes.size()) - m_starts[i];
  }
  void Append(const uint8_t* record, size_t size) {
    m_starts.push_back(m_bytes.size());
    m_bytes.insert(m_bytes.end(), record, record + size);
  }

  // The size of the record at `p` from its header (7 + payload, or 11 +
  // payload for type 3), or 0 when it does not fit in `available` bytes.
  static size_t RecordExtent(const uint8_t* p, size_t available);

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<size_t> m_starts;
};

class CVornTextListFile : public CVornFile {
 public:
  // The word lists (INDEX/WORDTEXT), whose head the database holds.
  explicit CVornTextListFile(CVornDatabase& db);
  // The value lists of numeric or date field `field` (INDEX/NUMB%04d).
  CVornTextListFile(CVornDatabase& db, unsigned field);

  // Copies of the stored records of `key`, in order, into `out` (emptied
  // first). Returns the number of records; 0 for key 0, a key not stored, or
  // a file that cannot be read.
  size_t ReadRecords(uint32_t key, CVornRecordList& out);

  // Visits, in ascending key order, every list whose key lies in
  // [low, high] with its records; stops early when `visit` returns false.
  // 1 when the walk ran, 0 when the file cannot be read or is damaged.
  int ScanRange(uint32_t low, uint32_t high, const std::function<bool(uint32_t, const CVornRecordList&)>& visit);

 private:
  struct Head {
    std::shared_ptr<const std::vector<uint8_t>> keep;  // a cached head page
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t entries = 0;
    uint32_t FirstKey(uint32_t i) const;
    uint16_t Page(uint32_t i) const;
    // The last entry whose first key is not above `key`, or -1.
    int64_t Find(uint32_t key) const;
  };
  struct Page {
    std::vector<uint8_t> bytes;
    uint32_t entries = 0;
    uint32_t Key(uint32_t j) const;
    // The extent of entry j's record; 0 when damaged.
    size_t Record(uint32_t j, const uint8_t*& p) const;
  };

  // The head of the file of `code` (the database's copy for WORDTEXT).
  bool LoadHead(uint32_t code, Head& head);
  bool LoadPage(const Head& head, uint32_t index, Page& page);
  // Resolves the part files: the head and file code that hold `key`.
  bool HeadFor(uint32_t key, Head& head, uint32_t& code);
  // Walks one file (a part, or the whole store). False when the visitor
  // stopped the walk or the file is damaged (then `damaged` is set).
  bool Walk(const Head& head, uint32_t code, uint32_t low, uint32_t high,
            const std::function<bool(uint32_t, const CVornRecordList&)>& visit, bool& damaged);
  void Damaged(const char* what);

  bool m_numeric;
  uint32_t m_baseCode;
};

}  // namespace vorn::search
