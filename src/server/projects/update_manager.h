#pragma once
// The update manager: runs project updates one at a time on a pool of one
// thread. An update (CUpdateTask, "Indexing") downloads the project's
// documents with the spider plug-in when the project has a spider
// definition, then indexes them with the indexer plug-in. Both plug-ins are
// loaded by file name on first use and unloaded after they have been idle
// for the idle limit (300 seconds).
//
// Every update ends with the project manager's OnUpdateFinished, whatever
// happened (a stopped update ends as failed), so no project stays marked
// "updating". Stopping is cooperative: the task's stop flag, the spider's
// Abort and the project's stop event, which the indexer polls.
//
// Threads: QueueUpdate, Tick, Stop and the task-list calls come from the
// main and tick threads; the task runs on the update thread. One mutex
// guards the library slots and the running task and spider, so stopping and
// releasing the spider never overlap.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "interfaces/indexer.h"
#include "interfaces/spider.h"
#include "platform/dynamic_library.h"
#include "platform/named_event.h"

class CThreadPool;
class CTaskInfoArray;
class CSpider;

namespace vorn::tarvind {

class VornDBManager;
class CUpdateTask;

struct UpdateManagerOptions {
  std::string indexerLibrary = "libindex.so";
  std::string spiderLibrary = "libspider.so";
  std::chrono::seconds idleLimit{300};
};

class UpdateManager {
 public:
  UpdateManager(VornDBManager& projects, UpdateManagerOptions options = {});
  // Stops a running update, waits for the pool (the running update ends
  // first: no thread is killed) and unloads both plug-ins.
  ~UpdateManager();
  UpdateManager(const UpdateManager&) = delete;
  UpdateManager& operator=(const UpdateManager&) = delete;

  // Queues an update of a project; it runs when the update thread is free.
  // The pool's task number, or 0 when the pool refused it.
  uint32_t QueueUpdate(const std::string& name, const std::string& cfgPath, const std::string& spdPath);

  // Unloads each plug-in that is loaded, not in use, and idle for at least
  // the idle limit (by the support library's clock).
  void Tick();

  // Whether an update runs now.
  bool IsUpdateRunning();
  // Stops the running update and waits up to `seconds` for the update pool
  // to finish its tasks. True when nothing runs any more.
  bool StopAndWait(int seconds);
  // Asks the running update to stop (see the file comment).
  void StopRunning();

  // While a spider runs, its download tasks; else the update pool's tasks.
  void GetRunningTasks(CTaskInfoArray& list, int flag);

  // Whether each plug-in is loaded now (for the administration pages and
  // tests).
  bool IsIndexerLoaded();
  bool IsSpiderLoaded();

  // ---- Used by the update task
  // DoIndexing of the indexer plug-in (loaded now when needed; the slot is
  // in use until ReleaseIndexer). Null when it cannot be loaded; the reason
  // is traced and in *error.
  VornDoIndexingFn GetDoIndexing(std::string* error);
  void ReleaseIndexer();
  // A new spider from the spider plug-in (in use until ReleaseSpider), or
  // null.
  CSpider* GetSpider(std::string* error);
  // Gives the spider back to its plug-in; serialised with StopRunning.
  void ReleaseSpider(CSpider* spider);
  void SetRunningTask(CUpdateTask* task);
  VornDBManager& GetProjects() { return m_projects; }

 private:
  struct LibrarySlot {
    std::string fileName;
    const char* versionSymbol;  // the interface version export the slot checks
    int32_t version;            // and the version it must answer
    vorn::platform::DynamicLibrary library;
    std::time_t lastUse = 0;  // 0: in use, or never released
  };
  // The export `symbol` of a slot's plug-in; needs m_mutex.
  void* LookUp(LibrarySlot& slot, const char* symbol, std::string* error);

  VornDBManager& m_projects;
  UpdateManagerOptions m_options;
  std::mutex m_mutex;  // guards the slots, m_running and m_spider
  LibrarySlot m_spiderSlot{{}, "VornSpiderVersion", kVornSpiderVersion, {}, 0};
  LibrarySlot m_indexerSlot{{}, "VornIndexerVersion", kVornIndexerVersion, {}, 0};
  CUpdateTask* m_running = nullptr;
  CSpider* m_spider = nullptr;
  std::unique_ptr<CThreadPool> m_pool;
};

}  // namespace vorn::tarvind
