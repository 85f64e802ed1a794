#pragma once
// The work budget of one query. A visitor's query text is short, but the
// work it asks for is not bounded by its length: a chain of wildcard terms
// joined by proximity operators multiplies the expansions of each term by
// the number of terms, and every term reads and compares the positions of
// all its words. The evaluation counts that work against a budget and stops
// as soon as it is spent; the caller then answers as for a query that does
// not parse (the result of an evaluation past its budget means nothing).
//
// Two counts:
//   - expansions: the words that wildcard terms expand to, summed over the
//     terms of the query (expansions x terms);
//   - positions: word positions read from the location index, and hits
//     compared or merged while proximity terms are joined.
// The default limits keep the largest query they allow well under a second
// of work on the PostgreSQL manual (about 30,000 distinct words, 1,100
// pages): "*" alone is allowed, "* /s2 *" is not; a proximity chain stops
// after some 600,000 positions. Behind them stands the thread's processor
// time (kDefaultCpuTime), for work that the counts value too low.
//
// The budget of the query running on a thread is installed by a
// QueryWorkScope; the nodes charge it through the free functions below.
// Without a scope nothing is counted and nothing is refused (tests of the
// nodes, highlighting).
//
// Threads: a budget belongs to one query thread.
#include <chrono>
#include <cstdint>

namespace vorn::search {

class QueryWorkBudget {
 public:
  // One wildcard term at its most expansions.
  static constexpr uint64_t kDefaultExpansions = 32'000;
  // A few tenths of a second of reading and comparing positions.
  static constexpr uint64_t kDefaultPositions = 600'000;
  static constexpr std::chrono::milliseconds kDefaultCpuTime{1000};
  // The processor time is looked at after this much counted work.
  static constexpr uint64_t kCpuCheckEvery = 4096;
  static constexpr int kNoField = -1;

  QueryWorkBudget() = default;
  QueryWorkBudget(uint64_t expansions, uint64_t positions,
                  std::chrono::milliseconds cpuTime = kDefaultCpuTime)
      : m_expansionLimit(expansions), m_positionLimit(positions), m_cpuLimit(cpuTime) {}

  // Each adds to its count; false once the budget is spent (and from then
  // on). field: the field of the node that does the work, or a negative
  // number when the caller does not know it.
  bool ChargeExpansions(uint64_t n, int field);
  bool ChargePositions(uint64_t n, int field);

  bool Exceeded() const { return m_exceeded; }
  // The field of the last node that charged with its field before the
  // budget was spent (kNoField when none did).
  int GetField() const { return m_field; }
  uint64_t GetExpansions() const { return m_expansions; }
  uint64_t GetPositions() const { return m_positions; }
  uint64_t GetExpansionLimit() const { return m_expansionLimit; }
  uint64_t GetPositionLimit() const { return m_positionLimit; }

  // Starts the processor-time limit from now on the calling thread (the
  // scope does it; a budget never installed has no time limit).
  void StartClock();

 private:
  void NoteField(int field);
  // Counts work toward the next look at the clock; false when the time is
  // spent.
  bool WithinTime(uint64_t n);

  uint64_t m_expansionLimit = kDefaultExpansions;
  uint64_t m_positionLimit = kDefaultPositions;
  uint64_t m_expansions = 0;
  uint64_t m_positions = 0;
  std::chrono::milliseconds m_cpuLimit = kDefaultCpuTime;
  std::chrono::nanoseconds m_cpuStart{-1};  // negative: no clock
  uint64_t m_sinceCheck = 0;
  int m_field = kNoField;
  bool m_exceeded = false;
};

// Makes `budget` the budget of the queries evaluated on this thread for the
// life of the scope (the previous one, if any, comes back after it); the
// budget's processor time starts with the first scope.
class QueryWorkScope {
 public:
  explicit QueryWorkScope(QueryWorkBudget& budget);
  ~QueryWorkScope();
  QueryWorkScope(const QueryWorkScope&) = delete;
  QueryWorkScope& operator=(const QueryWorkScope&) = delete;

 private:
  QueryWorkBudget* m_previous;
};

// The budget of this thread's query; null outside a QueryWorkScope.
QueryWorkBudget* CurrentQueryWork();
// Charge the current budget: true while it lasts (always without one).
bool QueryChargeExpansions(uint64_t n, int field);
bool QueryChargePositions(uint64_t n, int field = QueryWorkBudget::kNoField);
// True when the current budget is spent: loops of the evaluation stop.
bool QueryWorkExceeded();

// The counts of the budget of the last QueryWorkScope that ended on this
// thread, cleared by the call (zeros when none ended since): how much work,
// and so how large a peak of memory, the thread's last search may have left.
struct QueryWorkDone {
  uint64_t expansions = 0;
  uint64_t positions = 0;
};
QueryWorkDone TakeLastQueryWork();

}  // namespace vorn::search
