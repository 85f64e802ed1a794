/*
 * Holds recent result lists in memory and writes the oldest to their files once the total passes a
 * byte bound. m_order keeps the lists by age, m_byNumber points into it for lookup, and m_bytes is
 * the sum of their sizes. The three change together under the mutex, or a lookup would follow an
 * iterator to an erased list.
 */
#include "server/projects/result_list_store.h"

#include "platform/file_system.h"

namespace vorn::tarvind {

namespace {

bool WriteList(const std::string& path, const std::string& bytes, std::string* error) {
  std::string reason;
  if (vorn::platform::ReplaceScratchFile(path, bytes, &reason)) return true;
  if (error != nullptr) *error = path + (reason.empty() ? "" : ": " + reason);
  return false;
}

}  // namespace

ResultListStore::~ResultListStore() { Flush(); }

bool ResultListStore::Put(int n, const std::string& path, std::string bytes, std::string* error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (auto found = m_byNumber.find(n); found != m_byNumber.end()) {
    m_bytes -= found->second->bytes.size();
    m_order.erase(found->second);
    m_byNumber.erase(found);
  }
  m_bytes += bytes.size();
  m_order.push_back(Held{n, path, std::move(bytes)});
  m_byNumber[n] = std::prev(m_order.end());
  bool ok = true;
  // The newest list stays even when it alone passes the bound.
  while (m_bytes > m_maxBytes && m_order.size() > 1) {
    Held& oldest = m_order.front();
    if (!WriteList(oldest.path, oldest.bytes, error)) ok = false;
    m_bytes -= oldest.bytes.size();
    // Must come before pop_front, which destroys the list that oldest refers to.
    m_byNumber.erase(oldest.number);
    m_order.pop_front();
  }
  return ok;
}

bool ResultListStore::Get(int n, const std::string& path, std::string& bytes) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_byNumber.find(n);
  // The path must match too, so a list held under the same number for another file is not
  // returned.
  if (found == m_byNumber.end() || found->second->path != path) return false;
  bytes = found->second->bytes;
  return true;
}

bool ResultListStore::Flush() {
  std::lock_guard<std::mutex> guard(m_mutex);
  bool ok = true;
  for (const Held& held : m_order)
    if (!WriteList(held.path, held.bytes, nullptr)) ok = false;
  return ok;
}

void ResultListStore::Clear() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_order.clear();
  m_byNumber.clear();
  m_bytes = 0;
}

std::size_t ResultListStore::GetCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_order.size();
}

std::size_t ResultListStore::GetBytes() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_bytes;
}

}  // namespace vorn::tarvind
