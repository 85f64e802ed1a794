#pragma once
// Per-project event counters of the search server, written to the log now
// and then.
//
// Thread safety: every operation, Dump included, holds the statistics lock.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class VornLog;

// Kinds of counted events. Kind 0 is never counted; 1 to 7 are dumped;
// kinds outside 0..8 are ignored.
enum DBEvents : int {
  DB_EVENT_NONE = 0,
  DB_EVENT_QUERY = 1,           // a query answered
  DB_EVENT_REJECTED_QUERY = 2,  // an error reply
  DB_EVENT_DICTIONARY = 3,      // a dictionary request
  DB_EVENT_DOCUMENT = 4,        // a document shown
  DB_EVENT_START = 5,
  DB_EVENT_STOP = 6,
  DB_EVENT_UPDATE = 7,          // a finished update
};

class VornStatistic {
 public:
  static constexpr int kKinds = 9;

  // Holder of the process's one statistics object, made on first use (the
  // dump interval then taken from the server settings). The counters are
  // always locked; the argument is kept for the callers' sake.
  class Singleton {
   public:
    static VornStatistic* GetTheObject(int lock);
  };
  static VornStatistic* GetStatist(int lock) { return Singleton::GetTheObject(lock); }

  // Dump interval from the process's server settings (dump period in hours;
  // 0, the default, writes no periodic dumps).
  explicit VornStatistic(int lock);
  // Explicit dump interval in seconds (0: no periodic dumps), for tools and tests.
  VornStatistic(int lock, uint32_t dump_interval_seconds);
  VornStatistic(const VornStatistic&) = delete;
  VornStatistic& operator=(const VornStatistic&) = delete;

  // Counts one event; kind 0 (or out of range) does nothing.
  void Occured(const std::string& project, int kind);
  // The count of a kind for a project (0 for a project never counted). For an
  // empty name: the sum over all projects, but only when a record for the
  // empty name exists, else 0.
  uint32_t HowMany(const std::string& project, int kind);
  // Name and kind 0: all counters of that project; empty name and kind 0: all
  // counters of all projects; name and kind: that counter; empty name and a
  // kind: nothing.
  void ResetDatBaseEvent(const std::string& project, int kind);
  // Writes every project's counters to its log file as one severity-1
  // message: nothing without a log, nor (unless force) before the dump
  // interval has passed since the last dump (made counts as a dump), nor
  // (unless force) ever with an interval of 0. The counters kept under an
  // empty name are never written.
  void Dump(VornLog* log, int force);

  // The text that Dump writes for one project's counters.
  static std::string DumpText(const std::string& project, const std::array<uint32_t, kKinds>& counters);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::array<uint32_t, kKinds>> m_counters;
  int64_t m_dumpInterval = 0;
  int64_t m_lastDump = 0;
};
