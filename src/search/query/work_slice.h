#pragma once
// The slice of work a request may do before whoever runs it looks again.
// The query port's quick lane gives each request a small slice (processor
// time on its thread, and bytes of pages parsed for its extracts); a
// request that uses it up is asked about once (`Over`): it either goes on,
// counted as the costly request it turned out to be, or stops at once, its
// work thrown away, and is served again where long work is allowed. The
// request's appearance guesses its cost; the slice measures it.
//
// The work counts itself through the free functions below (the search's
// work budget, each extract before it parses a page, each page before it
// is built). Without an installed slice nothing is counted and everything
// goes on.
//
// Threads: a slice belongs to one query thread.
#include <chrono>
#include <cstdint>
#include <functional>

namespace vorn::search {

class WorkSlice {
 public:
  // A quick request parses at most this many bytes of pages (some tens of
  // milliseconds of parsing) and spends at most this much processor time
  // (a plain search takes a few milliseconds; a passage deep in a 4 MB page
  // without its map half a second).
  static constexpr uint64_t kDefaultBytes = 512 * 1024;
  static constexpr std::chrono::milliseconds kDefaultTime{40};
  // The clock is read on every this many counts without bytes.
  static constexpr unsigned kClockEvery = 16;

  // `over`: asked once, when the slice is used up; true to go on with no
  // slice from then on, false to stop.
  WorkSlice(std::chrono::nanoseconds time, uint64_t bytes, std::function<bool()> over);

  // Counts work (bytes of pages about to be parsed; 0 for work counted by
  // time only) and reads the clock: false once the work is to stop.
  bool Count(uint64_t bytes);
  // The same for work counted many times a millisecond (the search's): the
  // clock is read on every kClockEvery-th count.
  bool CountOften();
  // The slice was used up (the request went on, or stopped).
  bool IsUsedUp() const { return m_usedUp; }
  bool Stopped() const { return m_stopped; }

 private:
  bool UsedUp(uint64_t bytes);
  bool Over();

  std::chrono::nanoseconds m_time;
  uint64_t m_bytesLimit;
  std::function<bool()> m_over;
  std::chrono::nanoseconds m_start;
  uint64_t m_bytes = 0;
  unsigned m_sinceClock = 0;
  bool m_usedUp = false;
  bool m_stopped = false;
};

// Makes `slice` this thread's for the life of the scope.
class WorkSliceScope {
 public:
  explicit WorkSliceScope(WorkSlice& slice);
  ~WorkSliceScope();
  WorkSliceScope(const WorkSliceScope&) = delete;
  WorkSliceScope& operator=(const WorkSliceScope&) = delete;

 private:
  WorkSlice* m_previous;
};

// WorkSlice::Count and CountOften of this thread's slice (true without
// one).
bool CountSliceWork(uint64_t bytes = 0);
bool CountSliceWorkOften();
// Whether this thread's work is to stop (false without a slice).
bool SliceStopped();

}  // namespace vorn::search
