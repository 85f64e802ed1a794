#pragma once
// VornDBManager: every project the server knows, the array of open
// textbases through which searches run, the last error of a project
// operation, the result-list counter and the update manager.
//
// Locks, in the order they may be taken (never the other way):
//   project lock (the map)  -> a project's flag lock -> textbase lock (the array)
//   a project's operation lock -> its flag lock -> textbase lock
// The project lock and an operation lock are never held together: the
// periodic pass and the operations find their project under the project
// lock, let it go, and then take the project's operation lock. The
// operation lock serialises everything that changes a project's state
// (load, stop, unload, reload, the end of an update, removal) and every use
// of the project's access object, so no access object is ever used by two
// threads at once. The flag lock guards the flags and the textbase pointer,
// which query threads read; both reader/writer locks are std::shared_mutex.
//
// Queries: AcquireQuery finds the project's open textbase and raises its
// active-query count under the locks, handing out a lease that keeps the
// database alive until the query ends, so unloading (which is refused while
// queries are active) can neither race a query nor free a database in use.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/projects/result_list_numbers.h"
#include "server/projects/result_list_store.h"
#include "server/projects/server_database.h"
#include "server/projects/update_outcome.h"
#include "support/runtime/db_access.h"
#include "support/project/update_schedule.h"

class CTaskInfoArray;

namespace vorn::search {
class CVornDatabase;
}  // namespace vorn::search

namespace vorn::tarvind {

class UpdateManager;
struct UpdateManagerOptions;

// Last-error codes of the project operations (sent to the administration
// client as they are).
enum ProjectError : int {
  PM_NOT_FOUND = 0,
  PM_CFG_FAILED = 1,
  PM_EXISTS = 2,
  PM_ACTIVE_QUERIES = 3,
  PM_NOT_INDEXED = 4,
  PM_CORRUPT = 5,
  PM_UPDATE_RUNNING = 6,
  PM_BEING_UPDATED = 7,
};

// Start statuses of AddProject.
enum ProjectStartStatus : int {
  START_LOAD = 1,               // load now
  START_UPDATE_THEN_LOAD = 2,   // queue an update; load the project when it succeeds
  START_ADD_ONLY = 3,           // add only
  START_UPDATE = 4,             // queue an update
};

// Project flags.
inline constexpr uint32_t PF_RUNNING = 1u << 0;             // loaded and answering searches
inline constexpr uint32_t PF_UPDATING = 1u << 1;            // update queued or running
inline constexpr uint32_t PF_LOADABLE = 1u << 2;            // the configuration's "Loadable"
inline constexpr uint32_t PF_INDEX_OK = 1u << 3;            // the configuration's "Index OK"
inline constexpr uint32_t PF_STOPPED_FOR_UPDATE = 1u << 4;  // to be reloaded once the textbase is free

// The mark an update keeps beside the project's configuration while it
// runs ("<cfg>.update-running"): found at start, it tells of an update
// that the end of the server interrupted.
std::string UpdateMarkPath(const std::string& cfgPath);

class VornDBManager {
 public:
  // One project.
  struct DBStruct {
    DBStruct(std::string name, std::string cfgPath, std::string spdPath, std::string accessPath);

    const std::string name;     // the configuration's index name
    const std::string cfgPath;  // configuration file
    const std::string spdPath;  // spider definition; empty when none

    // Operation lock (see the file comment). Guards the access object and
    // `removed`.
    std::mutex opMutex;
    VornDBAccess access;
    bool accessHeld = false;  // this server holds search access
    bool removed = false;

    // Flag lock: guards everything below.
    mutable std::mutex flagsMutex;
    std::shared_ptr<ServerDatabase> textbase;  // null when not loaded
    int runAfterUpdate = 0;  // load again after the update
    bool ownUpdate = false;  // an update of this server is queued or running
    SCHEDULE unit = SCHEDULE_NONE;
    std::chrono::seconds span{0};
    short mask = 0;
    std::time_t lastIndexTime = 0;
    // A failed update is not tried again before the first scheduled time
    // after its start (or an explicit request): a project that can't be
    // indexed keeps serving its textbase, and its log keeps the reason.
    std::time_t attemptStart = 0;       // start of the update queued last
    std::time_t lastFailedAttempt = 0;  // start of the last failed one, 0 after a success
    // The last update's outcome as the status shows it: "" after a clean
    // success, else "failed <time> <reason>", "loss <time> <pages lost>"
    // or "limit <time> <limits>" (see StatusNote). Kept in
    // "<cfg>.last-update" too (outcome_file.h), read when the project is
    // added.
    std::string statusNote;
    bool lastShrank = false;    // the last update failed because its crawl kept too few pages
    uint32_t shrankKept = 0;    // the pages that crawl kept
    bool acceptShrink = false;  // the update asked for after that warning accepts the smaller site
    uint32_t flags = 0;
  };
  using Entry = std::shared_ptr<DBStruct>;

  // What a query finds when it looks for its project.
  struct QueryLookup {
    enum Status {
      kFound,          // `lease` holds the database, counted as active
      kNotFound,       // no such project ("Project '%s' not found")
      kNotActive,      // known but not loaded ("Project '%s' is not active")
      kBeingUpdated,   // stopped for (or waiting for) its update
    };
    Status status = kNotFound;
    QueryLease lease;
    std::string errorText;  // the text for every status but kFound
    int errorId = 0;        // its string (the name goes into it)
  };

  // Opens a project's textbase; null on failure. The default opens it with
  // the search library (OpenSearchDatabase).
  using Opener = std::function<std::unique_ptr<ServerDatabase>(const std::string& cfgPath)>;

  VornDBManager();
  // With another way to open textbases and other update-manager settings
  // (tests).
  VornDBManager(Opener opener, const UpdateManagerOptions& updateOptions);
  // Stops the update manager (its pool waits for the running update), then
  // unloads every textbase and releases the access of every project.
  ~VornDBManager();
  VornDBManager(const VornDBManager&) = delete;
  VornDBManager& operator=(const VornDBManager&) = delete;

  // Start-up: the result-list counter goes to 0; the temporary folder comes
  // from the server settings (logged when empty); then LoadStartupList.
  // Returns 1.
  int Init();
  // Adds the projects of the start-up list: "*" + path loads, any other
  // entry is only added.
  void LoadStartupList();
  // Stores every project's configuration path ("*" in front when running)
  // as the start-up list, logging each.
  void SaveStartupList();

  // ---- Project operations: 1, or 0 with the reason in the last error
  // (code, text), which is also traced and logged (severity 3).
  int AddProject(const std::string& cfgPath, int startStatus);
  int StartProject(const std::string& name);
  int StopProject(const std::string& name);
  int UpdateProject(const std::string& name);
  int RemoveProject(const std::string& name);
  int ReloadProjectCFG(const std::string& name);

  // The encoded status (status << 1 | index-OK bit); 0 when not found.
  int GetProjectStatus(const std::string& name);
  // Last index time, next update time and encoded status; 0 when not found.
  // With `note`: the last update's outcome for the status ("" when it
  // went well; see DBStruct::statusNote).
  int GetProjectTimes(const std::string& name, std::time_t& last, std::time_t& next, int& status,
                      std::string* note = nullptr);
  // The project names (in name order); returns the count.
  int ListProjects(std::vector<std::string>& names);
  // The project, or null (error 0 when asked to report it).
  Entry FindProject(const std::string& name, bool reportMissing);
  // The slot of the project's open textbase; -1 when unknown (error 0) or
  // not loaded (the last error text becomes "Project '%s' is not active").
  int FindDatabase(const std::string& name);

  // The last error of the calling thread's latest project operation (query
  // threads and handlers run at once, so each sees its own).
  int GetLastErrorCode() const;
  std::string GetLastErrorText() const;

  // ---- Queries (any thread)
  // Finds the project's open textbase and begins a query on it.
  QueryLookup AcquireQuery(const std::string& name);
  // The open database in a slot, under the textbase read lock; null for
  // kNoSlot or an empty slot. The search library's host look-up.
  search::CVornDatabase* GetDatabase(int16_t slot);
  std::shared_ptr<ServerDatabase> GetServerDatabase(int16_t slot);
  // The next result-list number (result_list_numbers.h): its slot runs
  // 1..1000 and round again, and no number comes twice, across restarts
  // too. Any thread.
  int NextResultNumber();
  // The folder of result-list files ("TmpRoot" of the server settings).
  std::string GetTempFolder() const;
  // The result lists kept in memory until they must be in their files.
  ResultListStore& ResultLists() { return m_resultLists; }

  // ---- Periodic pass (tick thread): stops running projects whose textbase
  // is requested for indexing, unloads and reloads around updates, queues
  // due updates; then the update manager's idle check.
  void Tick();

  // ---- Update manager callbacks (update thread)
  void OnUpdateStarted(const std::string& name);
  void OnUpdateFinished(const std::string& name, int success, std::time_t newLastIndexTime,
                        const UpdateOutcome& outcome = {});
  // The number of documents of the project's textbase while it serves (0
  // when it does not, or cannot say): what a crawl is measured against.
  uint32_t ServedDocuments(const std::string& name);
  // Whether the project has a textbase (loaded, or indexed on disk): what
  // a failed update leaves serving.
  bool HasTextbase(const std::string& name);
  // Whether this update was asked for after the warning that the site
  // shrank or that a limit cut the crawl (true once), with the pages the
  // warned crawl kept.
  bool TakeShrinkAcceptance(const std::string& name, uint32_t* warnedKept);
  // A queued update was dropped before it ran (the server is ending): the
  // project is no longer marked as updating by this server.
  void OnUpdateCancelled(const std::string& name);
  // Before the indexer runs: a running project whose textbase is rebuilt in
  // place is stopped for the update now (as the periodic pass would once
  // the indexer asks for access), so the indexer finds the textbase free.
  void PrepareForIndexing(const std::string& name);
  // The indexer of this server's update has its new textbase ready and asks
  // for it (any thread): the project stops now and lets its queries end, so
  // it is offline for the switch only, not until the next periodic pass.
  void GiveUpForSwitch(const std::string& name);
  void GetRunningTasks(CTaskInfoArray& list, int flag);
  UpdateManager& GetUpdateManager() { return *m_updates; }

 private:
  void SetError(int code, const std::string& text);
  // Search access for loading; a project whose access file cannot be
  // written here is read-only: loaded without access, with a warning.
  bool TakeSearchAccess(DBStruct& entry);
  // Stops a running project for its update and waits (bounded) for its
  // queries to end so that its search access is given back. Needs opMutex.
  void StopAndDrain(DBStruct& entry);
  int ReportProjectError(int code, const std::string& nameOrPath);
  void LogBoth(uint32_t severity, const std::string& project, const std::string& text);

  std::vector<Entry> Snapshot();
  // AddProject's start status (1-4) for a project just added; needs its
  // operation lock.
  int StartAdded(DBStruct& entry, int startStatus);
  // Everything below needs the entry's operation lock.
  int LoadProject(DBStruct& entry, bool takeAccess);
  void StopEntry(DBStruct& entry);
  void StopForUpdate(DBStruct& entry);
  bool UnloadDatabase(DBStruct& entry);
  void ReloadAfterUpdate(DBStruct& entry);
  void CheckActiveProject(DBStruct& entry);
  bool StartUpdate(DBStruct& entry);
  void ReadIndexState(DBStruct& entry, bool* stale);

  Opener m_opener;
  std::shared_mutex m_projectLock;   // the map
  std::map<std::string, Entry> m_projects;
  std::shared_mutex m_textbaseLock;  // the array
  std::vector<std::shared_ptr<ServerDatabase>> m_textbases;
  int m_firstFree = 0;  // hint: no empty slot below it
  ResultListNumbers m_resultNumbers;
  ResultListStore m_resultLists;
  mutable std::mutex m_settingsMutex;
  std::string m_tempFolder;
  mutable std::mutex m_errorMutex;
  int m_lastErrorCode = 0;
  std::string m_lastErrorText;
  std::unique_ptr<UpdateManager> m_updates;
};

}  // namespace vorn::tarvind
