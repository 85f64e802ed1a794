#pragma once
// The downloads in progress, each with the minutes it may still take.
// The spider's waiting thread counts them down once a minute and cancels
// those whose time is up (between Timeout and Timeout + 1 minutes after
// they began); Abort cancels them all. Cancelling only sets the
// download's flag, which its own thread polls, and ends every pause.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "spider/http_session.h"

namespace vorn::spider {

class OpenDownloads {
 public:
  // After CancelAll, a download registered is cancelled at once, so none
  // starts once the downloads were aborted. A download gets at least its
  // `minutes`: the first count-down after it started may come at once, so
  // it is not counted (with Timeout 1 every download running at a minute's
  // end was cut, a few milliseconds after it began).
  void Register(CancelFlag* flag, int32_t minutes) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) {
      flag->store(true);
      return;
    }
    m_minutesLeft[flag] = minutes + 1;
  }
  void Unregister(CancelFlag* flag) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_minutesLeft.erase(flag);
  }
  // One minute has passed: a download whose count reaches 0 is cancelled
  // and forgotten.
  void CountDown() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_minutesLeft.begin(); it != m_minutesLeft.end();) {
      if (--it->second <= 0) {
        it->first->store(true);
        it = m_minutesLeft.erase(it);
      } else {
        ++it;
      }
    }
  }
  void CancelAll() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_closed = true;
      for (auto& [flag, minutes] : m_minutesLeft) flag->store(true);
      m_minutesLeft.clear();
    }
    m_cancelled.notify_all();
  }
  // Waits `duration` between two attempts of a download; false, at once,
  // when the downloads are cancelled before or during the wait.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> guard(m_lock);
    return !m_cancelled.wait_for(guard, duration, [this] { return m_closed; });
  }
  // Whether CancelAll was called (a stop, or a limit that ends the running
  // downloads): a download cancelled then was stopped, not timed out.
  bool Closed() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
  }
  // A new run: nothing open, registering allowed again.
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = false;
    m_minutesLeft.clear();
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_minutesLeft.size();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cancelled;
  std::map<CancelFlag*, int32_t> m_minutesLeft;
  bool m_closed = false;
};

// Registers a flag for the life of the object.
class OpenDownload {
 public:
  OpenDownload(OpenDownloads& downloads, int32_t minutes) : m_downloads(downloads) {
    m_downloads.Register(&m_cancel, minutes);
  }
  ~OpenDownload() { m_downloads.Unregister(&m_cancel); }
  OpenDownload(const OpenDownload&) = delete;
  OpenDownload& operator=(const OpenDownload&) = delete;
  const CancelFlag* Flag() const { return &m_cancel; }

 private:
  OpenDownloads& m_downloads;
  CancelFlag m_cancel{false};
};

}  // namespace vorn::spider
