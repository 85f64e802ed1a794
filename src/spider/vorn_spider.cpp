/*
 * Runs a crawl from the settings to the path map. Run resets the counters, queues each target's
 * root URL and waits for the thread pool, while the tasks call back from worker threads to queue
 * links, share connections and robots rules and count what came of their pages. QueueUrl is the
 * gate for new addresses, and StopQueueing closes it for a limit, a failure or an abort. Counters,
 * targets, visited addresses, connections and robots rules have locks of their own, and the flags
 * are atomic. LoadSettings has to come before Run, and SavePath2URL after it, since it writes the
 * files Run placed.
 */
#include "spider/vorn_spider.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "spider/local_path.h"
#include "spider/robots_rules.h"
#include "spider/spider_strings.h"
#include "spider/spider_task.h"
#include "spider/url_rules.h"
#include "support/project/ini_worker.h"
#include "support/runtime/log.h"
#include "support/project/path_to_url.h"
#include "support/util/paths.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/thread_pool.h"
#include "support/runtime/trace.h"

namespace vorn::spider {
namespace {

constexpr uint32_t kTraceSpider = 16;
constexpr uint32_t kPoolShutdownWaitMs = 5000;
constexpr uint64_t kMb = 1048576;

// The connection's map key: its key text and, apart, the password, so that
// two logins differing only by password do not share a connection.
std::string MapKey(const HttpConnection& connection) { return connection.Key() + '\n' + connection.Password(); }

}  // namespace

VornSpider::VornSpider() : m_session(kSpiderName) {}

// The order matters: transfers are cancelled first so that the running tasks end soon, then the
// pool pointer is withdrawn from StopQueueing and GetRunningTasks, and only then is the pool
// destroyed. The tasks hold references to this object, so they must be gone before its members
// are.
VornSpider::~VornSpider() {
  m_downloads.CancelAll();
  m_livePool.store(nullptr);
  m_pool.reset();  // waits for the running downloads
  for (const auto& [key, connection] : m_connections)
    VORN_TRACE(kTraceSpider, 1, "Deleting connection to server %s\n", connection->Key().c_str());
  for (const auto& [server, rules] : m_robots)
    VORN_TRACE(kTraceSpider, 1, "Deleting contents of %s/robots.txt\n", server.c_str());
}

// The length of a "minute" for all the time limits here, which the environment can shorten to 1 to
// 60 seconds. With the variable at 2, a limit of 3 minutes lasts 6 seconds. Text that is no number
// reads as 0 and, like a value out of range, leaves the full 60000 ms.
uint32_t VornSpider::MinuteMs() {
  if (const char* seconds = std::getenv("VORN_SPIDER_MINUTE_SECONDS"); seconds != nullptr) {
    const long value = std::strtol(seconds, nullptr, 10);
    if (value > 0 && value <= 60) return static_cast<uint32_t>(value) * 1000u;
  }
  return 60000;
}

// Scales with MinuteMs as the other limits do: 5 minutes give 5 * 60 = 300 seconds, and a time-out
// of 0 gives 0.
long VornSpider::ConnectTimeoutSeconds() const {
  return static_cast<long>(m_options.timeoutMinutes) * static_cast<long>(MinuteMs() / 1000);
}

// Returns 1 when the crawl can start and 0 when the definition yields no base directory or no
// target. The server's own time-out and thread count go to the reader as 0 when there is no server
// configuration.
int VornSpider::LoadSettings(const std::string& spdPath) {
  uint32_t serverTimeout = 0;
  uint32_t serverThreads = 0;
  if (OrvexConfig* settings = OrvexConfig::GetOrvexConfig()) {
    serverTimeout = settings->GetHttpTimeout();
    serverThreads = settings->GetMaxSpiderThreads();
  }
  std::vector<std::string> adjusted;
  ReadSpiderDefinition(spdPath, serverTimeout, serverThreads, m_options, m_targets, &adjusted);
  for (const std::string& line : adjusted) ReportMessage(kWarning, spdPath + ": " + line);
  m_maxFiles = m_options.maxFiles;
  if (m_options.baseDirectory.empty() || m_targets.empty()) {
    ReportMessage(kFatal, SpiderText(kMsgCannotLoadSettings, {spdPath}));
    return 0;
  }
  return 1;
}

// The filtered way to the log. Once a local failure is recorded, errors are dropped, because the
// downloads it cancels would each add one. CheckLimits calls this with m_countersLock held, so
// neither this method nor StopQueueing may take that lock.
void VornSpider::ReportMessage(int severity, const std::string& text) {
  if (severity >= kError && m_localFailure.load()) return;
  WriteMessage(severity, text);
  // The exchange lets one thread alone see the first error; it comes before the test of
  // quitOnError, so the flag is used up whether or not that option is set.
  if (severity >= kError && m_firstError.exchange(false) && m_options.quitOnError) StopQueueing();
}

// Writes without the filter of ReportMessage, for text that must appear even after a local failure
// and must not trigger quitOnError.
void VornSpider::WriteMessage(int severity, const std::string& text) {
  VORN_TRACE(kTraceSpider, 1, "%s\n", text.c_str());
  if (VornLog* log = VornLog::GetLog()) log->WriteFormattedMessage(severity, LogSource(), 1, text);
}

// Tells errors of the disk, of access rights or of the descriptor tables, which end the run, from
// those that cost a single file.
bool VornSpider::IsLocalWriteError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

// Returns true when the error ends the run, and the caller then reports nothing more; false leaves
// the message to the caller. The flag is set before the downloads are cancelled, so that
// ReportMessage already drops the errors they cause. Takes m_countersLock, so it must not be
// called with that lock held.
bool VornSpider::LocalWriteFailed(const std::string& path, int error) {
  if (!IsLocalWriteError(error)) return false;
  if (m_localFailure.exchange(true)) return true;  // said already
  const std::string text = SpiderText(kMsgCannotWriteDownloads, {path, platform::ErrorText(error)});
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    m_failure = text;
  }
  WriteMessage(kFatal, text + kRunFailsText);
  StopQueueing();
  m_downloads.CancelAll();
  return true;
}

// The same ending as LocalWriteFailed, but without the test of an errno value: the caller has
// already found that the fault lies on this computer.
void VornSpider::LocalFault(const std::string& url, const std::string& error) {
  if (m_localFailure.exchange(true)) return;  // said already
  const std::string text = SpiderText(kMsgLocalFault, {url, error});
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    m_failure = text;
  }
  WriteMessage(kFatal, text + kRunFailsText);
  StopQueueing();
  m_downloads.CancelAll();
}

// Each call raises m_attempted, whatever came of the page, as that is the total SiteLost and the
// summaries measure against. A removed page is no loss, and an unreachable one is counted both
// there and among the losses.
void VornSpider::CountAttempt(const PageEnd& end) {
  std::lock_guard<std::mutex> guard(m_countersLock);
  ++m_attempted;
  if (end.kind == PageEnd::kRemoved) ++m_removed;
  if (end.kind != PageEnd::kLost) return;
  if (end.unreachable) ++m_unreachable;
  AddLoss(end.cause);
}

// The caller must hold m_countersLock, which is not recursive and so cannot be taken again here.
// The counts per cause add up to m_lost, because both are raised together.
void VornSpider::AddLoss(const std::string& cause) {
  ++m_lost;
  const auto it = std::find_if(m_lossCauses.begin(), m_lossCauses.end(),
                               [&](const auto& counted) { return counted.first == cause; });
  if (it != m_lossCauses.end()) {
    ++it->second;
  } else {
    m_lossCauses.emplace_back(cause, 1);
  }
}

// Keyed by the redirected address, so a second redirect from it replaces the first and each
// address has one way on.
void VornSpider::NoteRedirect(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(m_countersLock);
  m_redirects[from] = to;
}

// Finds the addresses whose redirects never reach a page and counts each as lost. Their tasks
// already raised m_attempted, so only the loss is added. Run calls this once the pool is idle,
// when the map of redirects is complete.
void VornSpider::CountRedirectLoops() {
  std::vector<std::pair<std::string, std::string>> looping;  // address, where its chain comes back
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    // An address redirects once at most, so a chain either ends at an
    // address that gave something else (whose own end was counted) or
    // comes back to an address on it: then no address of the chain, nor
    // of one leading into it, gave a page.
    enum Mark { kOnWalk = 1, kEnds = 2, kLoops = 3 };
    // With A to B, B to C and C to B, a walk from A marks all three as on the walk and meets B
    // again, so A, B and C are each reported as looping at B. A later walk from D to A stops at
    // once and takes over A's mark. Each address is thus walked once.
    std::unordered_map<std::string, int> marks;
    for (const auto& redirect : m_redirects) {
      if (marks.count(redirect.first) != 0) continue;
      std::vector<std::string> walk;
      std::string at = redirect.first;
      int end = kEnds;
      while (true) {
        const auto known = marks.find(at);
        if (known != marks.end()) {
          end = known->second == kOnWalk ? kLoops : known->second;
          break;
        }
        marks[at] = kOnWalk;
        walk.push_back(at);
        const auto next = m_redirects.find(at);
        if (next == m_redirects.end()) break;
        at = next->second;
      }
      for (const std::string& address : walk) {
        marks[address] = end;
        if (end == kLoops) looping.emplace_back(address, at);
      }
    }
    std::sort(looping.begin(), looping.end());
    for (size_t i = 0; i < looping.size(); ++i) AddLoss("redirect loop");
  }
  // Written after the lock is released, and through WriteMessage, so that quitOnError plays no
  // part in it.
  for (const auto& [address, loop] : looping) WriteMessage(kError, SpiderText(kMsgRedirectLoop, {address, loop}));
}

// Warns once per key and only counts the repeats, which SumUpLimits reports as one figure. The
// lock is released before the message is written.
void VornSpider::ReportOutOfBounds(const std::string& key, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(m_outOfBoundsLock);
    if (!m_outOfBounds.insert(key).second) {
      ++m_outOfBoundsAgain;
      return;
    }
  }
  ReportMessage(kWarning, text);
}

// Keeps a limit's text once, however often it is noted. It takes m_countersLock, so CheckLimits,
// which runs under it, adds to m_limits directly.
void VornSpider::NoteLimit(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_countersLock);
  if (std::find(m_limits.begin(), m_limits.end(), text) == m_limits.end()) m_limits.push_back(text);
}

// The flag goes down before the queue is emptied, so that tasks still running find the gate
// closed. Dropped tasks are added to the addresses not downloaded. Running downloads go on;
// callers that want them ended cancel them as well. Before the first Run there is no pool, and
// only the flag changes.
void VornSpider::StopQueueing() {
  m_queueing.store(false);
  if (CThreadPool* pool = m_livePool.load()) {
    // Runs under the counters' lock too (from CheckLimits): the count is atomic.
    const int dropped = pool->GetQueuedTasksCount();
    pool->RemoveQueuedTasks();
    m_notDownloaded.fetch_add(std::max(0, dropped));
  }
}

// The caller must hold m_countersLock. It sorts a copy, so the counts stay in their stored order.
// With eight causes counted 5, 4, 3, 2, 2, 1, 1 and 1, the first six are named and the text ends
// in "other causes: 2".
std::string VornSpider::CausesText() {
  // Most first, then by name: the same crawl is said the same way, in
  // whatever order its downloads ended.
  std::vector<std::pair<std::string, int32_t>> causes = m_lossCauses;
  std::sort(causes.begin(), causes.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  constexpr size_t kCausesNamed = 6;
  std::string text;
  int32_t others = 0;
  for (size_t i = 0; i < causes.size(); ++i) {
    if (i >= kCausesNamed) {
      others += causes[i].second;
      continue;
    }
    text += (text.empty() ? "" : "; ") + causes[i].first + ": " + std::to_string(causes[i].second);
  }
  if (others > 0) text += "; other causes: " + std::to_string(others);
  return text;
}

// Whether so many pages were unreachable that the run must fail rather than pass for a whole
// crawl. Both a minimum number and a share are needed: were kLostSiteShare 2, then 10 of 20
// attempts would reach the share (20 < 20 is false) and 9 would not (18 < 20).
bool VornSpider::SiteLost() {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    if (m_unreachable < kLostSiteMinimum || m_unreachable * kLostSiteShare < m_attempted) return false;
    text = SpiderText(kMsgSiteLost, {std::to_string(m_unreachable), std::to_string(m_attempted), CausesText()});
    m_failure = text;
  }
  WriteMessage(kFatal, text + kRunFailsText);
  return true;
}

// Writes the closing warnings of a run that did not fail. Each text is built under the lock that
// guards its figures and written after its release; LimitsText takes m_countersLock itself and so
// is called outside it.
void VornSpider::SumUpLimits() {
  const std::string limits = LimitsText();
  if (!limits.empty()) WriteMessage(kWarning, SpiderText(kMsgStoppedAtLimit, {limits}));
  if (const int32_t tooLarge = m_tooLarge.load(); tooLarge > 0) {
    WriteMessage(kWarning, SpiderText(kMsgTooLargeSummary, {std::to_string(tooLarge), std::to_string(m_options.maxDocumentKb)}));
  }
  std::string lost;
  std::string removed;
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    if (m_lost > 0) lost = SpiderText(kMsgPagesLost, {std::to_string(m_lost), std::to_string(m_attempted), CausesText()});
    if (m_removed > 0) removed = SpiderText(kMsgRemovedSummary, {std::to_string(m_removed), std::to_string(m_attempted)});
  }
  if (!lost.empty()) WriteMessage(kWarning, lost);
  if (!removed.empty()) WriteMessage(kWarning, removed);
  std::string outOfBounds;
  {
    std::lock_guard<std::mutex> guard(m_outOfBoundsLock);
    if (m_outOfBoundsAgain > 0) {
      outOfBounds = SpiderText(kMsgOutOfBoundsSummary, {std::to_string(m_outOfBoundsAgain),
                                                        std::to_string(m_outOfBounds.size())});
    }
  }
  if (!outOfBounds.empty()) WriteMessage(kWarning, outOfBounds);
}

std::string VornSpider::GetLimitsReached() { return LimitsText(); }

std::string VornSpider::LimitsText() {
  std::string text;
  std::lock_guard<std::mutex> guard(m_countersLock);
  for (const std::string& limit : m_limits) text += (text.empty() ? "" : ", ") + limit;
  // Addresses left over are mentioned only when a limit was reached; after an abort alone the text
  // stays empty.
  if (const int32_t left = m_notDownloaded.load(); !text.empty() && left > 0) {
    text += "; " + std::to_string(left) + " address(es) found were not downloaded";
  }
  return text;
}

int32_t VornSpider::FilesSaved() {
  std::lock_guard<std::mutex> guard(m_countersLock);
  return m_files;
}

// Reads the counters under one lock, so that the losses, their causes and the attempts belong to
// the same moment.
CSpiderTally VornSpider::GetTally() {
  std::lock_guard<std::mutex> guard(m_countersLock);
  CSpiderTally tally;
  tally.tried = m_attempted;
  tally.lost = m_lost;
  tally.removed = m_removed;
  tally.causes = CausesText();
  tally.cutByLimit = !m_limits.empty();
  tally.tooLarge = m_tooLarge.load();
  tally.maxDocumentKb = m_options.maxDocumentKb;
  return tally;
}

std::string VornSpider::GetFailureReason() {
  std::lock_guard<std::mutex> guard(m_countersLock);
  return m_failure;
}

// The flag is set first, so that a task whose transfer is cancelled finds the run aborted and
// counts no loss. Run does not clear it: a run started after an abort queues nothing.
void VornSpider::Abort() {
  m_aborted.store(true);
  StopQueueing();
  ReportMessage(kWarning, SpiderText(kMsgAborting));
  m_downloads.CancelAll();
}

// Without a live pool the list is emptied, unless `keep` asks for its items to stay.
void VornSpider::GetRunningTasks(CTaskInfoArray& list, int keep) {
  if (CThreadPool* pool = m_livePool.load()) {
    pool->GetRunningTasksList(list, keep);
  } else if (!keep) {
    list.RemoveAllItems();
  }
}

// Free space that cannot be read counts as too little. A minimum of 0 turns the check off without
// asking the file system. The space must exceed the minimum: with 100 Mb, exactly 104857600 bytes
// free is refused.
bool VornSpider::CheckFreeDisk() {
  if (m_options.minDiskLeftMb == 0) return true;
  uint64_t available = 0;
  if (platform::Files().FreeSpace(m_options.baseDirectory, available) != 0) {
    ReportMessage(kError, SpiderText(kMsgCannotCheckDisk, {platform::ErrorText(errno)}));
    return false;
  }
  if (available <= static_cast<uint64_t>(m_options.minDiskLeftMb) * kMb) {
    ReportMessage(kWarning, SpiderText(kMsgDiskBelow, {std::to_string(m_options.minDiskLeftMb)}));
    return false;
  }
  return true;
}

// Returns the number of files saved, or 0 when the run failed. All figures of an earlier run are
// cleared before anything is queued, since the first task may start counting at once.
int VornSpider::Run() {
  m_queueing.store(!m_aborted.load());
  m_firstError.store(true);
  m_localFailure.store(false);
  m_httpsRedirect.store(false);
  m_tooLarge.store(0);
  {
    std::lock_guard<std::mutex> guard(m_countersLock);
    m_bytes = 0;
    m_files = 0;
    m_attempted = 0;
    m_unreachable = 0;
    m_lost = 0;
    m_removed = 0;
    m_lossCauses.clear();
    m_redirects.clear();
    m_limits.clear();
    m_notDownloaded.store(0);
    m_failure.clear();
  }
  {
    std::unique_lock<std::shared_mutex> guard(m_visitedLock);
    m_visited.clear();
  }
  {
    std::lock_guard<std::mutex> guard(m_outOfBoundsLock);
    m_outOfBounds.clear();
    m_outOfBoundsAgain = 0;
  }
  // An abort that came before the run stays in force, so the downloads are not reset then.
  if (!m_aborted.load()) m_downloads.Clear();
  m_localFiles.Clear();
  // A reference, so the slashes are cut from the option itself: the folders of the files and those
  // of the path map are both made as base + "/" + server and must match. A lone "/" is kept.
  std::string& base = m_options.baseDirectory;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The pool is made on the first run and kept for later ones; its pointer is published only when
  // it is complete.
  if (!m_pool) {
    m_pool = std::make_unique<CThreadPool>(m_options.maxThreads, kPoolShutdownWaitMs);
    m_livePool.store(m_pool.get());
  }

  if (!CreatePath(base, 0)) {
    // Saved first, as the calls below may change errno.
    const int error = errno;
    const std::string text = SpiderText(kMsgCannotCreateDirectory, {base, platform::ErrorText(error)});
    // This may take m_countersLock, so the lock for m_failure is taken only afterwards.
    if (!LocalWriteFailed(base, error)) ReportMessage(kError, text);
    std::lock_guard<std::mutex> guard(m_countersLock);
    m_failure = text;
    return 0;
  }
  if (!CheckFreeDisk()) return 0;

  // Copied because running tasks add targets through TargetFor while the roots are being queued: a
  // walk over m_targets itself could be invalidated, and holding the lock would block QueueUrl.
  std::vector<CSpiderTarget*> roots;
  {
    std::lock_guard<std::mutex> guard(m_targetsLock);
    for (const auto& target : m_targets) roots.push_back(target.get());
  }
  for (CSpiderTarget* target : roots) QueueUrl(target->rootUrl, target, 0, LinkKind::kPage);

  const uint32_t minute = MinuteMs();
  int32_t minutes = 0;
  bool timeLimitDone = false;
  // Wakes once a minute while tasks remain and counts down the time limits of the open downloads.
  // With a Max Time of 3, the third wake-up stops the queueing; timeLimitDone keeps later ones
  // from doing so again.
  while (m_pool->WaitForTasksCompletion(minute) == CThreadPool::kWaitTimeout) {
    if (m_options.timeoutMinutes != 0) m_downloads.CountDown();
    ++minutes;
    if (m_options.maxTimeMinutes != 0 && minutes >= m_options.maxTimeMinutes && !timeLimitDone) {
      timeLimitDone = true;
      ReportMessage(kWarning, SpiderText(kMsgMaxTime, {std::to_string(m_options.maxTimeMinutes)}));
      NoteLimit("Max Time (" + std::to_string(m_options.maxTimeMinutes) + " minutes) reached after " +
                std::to_string(FilesSaved()) + " file(s)");
      StopQueueing();
      // Downloads with a time limit of their own are left to finish. Without one a stalled
      // transfer could hold the run open, so they are cancelled.
      if (m_options.timeoutMinutes == 0) {
        ReportMessage(kWarning, SpiderText(kMsgAborting));
        m_downloads.CancelAll();
      }
    }
  }
  // Files that were saved do not make up for one that could not be: the
  // site would be indexed in part as if whole.
  if (m_localFailure.load()) return 0;
  // Skipped after an abort, which leaves redirect chains unfinished. It comes before SiteLost so
  // that the loops are among the causes named there.
  if (!m_aborted.load()) CountRedirectLoops();
  if (!m_aborted.load() && SiteLost()) return 0;
  SumUpLimits();
  std::lock_guard<std::mutex> guard(m_countersLock);
  if (m_files == 0 && m_failure.empty()) {
    const std::string causes = CausesText();
    if (m_httpsRedirect.load()) {
      m_failure = "the site redirects to https://, and https:// sites are not crawled";
    } else {
      m_failure = causes.empty() ? "no page could be downloaded (the log names each one)"
                                 : "no page could be downloaded (" + causes + ")";
    }
  }
  return m_files;
}

// Returns the target whose root is on the URL's server, or adds one derived from `from`. Search
// and insertion share one lock, so two tasks cannot add the same server twice. The login is
// cleared because QueueUrl hands a target's login to other URLs on its server, and that of a
// single link must not spread so.
CSpiderTarget* VornSpider::TargetFor(const VornURL& url, const CSpiderTarget& from) {
  const std::string server = url.GetServerNameWithPort();
  std::lock_guard<std::mutex> guard(m_targetsLock);
  for (const auto& target : m_targets) {
    if (target->rootUrl.GetServerNameWithPort() == server) return target.get();
  }
  VornURL root = url;
  root.SetUsername("");
  root.SetPassword("");
  m_targets.push_back(CSpiderTarget::ForServer(from, root));
  return m_targets.back().get();
}

// Takes an address from Run or from a task and turns it into a queued download, or drops it.
// Several workers may bring the same address at once. The first look at m_visited, under the
// shared lock, only saves work; the insertion further down decides which caller goes on.
void VornSpider::QueueUrl(const VornURL& found, CSpiderTarget* target, int referringLevel, LinkKind kind,
                          int redirects) {
  if (IsListingSortLink(found)) return;
  const std::string key = found.GetURL();
  {
    std::shared_lock<std::shared_mutex> guard(m_visitedLock);
    if (m_visited.count(key) != 0) return;
  }
  if (!m_queueing.load()) {
    // Counted once per address for the limit's summary, when the run was
    // stopped by a limit (not by Abort or a failure).
    if (m_aborted.load() || m_localFailure.load() || AcceptUrl(*target, found).accepted == false) return;
    std::unique_lock<std::shared_mutex> guard(m_visitedLock);
    if (!m_visited.insert(key).second) return;
    m_notDownloaded.fetch_add(1);
    return;
  }
  // A refused address is not marked as visited, so when it is found again it comes back here and
  // ReportOutOfBounds can count the repeat.
  const UrlDecision decision = AcceptUrl(*target, found);
  if (!decision.accepted) {
    if (decision.message == kMsgMatchesExclude) {
      ReportOutOfBounds(key, SpiderText(decision.message, {decision.pattern, key}));
    } else if (decision.message != 0) {
      ReportOutOfBounds(key, SpiderText(decision.message, {key}));
    }
    return;
  }
  // From here on the target is that of the URL's own server, which supplies the login below and
  // the settings for the links on the page.
  if (decision.external) target = TargetFor(found, *target);
  {
    std::unique_lock<std::shared_mutex> guard(m_visitedLock);
    // Of two tasks that passed the first look together, one inserts the key and the other leaves.
    // The mark stays even if the file or the task cannot be made, so the address is not tried
    // again in this run.
    if (!m_visited.insert(key).second) return;
  }
  // The login of a target goes with every URL on its own server, and only
  // there.
  VornURL url = found;
  // A URL that brings its own user name keeps its login.
  if (url.GetUsername().empty() && url.GetServerNameWithPort() == target->rootUrl.GetServerNameWithPort()) {
    url.SetUsername(target->rootUrl.GetUsername());
    url.SetPassword(target->rootUrl.GetPassword());
  }
  // The file's address is the URL as fetched: its query is part of it, and
  // of the file's name, so that no two variants of a page share a file.
  LocalFile made;
  made.address = AddressOf(url);
  made.folder = m_options.baseDirectory + "/" + url.GetServerName();
  made.server = "http://" + url.GetServerNameWithPort();
  LocalPlacement placement;
  auto file = m_localFiles.Place(m_options.baseDirectory, url.GetServerName(), url.GetPath(), VariantOf(url),
                                 std::move(made), placement);
  if (!file) {
    if (!LocalWriteFailed(placement.name, placement.errorNumber)) {
      ReportMessage(kError, SpiderText(placement.message, {placement.name, placement.error}));
    }
    return;
  }
  // A root comes with level 0 and runs at level 1, and its links run at level 2. A redirect passes
  // its own level less one and so stays level. Once DoTask accepts the task, it belongs to the
  // pool.
  auto* task = new CSpiderTask(*this, target, url, std::move(file), referringLevel + 1, kind, redirects);
  if (m_pool->DoTask(task, 1) == 0) {
    // Refused (the pool is ending): the task is still ours, and its file goes
    // with it.
    ReportMessage(kWarning, "Download of " + key + " could not be queued.");
    delete task;
  }
}

// Returns the shared connection for this server and login, or null when the server name is empty
// or the wait for another task brought none. The object made first supplies the map key and is
// dropped if a connection is known. At most one task at a time sets up a given key.
std::shared_ptr<HttpConnection> VornSpider::GetConnection(const VornURL& url, HttpRequest& request) {
  auto connection = std::make_shared<HttpConnection>(url.GetServerName(), url.GetPort(), url.GetUsername(),
                                                     url.GetPassword());
  const std::string mapKey = MapKey(*connection);
  const auto lookUp = [&]() -> std::shared_ptr<HttpConnection> {
    std::shared_lock<std::shared_mutex> guard(m_connectionsLock);
    const auto it = m_connections.find(mapKey);
    return it == m_connections.end() ? nullptr : it->second;
  };
  if (auto known = lookUp()) return known;
  {
    std::unique_lock<std::mutex> guard(m_connectingLock);
    if (m_connecting.count(mapKey) != 0) {
      // Another task connects to this server: wait for it, then take what it
      // made (nothing when it failed). A time-out of 0 waits until it ends.
      const auto done = [&] { return m_connecting.count(mapKey) == 0; };
      if (m_options.timeoutMinutes == 0) {
        m_connected.wait(guard, done);
      } else {
        m_connected.wait_for(guard, std::chrono::milliseconds(static_cast<int64_t>(m_options.timeoutMinutes) *
                                                              MinuteMs()),
                             done);
      }
      // Released before the look-up, which needs only the lock of the connections; after a
      // time-out the result may be null.
      guard.unlock();
      return lookUp();
    }
    // Looked up again under m_connectingLock, because another task may have finished between the
    // first look-up and this lock. A task stores its connection before it erases its key, so
    // finding neither means that this one has to connect.
    if (auto known = lookUp()) return known;
    m_connecting.insert(mapKey);
  }
  ReportMessage(kInfo, "Connecting to server " + connection->Key());
  if (connection->Host().empty()) {
    ReportMessage(kError, SpiderText(kMsgCannotConnect, {connection->Key()}) + ": invalid server name");
    connection.reset();
  } else {
    {
      std::unique_lock<std::shared_mutex> guard(m_connectionsLock);
      m_connections.emplace(mapKey, connection);
    }
    if (m_options.robotsTxt) ReadRobotsTxt(*connection, request);
  }
  {
    std::lock_guard<std::mutex> guard(m_connectingLock);
    // Done after a failure as well, or the tasks waiting for this key would wait for their whole
    // time-out, or for ever without one.
    m_connecting.erase(mapKey);
  }
  // All are woken, since the waiting tasks may be waiting for different keys.
  m_connected.notify_all();
  return connection;
}

// Stores the rules of a server for IsAllowedByRobots. The key is built without the login, as the
// rules hold for the whole server, and must equal GetServerNameWithPort, by which they are looked
// up. A failed request or another status than 200 stores nothing.
void VornSpider::ReadRobotsTxt(const HttpConnection& connection, HttpRequest& request) {
  const std::string server = HttpConnection::KeyText(connection.Host(), connection.Port(), "");
  {
    std::shared_lock<std::shared_mutex> guard(m_robotsLock);
    if (m_robots.count(server) != 0) return;
  }
  if (m_aborted.load()) return;
  OpenDownload download(m_downloads, m_options.timeoutMinutes);
  HttpRequestOptions options;
  options.followRedirects = true;
  options.connectTimeoutSeconds = ConnectTimeoutSeconds();
  options.cancel = download.Flag();
  std::string text;
  const HttpBodySink sink = [&](const HttpResult& head, std::string_view piece) {
    if (head.status != 200) return true;
    // Pieces are cut to the room left, so the text does not outgrow the cap and this subtraction
    // cannot wrap around.
    const size_t room = kRobotsSizeCap - text.size();
    text.append(piece.substr(0, room));
    return text.size() < kRobotsSizeCap;
  };
  const HttpResult result = request.Get(connection, "/robots.txt", options, sink);
  if (!result.transferred || result.status != 200) return;
  std::vector<std::string> rules = ParseRobotsTxt(text, RobotsAgentOf(kSpiderName));
  // No rules: read again when another connection to the server is made.
  if (rules.empty()) return;
  std::unique_lock<std::shared_mutex> guard(m_robotsLock);
  m_robots.emplace(server, std::move(rules));
}

// A server with no stored rules allows every path.
bool VornSpider::IsAllowedByRobots(const VornURL& url) {
  if (!m_options.robotsTxt) return true;
  std::shared_lock<std::shared_mutex> guard(m_robotsLock);
  const auto it = m_robots.find(url.GetServerNameWithPort());
  return it == m_robots.end() || IsPathAllowed(url.GetPath(), it->second);
}

// Counts a saved file and tells its task how to go on. With Max Files at 10, the tenth file is
// counted and gets kStops, so its links are not read; an eleventh that was already running gets
// kOverLimit, and its task deletes the file.
VornSpider::Counted VornSpider::AddDownloaded(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(m_countersLock);
  if (m_maxFiles != 0 && m_files >= m_maxFiles) {
    // A download that was running when the limit was reached.
    m_notDownloaded.fetch_add(1);
    return Counted::kOverLimit;
  }
  m_bytes += bytes;
  ++m_files;
  // Checked only while queueing is on, so that a limit already reached is not reported again by
  // downloads that end later.
  if (m_queueing.load()) CheckLimits();
  return m_queueing.load() ? Counted::kGoesOn : Counted::kStops;
}

// Undoes AddDownloaded for a page removed after it was counted. The subtraction is held to
// m_bytes, as an unsigned count below zero would wrap to a huge one. A limit reached meanwhile
// stays reached.
void VornSpider::TakeBack(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(m_countersLock);
  m_bytes -= std::min(bytes, m_bytes);
  if (m_files > 0) --m_files;
}

// The caller must hold m_countersLock. The first limit met, in this order, is the one recorded.
// Max Disk has to be exceeded, while Max Files has only to be reached.
void VornSpider::CheckLimits() {
  if (m_options.maxDiskMb != 0 && static_cast<uint64_t>(m_options.maxDiskMb) * kMb < m_bytes) {
    ReportMessage(kWarning, SpiderText(kMsgMaxDisk, {std::to_string(m_options.maxDiskMb)}));
    // Half a megabyte is added before the division to round to the nearest: 1.5 Mb is shown as 2,
    // and 1.4 Mb as 1.
    m_limits.push_back("Max Disk (" + std::to_string(m_options.maxDiskMb) + " Mb) reached after " +
                       std::to_string(m_files) + " file(s) of " + std::to_string((m_bytes + kMb / 2) / kMb) + " Mb");
    StopQueueing();
  } else if (m_maxFiles != 0 && m_files >= m_maxFiles) {
    ReportMessage(kWarning, SpiderText(kMsgMaxFiles, {std::to_string(m_maxFiles)}));
    m_limits.push_back("Max Files (" + std::to_string(m_maxFiles) + ") reached");
    StopQueueing();
  } else if (!CheckFreeDisk()) {
    m_limits.push_back("free disk below Min Disk Left (" + std::to_string(m_options.minDiskLeftMb) + " Mb) after " +
                       std::to_string(m_files) + " file(s)");
    StopQueueing();
  }
}

// Writes which folder or file stands for which address, and returns 1 only when the whole map was
// written. Targets added for other servers during the run are included.
int VornSpider::SavePath2URL(const std::string& cfgPath) {
  VornPath2URL map;
  {
    std::lock_guard<std::mutex> guard(m_targetsLock);
    for (const auto& target : m_targets) {
      map.Add(m_options.baseDirectory + "/" + target->rootUrl.GetServerName(),
              "http://" + target->rootUrl.GetServerNameWithPort());
    }
  }
  // Files whose names do not read back as the address they came from (a
  // query, a folder's page, a name taken twice) get a pair of their own.
  for (const auto& [file, address] : m_localFiles.OwnAddresses()) map.Add(file, address);
  try {
    // One write of the file, with the section of an earlier run replaced
    // whole (its map may have held more pairs).
    INIWorker ini(cfgPath, 1);
    ini.BeginBatch();
    ini.DeleteSection("Path2URL");
    // Returns before CommitBatch when the map cannot be saved; an exception ends in 0 as well, so
    // callers have one failure value to test.
    if (!map.Save(ini)) return 0;
    return ini.CommitBatch() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace vorn::spider
