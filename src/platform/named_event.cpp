#include "platform/named_event.h"

#include <map>
#include <utility>

namespace vorn::platform {

namespace {

// The table keeps weak references only, so that an event ends with its
// last handle, as a named kernel object does.
struct EventTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<NamedEvent>> events;
};

EventTable& Table() {
  // Never destroyed: handles may outlive static destruction order.
  static EventTable* table = new EventTable;
  return *table;
}

}  // namespace

NamedEvent::NamedEvent(std::string name, bool manual_reset, bool initially_set)
    : m_name(std::move(name)), m_manualReset(manual_reset), m_set(initially_set) {}

void NamedEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_set = true;
  }
  // Auto-reset: every waiter wakes, the first to take the mutex consumes
  // the signal and the rest sleep again; notify_one could wake a waiter
  // that is just timing out and lose the signal's wake-up.
  m_changed.notify_all();
}

void NamedEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  const auto is_set = [this] { return m_set; };
  bool signalled;
  // Time-outs near the maximum would overflow the clock arithmetic.
  if (timeout >= std::chrono::hours(24 * 365 * 100)) {
    m_changed.wait(lock, is_set);
    signalled = true;
  } else {
    signalled = m_changed.wait_for(lock, timeout < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero()
                                                                                      : timeout,
                                   is_set);
  }
  if (signalled && !m_manualReset) m_set = false;
  return signalled;
}

bool NamedEvent::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

EventHandle CreateNamedEvent(const std::string& name, bool manual_reset, bool initially_set, bool* already_existed) {
  if (already_existed != nullptr) *already_existed = false;
  if (name.empty()) return std::make_shared<NamedEvent>(name, manual_reset, initially_set);
  EventTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto& slot = table.events[name];
  if (EventHandle existing = slot.lock()) {
    if (already_existed != nullptr) *already_existed = true;
    return existing;
  }
  auto created = std::make_shared<NamedEvent>(name, manual_reset, initially_set);
  slot = created;
  // Drop entries whose events have ended so the table does not grow with
  // every name ever used.
  for (auto it = table.events.begin(); it != table.events.end();) {
    it = it->second.expired() ? table.events.erase(it) : std::next(it);
  }
  return created;
}

EventHandle OpenNamedEvent(const std::string& name) {
  if (name.empty()) return nullptr;
  EventTable& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.events.find(name);
  if (it == table.events.end()) return nullptr;
  EventHandle existing = it->second.lock();
  if (!existing) table.events.erase(it);
  return existing;
}

}  // namespace vorn::platform
