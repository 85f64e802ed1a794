#pragma once
// CVornResultListCache: the document sets that the queries of one open
// database share. The first query that needs the texts of a word key makes
// the set; once a query has entered it here, every later query gets the
// same set instead of reading the text lists again.
//
// Only word sets are held: they are the only sets a later query can find
// again (by their key). A set without a key (the result of an AND, a
// proximity or a wildcard term) would only sit here until evicted, so
// entering one leaves it to its handles.
//
// The cache has an upper size: when the sets it holds take more than the
// limit, the least recently used sets that nobody else holds are dropped.
// The byte total is kept as sets come and go, and the sets are kept in
// order of entry with a second chance for those used since, so entering a
// set costs the same however many sets the cache holds. A set the cache
// holds is not deleted by its last handle; a set that still has handles
// when it leaves the cache (or when the cache dies with its database) stays
// usable until its last handle goes.
//
// Threads: Get takes the cache's reader lock, Enter and Remove its writer
// lock; any thread.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "support/util/reader_writer_lock.h"

namespace vorn::search {

class CVornDatabase;
class CVornRealResultList;

class CVornResultListCache {
 public:
  static constexpr uint32_t kUnkeyed = 0xFFFFFFFFu;
  static constexpr size_t kDefaultLimit = size_t{128} << 20;

  explicit CVornResultListCache(CVornDatabase* db);
  ~CVornResultListCache();
  CVornResultListCache(const CVornResultListCache&) = delete;
  CVornResultListCache& operator=(const CVornResultListCache&) = delete;

  // The set of a word key with one holder added for the caller: the cached
  // set, or a new set whose texts are read on first access (not entered).
  CVornRealResultList* Get(uint32_t wordId);
  // Holds `set` under `key`. A key that is present keeps its earlier set
  // (the new one is not held); kUnkeyed holds nothing (see above). May drop
  // idle sets to keep within the limit.
  void Enter(CVornRealResultList* set, uint32_t key);
  // Lets go of a held set; the set is deleted when nobody else holds it.
  void Remove(CVornRealResultList* set);

  // Number of held sets, and the bytes they take.
  size_t GetCount() const;
  size_t GetMemoryBytes() const;
  size_t GetLimit() const;
  // A new limit in bytes (applied at the next Enter).
  void SetLimit(size_t bytes);

 private:
  struct Entry {
    CVornRealResultList* set;
    uint32_t key;
    // The set's size when it was last counted; the set's last use then.
    size_t bytes;
    int64_t seen;
  };
  using Order = std::list<Entry>;

  // Need the writer lock.
  void Trim();
  void Erase(Order::iterator it);
  static void Drop(CVornRealResultList* set);

  CVornDatabase* m_db;
  mutable ReaderWriterLock m_lock{"CVornResultListCache"};
  // Oldest entry first.
  Order m_order;
  std::unordered_map<uint32_t, Order::iterator> m_keyed;
  size_t m_bytes = 0;
  size_t m_limit = kDefaultLimit;
};

}  // namespace vorn::search
