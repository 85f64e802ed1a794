/*
 * Carries out one update of a textbase as a thread-pool task. With a spider definition it first
 * fetches files into a download folder, then it runs the indexer on the textbase's configuration;
 * without one it goes straight to the indexer. Run wraps DoUpdate: it opens the stop event,
 * registers itself as the running task and tells the project manager of the start and the result.
 * Stop may come at any moment, so DoUpdate asks IsStopping between its long steps.
 */
#include "server/update_task.h"

#include "platform/file_system.h"
#include "server/contained_path.h"
#include "server/project_manager.h"
#include "server/server_log.h"
#include "server/server_strings.h"
#include "interfaces/spider.h"
#include "server/update_manager.h"
#include "support/runtime/db_access.h"
#include "support/util/folders.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/server_settings.h"

namespace tarvind {

CUpdateTask::CUpdateTask(UpdateManager& manager, std::string name, std::string cfgPath, std::string spdPath)
    : CThreadPoolTask(ServerString(IDS_INDEXING_TASK), 1),
      m_manager(manager),
      m_name(std::move(name)),
      m_cfgPath(std::move(cfgPath)),
      m_spdPath(std::move(spdPath)) {
  SetDatabase(m_name);
}

// A task dropped before Run reports itself cancelled here, if asked to. One that ran has set m_ran
// and reports through OnUpdateFinished instead, so an update is not reported both ways.
CUpdateTask::~CUpdateTask() {
  if (!m_ran && m_reportCancel) m_manager.GetProjects().OnUpdateCancelled(m_name);
}

int CUpdateTask::Run() {
  m_ran = true;
  // The indexer opens this same event by the configuration's path; holding
  // it from here on means a stop is never lost in between.
  m_stopEvent = GetStopIndexingEvent(m_cfgPath, 1);
  // The event belongs to the configuration, not to this task, so a signal left by an earlier stop
  // could otherwise end this update at its start.
  m_stopEvent->Reset();
  m_manager.SetRunningTask(this);
  VornDBManager& projects = m_manager.GetProjects();
  projects.OnUpdateStarted(m_name);
  std::time_t lastIndexTime = 0;
  int result = 0;
  // Exceptions become result 0 here, so that the steps below still clear the running task and
  // report the end of the update.
  try {
    result = DoUpdate(lastIndexTime);
  } catch (...) {
    TARVIND_TRACE("Update task failed");
    result = 0;
  }
  if (IsStopping()) result = 0;  // a stopped update has failed
  m_manager.SetRunningTask(nullptr);
  projects.OnUpdateFinished(m_name, result, lastIndexTime);
  m_stopEvent.reset();
  return result;
}

// The flag is set first because the event exists only while Run holds it; a stop that comes
// earlier leaves just the flag.
void CUpdateTask::Stop() {
  m_stop.store(1);
  if (m_stopEvent) m_stopEvent->Set();
}

int CUpdateTask::DoUpdate(std::time_t& lastIndexTime) {
  std::string baseFolder;
  if (!m_spdPath.empty()) {
    std::string error;
    CSpider* spider = m_manager.GetSpider(&error);
    if (spider == nullptr) {
      ServerLog(kError, m_name, LoadText(IDS_CANNOT_LOAD_SPIDER));
      return 0;
    }
    // From here on each return must hand the spider back with ReleaseSpider first.
    if (!spider->LoadSettings(m_spdPath)) {
      ServerLog(kError, m_name, LoadText(IDS_CANNOT_LOAD_SPD, {m_spdPath}));
      m_manager.ReleaseSpider(spider);
      return 0;
    }
    spider->m_logSource = m_name;
    baseFolder = spider->GetBaseDirectory();
    // Files kept from an earlier run must not mix with the ones fetched now.
    CleanDownloadFolder(baseFolder);
    if (IsStopping()) {
      m_manager.ReleaseSpider(spider);
      return 0;
    }
    ServerLog(kInformation, m_name, LoadText(IDS_SPIDERING_STARTED));
    const int files = spider->Run();
    if (files <= 0) {
      ServerLog(kError, m_name, LoadText(IDS_SPIDERING_FAILED));
      m_manager.ReleaseSpider(spider);
      return 0;
    }
    ServerLog(kInformation, m_name, LoadText(IDS_SPIDERING_FINISHED, {files}));
    spider->SavePath2URL(m_cfgPath);
    m_manager.ReleaseSpider(spider);
  }
  if (IsStopping()) return 0;

  m_indexingStart = vorn::support::Now();
  std::string error;
  const VornDoIndexingFn doIndexing = m_manager.GetDoIndexing(&error);
  if (doIndexing == nullptr) {
    ServerLog(kError, m_name, LoadText(IDS_CANNOT_LOAD_INDEXER));
    if (!error.empty()) ServerLog(kError, m_name, error);
    return 0;
  }
  int result = 0;
  // Asked before and again after PrepareForIndexing, since a stop may arrive while the indexer
  // loads or during the preparation.
  if (!IsStopping()) {
    m_manager.GetProjects().PrepareForIndexing(m_name);
    if (!IsStopping()) {
      uint32_t lastUpdate = 0;
      result = doIndexing(m_cfgPath.c_str(), &lastUpdate);
      lastIndexTime = static_cast<std::time_t>(lastUpdate);
    }
  }
  // Balances GetDoIndexing, also when a stop kept the indexer from being called.
  m_manager.ReleaseIndexer();

  uint32_t keep = 0;
  GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::KEEP_SPIDERED_FILES, keep);
  // The downloads go whatever the indexer returned. The early returns above leave them in place,
  // and the next spidering run empties the folder before it starts.
  if (keep == 0 && !baseFolder.empty()) CleanDownloadFolder(baseFolder);
  return result;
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

}  // namespace tarvind
