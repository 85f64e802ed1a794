/*
 * A handle on a shared, holder-counted document set, together with the order in which this handle
 * presents it. Set operations ask the current set for a result and swap it in through Take, which
 * keeps the holder counts right. Orders other than the explicit one are answered by the set
 * itself; the explicit order lives in the handle and is rebuilt on the next read after m_stale is
 * set. Code that changes the set must therefore also keep m_explicit or m_stale in step.
 */
#include "search/results/result_list.h"

#include <algorithm>

#include "search/readers/database.h"
#include "search/results/result_cache.h"
#include "search/results/result_cursor.h"
#include "search/readers/search_host.h"
#include "search/readers/sort_files.h"

namespace vorn::search {

CVornResultList::CVornResultList(int16_t db) : m_db(VornResolveDatabaseNumber(db)) {}

CVornResultList::CVornResultList(const CVornResultList& other)
    : m_db(other.m_db),
      m_set(other.m_set),
      m_explicit(other.m_explicit),
      m_sortKey(other.m_sortKey),
      m_keys(other.m_keys),
      m_stale(other.m_stale) {
  if (m_set != nullptr) m_set->AddRef();
}

CVornResultList::CVornResultList(CVornResultList&& other) noexcept
    : m_db(other.m_db),
      m_set(other.m_set),
      m_explicit(std::move(other.m_explicit)),
      m_sortKey(other.m_sortKey),
      m_keys(std::move(other.m_keys)),
      m_stale(other.m_stale) {
  // Both handles point to the set but only one holder is counted, so the source must forget it or
  // its destructor would release it a second time.
  other.m_set = nullptr;
}

CVornResultList::CVornResultList(CVornRealResultList* set)
    : m_db(set != nullptr ? set->GetDatabaseNumber() : VornResolveDatabaseNumber(-1)), m_set(set) {
  if (m_set != nullptr) m_set->AddRef();
}

CVornResultList::CVornResultList(int16_t db, uint32_t wordId) : m_db(VornResolveDatabaseNumber(db)) {
  // Get has already added the holder for this handle, so no AddRef follows; without a database the
  // list stays without a set.
  if (CVornDatabase* database = VornGetDatabase(m_db)) m_set = database->GetResultListCache().Get(wordId);
}

CVornResultList::CVornResultList(int16_t db, CVornResultListCursor& cursor) : m_db(VornResolveDatabaseNumber(db)) {
  m_set = new CVornRealResultList(m_db, cursor);
  m_set->AddRef();
}

CVornResultList& CVornResultList::operator=(const CVornResultList& other) {
  if (this != &other) {
    if (other.m_set != nullptr) other.m_set->AddRef();
    if (m_set != nullptr) m_set->Release();
    m_set = other.m_set;
    m_db = other.m_db;
    m_explicit = other.m_explicit;
    m_sortKey = other.m_sortKey;
    m_keys = other.m_keys;
    m_stale = other.m_stale;
  }
  return *this;
}

CVornResultList& CVornResultList::operator=(CVornResultList&& other) noexcept {
  if (this != &other) {
    if (m_set != nullptr) m_set->Release();
    m_set = other.m_set;
    other.m_set = nullptr;
    m_db = other.m_db;
    m_explicit = std::move(other.m_explicit);
    m_sortKey = other.m_sortKey;
    m_keys = std::move(other.m_keys);
    m_stale = other.m_stale;
  }
  return *this;
}

CVornResultList::~CVornResultList() {
  if (m_set != nullptr) m_set->Release();
}

// The database number, sort key and keys survive, so a later SetAt starts a new set in the same
// database and order.
void CVornResultList::Clear() {
  if (m_set != nullptr) m_set->Release();
  m_set = nullptr;
  m_explicit.clear();
  m_stale = false;
}

void CVornResultList::Take(CVornRealResultList* set) {
  // Set operations may hand back the same pointer, which this handle already holds; counting it
  // again would leave a holder that is never released.
  if (set == m_set) return;
  // `set` is new (no holders) or this list's own set changed in place.
  set->AddRef();
  if (m_set != nullptr) m_set->Release();
  m_set = set;
}

CVornResultList& CVornResultList::operator|=(const CVornResultList& other) {
  if (IsEmpty()) {
    if (other.m_set != nullptr && !other.IsEmpty()) {
      // Nothing is merged or copied here: both handles now hold the same set.
      Take(other.m_set);
      m_stale = true;
    }
    return *this;
  }
  Take(m_set->Or(other.m_set));
  m_stale = true;
  return *this;
}

CVornResultList& CVornResultList::operator&=(const CVornResultList& other) {
  if (IsEmpty()) return *this;
  Take(m_set->And(other.m_set));
  m_stale = true;
  return *this;
}

CVornResultList& CVornResultList::operator-=(const CVornResultList& other) {
  if (IsEmpty()) return *this;
  Take(m_set->Minus(other.m_set));
  m_stale = true;
  return *this;
}

int32_t CVornResultList::GetCount() const { return m_set != nullptr ? m_set->GetCount() : 0; }

bool CVornResultList::IsEmpty() const { return m_set == nullptr || m_set->IsEmpty(); }

bool CVornResultList::Test(uint32_t doc) const { return m_set != nullptr && m_set->Test(doc); }

void CVornResultList::SetAt(uint32_t doc, int add) {
  if (m_set == nullptr) {
    if (add == 0) return;
    Take(new CVornRealResultList(m_db));
  }
  // Read before the change, because SetAt may alter this very set and the old state would be lost.
  const bool had = m_set->Test(doc);
  Take(m_set->SetAt(doc, add != 0));
  if (had == (add != 0)) return;
  if (add != 0) {
    // The place of an added text depends on its sort keys, so the whole order is rebuilt later. A
    // removal keeps the order of the rest: 9, 3, 7 without 3 is 9, 7.
    m_explicit.clear();
    m_stale = true;
  } else {
    m_explicit.erase(std::remove(m_explicit.begin(), m_explicit.end(), doc), m_explicit.end());
  }
}

void CVornResultList::SetSortKeys(std::vector<uint32_t> keys) {
  m_keys = std::move(keys);
  m_sortKey = VORN_SORT_EXPLICIT;
  m_explicit.clear();
  m_stale = true;
}

// The given order holds until something marks it stale; from then on it is rebuilt from m_keys, or
// from the set's own texts when there are no keys.
void CVornResultList::SetExplicitOrder(std::vector<uint32_t> order) {
  m_explicit = std::move(order);
  m_sortKey = VORN_SORT_EXPLICIT;
  m_stale = false;
}

// Runs inside const reads and writes to the members, so even two readers of one handle need
// outside locking. Without a database or keys, or when the sort fails, the order falls back to
// what GetTexts returns.
void CVornResultList::RefreshExplicit() const {
  if (!m_stale) return;
  m_stale = false;
  m_explicit.clear();
  if (m_set == nullptr) return;
  CVornDatabase* db = VornGetDatabase(m_set->GetDatabaseNumber());
  if (db == nullptr || m_keys.empty() || !db->GetSortFiles().SortByKeys(*m_set, m_explicit, m_keys)) {
    m_explicit = m_set->GetTexts();
  }
}

const std::vector<uint32_t>& CVornResultList::GetExplicitOrder() const {
  RefreshExplicit();
  return m_explicit;
}

int32_t CVornResultList::GetAt(int32_t index, int32_t key) const {
  if (m_set == nullptr) return -1;
  if (!VornIsExplicitKey(key)) return m_set->GetAt(index, key);
  RefreshExplicit();
  if (index < 0 || static_cast<size_t>(index) >= m_explicit.size()) return -1;
  return static_cast<int32_t>(m_explicit[static_cast<size_t>(index)]);
}

int32_t CVornResultList::IndexOf(uint32_t doc, int32_t key) const {
  if (m_set == nullptr) return -1;
  if (!VornIsExplicitKey(key)) return m_set->IndexOf(doc, key);
  RefreshExplicit();
  // A linear search, so GetPositions with an explicit key costs the number of texts asked for
  // times the length of the order.
  const auto it = std::find(m_explicit.begin(), m_explicit.end(), doc);
  if (it != m_explicit.end()) return static_cast<int32_t>(it - m_explicit.begin());
  return -1;
}

void CVornResultList::GetPositions(const std::vector<uint32_t>& docs, std::vector<int32_t>& out, int32_t key) const {
  if (m_set == nullptr) {
    out.assign(docs.size(), -1);
    return;
  }
  if (!VornIsExplicitKey(key)) {
    m_set->GetPositions(docs, out, key);
    return;
  }
  out.resize(docs.size());
  for (size_t i = 0; i < docs.size(); ++i) out[i] = IndexOf(docs[i], key);
}

int32_t CVornResultList::First() const {
  if (m_set == nullptr) return -1;
  if (m_sortKey == VORN_SORT_NATURAL) return m_set->First();
  return GetAt(0, m_sortKey);
}

int32_t CVornResultList::Last() const {
  if (m_set == nullptr) return -1;
  if (m_sortKey == VORN_SORT_NATURAL) return m_set->Last();
  // A caller-supplied order need not be as long as the set, so its own size is used. An empty
  // order asks for index -1, which GetAt answers with -1.
  const int32_t count = VornIsExplicitKey(m_sortKey) ? static_cast<int32_t>(GetExplicitOrder().size()) : GetCount();
  return GetAt(count - 1, m_sortKey);
}

int32_t CVornResultList::Next(uint32_t doc) const {
  if (m_set == nullptr) return -1;
  if (m_sortKey == VORN_SORT_NATURAL) return m_set->Next(doc);
  // In the explicit order 9, 3, 7 the text after 3 is found at index 2, which is 7; after 7, index
  // 3 is out of range and gives -1. A text missing from the order also gives -1.
  const int32_t at = IndexOf(doc, m_sortKey);
  return at < 0 ? -1 : GetAt(at + 1, m_sortKey);
}

int32_t CVornResultList::Prev(uint32_t doc) const {
  if (m_set == nullptr) return -1;
  if (m_sortKey == VORN_SORT_NATURAL) return m_set->Prev(doc);
  const int32_t at = IndexOf(doc, m_sortKey);
  // Index 0 has nothing before it and -1 means not found, so one test covers both.
  return at <= 0 ? -1 : GetAt(at - 1, m_sortKey);
}

void CVornResultList::AddToCache() {
  if (m_set == nullptr) return;
  // Stamped even when already cached, so that repeated use counts when the cache looks for old
  // sets to drop.
  m_set->Stamp();
  if (m_set->IsCached()) return;
  // Only an unchanged word set can be found again (by its key).
  const bool oneWord = m_set->IsWordLoaded() && m_set->GetText().empty() && m_set->GetWordId() >= 0;
  if (!oneWord) return;
  CVornDatabase* db = VornGetDatabase(m_set->GetDatabaseNumber());
  if (db == nullptr) return;
  // Read now, outside the cache's lock, so that the cache counts the set's
  // real size.
  m_set->GetCount();
  db->GetResultListCache().Enter(m_set, static_cast<uint32_t>(m_set->GetWordId()));
}

// This handle keeps its own holder, so the set stays usable here after the cache lets go.
void CVornResultList::RemoveFromCache() {
  if (m_set == nullptr || !m_set->IsCached()) return;
  if (CVornDatabase* db = VornGetDatabase(m_set->GetDatabaseNumber())) db->GetResultListCache().Remove(m_set);
}

int CVornResultList::Save(std::ostream& out) const { return m_set != nullptr ? m_set->Save(out) : 0; }

int CVornResultList::Load(std::istream& in) {
  // Reads into a fresh set because the current one may be shared with other handles or the cache.
  // A failed load still drops the old contents and leaves the list empty.
  auto* set = new CVornRealResultList(m_db);
  set->AddRef();
  const int ok = set->Load(in);
  if (m_set != nullptr) m_set->Release();
  m_set = set;
  m_explicit.clear();
  m_stale = VornIsExplicitKey(m_sortKey);
  if (!ok) Clear();
  return ok;
}

}  // namespace vorn::search
