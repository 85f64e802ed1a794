/*
 * Runs project updates on a pool of one thread and lends the spider and indexer plug-ins to the
 * running task. QueueUpdate gives the pool a CUpdateTask, which calls back here from the update
 * thread to register itself and to get and release each plug-in. A successful get sets the slot's
 * lastUse to 0 and the release stamps the time, which Tick compares with the idle limit. m_mutex
 * guards this state but is not held while waiting for the pool, because the task needs it to
 * finish.
 */
#include "server/projects/update_manager.h"

#include "server/projects/project_manager.h"
#include "server/log/server_log.h"
#include "interfaces/spider.h"
#include "server/projects/update_task.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/thread_pool.h"

namespace vorn::tarvind {
namespace {

constexpr uint32_t kPoolShutdownWaitMs = 5000;

}  // namespace

UpdateManager::UpdateManager(VornDBManager& projects, UpdateManagerOptions options)
    : m_projects(projects), m_options(std::move(options)) {
  // Read from m_options, because options has already been moved from.
  m_spiderSlot.fileName = m_options.spiderLibrary;
  m_indexerSlot.fileName = m_options.indexerLibrary;
  m_pool = std::make_unique<CThreadPool>(1, kPoolShutdownWaitMs);
}

UpdateManager::~UpdateManager() {
  StopRunning();
  m_pool->RemoveQueuedTasks();
  m_pool.reset();  // waits for the running update to end
  // Taken only after the pool is gone: an ending update calls ReleaseSpider, ReleaseIndexer and
  // SetRunningTask, which need this mutex, so holding it during the wait would block both threads.
  std::lock_guard<std::mutex> guard(m_mutex);
  m_spiderSlot.library.Close();
  m_indexerSlot.library.Close();
}

uint32_t UpdateManager::QueueUpdate(const std::string& name, const std::string& cfgPath,
                                    const std::string& spdPath) {
  auto* task = new CUpdateTask(*this, name, cfgPath, spdPath);
  const uint32_t id = m_pool->DoTask(task, 1);
  if (id == 0) {
    // A task destroyed before it ran normally reports its update as cancelled; here the caller
    // learns of the refusal from the returned 0.
    task->DropWithoutReport();
    delete task;  // refused: still ours
  }
  return id;
}

void* UpdateManager::LookUp(LibrarySlot& slot, const char* symbol, std::string* error) {
  if (!slot.library.IsOpen()) {
    std::string why;
    if (!slot.library.Open(slot.fileName)) {
      // A library with the wrong interface version is closed again before the wanted symbol is
      // looked up in it.
      why = slot.library.ErrorMessage();
    } else if (!CheckInterfaceVersion(slot.library, slot.versionSymbol, slot.version, &why)) {
      slot.library.Close();
    }
    if (!why.empty()) {
      if (error != nullptr) *error = why;
      TARVIND_TRACE(why);
      return nullptr;
    }
  }
  void* address = slot.library.Symbol(symbol);
  if (address == nullptr) {
    if (error != nullptr) *error = slot.library.ErrorMessage();
    TARVIND_TRACE(slot.library.ErrorMessage());
    // Closed only after its error message has been read; the next call then opens the file afresh.
    slot.library.Close();
    slot.lastUse = 0;
    return nullptr;
  }
  slot.lastUse = 0;  // in use: Tick leaves it loaded
  return address;
}

VornDoIndexingFn UpdateManager::GetDoIndexing(std::string* error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return reinterpret_cast<VornDoIndexingFn>(LookUp(m_indexerSlot, "DoIndexing", error));
}

void UpdateManager::ReleaseIndexer() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_indexerSlot.library.IsOpen()) m_indexerSlot.lastUse = vorn::support::Now();
}

CSpider* UpdateManager::GetSpider(std::string* error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto make = reinterpret_cast<VornGetSpiderFn>(LookUp(m_spiderSlot, "GetSpider", error));
  if (make == nullptr) return nullptr;
  CSpider* spider = make();
  // LookUp has marked the slot as in use, and without a spider the task makes no ReleaseSpider
  // call, so the idle time must start here or Tick would leave the plug-in loaded.
  if (spider == nullptr) {
    m_spiderSlot.lastUse = vorn::support::Now();
    return nullptr;
  }
  m_spider = spider;
  return spider;
}

void UpdateManager::ReleaseSpider(CSpider* spider) {
  // Under the lock: StopRunning never aborts a spider that is being deleted.
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_spider == spider) m_spider = nullptr;
  if (spider != nullptr && m_spiderSlot.library.IsOpen()) {
    // The spider goes back through an export of the plug-in that made it, so this must happen
    // while the library is still open.
    auto release = reinterpret_cast<VornReleaseSpiderFn>(m_spiderSlot.library.Symbol("ReleaseSpider"));
    if (release != nullptr) release(spider);
  }
  if (m_spiderSlot.library.IsOpen()) m_spiderSlot.lastUse = vorn::support::Now();
}

void UpdateManager::SetRunningTask(CUpdateTask* task) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_running = task;
}

void UpdateManager::Tick() {
  std::lock_guard<std::mutex> guard(m_mutex);
  const std::time_t now = vorn::support::Now();
  for (LibrarySlot* slot : {&m_spiderSlot, &m_indexerSlot}) {
    // With a limit of 300, a plug-in released at time 1000 stays at 1299 and is closed at 1300.
    if (slot->library.IsOpen() && slot->lastUse != 0 && now - slot->lastUse >= m_options.idleLimit.count()) {
      slot->library.Close();
      slot->lastUse = 0;
    }
  }
}

bool UpdateManager::IsUpdateRunning() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_running != nullptr) return true;
  }
  // The task clears m_running before it reports its outcome and empties its download folder, so
  // the pool's count covers that last stretch. Updates that are only queued count as running too.
  return m_pool->GetRunningTasksCount() > 0 || m_pool->GetQueuedTasksCount() > 0;
}

void UpdateManager::StopRunning() {
  std::lock_guard<std::mutex> guard(m_mutex);
  // The pointer is valid under the lock, since a task clears it through SetRunningTask before its
  // run ends. Both calls only ask for a stop; StopAndWait does the waiting.
  if (m_running != nullptr) m_running->Stop();
  if (m_spider != nullptr) m_spider->Abort();
}

bool UpdateManager::StopAndWait(int seconds) {
  // Updates still queued would start as soon as the running one ends.
  m_pool->RemoveQueuedTasks();
  StopRunning();
  // Zero or a negative number becomes a wait of 0, and 30 becomes 30000. The product fits 32 bits
  // up to 4294967 seconds.
  const uint32_t ms = seconds <= 0 ? 0 : static_cast<uint32_t>(seconds) * 1000u;
  return m_pool->WaitForTasksCompletion(ms) != CThreadPool::kWaitTimeout;
}

void UpdateManager::GetRunningTasks(CTaskInfoArray& list, int flag) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Holding the lock keeps ReleaseSpider from deleting the spider while it fills the list.
  if (m_spider != nullptr) {
    m_spider->GetRunningTasks(list, flag);
  } else {
    m_pool->GetRunningTasksList(list, flag);
  }
}

bool UpdateManager::IsIndexerLoaded() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_indexerSlot.library.IsOpen();
}

bool UpdateManager::IsSpiderLoaded() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_spiderSlot.library.IsOpen();
}

}  // namespace vorn::tarvind
