#include "server/projects/project_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/error_text.h"
#include "platform/file_system.h"

#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "search/readers/database.h"
#include "server/projects/outcome_file.h"
#include "server/projects/update_manager.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/statistics.h"
#include "support/runtime/thread_pool.h"

namespace vorn::tarvind {
namespace {

// The last error of the calling thread's latest project operation.
thread_local int t_errorCode = 0;
thread_local std::string t_errorText;

// How long the update thread waits for the queries of a project it is about
// to rebuild before it lets the periodic pass unload it.
constexpr std::chrono::seconds kQueryDrainLimit{10};

// Whether the access file cannot be written here at all (a read-only
// folder or file system): no indexer can then change the textbase through
// this path either, so it is searched without access. *why says why.
bool AccessFileReadOnly(const std::string& path, std::string* why) {
  if (path.empty()) return false;
  const int fd = vorn::platform::Files().Open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    vorn::platform::Files().Close(fd);
    return false;
  }
  const int error = errno;
  if (error != EACCES && error != EROFS && error != EPERM) return false;
  *why = "its access file '" + path + "' cannot be written (" + vorn::platform::ErrorText(error) + ")";
  return true;
}

int EncodeStatus(uint32_t flags) {
  int status = 5;
  if ((flags & PF_RUNNING) && (flags & PF_UPDATING)) {
    status = 2;
  } else if (flags & PF_RUNNING) {
    status = 1;
  } else if (flags & PF_UPDATING) {
    status = 4;
  } else if (flags & PF_LOADABLE) {
    status = 3;
  }
  return status << 1 | ((flags & PF_INDEX_OK) ? 1 : 0);
}

// The index marks of a configuration as entry flags. "Index OK" says the
// last update went well; a project is taken to have an index only when it
// also has a textbase to serve: it is loadable, or an update once
// succeeded (a mark left by an indexer that died is repaired on load).
// A new project's configuration says YES before anything was indexed.
uint32_t IndexFlags(const CVornFileCFG& cfg) {
  const bool loadable = cfg.IsLoadable() != 0;
  const bool indexed = cfg.IsLastUpdateOK() && (loadable || cfg.GetLastUpdateTime() != 0);
  return (loadable ? PF_LOADABLE : 0) | (indexed ? PF_INDEX_OK : 0);
}

// The process ID in the name of a temporary file that an INI write makes
// beside its target ("<file>.tmp-<pid>-<n>"); 0 when the name is none.
pid_t TemporaryWriter(const std::string& name) {
  const size_t at = name.rfind(".tmp-");
  if (at == std::string::npos) return 0;
  const std::string rest = name.substr(at + 5);
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return 0;
  if (rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos) {
    return 0;
  }
  return static_cast<pid_t>(std::strtol(rest.c_str(), nullptr, 10));
}

// Removes the temporary files of writes that a process which has ended
// left in a project's folder (it was killed between writing one and
// renaming it over its file). A file of a process that still runs stays.
void RemoveCrashLeftovers(const std::string& folder, const std::string& project) {
  std::vector<vorn::platform::FolderEntry> entries;
  if (folder.empty() || vorn::platform::Files().ListFolder(folder, entries) != 0) return;
  for (const vorn::platform::FolderEntry& entry : entries) {
    if (entry.type == vorn::platform::FolderEntry::Type::kFolder) continue;
    const pid_t writer = TemporaryWriter(entry.name);
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + entry.name;
    if (vorn::platform::Files().Remove(path) == 0) {
      ServerLog(kWarning, project, LoadText(IDS_CRASH_LEFTOVER_REMOVED, {path}));
    }
  }
}

// The last update's outcome as the status carries it: "failed <time>
// <reason>"; after a success that lost pages "loss <time> <pages and
// why>" (and the limits, when it also stopped at one); after a success
// that stopped at a limit "limit <time> <limits>"; "" after a clean
// success. One line of printable text, bounded.
std::string StatusNote(bool success, std::time_t when, const UpdateOutcome& outcome) {
  std::string kind = "failed ";
  std::string text = outcome.failure;
  if (success) {
    if (outcome.loss.empty() && outcome.limits.empty()) return {};
    kind = outcome.loss.empty() ? "limit " : "loss ";
    text = outcome.loss.empty() ? outcome.limits
                                : outcome.loss + (outcome.limits.empty() ? "" : "; stopped at a limit: " + outcome.limits);
  }
  // Pages the site removed are no loss, but a note that is made anyway
  // counts them, so that a mass of them is seen.
  if (!outcome.removed.empty() && !text.empty()) text += "; " + outcome.removed;
  constexpr size_t kNoteTextLimit = 400;
  std::string clean = text.empty() ? "no reason was given" : text.substr(0, kNoteTextLimit);
  for (char& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return kind + std::to_string(static_cast<int64_t>(when)) + " " + clean;
}

}  // namespace

std::string UpdateMarkPath(const std::string& cfgPath) { return cfgPath + ".update-running"; }

VornDBManager::DBStruct::DBStruct(std::string projectName, std::string cfgFile, std::string spdFile,
                                  std::string accessPath)
    : name(std::move(projectName)), cfgPath(std::move(cfgFile)), spdPath(std::move(spdFile)), access(accessPath) {}

VornDBManager::VornDBManager() : VornDBManager(OpenSearchDatabase, UpdateManagerOptions{}) {}

VornDBManager::VornDBManager(Opener opener, const UpdateManagerOptions& updateOptions)
    : m_opener(std::move(opener)), m_updates(std::make_unique<UpdateManager>(*this, updateOptions)) {}

VornDBManager::~VornDBManager() {
  // The running update reports back to this object: end it first.
  m_updates.reset();
  for (const Entry& entry : Snapshot()) {
    std::lock_guard<std::mutex> op(entry->opMutex);
    std::shared_ptr<ServerDatabase> database;
    {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      database = std::move(entry->textbase);
      entry->flags &= ~PF_RUNNING;
    }
    if (database) {
      std::unique_lock<std::shared_mutex> array(m_textbaseLock);
      const int16_t slot = database->GetSlot();
      if (slot >= 0 && static_cast<size_t>(slot) < m_textbases.size()) m_textbases[slot].reset();
    }
    database.reset();
    if (entry->accessHeld) entry->access.ReleaseSearchAccess();
    entry->accessHeld = false;
  }
}

// ---- Errors and logs ----------------------------------------------------------------

void VornDBManager::SetError(int code, const std::string& text) {
  t_errorCode = code;
  t_errorText = text;
  std::lock_guard<std::mutex> guard(m_errorMutex);
  m_lastErrorCode = code;
  m_lastErrorText = text;
}

int VornDBManager::ReportProjectError(int code, const std::string& nameOrPath) {
  const std::string text = LoadText(IDS_PM_ERROR_BASE + code, {nameOrPath});
  SetError(code, text);
  TARVIND_TRACE_AND_LOG(kError, "", text);
  return 0;
}

int VornDBManager::GetLastErrorCode() const { return t_errorCode; }

std::string VornDBManager::GetLastErrorText() const { return t_errorText; }

void VornDBManager::LogBoth(uint32_t severity, const std::string& project, const std::string& text) {
  ServerTrace(__FILE_NAME__, __LINE__, text);
  ServerLog(severity, "", text);
  ServerLog(severity, project, text);
}

// ---- Start-up list ------------------------------------------------------------------

int VornDBManager::Init() {
  std::string temp;
  if (OrvexConfig* settings = OrvexConfig::GetOrvexConfig()) temp = settings->GetTempRoot();
  {
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    m_tempFolder = temp;
  }
  m_resultNumbers.Start(temp);
  if (temp.empty()) TARVIND_TRACE_AND_LOG(kFatalError, "", LoadText(IDS_NO_TEMP_FOLDER));
  LoadStartupList();
  return 1;
}

void VornDBManager::LoadStartupList() {
  std::vector<std::string> names;
  GetListOfDBNames(names);
  bool any = false;
  for (const std::string& item : names) {
    if (item.empty()) continue;
    any = true;
    if (item[0] == '*') {
      AddProject(item.substr(1), START_LOAD);
    } else {
      AddProject(item, START_ADD_ONLY);
    }
  }
  if (!any) TARVIND_TRACE("Empty database list");
}

void VornDBManager::SaveStartupList() {
  std::vector<std::string> list;
  std::vector<std::string> projectNames;
  {
    std::shared_lock<std::shared_mutex> projects(m_projectLock);
    for (const auto& [name, entry] : m_projects) {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      // A project waiting to be loaded again after its update is meant to run.
      const bool run = (entry->flags & PF_RUNNING) || entry->runAfterUpdate;
      list.push_back((run ? "*" : "") + entry->cfgPath);
      projectNames.push_back(name);
    }
  }
  // Said once it is stored: a list that could not be written is an error,
  // and no project is logged as saved for it.
  if (!WriteListOfDBNames(list)) {
    TARVIND_TRACE_AND_LOG(kError, "", LoadText(IDS_STARTUP_LIST_NOT_WRITTEN));
    return;
  }
  if (!list.empty()) {
    ServerLog(kInformation, "", LoadText(IDS_STARTUP_LIST_HEADER));
    for (size_t i = 0; i < list.size(); ++i) {
      ServerLog(kInformation, "", list[i]);
      ServerLog(kInformation, "", LoadText(IDS_STARTUP_LIST_ITEM, {projectNames[i]}));
    }
  }
}

// ---- Project operations -------------------------------------------------------------

std::vector<VornDBManager::Entry> VornDBManager::Snapshot() {
  std::shared_lock<std::shared_mutex> projects(m_projectLock);
  std::vector<Entry> entries;
  entries.reserve(m_projects.size());
  for (const auto& [name, entry] : m_projects) entries.push_back(entry);
  return entries;
}

VornDBManager::Entry VornDBManager::FindProject(const std::string& name, bool reportMissing) {
  {
    std::shared_lock<std::shared_mutex> projects(m_projectLock);
    const auto found = m_projects.find(name);
    if (found != m_projects.end()) return found->second;
  }
  if (reportMissing) ReportProjectError(PM_NOT_FOUND, name);
  return nullptr;
}

int VornDBManager::AddProject(const std::string& cfgPath, int startStatus) {
  CVornFileCFG cfg;
  if (!cfg.Load(cfgPath)) return ReportProjectError(PM_CFG_FAILED, cfgPath);
  const std::string name = cfg.GetIndexName();
  auto entry = std::make_shared<DBStruct>(name, cfgPath, cfg.IsSpideringEnabled() ? cfg.GetFileSPD() : "",
                                          cfg.GetAccessFile());
  entry->unit = cfg.GetSchedule();
  entry->span = cfg.GetScheduleTime();
  entry->mask = cfg.GetScheduleMask();
  entry->lastIndexTime = cfg.GetLastUpdateTime();
  entry->flags = IndexFlags(cfg);
  const StoredOutcome stored = LoadOutcome(cfgPath);
  entry->statusNote = stored.note;
  entry->lastShrank = stored.shrank;
  entry->shrankKept = stored.kept;
  {
    std::unique_lock<std::shared_mutex> projects(m_projectLock);
    if (m_projects.count(name) != 0) {
      projects.unlock();
      return ReportProjectError(PM_EXISTS, name);
    }
    m_projects.emplace(name, entry);
  }
  LogBoth(kInformation, name, LoadText(IDS_PROJECT_ADDED, {name}));
  RemoveCrashLeftovers(cfg.GetCFGFolder(), name);
  // An update that was running when the server ended (killed, or the
  // machine went down) left its mark: it runs again now, not at the next
  // scheduled time.
  const bool interrupted = vorn::platform::PathExists(UpdateMarkPath(cfgPath));
  if (interrupted) {
    vorn::platform::Files().Remove(UpdateMarkPath(cfgPath));
    LogBoth(kWarning, name, LoadText(IDS_UPDATE_INTERRUPTED, {name}));
  }

  std::lock_guard<std::mutex> op(entry->opMutex);
  const int result = StartAdded(*entry, startStatus);
  if (interrupted) {
    bool queued = false;
    {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      queued = (entry->flags & PF_UPDATING) != 0;
    }
    if (!queued) StartUpdate(*entry);
  }
  return result;
}

int VornDBManager::StartAdded(DBStruct& added, int startStatus) {
  DBStruct* const entry = &added;
  const std::string& name = added.name;
  switch (startStatus) {
    case START_LOAD: {
      bool neverIndexed = false;
      {
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        neverIndexed = !(entry->flags & (PF_LOADABLE | PF_INDEX_OK));
      }
      // A project whose first update has not succeeded yet stays in the
      // start-up list as one to run; that is no error worth logging at
      // every start.
      const bool loaded = !neverIndexed && LoadProject(*entry, true);
      if (loaded) return 1;
      if (neverIndexed) {
        SetError(PM_NOT_INDEXED, LoadText(IDS_PM_ERROR_BASE + static_cast<int>(PM_NOT_INDEXED), {name}));
      }
      if (t_errorCode == PM_NOT_INDEXED) {
        // Meant to run but never indexed: it runs once its first update succeeds.
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        entry->runAfterUpdate = 1;
        ServerLog(kInformation, name, LoadText(IDS_PROJECT_TO_LOAD_AFTER_UPDATE, {name}));
      } else if (t_errorCode == PM_BEING_UPDATED) {
        // Someone indexes it now: the periodic pass loads it once the textbase is free.
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        entry->runAfterUpdate = 1;
        entry->flags |= PF_STOPPED_FOR_UPDATE;
      }
      return 0;
    }
    case START_UPDATE_THEN_LOAD: {
      {
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        entry->runAfterUpdate = 1;
      }
      StartUpdate(*entry);
      break;
    }
    case START_ADD_ONLY:
      break;
    case START_UPDATE:
      StartUpdate(*entry);
      break;
    default:
      TARVIND_TRACE(FormatText("Invalid database status: %d", {startStatus}));
      break;
  }
  return 1;
}

int VornDBManager::StartProject(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return ReportProjectError(PM_NOT_FOUND, name);
  {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    if (entry->flags & PF_RUNNING) return 1;
  }
  return LoadProject(*entry, true);
}

int VornDBManager::StopProject(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return ReportProjectError(PM_NOT_FOUND, name);
  StopEntry(*entry);
  LogBoth(kInformation, name, LoadText(IDS_PROJECT_STOPPED, {name}));
  return 1;
}

int VornDBManager::UpdateProject(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return ReportProjectError(PM_NOT_FOUND, name);
  {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    if (entry->flags & PF_UPDATING) return ReportProjectError(PM_UPDATE_RUNNING, name);
  }
  {
    // Asked for after the warning that the crawl kept far fewer pages: the
    // administrator confirms that the site shrank.
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    entry->acceptShrink = entry->lastShrank;
  }
  // "successfully updated" is logged when the update has succeeded.
  StartUpdate(*entry);
  return 1;
}

int VornDBManager::RemoveProject(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  {
    std::lock_guard<std::mutex> op(entry->opMutex);
    if (entry->removed) return ReportProjectError(PM_NOT_FOUND, name);
    StopEntry(*entry);
    {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      if (entry->textbase) return ReportProjectError(PM_ACTIVE_QUERIES, name);
    }
    // From here no operation touches the project again.
    entry->removed = true;
  }
  {
    std::unique_lock<std::shared_mutex> projects(m_projectLock);
    const auto found = m_projects.find(name);
    if (found != m_projects.end() && found->second == entry) m_projects.erase(found);
  }
  TARVIND_TRACE_AND_LOG(kInformation, "", LoadText(IDS_PROJECT_REMOVED, {name}));
  return 1;
}

int VornDBManager::ReloadProjectCFG(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  CVornFileCFG cfg;
  if (!cfg.Load(entry->cfgPath)) return ReportProjectError(PM_CFG_FAILED, entry->cfgPath);
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  entry->unit = cfg.GetSchedule();
  entry->span = cfg.GetScheduleTime();
  entry->mask = cfg.GetScheduleMask();
  return 1;
}

int VornDBManager::GetProjectStatus(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  return EncodeStatus(entry->flags);
}

int VornDBManager::GetProjectTimes(const std::string& name, std::time_t& last, std::time_t& next, int& status,
                                   std::string* note) {
  const Entry entry = FindProject(name, true);
  if (!entry) return 0;
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  if (note != nullptr) *note = entry->statusNote;
  last = entry->lastIndexTime;
  next = GetNextUpdateTime(entry->unit, entry->mask, entry->span,
                           std::max(entry->lastIndexTime, entry->lastFailedAttempt));
  // A time already passed (a project never updated is due since its first
  // scheduled time after 1970) is due now or running: the administrator is
  // shown the scheduled time after now, when the update after it comes.
  const std::time_t now = vorn::support::Now();
  if (next != 0 && next <= now) {
    std::time_t after = 0;
    next = GetNextUpdateTimeAfter(entry->unit, entry->mask, entry->span, now, &after) ? after : 0;
  }
  status = EncodeStatus(entry->flags);
  return 1;
}

int VornDBManager::ListProjects(std::vector<std::string>& names) {
  std::shared_lock<std::shared_mutex> projects(m_projectLock);
  for (const auto& [name, entry] : m_projects) names.push_back(name);
  return static_cast<int>(m_projects.size());
}

int VornDBManager::FindDatabase(const std::string& name) {
  const Entry entry = FindProject(name, true);
  if (!entry) return -1;
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  if (!(entry->flags & PF_RUNNING) || !entry->textbase) {
    SetError(t_errorCode, LoadText(IDS_PM_NOT_ACTIVE, {name}));
    return -1;
  }
  return entry->textbase->GetSlot();
}

// ---- Loading and stopping (the entry's operation lock is held) ----------------------

void VornDBManager::ReadIndexState(DBStruct& entry, bool* stale) {
  CVornFileCFG cfg;
  if (!cfg.Load(entry.cfgPath)) return;
  std::lock_guard<std::mutex> flags(entry.flagsMutex);
  entry.flags = (entry.flags & ~(PF_LOADABLE | PF_INDEX_OK)) | IndexFlags(cfg);
  entry.lastIndexTime = cfg.GetLastUpdateTime();
  // Indexing marks a project not loadable while it runs and restores the
  // mark when a run fails, so a mark left on a project whose last update
  // succeeded comes from a run that never finished (its process died).
  if (stale != nullptr) *stale = !cfg.IsLoadable() && cfg.IsLastUpdateOK() && cfg.GetLastUpdateTime() != 0;
}

bool VornDBManager::TakeSearchAccess(DBStruct& entry) {
  if (entry.access.GetSearchAccess(GetAccessTimeouts().search)) {
    entry.accessHeld = true;
    return true;
  }
  // Refused because an indexer holds or asks for the textbase: being
  // updated. Refused because nothing here can write the access file: the
  // project is read-only, and served as it is.
  std::string why;
  if (entry.access.GetIndexingStatus() != INDEXING_NONE || !AccessFileReadOnly(entry.access.GetFileName(), &why)) {
    return false;
  }
  LogBoth(kWarning, entry.name, LoadText(IDS_READ_ONLY_PROJECT, {entry.name, why}));
  return true;
}

int VornDBManager::LoadProject(DBStruct& entry, bool takeAccess) {
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    if (entry.textbase) {
      LogBoth(kError, entry.name, LoadText(IDS_RELOAD_ACTIVE_QUERIES, {entry.name}));
      return 0;
    }
  }
  bool loadable = false;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    loadable = (entry.flags & PF_LOADABLE) != 0;
  }
  bool accessTaken = false;
  bool markRestored = false;
  if (!loadable) {
    bool stale = false;
    ReadIndexState(entry, &stale);
    {
      std::lock_guard<std::mutex> flags(entry.flagsMutex);
      loadable = (entry.flags & PF_LOADABLE) != 0;
    }
    if (!loadable) {
      if (!stale) return ReportProjectError(PM_NOT_INDEXED, entry.name);
      // The indexer never builds over the textbase that searches use, so the
      // previous one is whole. It is free when no indexer holds or asks for
      // it, which is what search access proves.
      if (takeAccess) {
        if (!TakeSearchAccess(entry)) return ReportProjectError(PM_BEING_UPDATED, entry.name);
        accessTaken = true;
      }
      // The search library opens only a loadable project.
      CVornFileCFG::SetLoadable(entry.cfgPath, 1);
      markRestored = true;
    }
  }
  if (takeAccess && !accessTaken) {
    if (!TakeSearchAccess(entry)) return ReportProjectError(PM_BEING_UPDATED, entry.name);
  }

  std::unique_ptr<ServerDatabase> opened = m_opener ? m_opener(entry.cfgPath) : nullptr;
  if (!opened) {
    if (markRestored) CVornFileCFG::SetLoadable(entry.cfgPath, 0);  // it was not whole after all
    entry.access.ReleaseSearchAccess();
    entry.accessHeld = false;
    return ReportProjectError(PM_CORRUPT, entry.name);
  }
  if (markRestored) {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    entry.flags |= PF_LOADABLE;
  }
  if (markRestored) LogBoth(kWarning, entry.name, LoadText(IDS_STALE_UPDATE_MARK, {entry.name}));
  std::shared_ptr<ServerDatabase> database(std::move(opened));
  int slot = -1;
  {
    std::unique_lock<std::shared_mutex> array(m_textbaseLock);
    for (size_t i = static_cast<size_t>(m_firstFree); i < m_textbases.size(); ++i) {
      if (!m_textbases[i]) {
        slot = static_cast<int>(i);
        break;
      }
    }
    if (slot < 0 && m_textbases.size() < static_cast<size_t>(INT16_MAX)) {
      slot = static_cast<int>(m_textbases.size());
      m_textbases.emplace_back();
    }
    if (slot >= 0) {
      m_textbases[slot] = database;
      m_firstFree = slot + 1;
    }
  }
  if (slot < 0) {  // more open textbases than database numbers
    database.reset();
    if (markRestored) CVornFileCFG::SetLoadable(entry.cfgPath, 0);
    entry.access.ReleaseSearchAccess();
    entry.accessHeld = false;
    return ReportProjectError(PM_CORRUPT, entry.name);
  }
  database->PostOpen(static_cast<int16_t>(slot));

  CVornFileCFG cfg;
  const bool read = cfg.Load(entry.cfgPath) != 0;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    entry.textbase = database;
    entry.runAfterUpdate = 1;
    entry.flags |= PF_RUNNING;
    if (read) {
      entry.flags = (entry.flags & ~PF_INDEX_OK) | (IndexFlags(cfg) & PF_INDEX_OK);
      entry.lastIndexTime = cfg.GetLastUpdateTime();
    }
  }
  TARVIND_TRACE_AND_LOG(kInformation, "", LoadText(IDS_PROJECT_LOADED, {entry.name}));
  return 1;
}

void VornDBManager::StopEntry(DBStruct& entry) {
  bool attached = false;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    if (entry.flags & PF_RUNNING) {
      if (entry.textbase) entry.textbase->SetClosing(true);
      entry.runAfterUpdate = 0;
      entry.flags &= ~PF_RUNNING;
    }
    attached = entry.textbase != nullptr;
  }
  if (attached) UnloadDatabase(entry);
}

void VornDBManager::StopForUpdate(DBStruct& entry) {
  ServerLog(kInformation, entry.name, LoadText(IDS_STOPPING_FOR_UPDATE, {entry.name}));
  {
    // One step, so a query sees "being updated", never "not active".
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    if (entry.textbase) {
      entry.textbase->SetClosing(true);
      entry.textbase->SetWaitingForUpdate(true);
    }
    entry.flags = (entry.flags & ~PF_RUNNING) | PF_UPDATING | PF_STOPPED_FOR_UPDATE;
    entry.runAfterUpdate = 1;
  }
  UnloadDatabase(entry);
}

bool VornDBManager::UnloadDatabase(DBStruct& entry) {
  std::shared_ptr<ServerDatabase> database;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    if (entry.flags & PF_RUNNING) {
      TARVIND_TRACE("Attempt to unload running DB");
      return false;
    }
    if (!entry.textbase) return true;
    // Queries raise the count under this lock, and none begins on a project
    // that is not running: a count of 0 stays 0.
    if (entry.textbase->GetActiveQueries() > 0 || entry.textbase->IsBusy()) return false;
    database = std::move(entry.textbase);
  }
  {
    std::unique_lock<std::shared_mutex> array(m_textbaseLock);
    const int16_t slot = database->GetSlot();
    if (slot >= 0 && static_cast<size_t>(slot) < m_textbases.size() && m_textbases[slot] == database) {
      m_textbases[slot].reset();
      m_firstFree = std::min(m_firstFree, static_cast<int>(slot));
    }
  }
  database.reset();  // the last holder: the textbase closes here
  if (entry.accessHeld) entry.access.ReleaseSearchAccess();
  entry.accessHeld = false;
  return true;
}

void VornDBManager::ReloadAfterUpdate(DBStruct& entry) {
  if (!entry.access.GetSearchAccess(GetAccessTimeouts().search)) return;  // still busy: the next pass tries again
  entry.accessHeld = true;
  bool run = false;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    run = entry.runAfterUpdate != 0;
  }
  // The update marks go only once the load is done: until then a query is
  // told the project is being updated, never that it is not active.
  const bool loaded = run && LoadProject(entry, false);
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    entry.flags &= ~(PF_UPDATING | PF_STOPPED_FOR_UPDATE);
  }
  if (loaded) return;
  bool running = false;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    running = (entry.flags & PF_RUNNING) != 0 || entry.textbase != nullptr;
  }
  if (!running && entry.accessHeld) {
    entry.access.ReleaseSearchAccess();
    entry.accessHeld = false;
  }
}

void VornDBManager::CheckActiveProject(DBStruct& entry) {
  if (entry.access.GetSearchAccess(GetAccessTimeouts().search)) {
    entry.accessHeld = true;
    return;
  }
  const int state = entry.access.GetIndexingStatus();
  if (state == INDEXING_ACTIVE) {
    ServerLog(kWarning, entry.name, LoadText(IDS_ACTIVE_PROJECT_UPDATED, {entry.name}));
  }
  if (state == INDEXING_ACTIVE || state == INDEXING_REQUESTED) StopForUpdate(entry);
}

bool VornDBManager::StartUpdate(DBStruct& entry) {
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    entry.flags |= PF_UPDATING;
    entry.ownUpdate = true;
    entry.attemptStart = vorn::support::Now();
  }
  if (m_updates->QueueUpdate(entry.name, entry.cfgPath, entry.spdPath) != 0) return true;
  std::lock_guard<std::mutex> flags(entry.flagsMutex);
  entry.flags &= ~PF_UPDATING;
  entry.ownUpdate = false;
  return false;
}

// ---- Queries ------------------------------------------------------------------------

VornDBManager::QueryLookup VornDBManager::AcquireQuery(const std::string& name) {
  QueryLookup result;
  std::shared_lock<std::shared_mutex> projects(m_projectLock);
  const auto found = m_projects.find(name);
  if (found == m_projects.end()) {
    result.status = QueryLookup::kNotFound;
    result.errorId = IDS_PM_NOT_FOUND;
    result.errorText = LoadText(result.errorId, {name});
    return result;
  }
  DBStruct& entry = *found->second;
  std::lock_guard<std::mutex> flags(entry.flagsMutex);
  const std::shared_ptr<ServerDatabase>& database = entry.textbase;
  if (!(entry.flags & PF_RUNNING) || !database) {
    if (entry.flags & (PF_UPDATING | PF_STOPPED_FOR_UPDATE)) {
      result.status = QueryLookup::kBeingUpdated;
      result.errorId = IDS_PROJECT_BEING_UPDATED;
      result.errorText = LoadText(result.errorId, {name});
    } else {
      result.status = QueryLookup::kNotActive;
      result.errorId = IDS_PM_NOT_ACTIVE;
      result.errorText = LoadText(result.errorId, {name});
    }
    return result;
  }
  if (database->IsClosing() || database->IsWaitingForUpdate()) {
    result.status = QueryLookup::kBeingUpdated;
    result.errorId = IDS_PROJECT_BEING_UPDATED;
    result.errorText = LoadText(result.errorId, {name});
    return result;
  }
  {
    std::shared_lock<std::shared_mutex> array(m_textbaseLock);
    database->AddQuery();
  }
  result.lease = QueryLease(database);
  result.status = QueryLookup::kFound;
  return result;
}

search::CVornDatabase* VornDBManager::GetDatabase(int16_t slot) {
  const std::shared_ptr<ServerDatabase> database = GetServerDatabase(slot);
  // The array keeps the object; a query of it keeps it loaded.
  return database ? database->Get() : nullptr;
}

std::shared_ptr<ServerDatabase> VornDBManager::GetServerDatabase(int16_t slot) {
  if (slot < 0) return nullptr;
  std::shared_lock<std::shared_mutex> array(m_textbaseLock);
  if (static_cast<size_t>(slot) >= m_textbases.size()) return nullptr;
  return m_textbases[slot];
}

int VornDBManager::NextResultNumber() { return m_resultNumbers.Next(); }

std::string VornDBManager::GetTempFolder() const {
  std::lock_guard<std::mutex> guard(m_settingsMutex);
  return m_tempFolder;
}

// ---- Periodic pass ------------------------------------------------------------------

void VornDBManager::Tick() {
  const std::time_t start = vorn::support::Now();
  for (const Entry& entry : Snapshot()) {
    std::lock_guard<std::mutex> op(entry->opMutex);
    if (entry->removed) continue;
    bool running = false;
    bool attached = false;
    {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      running = (entry->flags & PF_RUNNING) != 0;
      attached = entry->textbase != nullptr;
    }
    if (running) {
      CheckActiveProject(*entry);
    } else {
      if (attached) attached = !UnloadDatabase(*entry);  // succeeds once the last query has ended
      bool reload = false;
      {
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        // During an update of this server, its end reloads the project.
        reload = (entry->flags & PF_STOPPED_FOR_UPDATE) && !entry->ownUpdate;
      }
      if (reload && !attached) ReloadAfterUpdate(*entry);
    }
    bool due = false;
    {
      std::lock_guard<std::mutex> flags(entry->flagsMutex);
      if (!(entry->flags & PF_UPDATING)) {
        const std::time_t since = std::max(entry->lastIndexTime, entry->lastFailedAttempt);
        const std::time_t next = GetNextUpdateTime(entry->unit, entry->mask, entry->span, since);
        due = next != 0 && next <= start;
      }
    }
    if (due) StartUpdate(*entry);
  }
  m_updates->Tick();
}

// ---- Updates ------------------------------------------------------------------------

void VornDBManager::OnUpdateStarted(const std::string& name) {
  if (FindProject(name, false)) TARVIND_TRACE(FormatText("Update of \"%s\" started", {name}));
}

uint32_t VornDBManager::ServedDocuments(const std::string& name) {
  const Entry entry = FindProject(name, false);
  if (!entry) return 0;
  std::shared_ptr<ServerDatabase> database;
  {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    if (!(entry->flags & PF_RUNNING)) return 0;
    database = entry->textbase;
  }
  return database && database->Get() != nullptr ? database->Get()->GetHighestTextNumber() : 0;
}

bool VornDBManager::TakeShrinkAcceptance(const std::string& name, uint32_t* warnedKept) {
  const Entry entry = FindProject(name, false);
  if (!entry) return false;
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  *warnedKept = entry->shrankKept;
  return std::exchange(entry->acceptShrink, false);
}

bool VornDBManager::HasTextbase(const std::string& name) {
  const Entry entry = FindProject(name, false);
  if (!entry) return false;
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  return entry->textbase != nullptr || (entry->flags & PF_INDEX_OK) != 0;
}

void VornDBManager::OnUpdateFinished(const std::string& name, int success, std::time_t newLastIndexTime,
                                     const UpdateOutcome& outcome) {
  if (success) {
    LogBoth(kInformation, name, LoadText(IDS_PROJECT_UPDATED, {name}));
    if (VornStatistic* statistics = VornStatistic::GetStatist(1)) statistics->Occured(name, DB_EVENT_UPDATE);
  } else {
    // A first update that failed leaves no textbase: the line says so
    // rather than that one serves on.
    const bool none = !HasTextbase(name);
    LogBoth(kError, name,
            LoadText(IDS_UPDATE_FAILED, {name}) + (outcome.failure.empty() ? "" : ": " + outcome.failure) +
                (none ? "; the project has no textbase yet" : ""));
  }
  const Entry entry = FindProject(name, false);
  if (!entry) return;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return;
  StoredOutcome stored;
  stored.note = StatusNote(success != 0, vorn::support::Now(), outcome);
  stored.shrank = !success && outcome.shrank;
  stored.kept = stored.shrank ? outcome.kept : 0;
  {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    entry->statusNote = stored.note;
    entry->lastShrank = stored.shrank;
    entry->shrankKept = stored.kept;
    entry->acceptShrink = false;
  }
  // Kept on disk, so that a restart still shows it; a note that cannot be
  // kept is said, and the status shows it until the server ends.
  if (std::string error; !SaveOutcome(entry->cfgPath, stored, &error)) {
    LogBoth(kWarning, name, LoadText(IDS_OUTCOME_NOT_KEPT, {OutcomeFilePath(entry->cfgPath), error}));
  }
  bool servesPrevious = true;
  if (!success) {
    CVornFileCFG cfg;
    if (cfg.Load(entry->cfgPath)) {
      {
        std::lock_guard<std::mutex> flags(entry->flagsMutex);
        servesPrevious = entry->textbase != nullptr || (IndexFlags(cfg) & PF_INDEX_OK) != 0;
      }
      if (!servesPrevious && cfg.IsLastUpdateOK()) cfg.MarkUpdateFinished(0);
    }
  }
  bool running = false;
  bool run = false;
  bool attached = false;
  {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    entry->ownUpdate = false;
    if (success) {
      entry->flags |= PF_INDEX_OK | PF_LOADABLE;
      entry->lastIndexTime = newLastIndexTime;
      entry->lastFailedAttempt = 0;
    } else {
      // The previous textbase, when there is one, was left as it was and
      // still answers searches: its index is still OK. Only a project that
      // has never had one loses the mark, on disk too.
      if (!servesPrevious) entry->flags &= ~PF_INDEX_OK;
      entry->lastFailedAttempt = entry->attemptStart;
    }
    running = (entry->flags & PF_RUNNING) != 0;
    run = entry->runAfterUpdate != 0;
    attached = entry->textbase != nullptr;
  }
  // The update marks stay until the project is loaded again, so that a
  // query meanwhile is told it is being updated, never that it is not active.
  auto endUpdate = [&](bool waitForTextbase) {
    std::lock_guard<std::mutex> flags(entry->flagsMutex);
    entry->flags &= ~(PF_UPDATING | PF_STOPPED_FOR_UPDATE);
    // The periodic pass loads it once the textbase is free.
    if (waitForTextbase) entry->flags |= PF_STOPPED_FOR_UPDATE;
  };
  if (running) {
    endUpdate(false);
    if (success) TARVIND_TRACE(FormatText("Update of database '%s' succeeded, but I didn't know it was updating.\n", {name}));
    return;
  }
  if (!run) {
    endUpdate(false);
    return;
  }
  if (attached && !UnloadDatabase(*entry)) {
    endUpdate(true);  // queries still run on the old textbase
    return;
  }
  const bool loaded = LoadProject(*entry, true) != 0;
  endUpdate(!loaded && t_errorCode == PM_BEING_UPDATED);
}

void VornDBManager::OnUpdateCancelled(const std::string& name) {
  const Entry entry = FindProject(name, false);
  if (!entry) return;
  std::lock_guard<std::mutex> op(entry->opMutex);
  std::lock_guard<std::mutex> flags(entry->flagsMutex);
  entry->ownUpdate = false;
  if (!(entry->flags & PF_STOPPED_FOR_UPDATE)) entry->flags &= ~PF_UPDATING;
}

void VornDBManager::PrepareForIndexing(const std::string& name) {
  const Entry entry = FindProject(name, false);
  if (!entry) return;
  CVornFileCFG cfg;
  // A textbase built elsewhere and installed later stays searchable while it
  // is built; the periodic pass stops it when the indexer asks for it.
  if (!cfg.Load(entry->cfgPath) || cfg.IsReplaceLater()) return;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return;
  StopAndDrain(*entry);
}

void VornDBManager::GiveUpForSwitch(const std::string& name) {
  const Entry entry = FindProject(name, false);
  if (!entry) return;
  std::lock_guard<std::mutex> op(entry->opMutex);
  if (entry->removed) return;
  StopAndDrain(*entry);
}

void VornDBManager::StopAndDrain(DBStruct& entry) {
  bool running = false;
  {
    std::lock_guard<std::mutex> flags(entry.flagsMutex);
    running = (entry.flags & PF_RUNNING) != 0;
  }
  if (running) StopForUpdate(entry);
  // Let the queries in progress end, so the indexer finds the textbase free.
  const auto limit = std::chrono::steady_clock::now() + kQueryDrainLimit;
  while (!UnloadDatabase(entry) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void VornDBManager::GetRunningTasks(CTaskInfoArray& list, int flag) { m_updates->GetRunningTasks(list, flag); }

}  // namespace vorn::tarvind
