#include "index/indexing_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <thread>

#include "index/index_strings.h"
#include "index/pass_driver.h"
#include "index/textbase/textbase_files.h"
#include "support/project/textbase_install.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "support/runtime/db_access.h"
#include "support/util/folders.h"
#include "support/runtime/log.h"
#include "support/util/paths.h"
#include "support/project/project_cfg.h"

using vorn::project::BuildFolderFor;
using vorn::project::TextbaseInstall;
using vorn::project::RemoveTextbaseFiles;

namespace vorn::index {

// Renews indexing access on a thread of its own, every `period`, until it
// is destroyed. (The run's own thread is busy with the passes and never
// waits for messages, so a timer of that thread would never fire.)
class AccessRenewal {
 public:
  AccessRenewal(std::chrono::milliseconds period, std::function<void()> renew)
      : m_period(period), m_renew(std::move(renew)), m_thread([this] { Loop(); }) {}
  ~AccessRenewal() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  AccessRenewal(const AccessRenewal&) = delete;
  AccessRenewal& operator=(const AccessRenewal&) = delete;

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_wake.wait_for(lock, m_period, [this] { return m_stop; })) {
      lock.unlock();
      m_renew();
      lock.lock();
    }
  }

  std::chrono::milliseconds m_period;
  std::function<void()> m_renew;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;  // last: it starts running at once
};

IndexingRun::Timing IndexingRun::Timing::FromAccessTimeouts() {
  const AccessTimeouts timeouts = GetAccessTimeouts();
  Timing timing;
  timing.retry = timeouts.renewal;
  timing.renewal = timeouts.renewal;
  timing.limit = std::max(timeouts.index, timeouts.search) + timeouts.renewal;
  return timing;
}

IndexingRun::IndexingRun(IndexingSession& session) : IndexingRun(session, Timing::FromAccessTimeouts()) {}

IndexingRun::IndexingRun(IndexingSession& session, Timing timing) : m_session(session), m_timing(timing) {}

IndexingRun::~IndexingRun() { Finish(); }

void IndexingRun::Report(int level, int id, ...) {
  va_list args;
  va_start(args, id);
  char text[2048];
  std::vsnprintf(text, sizeof text, IndexString(id), args);
  va_end(args);
  // A run refused for the busy mark has no project of its own (the session's
  // belongs to the run under way, possibly on another thread).
  const std::string project = m_ownsBusy ? m_session.IndexName() : std::string();
  if (VornLog* log = VornLog::GetLog()) log->WriteFormattedMessage(static_cast<uint32_t>(level), project, 1, text);
}

std::string IndexingRun::ResolveFolder(const std::string& folder) const {
  if (folder.empty()) return folder;
  const CVornFileCFG* cfg = m_session.GetConfiguration();
  std::string resolved = cfg ? ConnectPaths(cfg->GetCFGFolder(), folder) : folder;
  return RemoveLastSlash(resolved);
}

int IndexingRun::Run(const char* cfg_path) {
  m_session.SetNonInteractive(true);
  if (!m_session.TryMarkBusy()) {
    Report(3, IDS_ALREADY_RUNNING);
    return 0;
  }
  m_ownsBusy = true;
  int result = 0;
  try {
    result = RunLoaded(cfg_path ? cfg_path : "");
  } catch (...) {
    result = 0;  // nothing leaves the run; Finish releases what it holds
  }
  Finish();
  return result;
}

int IndexingRun::RunLoaded(const std::string& cfg_path) {
  m_cfgPath = cfg_path;
  if (cfg_path.empty() || !m_session.LoadProject(cfg_path)) {
    Report(3, IDS_CANNOT_LOAD_CFG, cfg_path.c_str());
    return 0;
  }
  CVornFileCFG& cfg = *m_session.GetConfiguration();
  // The first change of the run: a project that never had a textbase no
  // longer says its index is OK.
  cfg.MarkFirstUpdatePending();
  m_wasLoadable = cfg.IsLoadable() != 0;
  m_session.OpenStopEvent(cfg_path);

  const std::string temp = ResolveFolder(cfg.GetTempFolder());
  if (!CheckFolder(temp, "temporary")) return 0;
  // A run that was killed left its work files behind; they would only make
  // this run's disk fill sooner.
  if (const int stale = vorn::textbase::TextbaseFiles::RemoveStaleRunFolders(temp); stale > 0) {
    if (VornLog* log = VornLog::GetLog()) {
      log->WriteFormattedMessage(1, m_session.IndexName(), 1,
                                 vorn::textbase::Format("Removed %d work folder(s) that an ended run left in %s.",
                                                        stale, temp.c_str()));
    }
  }
  const std::string destination = ResolveFolder(cfg.GetIndexDestFolder());
  if (!CheckFolder(destination, "destination")) return 0;
  m_indexFolder = ResolveFolder(cfg.GetIndexFolder());
  const bool in_place = destination == m_indexFolder;
  m_buildFolder = in_place ? BuildFolderFor(m_indexFolder) : destination;

  // Building where searches read takes access first (and the build folder
  // inside the index folder belongs to whoever holds it).
  if (in_place && !AcquireAccess()) return 0;
  m_removeBuildFolder = in_place;
  if (!PrepareBuildFolder()) return 0;

  Report(1, IDS_STARTED);
  m_runCode = m_session.Execute([&] {
    return RunIndexingPasses(m_session, cfg, *m_session.GetFieldDefinitions(), m_buildFolder, temp);
  });
  if (m_runCode == kRunStopped) {
    Report(2, IDS_STOPPED);
    return 0;
  }
  if (m_runCode != kRunCompleted) {
    // The code alone tells nobody what went wrong: the run's last error does.
    std::string why = m_session.LastErrorMessage();
    if (why.empty()) why = RunCodeText(m_runCode);
    Report(3, IDS_FAILED, m_runCode, why.c_str());
    return 0;
  }
  Report(1, IDS_FINISHED);

  // A textbase built elsewhere is copied beside the one searches use and
  // synced first, while they go on; access (and with it the server's
  // pause) is asked for only for the swap, which is renames.
  if (!in_place && !CheckFolder(m_indexFolder, "index")) return 0;
  std::string error;
  TextbaseInstall install(m_buildFolder, m_indexFolder, in_place);
  if (!install.Stage(error)) {
    Report(3, IDS_INSTALL_FAILED, m_indexFolder.c_str(), error.c_str());
    return 0;
  }
  if (!in_place && !AcquireAccess()) return 0;
  if (!install.Swap(error)) {
    Report(3, IDS_INSTALL_FAILED, m_indexFolder.c_str(), error.c_str());
    return 0;
  }
  m_installed = true;
  cfg.MarkUpdateFinished(1);
  m_lastUpdate = cfg.GetLastUpdateTime();
  return 1;
}

bool IndexingRun::CheckFolder(const std::string& path, const char* word) {
  if (path.empty()) {
    Report(3, IDS_FOLDER_MISSING, word);
    return false;
  }
  if (!CreatePath(path, 0)) {
    Report(3, IDS_CANNOT_CREATE_DIR, path.c_str(), vorn::platform::LastErrorText().c_str());
    return false;
  }
  vorn::platform::FileStatus info;
  if (vorn::platform::Files().Stat(path, info) != 0) {
    Report(3, IDS_CANNOT_ACCESS_DIR, path.c_str(), vorn::platform::LastErrorText().c_str());
    return false;
  }
  if (!info.IsFolder() || vorn::platform::Files().Access(path, R_OK | W_OK | X_OK) != 0) {
    Report(3, IDS_NOT_WRITABLE_DIR, word, path.c_str());
    return false;
  }
  return true;
}

bool IndexingRun::PrepareBuildFolder() {
  // Nothing of an earlier build may leak into this one.
  if (m_removeBuildFolder) {
    CleanDirectory(m_buildFolder, 1);
  } else {
    RemoveTextbaseFiles(m_buildFolder);
  }
  m_buildPrepared = !m_removeBuildFolder;
  if (!CreatePath(m_buildFolder, 0)) {
    Report(3, IDS_CANNOT_CREATE_DIR, m_buildFolder.c_str(), vorn::platform::LastErrorText().c_str());
    return false;
  }
  return true;
}

bool IndexingRun::AcquireAccess() {
  if (!WaitForAccess()) return false;
  m_accessHeld = true;
  try {
    m_renewal = std::make_unique<AccessRenewal>(m_timing.renewal, [this] { RenewAccess(); });
  } catch (...) {
    Report(3, IDS_CANNOT_START_TIMER);
    ReleaseAccess();
    return false;
  }
  m_session.GetConfiguration()->MarkUpdateStarted();
  m_markedStarted = true;
  return true;
}

bool IndexingRun::WaitForAccess() {
  VornDBAccess& access = *m_session.GetAccess();
  Report(1, IDS_REQUESTING);
  const int retry_seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(m_timing.retry).count());
  bool switch_asked = false;
  std::chrono::milliseconds since_busy_said = m_timing.retry;
  for (std::chrono::milliseconds waited{0}; waited < m_timing.limit;) {
    const int got = access.GetIndexingAccess(GetAccessTimeouts().index);
    if (got && access.GetIndexingStatus() == INDEXING_ACTIVE) {
      Report(1, IDS_GOT_ACCESS);
      return true;
    }
    const bool requested = access.GetIndexingStatus() == INDEXING_REQUESTED;
    if (!requested) Report(3, IDS_REQUEST_FAILED, access.GetFileName().c_str());
    if (requested && !switch_asked) {
      // A server of this process that waits for the switch lets go now.
      switch_asked = true;
      if (const auto ready = GetSwitchIndexingEvent(m_cfgPath, 0)) ready->Set();
    }
    if (since_busy_said >= m_timing.retry) {
      Report(1, IDS_DATABASE_BUSY, retry_seconds);
      since_busy_said = std::chrono::milliseconds{0};
    }
    const std::chrono::milliseconds pause = requested ? std::min(m_timing.poll, m_timing.retry) : m_timing.retry;
    const auto& stop = m_session.StopEvent();
    const bool stopped = stop ? stop->Wait(pause) : (std::this_thread::sleep_for(pause), false);
    if (stopped) {
      m_session.WriteMessage(vorn::textbase::kLevelNotice, "Indexing cancelled by user\n", true);
      access.ReleaseIndexingAccess();  // withdraw a pending request
      return false;
    }
    waited += pause;
    since_busy_said += pause;
  }
  Report(3, IDS_REQUEST_TIMED_OUT);
  access.ReleaseIndexingAccess();  // a pending request would keep refusing searches
  return false;
}

void IndexingRun::RenewAccess() {
  if (!m_session.GetAccess()->GetIndexingAccess(GetAccessTimeouts().index)) {
    m_session.WriteMessage(vorn::textbase::kLevelError, IndexString(IDS_RENEWAL_FAILED), true);
  }
}

void IndexingRun::ReleaseAccess() {
  m_renewal.reset();
  if (m_accessHeld && m_session.GetAccess()) m_session.GetAccess()->ReleaseIndexingAccess();
  m_accessHeld = false;
}

void IndexingRun::Finish() {
  ReleaseAccess();
  if (m_removeBuildFolder && !m_buildFolder.empty()) {
    CleanDirectory(m_buildFolder, 1);
    m_removeBuildFolder = false;
  }
  // The half-built textbase of a failed run elsewhere goes too: left there,
  // it holds the space the next run needs.
  if (m_buildPrepared && !m_installed && !m_buildFolder.empty()) RemoveTextbaseFiles(m_buildFolder);
  m_buildPrepared = false;
  // The old textbase is untouched: it is as loadable as it was.
  if (m_markedStarted && !m_installed) CVornFileCFG::SetLoadable(m_cfgPath, m_wasLoadable ? 1 : 0);
  m_markedStarted = false;
  if (m_ownsBusy) {
    m_session.CloseStopEvent();
    m_session.UnloadProject();
    m_session.ClearBusy();
    m_ownsBusy = false;
  }
}

}  // namespace vorn::index
