#pragma once
// Events that threads of one process signal to each other, found by name.
//
// A process-wide table maps names to events. An event lives as long as any
// handle (shared_ptr) to it exists; once the last handle is gone the name
// is free again and a later create makes a fresh event. Names are compared
// exactly (case matters). An empty name makes an unnamed event that is not
// in the table. All operations are thread-safe.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace vorn::platform {

class NamedEvent {
 public:
  static constexpr std::chrono::milliseconds kInfinite = std::chrono::milliseconds::max();

  // Manual-reset events stay set until Reset; auto-reset events let exactly
  // one waiter through per Set and are reset by that waiter.
  NamedEvent(std::string name, bool manual_reset, bool initially_set);
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  void Set();
  void Reset();

  // Waits until the event is set or `timeout` has passed; true when it was
  // set (an auto-reset event is then reset again). A zero timeout polls.
  bool Wait(std::chrono::milliseconds timeout = kInfinite);

  // Whether the event is set now, without consuming it.
  bool IsSet() const;

  bool IsManualReset() const { return m_manualReset; }
  const std::string& Name() const { return m_name; }

 private:
  const std::string m_name;
  const bool m_manualReset;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_set;
};

using EventHandle = std::shared_ptr<NamedEvent>;

// Creates the event `name`, or opens it when it already exists (then the
// reset kind and initial state of the existing event hold, and
// *already_existed is set to true). Never null.
EventHandle CreateNamedEvent(const std::string& name, bool manual_reset, bool initially_set,
                             bool* already_existed = nullptr);

// Opens the existing event `name`; null when no such event exists (or the
// name is empty).
EventHandle OpenNamedEvent(const std::string& name);

}  // namespace vorn::platform
