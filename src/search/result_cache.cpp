/*
 * Keeps document sets for reuse, under a word key or unkeyed, and frees idle ones when their
 * memory passes a limit. Get hands out a held set or builds a new one, which is shared only once
 * Enter takes it; Enter ends by calling Trim. Remove and the destructor let sets go through Drop,
 * while Trim deletes those that TryEvict grants. One lock guards both containers and the limit.
 */
#include "search/result_cache.h"

#include <algorithm>
#include <vector>

#include "search/database.h"
#include "search/result_set.h"

CVornResultListCache::CVornResultListCache(CVornDatabase* db) : m_db(db) {}

CVornResultListCache::~CVornResultListCache() {
  ReaderWriterLock::WriteGuard guard(m_lock);
  for (auto& [key, set] : m_keyed) Drop(set);
  for (CVornRealResultList* set : m_unkeyed) Drop(set);
  m_keyed.clear();
  m_unkeyed.clear();
}

void CVornResultListCache::Drop(CVornRealResultList* set) {
  if (set->UnmarkCached()) delete set;
}

// A miss does not enter the new set, so two threads that miss the same key get separate sets, and
// Enter later keeps whichever comes first.
CVornRealResultList* CVornResultListCache::Get(uint32_t wordId) {
  {
    ReaderWriterLock::ReadGuard guard(m_lock);
    const auto it = m_keyed.find(wordId);
    if (it != m_keyed.end()) {
      // Counted under the lock, so the set cannot be dropped in between.
      it->second->AddRef();
      return it->second;
    }
  }
  const int16_t number = m_db != nullptr && m_db->GetDatabaseNumber() >= 0 ? m_db->GetDatabaseNumber() : 0;
  auto* set = new CVornRealResultList(number, wordId);
  set->AddRef();
  return set;
}

void CVornResultListCache::Enter(CVornRealResultList* set, uint32_t key) {
  if (set == nullptr) return;
  ReaderWriterLock::WriteGuard guard(m_lock);
  if (set->IsCached()) return;
  if (key == kUnkeyed) {
    m_unkeyed.insert(set);
  } else if (!m_keyed.emplace(key, set).second) {
    return;
  }
  set->MarkCached();
  set->Stamp();
  // The new set is already counted here and can itself be evicted when it has no holder.
  Trim();
}

void CVornResultListCache::Remove(CVornRealResultList* set) {
  if (set == nullptr) return;
  ReaderWriterLock::WriteGuard guard(m_lock);
  bool held = m_unkeyed.erase(set) > 0;
  if (!held) {
    const int64_t id = set->GetWordId();
    auto it = id >= 0 ? m_keyed.find(static_cast<uint32_t>(id)) : m_keyed.end();
    if (it != m_keyed.end() && it->second == set) {
      m_keyed.erase(it);
      held = true;
    } else {
      // A set may have been entered under a key other than its word id, so this slower pass
      // compares pointers.
      for (auto k = m_keyed.begin(); k != m_keyed.end(); ++k) {
        if (k->second == set) {
          m_keyed.erase(k);
          held = true;
          break;
        }
      }
    }
  }
  if (held) Drop(set);
}

// With a limit of 100 and idle sets of 60, 30 and 50 bytes, oldest first, the total of 140 falls
// to 80 after the first is deleted, and the other two stay.
void CVornResultListCache::Trim() {
  size_t total = 0;
  for (const auto& [key, set] : m_keyed) total += set->GetMemoryBytes();
  for (const CVornRealResultList* set : m_unkeyed) total += set->GetMemoryBytes();
  if (total <= m_limit) return;
  // Idle sets (no holder but the cache), oldest first.
  struct Idle {
    int64_t stamp;
    CVornRealResultList* set;
    uint32_t key;
  };
  std::vector<Idle> idle;
  for (const auto& [key, set] : m_keyed) {
    if (set->GetRefCount() == 0) idle.push_back({set->GetLastUse(), set, key});
  }
  for (CVornRealResultList* set : m_unkeyed) {
    if (set->GetRefCount() == 0) idle.push_back({set->GetLastUse(), set, kUnkeyed});
  }
  std::sort(idle.begin(), idle.end(), [](const Idle& a, const Idle& b) { return a.stamp < b.stamp; });
  for (const Idle& entry : idle) {
    if (total <= m_limit) break;
    const size_t bytes = entry.set->GetMemoryBytes();
    // Holders are only added under the reader lock (Get) or by a holder, so
    // a set idle now stays idle while the writer lock is held.
    if (!entry.set->TryEvict()) continue;
    if (entry.key == kUnkeyed) {
      m_unkeyed.erase(entry.set);
    } else {
      m_keyed.erase(entry.key);
    }
    delete entry.set;
    // The size was read again after the sum, so min keeps the unsigned total from wrapping if the
    // set grew.
    total -= std::min(total, bytes);
  }
}

size_t CVornResultListCache::GetCount() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  return m_keyed.size() + m_unkeyed.size();
}

size_t CVornResultListCache::GetMemoryBytes() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  size_t total = 0;
  for (const auto& [key, set] : m_keyed) total += set->GetMemoryBytes();
  for (const CVornRealResultList* set : m_unkeyed) total += set->GetMemoryBytes();
  return total;
}

size_t CVornResultListCache::GetLimit() const {
  ReaderWriterLock::ReadGuard guard(m_lock);
  return m_limit;
}

void CVornResultListCache::SetLimit(size_t bytes) {
  ReaderWriterLock::WriteGuard guard(m_lock);
  // Sets above a lowered limit stay until an Enter that adds a set runs Trim.
  m_limit = bytes;
}
