/*
 * Limits the log lines for finished queries per project and reports the rest as totals.
 * LogQueryFinished asks the shared QueryLineLimiter before it logs, and WriteQueryLineSummaries
 * ends the period and writes one line for each project that had queries left out.
 */
#include "server/log/query_lines.h"

#include "server/log/client_errors.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "support/runtime/log.h"

namespace vorn::tarvind {

bool QueryLineLimiter::Admit(const std::string& project, int type) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // The first query of a project in a period creates its entry with zero counts.
  Count& count = m_projects[project];
  if (count.written < kFullPerProject) {
    ++count.written;
    return true;
  }
  ++count.left[type];
  return false;
}

std::vector<QueryLineLimiter::Summary> QueryLineLimiter::EndPeriod(uint32_t seconds) {
  std::map<std::string, Count> projects;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Swapping starts the new period at once and lets the texts be built without the lock.
    projects.swap(m_projects);
  }
  const std::string period = PeriodWords(seconds);
  std::vector<Summary> summaries;
  for (const auto& [project, count] : projects) {
    if (count.left.empty()) continue;
    uint64_t total = 0;
    std::string byType;
    for (const auto& [type, left] : count.left) {
      total += left;
      byType += (byType.empty() ? "" : ", ") + std::to_string(left) + " of type " + std::to_string(type);
    }
    // Three left out of type 1 and two of type 10 give a total of 5, with both parts named in the
    // brackets.
    summaries.push_back({project, std::to_string(total) + " more queries have been finished " + period +
                                      " (not logged one by one: " + byType + ")."});
  }
  return summaries;
}

QueryLineLimiter& QueryLines() {
  static QueryLineLimiter limiter;
  return limiter;
}

void LogQueryFinished(const std::string& project, int type) {
  if (QueryLines().Admit(project, type)) ServerLog(kInformation, project, LoadText(IDS_QUERY_FINISHED, {type}));
}

void WriteQueryLineSummaries() {
  VornLog* log = VornLog::GetLog();
  // Without a log the period is not ended, so the counts go on growing until one exists.
  if (log == nullptr) return;
  for (const QueryLineLimiter::Summary& summary : QueryLines().EndPeriod(log->GetSummarySeconds())) {
    log->WriteFormattedMessage(kInformation, summary.project, 1, summary.text);
  }
}

}  // namespace vorn::tarvind
