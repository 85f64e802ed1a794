/*
 * Shares handler objects among callers by counting. Get finds an object by its key, while Release
 * has only the pointer and walks the entries for it. Both change the map and the counts under
 * m_lock.
 */
#include "support/handler/doc_handler_map.h"

VornWrapperMap::~VornWrapperMap() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.clear();
}

VornTHWrapper* VornWrapperMap::Get(const char* configurationPath, int documentType, Factory make) noexcept {
  if (configurationPath == nullptr || make == nullptr) return nullptr;
  try {
    std::lock_guard<std::mutex> guard(m_lock);
    auto key = std::make_pair(documentType, std::string(configurationPath));
    auto found = m_entries.find(key);
    if (found != m_entries.end()) {
      ++found->second.count;
      return found->second.wrapper.get();
    }
    // Making the object under the lock keeps two simultaneous first calls from making two. The
    // entry is added only afterwards, so after a failed make the next Get tries again.
    std::unique_ptr<VornTHWrapper> wrapper(make(key.second, documentType));
    if (!wrapper) return nullptr;
    Entry& entry = m_entries[std::move(key)];
    entry.wrapper = std::move(wrapper);
    entry.count = 1;
    return entry.wrapper.get();
  } catch (...) {
    // Nothing may cross the export: a handler that cannot be made is none.
    return nullptr;
  }
}

void VornWrapperMap::Release(VornTHWrapper* wrapper) noexcept {
  if (wrapper == nullptr) return;
  std::unique_ptr<VornTHWrapper> doomed;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->second.wrapper.get() != wrapper) continue;
      // The count may already be 0: one Get and one Release with a parser out leave the entry at
      // 0, and a later Release deletes it.
      if (it->second.count > 0) --it->second.count;
      if (it->second.count == 0 && wrapper->NoMoreOwners()) {
        doomed = std::move(it->second.wrapper);
        m_entries.erase(it);
      }
      break;
    }
  }
  // `doomed` goes here, outside the map's lock: a handler's destructor may
  // take locks of its own.
}

std::size_t VornWrapperMap::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries.size();
}
