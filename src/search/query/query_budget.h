#pragma once
// The work budget of one query. A visitor's query text is short, but the
// work it asks for is not bounded by its length: a chain of wildcard terms
// joined by proximity operators multiplies the expansions of each term by
// the number of terms, and every term reads and compares the positions of
// all its words. The evaluation counts that work against a budget and stops
// as soon as it is spent; the caller then refuses the query (the result of
// an evaluation past its budget means nothing) with what ran out and the
// term that asked for it, so the visitor learns what to narrow.
//
// Two counts, of the work the evaluation really does:
//   - expansions: the words that wildcard terms expand to, summed over the
//     terms of the query;
//   - positions: word positions read from the location index, and hits
//     compared while proximity terms are joined.
// Behind them stands the thread's processor time (kDefaultCpuTime), for work
// that the counts value too low.
//
// A proximity search knows before it reads a position how many it would
// read at most: the location index gives each word's number of positions
// (query_positions.h). It asks the budget first (QueryFitsPositions) and is
// refused at once, before any reading, when that alone passes what is left;
// so a search that is truly too large costs a few look-ups, not the whole
// budget, and a broad search that fits is answered in full.
//
// The budget of the query running on a thread is installed by a
// QueryWorkScope; the nodes charge it through the free functions below.
// Without a scope nothing is counted and nothing is refused (tests of the
// nodes, highlighting).
//
// Threads: a budget belongs to one query thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::search {

class QueryWorkBudget {
 public:
  // All the wildcard terms of a query together.
  static constexpr uint64_t kDefaultExpansions = 32'000;
  // Positions read and hits compared. On the PostgreSQL manual (1,100
  // pages) the broadest proximity searches of two one-letter wildcard terms
  // (`t* /w1 t*`) count under a million, some tens of milliseconds; sixteen
  // `t*` near each other are refused before they read anything.
  static constexpr uint64_t kDefaultPositions = 3'000'000;
  static constexpr std::chrono::milliseconds kDefaultCpuTime{1000};
  // The processor time is looked at after this much counted work.
  static constexpr uint64_t kCpuCheckEvery = 4096;
  static constexpr int kNoField = -1;

  // What was spent.
  // kSlice: the work was stopped by the thread's work slice (work_slice.h),
  // not by this budget: the request is to be served again elsewhere.
  enum class Limit : uint8_t { kNone, kExpansions, kPositions, kTime, kSlice };

  QueryWorkBudget() = default;
  QueryWorkBudget(uint64_t expansions, uint64_t positions,
                  std::chrono::milliseconds cpuTime = kDefaultCpuTime)
      : m_expansionLimit(expansions), m_positionLimit(positions), m_cpuLimit(cpuTime) {}

  // Each adds to its count; false once the budget is spent (and from then
  // on). field: the field of the node that does the work, or a negative
  // number when the caller does not know it.
  bool ChargeExpansions(uint64_t n, int field);
  bool ChargePositions(uint64_t n, int field);
  // True when n more positions fit in what is left; otherwise the budget
  // is spent now, naming `term` and n as what it would have needed.
  // Nothing is counted.
  bool FitsPositions(uint64_t n, std::string_view term);

  bool Exceeded() const { return m_exceeded; }
  // What ran out (kNone while the budget lasts).
  Limit GetLimit() const { return m_limit; }
  // The query term whose work spent the budget ("" when none was named).
  const std::string& GetTerm() const { return m_term; }
  // The work asked for when the budget ran out: the term's expansions, or
  // the positions the search had counted or would have read with the
  // term's; 0 for time.
  uint64_t GetWanted() const { return m_wanted; }
  // The field of the last node that charged with its field before the
  // budget was spent (kNoField when none did).
  int GetField() const { return m_field; }
  uint64_t GetExpansions() const { return m_expansions; }
  uint64_t GetPositions() const { return m_positions; }
  uint64_t GetExpansionLimit() const { return m_expansionLimit; }
  uint64_t GetPositionLimit() const { return m_positionLimit; }
  std::chrono::milliseconds GetCpuLimit() const { return m_cpuLimit; }

  // Starts the processor-time limit from now on the calling thread (the
  // scope does it; a budget never installed has no time limit).
  void StartClock();

  // The term being evaluated (QueryWorkTerm): named when the budget runs
  // out while it works.
  std::string_view GetCurrentTerm() const { return m_current; }
  void SetCurrentTerm(std::string_view term) { m_current = term; }

 private:
  void NoteField(int field);
  // Counts work toward the next look at the clock; false when the time is
  // spent.
  bool WithinTime(uint64_t n);
  void Spend(Limit limit, std::string_view term, uint64_t wanted);

  uint64_t m_expansionLimit = kDefaultExpansions;
  uint64_t m_positionLimit = kDefaultPositions;
  uint64_t m_expansions = 0;
  uint64_t m_positions = 0;
  std::chrono::milliseconds m_cpuLimit = kDefaultCpuTime;
  std::chrono::nanoseconds m_cpuStart{-1};  // negative: no clock
  uint64_t m_sinceCheck = 0;
  std::string_view m_current;
  std::string m_term;
  uint64_t m_wanted = 0;
  int m_field = kNoField;
  Limit m_limit = Limit::kNone;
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

// Names the term whose work the current budget counts for the life of the
// object (the text must outlive it); the term named before comes back after.
class QueryWorkTerm {
 public:
  explicit QueryWorkTerm(std::string_view term);
  ~QueryWorkTerm();
  QueryWorkTerm(const QueryWorkTerm&) = delete;
  QueryWorkTerm& operator=(const QueryWorkTerm&) = delete;

 private:
  std::string_view m_previous;
};

// The budget of this thread's query; null outside a QueryWorkScope.
QueryWorkBudget* CurrentQueryWork();
// Charge the current budget: true while it lasts (always without one).
bool QueryChargeExpansions(uint64_t n, int field);
bool QueryChargePositions(uint64_t n, int field = QueryWorkBudget::kNoField);
// QueryWorkBudget::FitsPositions of the current budget (true without one).
bool QueryFitsPositions(uint64_t n, std::string_view term);
// The positions left in the current budget (the most there is without one).
uint64_t QueryPositionsLeft();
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
