#include "server/projects/update_task.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "server/projects/contained_path.h"
#include "server/projects/crawl_judgement.h"
#include "server/projects/project_manager.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "interfaces/spider.h"
#include "server/projects/update_manager.h"
#include "support/runtime/db_access.h"
#include "support/project/project_cfg.h"
#include "support/util/folders.h"
#include "support/util/paths.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/server_settings.h"

namespace vorn::tarvind {
namespace {

// True when a file can be made (and removed) in `folder`; else the reason.
// Made rather than asked for: permission bits say nothing to a server run
// as root, and nothing of a read-only file system.
bool CanWriteIn(const std::string& folder, std::string* why) {
  vorn::platform::FileSystem& files = vorn::platform::Files();
  const std::string probe = folder + "/.vorn-write-check";
  const int fd = files.Open(probe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = "the folder '" + folder + "' cannot be written (" + vorn::platform::LastErrorText() + ")";
    return false;
  }
  files.Close(fd);
  files.Remove(probe);
  return true;
}

// What an update writes must be writable before the project is stopped for
// it: the project's folder (configuration, access file) and those of its
// folders that exist already (the indexer makes the others).
bool ProjectFoldersWritable(const std::string& cfgPath, std::string* why) {
  CVornFileCFG cfg;
  if (!cfg.Load(cfgPath)) return true;  // the indexer says what is wrong with it
  const std::string base = cfg.GetCFGFolder();
  std::vector<std::string> folders = {base};
  for (std::string folder : {cfg.GetIndexFolder(), cfg.GetTempFolder(), cfg.GetIndexDestFolder()}) {
    if (folder.empty()) continue;
    folder = ConnectPaths(base, folder);
    RemoveLastSlash(folder);
    vorn::platform::FileStatus status;
    if (!folder.empty() && vorn::platform::Files().Stat(folder, status) == 0 && status.IsFolder()) {
      folders.push_back(folder);
    }
  }
  for (const std::string& folder : folders) {
    if (!CanWriteIn(folder, why)) return false;
  }
  const std::string access = cfg.GetAccessFile();
  vorn::platform::FileStatus status;
  if (!access.empty() && vorn::platform::Files().Stat(access, status) == 0) {
    const int fd = vorn::platform::Files().Open(access, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      *why = "the access file '" + access + "' cannot be written (" + vorn::platform::LastErrorText() + ")";
      return false;
    }
    vorn::platform::Files().Close(fd);
  }
  return true;
}

// While the indexer runs: when it asks for its finished textbase (the
// project's switch event), the project is given up at once, so that it is
// offline for the switch only. The project keeps serving until then.
class SwitchWatch {
 public:
  SwitchWatch(VornDBManager& projects, std::string name, const std::string& cfgPath)
      : m_projects(projects), m_name(std::move(name)), m_event(GetSwitchIndexingEvent(cfgPath, 1)) {
    m_event->Reset();
    m_thread = std::thread([this] { Watch(); });
  }
  ~SwitchWatch() {
    m_done.store(true);
    m_event->Set();
    m_thread.join();
  }
  SwitchWatch(const SwitchWatch&) = delete;
  SwitchWatch& operator=(const SwitchWatch&) = delete;

 private:
  void Watch() {
    while (!m_done.load()) {
      m_event->Wait();
      if (m_done.load()) break;
      m_event->Reset();
      m_projects.GiveUpForSwitch(m_name);
    }
  }

  VornDBManager& m_projects;
  const std::string m_name;
  vorn::platform::EventHandle m_event;
  std::atomic<bool> m_done{false};
  std::thread m_thread;  // last: it starts at once
};

}  // namespace

CUpdateTask::CUpdateTask(UpdateManager& manager, std::string name, std::string cfgPath, std::string spdPath)
    : CThreadPoolTask(ServerString(IDS_INDEXING_TASK), 1),
      m_manager(manager),
      m_name(std::move(name)),
      m_cfgPath(std::move(cfgPath)),
      m_spdPath(std::move(spdPath)) {
  SetDatabase(m_name);
}

CUpdateTask::~CUpdateTask() {
  if (!m_ran && m_reportCancel) m_manager.GetProjects().OnUpdateCancelled(m_name);
}

int CUpdateTask::Run() {
  m_ran = true;
  // The indexer opens this same event by the configuration's path; holding
  // it from here on means a stop is never lost in between.
  m_stopEvent = GetStopIndexingEvent(m_cfgPath, 1);
  m_stopEvent->Reset();
  m_manager.SetRunningTask(this);
  VornDBManager& projects = m_manager.GetProjects();
  m_hadTextbase = projects.HasTextbase(m_name);
  // A first update that dies on the way (spidering or indexing) must not
  // leave a configuration that says its index is OK: the first thing it
  // changes.
  {
    CVornFileCFG cfg;
    if (cfg.Load(m_cfgPath)) cfg.MarkFirstUpdatePending();
  }
  // The mark of a running update: a server that ends during it (killed,
  // or the machine went down) finds it at its next start and runs the
  // update again. A folder that cannot take it fails the update below.
  const std::string mark = UpdateMarkPath(m_cfgPath);
  const int markFd = vorn::platform::Files().Open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (markFd >= 0) {
    const std::string text = std::to_string(::getpid()) + " " + std::to_string(vorn::support::Now()) + "\n";
    vorn::platform::WriteAll(markFd, text.data(), text.size());
    vorn::platform::Files().Close(markFd);
  }
  projects.OnUpdateStarted(m_name);
  std::time_t lastIndexTime = 0;
  int result = 0;
  try {
    result = DoUpdate(lastIndexTime);
  } catch (...) {
    TARVIND_TRACE("Update task failed");
    m_outcome.failure = "the update ended with an unexpected error";
    result = 0;
  }
  if (IsStopping()) {
    result = 0;  // a stopped update has failed
    if (m_outcome.failure.empty()) m_outcome.failure = "the update was stopped";
  }
  if (result == 0 && m_outcome.failure.empty()) m_outcome.failure = "indexing failed (the project's log says why)";
  m_manager.SetRunningTask(nullptr);
  // The run is over: its mark goes before its outcome is told, so that
  // whoever reads the outcome finds no mark of a running update.
  if (markFd >= 0) vorn::platform::Files().Remove(mark);
  projects.OnUpdateFinished(m_name, result, lastIndexTime, m_outcome);
  m_stopEvent.reset();
  // Only now, with the project loaded from its new textbase: emptying a
  // crawled site's folder takes seconds, which searches need not wait
  // for. A crash before it leaves files that the next update empties
  // first; a crawl that was never indexed is left for that too.
  uint32_t keep = 0;
  GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::KEEP_SPIDERED_FILES, keep);
  if (keep == 0 && m_indexed && !m_downloadFolder.empty()) CleanDownloadFolder(m_downloadFolder);
  return result;
}

void CUpdateTask::Stop() {
  m_stop.store(1);
  if (m_stopEvent) m_stopEvent->Set();
}

std::string CUpdateTask::WhatIsLeft(bool capital) const {
  std::string text = m_hadTextbase ? "the project keeps its textbase" : "the project has no textbase yet";
  if (capital) text[0] = 'T';
  return text;
}

int CUpdateTask::Fail(const std::string& logText, const std::string& reason) {
  ServerLog(kError, m_name, logText);
  m_outcome.failure = reason;
  return 0;
}

int CUpdateTask::DoUpdate(std::time_t& lastIndexTime) {
  // An update that cannot write its files fails here, before anything
  // stops the project: its textbase keeps serving. The failure waits for
  // the next scheduled time, so it is said once per attempt.
  std::string notWritable;
  if (!ProjectFoldersWritable(m_cfgPath, &notWritable)) {
    return Fail(LoadText(IDS_UPDATE_NOT_WRITABLE, {m_name, notWritable, WhatIsLeft(true)}), notWritable);
  }
  if (!m_spdPath.empty()) {
    std::string error;
    CSpider* spider = m_manager.GetSpider(&error);
    if (spider == nullptr) {
      return Fail(LoadText(IDS_CANNOT_LOAD_SPIDER), LoadText(IDS_CANNOT_LOAD_SPIDER) + (error.empty() ? "" : ": " + error));
    }
    const int crawled = Crawl(*spider);
    m_manager.ReleaseSpider(spider);
    if (crawled == 0) return 0;
  }
  if (IsStopping()) return 0;

  m_indexingStart = vorn::support::Now();
  std::string error;
  const VornDoIndexingFn doIndexing = m_manager.GetDoIndexing(&error);
  if (doIndexing == nullptr) {
    if (!error.empty()) ServerLog(kError, m_name, error);
    return Fail(LoadText(IDS_CANNOT_LOAD_INDEXER), LoadText(IDS_CANNOT_LOAD_INDEXER) + (error.empty() ? "" : ": " + error));
  }
  int result = 0;
  if (!IsStopping()) {
    m_manager.GetProjects().PrepareForIndexing(m_name);
    if (!IsStopping()) {
      SwitchWatch watch(m_manager.GetProjects(), m_name, m_cfgPath);
      uint32_t lastUpdate = 0;
      m_indexed = true;
      result = doIndexing(m_cfgPath.c_str(), &lastUpdate);
      lastIndexTime = static_cast<std::time_t>(lastUpdate);
    }
  }
  m_manager.ReleaseIndexer();
  return result;
}

int CUpdateTask::Crawl(CSpider& spider) {
  if (!spider.LoadSettings(m_spdPath)) {
    return Fail(LoadText(IDS_CANNOT_LOAD_SPD, {m_spdPath}), LoadText(IDS_CANNOT_LOAD_SPD, {m_spdPath}));
  }
  spider.m_logSource = m_name;
  m_downloadFolder = spider.GetBaseDirectory();
  CleanDownloadFolder(m_downloadFolder);
  if (IsStopping()) return 0;
  ServerLog(kInformation, m_name, LoadText(IDS_SPIDERING_STARTED));
  const int files = spider.Run();
  // A stop (the server ends, or the update was stopped) cut the crawl
  // short: that says nothing about the site.
  if (IsStopping()) {
    ServerLog(kWarning, m_name, LoadText(IDS_SPIDERING_STOPPED, {WhatIsLeft(false)}));
    m_outcome.failure = "the update was stopped during the crawl";
    return 0;
  }
  std::string why = spider.GetFailureReason();
  // One sentence of ours ends it: a reason that ends in a stop loses it.
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  m_outcome.limits = spider.GetLimitsReached();
  if (files <= 0 || !why.empty()) {
    if (why.empty()) return Fail(LoadText(IDS_SPIDERING_FAILED), "spidering failed (no page was downloaded)");
    return Fail(LoadText(IDS_SPIDERING_FAILED_BECAUSE, {why}), why);
  }
  ServerLog(kInformation, m_name, LoadText(IDS_SPIDERING_FINISHED, {files}));
  if (!m_outcome.limits.empty()) ServerLog(kWarning, m_name, LoadText(IDS_UPDATE_AT_LIMIT, {m_name, m_outcome.limits}));

  VornDBManager& projects = m_manager.GetProjects();
  CrawlFacts facts;
  facts.kept = static_cast<uint32_t>(files);
  facts.served = projects.ServedDocuments(m_name);
  facts.tally = spider.GetTally();
  facts.limits = m_outcome.limits;
  facts.accepting = projects.TakeShrinkAcceptance(m_name, &facts.warnedKept);
  const CrawlVerdict verdict = JudgeCrawl(facts);
  m_outcome.loss = verdict.loss;
  m_outcome.removed = verdict.removed;
  if (!verdict.loss.empty()) ServerLog(kWarning, m_name, LoadText(IDS_UPDATE_LOST_PAGES, {m_name, verdict.loss}));
  if (!verdict.removed.empty()) {
    ServerLog(kWarning, m_name, LoadText(IDS_UPDATE_REMOVED_PAGES, {m_name, verdict.removed}));
  }
  switch (verdict.kind) {
    case CrawlVerdict::kFail:
      return Fail(LoadText(IDS_CRAWL_NOT_INSTALLED, {verdict.reason}), verdict.reason);
    case CrawlVerdict::kFailShrink:
      m_outcome.shrank = true;
      m_outcome.kept = facts.kept;
      return Fail(LoadText(IDS_SITE_SHRANK, {files, facts.served}), verdict.reason);
    case CrawlVerdict::kFailAtLimit:
      m_outcome.shrank = true;
      m_outcome.kept = facts.kept;
      return Fail(LoadText(IDS_CRAWL_AT_LIMIT, {facts.limits, files, facts.served}), verdict.reason);
    case CrawlVerdict::kAcceptShrink:
      ServerLog(kWarning, m_name, LoadText(IDS_SHRINK_ACCEPTED, {files, facts.served}));
      break;
    case CrawlVerdict::kAcceptAtLimit:
      ServerLog(kWarning, m_name, LoadText(IDS_LIMIT_ACCEPTED, {facts.limits, files, facts.served}));
      break;
    case CrawlVerdict::kInstall:
      break;
  }
  if (!spider.SavePath2URL(m_cfgPath)) {
    const std::string text = "the map of downloaded files to their addresses cannot be written into '" + m_cfgPath + "'";
    return Fail(LoadText(IDS_SPIDERING_FAILED_BECAUSE, {text}), text);
  }
  return 1;
}

void CUpdateTask::CleanDownloadFolder(const std::string& folder) {
  if (folder.empty() || !vorn::platform::PathExists(folder)) return;  // nothing there to empty
  std::string tempRoot;
  if (OrvexConfig* settings = OrvexConfig::GetOrvexConfig()) tempRoot = settings->GetTempRoot();
  // A spider definition could name any folder; only the server's own
  // temporary area may be emptied wholesale.
  if (!IsInsideFolder(folder, tempRoot)) {
    ServerLog(kWarning, m_name, LoadText(IDS_DOWNLOAD_OUTSIDE_TEMP, {folder}));
    return;
  }
  CleanDirectory(folder, 0);
}

}  // namespace vorn::tarvind
