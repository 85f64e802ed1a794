#pragma once
// The log lines of answered queries ("Query %d has been finished"), held to
// a bounded share of a project's log.
//
// One line per answered query would let any visitor write the log at the
// rate of its requests, and push the project's update history out of the
// rotated log files. So in each period (the log's "SummarySeconds", a
// minute by default) the first kFullPerProject lines of a project are
// written in full; the others are counted by query type, and when the
// period ends one line says how many there were: "N more queries have
// been finished in the last minute (not logged one by one: N of type 1,
// ...)." A project's log so gets at most kFullPerProject + 1 such lines a
// period, whatever comes.
//
// Threads: Admit from the query threads, EndPeriod from the loop's timer;
// both lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::tarvind {

class QueryLineLimiter {
 public:
  static constexpr uint32_t kFullPerProject = 10;

  // Whether the line of a query of `type` answered for `project` is
  // written in full; when not, it is counted for the summary.
  bool Admit(const std::string& project, int type);

  struct Summary {
    std::string project;
    std::string text;
  };
  // The summaries of the period that ends now (of `seconds`); the counts
  // start again.
  std::vector<Summary> EndPeriod(uint32_t seconds);

 private:
  struct Count {
    uint32_t written = 0;
    std::map<int, uint64_t> left;  // by query type
  };
  std::mutex m_mutex;
  std::map<std::string, Count> m_projects;  // names of open projects only
};

// The one limiter of the server.
QueryLineLimiter& QueryLines();

// Logs "Query %d has been finished" for `project`, within its share.
void LogQueryFinished(const std::string& project, int type);

// Writes the summaries of the period that ends now to their logs. From the
// loop's timer every period, and once at shutdown.
void WriteQueryLineSummaries();

}  // namespace vorn::tarvind
