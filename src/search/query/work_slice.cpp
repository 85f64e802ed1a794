/*
 * Measures a thread's work against a time and a byte limit, and asks a callback once whether to go
 * on when either is used up. A yes ends the counting for good; a no makes every later count return
 * false. The free functions find the slice through a thread-local pointer, which nested scopes set
 * and restore.
 */
#include "search/query/work_slice.h"

#include <utility>

#include "platform/thread_resources.h"

namespace vorn::search {
namespace {
thread_local WorkSlice* t_slice = nullptr;
}  // namespace

WorkSlice::WorkSlice(std::chrono::nanoseconds time, uint64_t bytes, std::function<bool()> over)
    : m_time(time), m_bytesLimit(bytes), m_over(std::move(over)), m_start(vorn::platform::ThreadCpuTime()) {}

bool WorkSlice::UsedUp(uint64_t bytes) {
  m_bytes += bytes;
  if (m_bytes > m_bytesLimit || m_time.count() <= 0) return true;
  return vorn::platform::ThreadCpuTime() - m_start >= m_time;
}

bool WorkSlice::Over() {
  m_usedUp = true;
  // A missing callback counts as a no.
  m_stopped = !(m_over && m_over());
  return !m_stopped;
}

bool WorkSlice::Count(uint64_t bytes) {
  if (m_stopped) return false;
  if (m_usedUp || !UsedUp(bytes)) return true;
  return Over();
}

bool WorkSlice::CountOften() {
  if (m_stopped) return false;
  if (m_usedUp) return true;
  // With kClockEvery at 16, counts 1 to 15 return here and the 16th reads the clock.
  if (++m_sinceClock < kClockEvery && m_time.count() > 0) return true;
  m_sinceClock = 0;
  return !UsedUp(0) || Over();
}

WorkSliceScope::WorkSliceScope(WorkSlice& slice) : m_previous(t_slice) { t_slice = &slice; }

WorkSliceScope::~WorkSliceScope() { t_slice = m_previous; }

bool CountSliceWork(uint64_t bytes) { return t_slice == nullptr || t_slice->Count(bytes); }

bool CountSliceWorkOften() { return t_slice == nullptr || t_slice->CountOften(); }

bool SliceStopped() { return t_slice != nullptr && t_slice->Stopped(); }

}  // namespace vorn::search
