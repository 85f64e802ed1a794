#pragma once
// CVornRealResultList: a document set, the set of text numbers a search
// yields. Bit t & 0x3FFF of segment t >> 14 stands for text t.
//
// Sets are shared: result-list handles (result_list.h) and the database's
// result-list cache (result_cache.h) hold them, counting their holders. A
// set that has more than one holder, or that the cache holds, is never
// changed: SetAt and the set operations then work on a fresh copy and return
// it (copy on write). A set's contents may be pending: the set of a word is
// read from the word's text lists on first access, and a parked set from its
// file; the first access decodes it once, under the set's lock.
//
// Threads: any number of threads may read one set at once (counts, tests,
// navigation, sorted orders); a change is made only by a sole holder, which
// is one thread. The holder count is atomic.
//
// Saved form (the document-set part of a result-list file): see
// docs/formats/result-list.md.
#include <atomic>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/results/segment_array.h"

namespace vorn::search {

class CVornRecordList;
class CVornResultListCursor;

// Sort keys of result lists: the natural order (ascending text numbers), an
// explicit order kept by the handle, or a sort field (its number in the low
// bits); VORN_SORT_DESCENDING reverses a sort field.
inline constexpr int32_t VORN_SORT_NATURAL = 10000;
inline constexpr int32_t VORN_SORT_EXPLICIT = 10001;
inline constexpr uint32_t VORN_SORT_DESCENDING = 0x80000000u;
inline bool VornIsExplicitKey(int32_t key) {
  return (static_cast<uint32_t>(key) & ~VORN_SORT_DESCENDING) == static_cast<uint32_t>(VORN_SORT_EXPLICIT);
}
inline bool VornIsSortFieldKey(int32_t key) { return key != VORN_SORT_NATURAL && !VornIsExplicitKey(key); }

// Raised when a parked set cannot be read back from its file: the caller's
// result list is lost.
class CVornUserException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CVornRealResultList {
 public:
  static constexpr uint32_t kSegmentBits = 16384;
  static constexpr uint32_t kMaxText = 0xFFFFFE;
  static constexpr int32_t kMagic = 0x1234;
  // Sets of at most this many texts are saved as one list of int32.
  static constexpr int32_t kMaxPlainList = 2046;

  // An empty set of a database (-1: the host's current database).
  explicit CVornRealResultList(int16_t db = -1);
  // A copy of the contents (a pending set is read first), the same word
  // identifier; no holders, not cached.
  CVornRealResultList(const CVornRealResultList& other);
  // The set of one word key: its records are read from the text lists on
  // first access.
  CVornRealResultList(int16_t db, uint32_t wordId);
  // Every text a cursor yields.
  CVornRealResultList(int16_t db, CVornResultListCursor& cursor);
  CVornRealResultList& operator=(const CVornRealResultList&) = delete;
  virtual ~CVornRealResultList();

  // ---- Holders
  void AddRef();
  // One holder less; the last holder of a set the cache does not hold
  // deletes it. 1 when it was the last holder.
  int Release();
  long GetRefCount() const { return static_cast<long>(m_state.load(std::memory_order_acquire) >> 1); }
  bool IsCached() const { return (m_state.load(std::memory_order_acquire) & 1u) != 0; }
  // More than one holder, or held by the cache: changes go to a copy.
  bool IsShared() const;

  // ---- Contents (a pending set is read first)
  int32_t GetCount() const;
  bool IsEmpty() const;
  bool Test(uint32_t doc) const;
  // Natural order: -1 when there is none.
  int32_t First() const;
  int32_t Prev(uint32_t doc) const;
  int32_t Next(uint32_t doc) const;
  int32_t Last() const;
  // The text at position n in ascending order; -1 when out of range.
  int32_t GetNth(int32_t n) const;
  // The position of a text in ascending order; -1 when absent.
  int32_t Rank(uint32_t doc) const;
  // The text at position `index` in the order of `key` (natural or a sort
  // field; descending reads the sorted order from its end); -1.
  int32_t GetAt(int32_t index, int32_t key) const;
  // The position of a text in the order of `key`; -1 when absent.
  int32_t IndexOf(uint32_t doc, int32_t key) const;
  // For each text of `docs`, its position in the order of `key`, or -1.
  void GetPositions(const std::vector<uint32_t>& docs, std::vector<int32_t>& out,
                    int32_t key = VORN_SORT_NATURAL) const;
  // Every text in ascending order.
  std::vector<uint32_t> GetTexts() const;

  // ---- Changes: each returns the set to use from now on (this one, or a
  // new copy without holders when this one is shared). The caller's handle
  // takes the returned set and releases this one.
  CVornRealResultList* SetAt(uint32_t doc, bool add);
  CVornRealResultList* Or(const CVornRealResultList* other);
  CVornRealResultList* And(const CVornRealResultList* other);
  CVornRealResultList* Minus(const CVornRealResultList* other);

  // ---- Records
  // Replaces the contents by the texts of stored records (textbase records
  // of types 2 and 3, saved records of type 0 as well). 0, with the set
  // left empty, when a record is damaged.
  int DecodeRecords(const CVornRecordList& records);
  // The same without emptying the set first (bitmaps are ORed in).
  int AddRecords(const CVornRecordList& records);

  // ---- Saving (see docs/formats/result-list.md)
  // Writes the set's frame: magic, index name, field-definition time, the
  // encoded records. 1, or 0 when the stream fails or there is no database.
  int Save(std::ostream& out) const;
  // Reads what Save wrote. 0 when the set has other holders, the stream is
  // short or damaged, or the set belongs to another textbase (name) or to
  // another build of it (time); the set is then left empty.
  int Load(std::istream& in);
  // The encoded block (int32 record count, then the records) alone.
  std::string EncodeRecords() const;
  // Replaces the contents by an encoded block. 0 (set empty) when damaged.
  int DecodeBlock(const uint8_t* data, size_t size);
  // Parks the contents: they are read with Load from `path` at `offset` on
  // first access; a failure then raises CVornUserException.
  void SetPendingFile(std::string path, uint64_t offset);
  bool IsPending() const { return !m_loaded.load(std::memory_order_acquire); }

  // ---- Orders
  // The set's texts in ascending order of a sort field (key & 0xFF), made on
  // first use by the database's sort readers and kept; an empty array
  // without a database.
  std::shared_ptr<const std::vector<uint32_t>> GetSortedArray(int32_t key) const;

  // ---- Identity
  int16_t GetDatabaseNumber() const { return m_db; }
  // The word key of a set read from the text lists and not changed since;
  // -1 otherwise.
  int64_t GetWordId() const { return m_wordId; }
  bool IsWordLoaded() const { return m_wordLoaded; }
  const std::string& GetText() const { return m_text; }
  void SetText(std::string text) { m_text = std::move(text); }
  // steady_clock ticks of the last access (for the cache).
  int64_t GetLastUse() const { return m_lastUse.load(std::memory_order_relaxed); }
  void Stamp() const;
  // Bytes held by the contents and the cached orders.
  size_t GetMemoryBytes() const { return m_memory.load(std::memory_order_relaxed); }
  // The segments (after a pending set was read).
  const CVornFixedPtrArray& GetSegments() const;

 private:
  friend class CVornResultListCache;
  // The cache's side of the holder word (bit 0).
  void MarkCached() { m_state.fetch_or(1u, std::memory_order_acq_rel); }
  // Clears the cache's bit; true when that left the set without holders
  // (the caller deletes it).
  bool UnmarkCached();
  // Deletes an uncached set that nobody holds; false when it has holders
  // again (only under the cache's writer lock, see result_cache.cpp).
  bool TryEvict();

  void EnsureLoaded() const;
  void LoadPending();
  // Changes happen here, on a set with one holder.
  CVornRealResultList* Writable();
  void Changed();
  void UpdateMemory();
  void EnsurePrefix() const;
  bool AddText(uint32_t text);
  int ApplyRecord(const uint8_t* record, size_t size);
  // Load and DecodeBlock without reading pending contents first.
  int LoadFrame(std::istream& in);
  int DecodeBlockImpl(const uint8_t* data, size_t size);
  int DecodeRecordList(const CVornRecordList& records, bool clear);
  void DropEmptySegments();

  int16_t m_db;
  CVornFixedPtrArray m_segments;
  // Holders * 2 + the cache's bit; the last of either to go deletes the set.
  std::atomic<uint32_t> m_state{0};
  // Pending contents.
  mutable std::atomic<bool> m_loaded{true};
  mutable std::mutex m_loadMutex;
  enum class Pending { None, Word, File } m_pending = Pending::None;
  std::string m_pendingPath;
  uint64_t m_pendingOffset = 0;
  // Lazily made views of an unchanging set, each under its own lock (a
  // sorted order is built from the set's navigation, never from these).
  mutable std::mutex m_prefixMutex;
  mutable std::mutex m_sortedMutex;
  mutable std::atomic<bool> m_prefixReady{false};
  mutable std::vector<int32_t> m_prefix;  // texts before each segment; last = total
  mutable std::map<int, std::shared_ptr<const std::vector<uint32_t>>> m_sorted;
  int64_t m_wordId = -1;
  std::string m_text;
  bool m_wordLoaded = false;
  mutable std::atomic<int64_t> m_lastUse{0};
  mutable std::atomic<size_t> m_memory{0};
};

}  // namespace vorn::search
