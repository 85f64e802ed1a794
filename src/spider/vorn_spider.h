#pragma once
// VornSpider: the spider object that the plug-in hands out. It reads a
// spider definition, downloads the targets' sites into the base folder on
// a pool of download tasks (spider_task.h), and writes the map from local
// folders to URLs into the project's configuration.
//
// Threads: LoadSettings, GetBaseDirectory, Run and SavePath2URL come from
// the server's update thread; GetRunningTasks and Abort may come from any
// thread while Run waits. Download tasks call the "used by the tasks" part
// from the pool's threads; every map and counter has its own lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interfaces/spider.h"
#include "spider/http_session.h"
#include "spider/local_files.h"
#include "spider/open_downloads.h"
#include "spider/spider_parser.h"
#include "spider/spider_settings.h"
#include "support/util/url.h"

class CThreadPool;

namespace vorn::spider {

// The name the spider sends as its user agent, and the log name of its
// messages when no project name is set.
inline constexpr char kSpiderName[] = "Orvex Spider";

// The rule that tells a lost site from a few dead links: a run fails when
// at least kLostSiteMinimum pages could not be fetched because their site
// could not be reached (refused, reset, timed out, name unknown) or still
// answered busy (429, 502, 503, 504) after its pauses, and they
// are at least one page in kLostSiteShare of the pages tried. A site that
// restarts during a crawl loses nearly every page after it (1,090 of 1,148
// in one run of the manual); a dead link or an unreachable outside server
// costs a page or a few.
inline constexpr int32_t kLostSiteMinimum = 10;
inline constexpr int32_t kLostSiteShare = 4;

class VornSpider : public CSpider {
 public:
  VornSpider();
  // Waits for the download pool, then drops connections and rules.
  ~VornSpider() override;

  // Reads the definition (see spider_settings.h); its targets are added to
  // those already read. Non-zero when there is a base folder and a target;
  // else message 5 and 0.
  int LoadSettings(const std::string& spdPath) override;
  std::string GetBaseDirectory() override { return m_options.baseDirectory; }
  // Queues every target's root and waits until no download runs; the
  // number of files saved.
  int Run() override;
  // Section "Path2URL": per target "<base>/<server>" -> "http://<server
  // with port>". 1, or 0 when the file cannot be written.
  int SavePath2URL(const std::string& cfgPath) override;
  void GetRunningTasks(CTaskInfoArray& list, int keep) override;
  // After Run: why it reported no file (the site lost, a fault of this
  // machine, nothing downloadable), and the limits it stopped at.
  std::string GetFailureReason() override;
  std::string GetLimitsReached() override;
  // The pages tried and lost (for any cause, see CSpiderTally) and those
  // the site removed (404, 410), the documents skipped for Max Document
  // Size and whether a limit cut the run.
  CSpiderTally GetTally() override;
  // Stops queueing, drops the queued downloads and cancels the running
  // ones; no download starts afterwards.
  void Abort() override;

  // ---- Used by the download tasks
  // Queues a URL found on a page of `target` at `referringLevel` (0 for a
  // root); silently ignores URLs already queued. `redirects`: how many
  // redirects led to it.
  void QueueUrl(const VornURL& url, CSpiderTarget* target, int referringLevel, LinkKind kind, int redirects = 0);
  // The shared connection for the URL's server and login, made on first
  // use (and then, with Robots.txt, the server's robots.txt read through
  // `request`). Null when it cannot be made.
  std::shared_ptr<HttpConnection> GetConnection(const VornURL& url, HttpRequest& request);
  bool IsAllowedByRobots(const VornURL& url);
  // Counts a saved file: kGoesOn, or kStops when it reached a limit (the
  // run stops), or kOverLimit when Max Files was reached before (it is not
  // counted, and the caller deletes it: Max Files is exact).
  enum class Counted { kGoesOn, kStops, kOverLimit };
  Counted AddDownloaded(uint64_t bytes);
  // Takes a file deleted after saving off the counters.
  void TakeBack(uint64_t bytes);
  // The message to the trace and the log; the first error stops queueing
  // under Quit On Error. After a local write failure (below) further errors
  // are its echoes and are not logged.
  void ReportMessage(int severity, const std::string& text);
  // A download that could not be written for a reason of this machine (a
  // full disk, a folder it may not write): the first one is logged, the run
  // stops and Run reports no file, so that the update fails and the
  // project keeps its textbase. False (nothing done) when `error` is a
  // fault of the one page (a name too long, say).
  bool LocalWriteFailed(const std::string& path, int error);
  static bool IsLocalWriteError(int error);
  // A download that failed for a reason of this machine other than a write
  // (out of descriptors or memory for its socket): logged once as this
  // machine's fault, and the run stops and fails as for a write failure.
  void LocalFault(const std::string& url, const std::string& error);
  // One page's downloads have ended, with what came of them. A run whose
  // site was lost fails (see kLostSiteMinimum); other losses are summed up
  // in the log and told through GetTally.
  struct PageEnd {
    enum Kind { kDone, kRemoved, kLost };
    Kind kind = kDone;  // kDone: saved, redirected, or skipped on purpose
    std::string cause;  // with kLost: the cause it is counted under
    bool unreachable = false;  // with kLost: the site could not be reached or stayed busy
  };
  void CountAttempt(const PageEnd& end);
  // A redirect the task followed (`from` and `to` as queued): a chain that
  // comes back on itself is a redirect loop, whose addresses are lost.
  void NoteRedirect(const std::string& from, const std::string& to);
  // A redirect to an https:// address (not followed).
  void NoteHttpsRedirect() { m_httpsRedirect.store(true); }
  // A document dropped for Max Document Size.
  void CountTooLarge() { m_tooLarge.fetch_add(1); }
  bool IsQueueing() const { return m_queueing.load(); }
  bool IsAborted() const { return m_aborted.load(); }
  const SpiderOptions& Options() const { return m_options; }
  HttpSession& Session() { return m_session; }
  OpenDownloads& Downloads() { return m_downloads; }
  LocalFiles& Files() { return m_localFiles; }
  std::string LogSource() const { return m_logSource.empty() ? std::string(kSpiderName) : m_logSource; }
  // Connection time-out of one attempt, in seconds (0: libcurl's own).
  long ConnectTimeoutSeconds() const;

  // The length of the spider's minute in milliseconds: 60000, or
  // VORN_SPIDER_MINUTE_SECONDS × 1000 when that is set (tests).
  static uint32_t MinuteMs();

 private:
  void WriteMessage(int severity, const std::string& text);  // to the trace and the log
  void StopQueueing();
  void CheckLimits();  // needs m_countersLock
  // Notes a limit the run stopped at (once per kind).
  void NoteLimit(const std::string& text);
  // After the downloads: whether the site was lost (then logged, and the
  // failure noted), and the limits summed up in the log.
  bool SiteLost();
  void SumUpLimits();
  // The limits reached and the addresses left, in one line; "" when none.
  std::string LimitsText();
  std::string CausesText();  // needs m_countersLock
  int32_t FilesSaved();
  void AddLoss(const std::string& cause);  // needs m_countersLock
  // After the downloads: the addresses whose redirects end in a loop are
  // counted as lost, each named once.
  void CountRedirectLoops();
  // A link refused as outside the crawl's bounds: logged the first time
  // its address is met; later links to it are only counted.
  void ReportOutOfBounds(const std::string& key, const std::string& text);
  bool CheckFreeDisk();
  CSpiderTarget* TargetFor(const VornURL& url, const CSpiderTarget& from);
  void ReadRobotsTxt(const HttpConnection& connection, HttpRequest& request);

  SpiderOptions m_options;
  std::vector<std::unique_ptr<CSpiderTarget>> m_targets;
  std::mutex m_targetsLock;  // finding or appending a target

  std::atomic<bool> m_queueing{true};
  std::atomic<bool> m_firstError{true};
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_localFailure{false};
  std::atomic<bool> m_httpsRedirect{false};

  std::mutex m_countersLock;
  uint64_t m_bytes = 0;
  int32_t m_files = 0;
  int32_t m_attempted = 0;              // pages whose downloads have ended
  int32_t m_unreachable = 0;            // of them, those whose site could not be reached
  int32_t m_lost = 0;                   // of them, those lost for any cause
  int32_t m_removed = 0;                // of them, those answered 404 or 410
  std::vector<std::pair<std::string, int32_t>> m_lossCauses;  // cause, count
  std::unordered_map<std::string, std::string> m_redirects;  // from -> to
  std::vector<std::string> m_limits;    // limits the run stopped at, in order
  std::string m_failure;                // why the run reported no file
  std::atomic<int32_t> m_tooLarge{0};
  std::atomic<int32_t> m_notDownloaded{0};  // addresses dropped or not queued after a limit

  std::mutex m_outOfBoundsLock;
  std::unordered_set<std::string> m_outOfBounds;  // refused addresses, logged once
  int32_t m_outOfBoundsAgain = 0;                 // links to them met again

  std::shared_mutex m_visitedLock;
  std::unordered_set<std::string> m_visited;

  // Connections by their key and password; the connecting set holds keys
  // that a task is connecting now, so that one task per key connects.
  std::shared_mutex m_connectionsLock;
  std::unordered_map<std::string, std::shared_ptr<HttpConnection>> m_connections;
  std::mutex m_connectingLock;
  std::condition_variable m_connected;
  std::set<std::string> m_connecting;

  std::shared_mutex m_robotsLock;
  std::unordered_map<std::string, std::vector<std::string>> m_robots;

  OpenDownloads m_downloads;
  LocalFiles m_localFiles;
  HttpSession m_session;
  // Made by the first Run; other threads reach it through m_livePool.
  std::atomic<CThreadPool*> m_livePool{nullptr};
  std::unique_ptr<CThreadPool> m_pool;  // declared last: ends first
};

}  // namespace vorn::spider
