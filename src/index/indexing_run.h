#pragma once
// One indexing run: what DoIndexing does around the passes. It refuses a
// second run in the process, loads the project, checks its folders, takes
// exclusive indexing access through the project's access file (renewed by a
// timer thread while the run holds it), runs the passes in a build folder of
// its own, installs the finished textbase, and sets the project's update
// marks.
//
// The textbase that searches use is never built over: the passes write into
// a build folder (a hidden folder inside the index folder, or the
// configuration's replace-later destination), and only a complete textbase
// is installed (support/project/textbase_install.h). A run that fails, is stopped, or
// cannot install leaves the previous textbase and the project's "Loadable"
// mark as they were.
//
// Every failure before and after the passes is written to the shared log
// from the indexer's string table (index_strings.h) and makes Run return 0.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "index/indexing_session.h"

namespace vorn::index {

class AccessRenewal;

class IndexingRun {
 public:
  // How long a run waits for indexing access and how often it renews it;
  // the defaults come from the access time-outs in force
  // (GetAccessTimeouts: retry and renewal every INDEX_INTERVAL, for at most
  // max(INDEX_TIMEOUT, SEARCH_TIMEOUT) + INDEX_INTERVAL).
  // While its request waits for the searchers to leave, the run looks
  // again every `poll` (at most every `retry`), so that the switch takes as
  // long as the searchers take to leave, not a retry interval; the busy
  // message is written once per retry interval.
  struct Timing {
    std::chrono::milliseconds retry{std::chrono::seconds(30)};
    std::chrono::milliseconds limit{std::chrono::seconds(330)};
    std::chrono::milliseconds renewal{std::chrono::seconds(30)};
    std::chrono::milliseconds poll{250};
    static Timing FromAccessTimeouts();
  };

  explicit IndexingRun(IndexingSession& session);
  IndexingRun(IndexingSession& session, Timing timing);
  // Releases whatever the run still holds (see Finish).
  ~IndexingRun();
  IndexingRun(const IndexingRun&) = delete;
  IndexingRun& operator=(const IndexingRun&) = delete;

  // The whole run; 1 when the new textbase is installed, else 0.
  int Run(const char* cfg_path);
  // The configuration's last update time after a successful run.
  std::time_t GetLastUpdate() const { return m_lastUpdate; }
  // The run code of the passes (-1 when they did not run).
  int GetRunCode() const { return m_runCode; }

 private:
  int RunLoaded(const std::string& cfg_path);
  // "The %s directory must be specified." and friends; false after one.
  bool CheckFolder(const std::string& path, const char* word);
  bool PrepareBuildFolder();
  bool AcquireAccess();
  bool WaitForAccess();
  void RenewAccess();
  void ReleaseAccess();
  // The end of every run, whatever its outcome: stops the renewal, releases access and the build
  // folder, restores the loadable mark of a run that changed nothing,
  // clears the busy mark. Idempotent.
  void Finish();
  // A string-table message to the shared log.
  void Report(int level, int id, ...);
  std::string ResolveFolder(const std::string& folder) const;

  IndexingSession& m_session;
  Timing m_timing;
  bool m_ownsBusy = false;
  bool m_accessHeld = false;
  bool m_markedStarted = false;
  bool m_wasLoadable = false;
  bool m_installed = false;
  bool m_removeBuildFolder = false;
  bool m_buildPrepared = false;  // a build elsewhere began: a failure leaves none of its files
  std::unique_ptr<vorn::index::AccessRenewal> m_renewal;
  std::string m_cfgPath;
  std::string m_indexFolder;
  std::string m_buildFolder;
  std::time_t m_lastUpdate = 0;
  int m_runCode = -1;
};

}  // namespace vorn::index
