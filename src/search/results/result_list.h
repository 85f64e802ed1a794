#pragma once
// CVornResultList: a handle on a document set (result_set.h) with the order
// in which it is read: natural (ascending text numbers), an explicit order
// kept by the handle, or the order of a sort field, ascending or descending.
// Query nodes, the server's query object and the result pages hold these.
//
// Copying a handle shares the set; a change through a handle leaves every
// other holder's set as it was (copy on write). A handle belongs to one
// thread; the sets behind handles of several threads may be the same.
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "search/results/result_set.h"

namespace vorn::search {

class CVornResultListCursor;

class CVornResultList {
 public:
  // An empty list of a database (-1: the host's current database).
  explicit CVornResultList(int16_t db = -1);
  CVornResultList(const CVornResultList& other);
  CVornResultList(CVornResultList&& other) noexcept;
  // Shares `set` (null: an empty list of database -1).
  explicit CVornResultList(CVornRealResultList* set);
  // The documents of a word key, through the database's result-list cache:
  // the cached set when there is one, else a new set read on first access.
  // An empty list when the number has no database.
  CVornResultList(int16_t db, uint32_t wordId);
  // A new set of every text the cursor yields.
  CVornResultList(int16_t db, CVornResultListCursor& cursor);
  CVornResultList& operator=(const CVornResultList& other);
  CVornResultList& operator=(CVornResultList&& other) noexcept;
  virtual ~CVornResultList();

  // Lets go of the set: the list is empty.
  void Clear();

  // Set operations with another list. An empty left side takes the other's
  // set for |= and stays empty for the others.
  CVornResultList& operator|=(const CVornResultList& other);
  CVornResultList& operator&=(const CVornResultList& other);
  CVornResultList& operator-=(const CVornResultList& other);

  int32_t GetCount() const;
  // True without a set or when the set is empty.
  bool IsEmpty() const;
  bool Test(uint32_t doc) const;

  // Adds (add non-zero) or removes a text.
  virtual void SetAt(uint32_t doc, int add);

  // Reading in the list's order; -1 when there is none (or no set).
  virtual int32_t First() const;
  virtual int32_t Prev(uint32_t doc) const;
  virtual int32_t Next(uint32_t doc) const;
  virtual int32_t Last() const;
  // The text at position `index` (0 .. count - 1) in the order of `key`.
  virtual int32_t GetAt(int32_t index, int32_t key) const;
  // ... in the list's own order.
  virtual int32_t GetAt(int32_t index) const { return GetAt(index, m_sortKey); }
  // The position of a text in the order of `key` / the list's own; -1.
  virtual int32_t IndexOf(uint32_t doc, int32_t key) const;
  virtual int32_t IndexOf(uint32_t doc) const { return IndexOf(doc, m_sortKey); }
  // For each text of `docs`, its position in the order of `key` / the
  // list's own, or -1.
  virtual void GetPositions(const std::vector<uint32_t>& docs, std::vector<int32_t>& out, int32_t key) const;
  virtual void GetPositions(const std::vector<uint32_t>& docs, std::vector<int32_t>& out) const {
    GetPositions(docs, out, m_sortKey);
  }

  // ---- Order
  int32_t GetSortKey() const { return m_sortKey; }
  // VORN_SORT_NATURAL, VORN_SORT_EXPLICIT, or a sort field's number (with
  // VORN_SORT_DESCENDING for the reverse order).
  void SetSortKey(int32_t key) { m_sortKey = key; }
  // An explicit order by several sort fields: field numbers, each with
  // VORN_SORT_DESCENDING for its reverse; equal values fall through to the
  // next field, then to ascending text numbers. Sets the key to explicit.
  void SetSortKeys(std::vector<uint32_t> keys);
  // An explicit order given as it stands (texts of the set, in the order to
  // read them); it is kept until a text is added, after which the order is
  // made again from the sort keys (or the natural order without keys).
  void SetExplicitOrder(std::vector<uint32_t> order);
  // The explicit order, made again first when stale.
  const std::vector<uint32_t>& GetExplicitOrder() const;

  // ---- Cache
  // Enters the set in its database's result-list cache (unless the cache
  // holds it already) under its word key when it is the unchanged set of
  // one word; any other set cannot be found again and is not entered.
  void AddToCache();
  // Takes the set out of the cache.
  void RemoveFromCache();

  // ---- Saving
  // The set's Save; 0 without a set.
  int Save(std::ostream& out) const;
  // Reads a saved set into a new set of this list's database (the list then
  // holds it). 1, or 0 with the list empty.
  int Load(std::istream& in);

  int16_t GetDatabaseNumber() const { return m_db; }
  // The set (not counted for the caller); null for an empty list.
  CVornRealResultList* GetSet() const { return m_set; }

 private:
  struct Adopt {};
  CVornResultList(int16_t db, CVornRealResultList* set, Adopt) : m_db(db), m_set(set) {}
  void Take(CVornRealResultList* set);
  void RefreshExplicit() const;

  int16_t m_db;
  CVornRealResultList* m_set = nullptr;
  mutable std::vector<uint32_t> m_explicit;
  int32_t m_sortKey = VORN_SORT_NATURAL;
  std::vector<uint32_t> m_keys;  // the sort fields of the explicit order
  mutable bool m_stale = false;
};

}  // namespace vorn::search
