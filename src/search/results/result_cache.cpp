#include "search/results/result_cache.h"

#include "search/readers/database.h"
#include "search/results/result_set.h"

namespace vorn::search {

CVornResultListCache::CVornResultListCache(CVornDatabase* db) : m_db(db) {}

CVornResultListCache::~CVornResultListCache() {
  ReaderWriterLock::WriteGuard guard(m_lock);
  for (Entry& entry : m_order) Drop(entry.set);
  m_order.clear();
  m_keyed.clear();
}

void CVornResultListCache::Drop(CVornRealResultList* set) {
  if (set->UnmarkCached()) delete set;
}

CVornRealResultList* CVornResultListCache::Get(uint32_t wordId) {
  {
    ReaderWriterLock::ReadGuard guard(m_lock);
    const auto it = m_keyed.find(wordId);
    if (it != m_keyed.end()) {
      // Counted under the lock, so the set cannot be dropped in between.
      // Adding the holder stamps the set, which is what Trim reads as a use.
      it->second->set->AddRef();
      return it->second->set;
    }
  }
  const int16_t number = m_db != nullptr && m_db->GetDatabaseNumber() >= 0 ? m_db->GetDatabaseNumber() : 0;
  auto* set = new CVornRealResultList(number, wordId);
  set->AddRef();
  return set;
}

void CVornResultListCache::Enter(CVornRealResultList* set, uint32_t key) {
  if (set == nullptr || key == kUnkeyed) return;
  ReaderWriterLock::WriteGuard guard(m_lock);
  if (set->IsCached() || m_keyed.count(key) != 0) return;
  set->MarkCached();
  set->Stamp();
  const size_t bytes = set->GetMemoryBytes();
  m_order.push_back({set, key, bytes, set->GetLastUse()});
  m_keyed.emplace(key, std::prev(m_order.end()));
  m_bytes += bytes;
  if (m_bytes > m_limit) Trim();
}

void CVornResultListCache::Erase(Order::iterator it) {
  m_keyed.erase(it->key);
  m_bytes -= it->bytes;
  m_order.erase(it);
}

void CVornResultListCache::Remove(CVornRealResultList* set) {
  if (set == nullptr) return;
  ReaderWriterLock::WriteGuard guard(m_lock);
  const int64_t id = set->GetWordId();
  const auto it = id >= 0 ? m_keyed.find(static_cast<uint32_t>(id)) : m_keyed.end();
  if (it == m_keyed.end() || it->second->set != set) return;
  Erase(it->second);
  Drop(set);
}

void CVornResultListCache::Trim() {
  // Each entry is looked at at most once: a set used since it was last
  // looked at, or held by a query, goes to the new end instead.
  for (size_t visits = m_order.size(); m_bytes > m_limit && visits > 0; --visits) {
    const Order::iterator oldest = m_order.begin();
    Entry& entry = *oldest;
    // Sorted orders built after the set came in are counted from now on.
    const size_t bytes = entry.set->GetMemoryBytes();
    m_bytes = m_bytes - entry.bytes + bytes;
    entry.bytes = bytes;
    const int64_t lastUse = entry.set->GetLastUse();
    // Holders are only added under the reader lock (Get) or by a holder, so
    // a set idle now stays idle while the writer lock is held.
    if (lastUse == entry.seen && entry.set->TryEvict()) {
      CVornRealResultList* set = entry.set;
      Erase(oldest);
      delete set;
      continue;
    }
    entry.seen = lastUse;
    m_order.splice(m_order.end(), m_order, oldest);
  }
}

size_t CVornResultListCache::GetCount() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  return m_order.size();
}

size_t CVornResultListCache::GetMemoryBytes() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  return m_bytes;
}

size_t CVornResultListCache::GetLimit() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  return m_limit;
}

void CVornResultListCache::SetLimit(size_t bytes) {
  ReaderWriterLock::WriteGuard guard(m_lock);
  m_limit = bytes;
}

}  // namespace vorn::search
