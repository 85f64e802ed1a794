#pragma once
// One project update on the update thread: the spider run (when the project
// has a spider definition), then indexing. Owned by the update pool, which
// deletes it after Run.
#include <atomic>
#include <ctime>
#include <string>

#include "platform/named_event.h"
#include "interfaces/spider.h"
#include "server/projects/update_outcome.h"
#include "support/runtime/thread_pool.h"

namespace vorn::tarvind {

class UpdateManager;


class CUpdateTask : public CThreadPoolTask {
 public:
  CUpdateTask(UpdateManager& manager, std::string name, std::string cfgPath, std::string spdPath);
  // A task that never ran tells the project manager that its update will
  // not happen (unless told not to), so the project is not left "updating".
  ~CUpdateTask() override;

  // Records itself as the running update, tells the project manager that it
  // started, runs the update and always reports how it ended.
  int Run() override;

  // Asks the update to stop: the stop flag, the spider's Abort (done by the
  // manager, which owns the spider) and the project's stop event. Called
  // with the manager's lock held.
  void Stop();
  bool IsStopping() const { return m_stop.load() != 0; }

  // A task that was never queued must not report back when deleted.
  void DropWithoutReport() { m_reportCancel = false; }

  const std::string& GetName() const { return m_name; }
  const std::string& GetCfgPath() const { return m_cfgPath; }
  std::time_t GetIndexingStart() const { return m_indexingStart; }

 private:
  int DoUpdate(std::time_t& lastIndexTime);
  // Logs a failure of the update to the project's log and keeps it as the
  // update's outcome; returns 0 (the update's result).
  int Fail(const std::string& logText, const std::string& reason);
  // The spider's run and whether its crawl may be installed; 1 to go on
  // with indexing, else the update's result (0).
  int Crawl(CSpider& spider);
  // Empties a download folder, but only one inside the server's temporary
  // folder.
  void CleanDownloadFolder(const std::string& folder);

  UpdateManager& m_manager;
  const std::string m_name;
  const std::string m_cfgPath;
  const std::string m_spdPath;
  std::atomic<int> m_stop{0};
  vorn::platform::EventHandle m_stopEvent;
  std::time_t m_indexingStart = 0;
  bool m_ran = false;
  bool m_reportCancel = true;
  UpdateOutcome m_outcome;
  // The download folder, emptied once the project is loaded from the new
  // textbase (or the update failed): the pause of searches stays short.
  std::string m_downloadFolder;
  bool m_indexed = false;  // the indexer ran on the crawl
  bool m_hadTextbase = false;  // the project had a textbase when the update started
  // What a failure leaves: "the project keeps its textbase", or that it has
  // none yet; `capital`: the first letter in upper case.
  std::string WhatIsLeft(bool capital) const;
};

}  // namespace vorn::tarvind
