#pragma once
// Process-wide single objects of the runtime services (internal to the
// library; include only from its .cpp files so that one copy exists).
//
// The object is made on the first Get. Its teardown is registered with
// atexit only after it is made, so it runs before the teardown of anything
// it used while being made (the trace before the settings that trace, the
// settings before the log that reads them), and before the settings store's
// own statics go away. After teardown Get returns null for good.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace vorn::support {

template <typename T, void (*Finish)(T&) = nullptr>
class ProcessSingle {
 public:
  template <typename Make>
  static T* Get(Make make) {
    if (m_gone.load(std::memory_order_acquire)) return nullptr;
    std::call_once(m_once, [&] {
      std::unique_ptr<T> made;
      try {
        made = make();
      } catch (const std::bad_alloc&) {
        return;  // no object: callers get null, as when memory runs out
      }
      if (!made) return;
      m_object.store(made.release(), std::memory_order_release);
      std::atexit(&Teardown);
    });
    return m_object.load(std::memory_order_acquire);
  }

 private:
  static void Teardown() {
    m_gone.store(true, std::memory_order_release);
    std::unique_ptr<T> object(m_object.exchange(nullptr));
    if constexpr (Finish != nullptr) {
      if (object) Finish(*object);
    }
  }

  static inline std::once_flag m_once;
  static inline std::atomic<T*> m_object{nullptr};
  static inline std::atomic<bool> m_gone{false};
};

}  // namespace vorn::support
