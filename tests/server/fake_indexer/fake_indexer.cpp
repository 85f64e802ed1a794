// Stand-ins for the indexer and spider plug-ins, for the update-manager
// tests. The indexer's
// DoIndexing reads the section "Test" of the project's configuration:
//   Result=<n>     the value to return (default 1)
//   Block=YES      run until the project's stop event is set (at most the
//                  tests' wait bound)
//   Switch=YES     as the indexer does with a finished textbase: wait for
//                  "<cfg>.go" to exist (at most the wait bound), ask for indexing
//                  access, set the project's switch event when the request
//                  waits for searchers, and look again (at most the wait
//                  bound) until it holds access; "switched" or "not switched"
//                  is appended to "<cfg>.switch"
// and leaves traces beside the configuration file: "<cfg>.started" while a
// run is inside, one line per finished run in "<cfg>.runs" ("ok", "stopped",
// or "overlap" when two runs were inside at once).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "common/wait.h"
#include "interfaces/indexer.h"
#include "interfaces/spider.h"
#include "support/runtime/db_access.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

namespace {

std::atomic<int> g_inside{0};

void Append(const std::string& path, const std::string& line) { std::ofstream(path, std::ios::app) << line << "\n"; }

// The stand-in's waits end after the tests' wait bound, as said above.
using vorn_test::kWaitBound;

void Switch(const std::string& cfg) {
  vorn_test::WaitFor([&] { return std::filesystem::exists(cfg + ".go"); }, kWaitBound);
  CVornFileCFG project;
  if (!project.Load(cfg)) return Append(cfg + ".switch", "no configuration");
  VornDBAccess access(project.GetAccessFile());
  bool asked = false;
  const bool got = vorn_test::WaitFor([&] {
    if (!access.GetIndexingAccess(INDEX_TIMEOUT)) return false;
    if (access.GetIndexingStatus() == INDEXING_ACTIVE) return true;
    if (!asked) {
      asked = true;
      if (const auto ready = GetSwitchIndexingEvent(cfg, 0)) ready->Set();
    }
    return false;
  }, kWaitBound);
  Append(cfg + ".switch", got ? "switched" : "not switched");
  access.ReleaseIndexingAccess();
}

}  // namespace

VORN_EXPORT_INTERFACE_VERSION(VornIndexerVersion, kVornIndexerVersion)
VORN_EXPORT_INTERFACE_VERSION(VornSpiderVersion, kVornSpiderVersion)

VORN_PLUGIN_EXPORT int DoIndexing(const char* cfgPath, uint32_t* lastUpdate) {
  const std::string cfg = cfgPath != nullptr ? cfgPath : "";
  const bool overlap = g_inside.fetch_add(1) != 0;
  // The run's settings are read before it says it started: a test changes
  // them once it sees the mark, for the next run only.
  INIWorker worker(cfg, 0);
  worker.SetSection("Test");
  int result = 1;
  worker.GetNum("Result", result, 1);
  int block = 0;
  worker.GetBoolean("Block", block, 0);
  int switching = 0;
  worker.GetBoolean("Switch", switching, 0);
  std::ofstream(cfg + ".started") << "1\n";
  if (switching) Switch(cfg);
  bool stopped = false;
  if (block) {
    vorn::platform::EventHandle stop = GetStopIndexingEvent(cfg, 1);
    stopped = stop->Wait(kWaitBound);
  }
  std::remove((cfg + ".started").c_str());
  g_inside.fetch_sub(1);
  Append(cfg + ".runs", overlap ? "overlap" : (stopped ? "stopped" : "ok"));
  if (stopped) return 0;
  if (result) {
    // As the indexer does: the configuration records the update.
    CVornFileCFG marks;
    if (marks.Load(cfg)) marks.MarkUpdateFinished(1);
    if (lastUpdate != nullptr) *lastUpdate = static_cast<uint32_t>(marks.GetLastUpdateTime());
  }
  return result;
}

// ---- A stand-in spider ----------------------------------------------------------
// Its definition file is an INI file: [Global] "Base Directory", and
// [Test] "Files" (how many files Run writes into the base folder, default
// 1), "Block=YES" (Run waits for Abort, at most the wait bound, and then reports
// what it has), "Failure" and "Limits" (what it says after the run), "Tried",
// "Lost" and "Causes" (its tally; Tried defaults to Files). Every call is appended to "<spd>.calls".

namespace {

class FakeSpider : public CSpider {
 public:
  int LoadSettings(const std::string& spdPath) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);  // Abort comes from another thread
      m_spd = spdPath;
    }
    Append(spdPath + ".calls", "LoadSettings");
    INIWorker worker(spdPath, 0);
    worker.SetSection("Global");
    if (!worker.GetString("Base Directory", m_base)) return 0;
    worker.SetSection("Test");
    worker.GetNum("Files", m_files, 1);
    worker.GetBoolean("Block", m_block, 0);
    if (!worker.GetString("Failure", m_failure)) m_failure.clear();
    if (!worker.GetString("Limits", m_limits)) m_limits.clear();
    worker.GetNum("Tried", m_tally.tried, m_files);
    worker.GetNum("Lost", m_tally.lost, 0);
    if (!worker.GetString("Causes", m_tally.causes)) m_tally.causes.clear();
    m_tally.cutByLimit = !m_limits.empty();
    return 1;
  }
  std::string GetBaseDirectory() override { return m_base; }
  int Run() override {
    Append(m_spd + ".calls", "Run " + m_logSource);
    if (m_block) {
      std::ofstream(m_spd + ".started") << "1\n";
      std::unique_lock<std::mutex> lock(m_mutex);
      m_aborted.wait_for(lock, kWaitBound, [this] { return m_abort; });
    }
    std::filesystem::create_directories(m_base);
    for (int i = 0; i < m_files; ++i) std::ofstream(m_base + "/page" + std::to_string(i) + ".html") << "<p>x</p>\n";
    return m_files;
  }
  int SavePath2URL(const std::string& cfgPath) override {
    Append(m_spd + ".calls", "SavePath2URL " + cfgPath);
    return 1;
  }
  std::string GetFailureReason() override { return m_failure; }
  std::string GetLimitsReached() override { return m_limits; }
  CSpiderTally GetTally() override { return m_tally; }
  void Abort() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    Append(m_spd + ".calls", "Abort");
    m_abort = true;
    m_aborted.notify_all();
  }

 private:
  std::string m_spd;
  std::string m_base;
  int m_files = 1;
  int m_block = 0;
  std::string m_failure;
  std::string m_limits;
  CSpiderTally m_tally;
  std::mutex m_mutex;
  std::condition_variable m_aborted;
  bool m_abort = false;
};

}  // namespace

VORN_PLUGIN_EXPORT CSpider* GetSpider() { return new FakeSpider; }

VORN_PLUGIN_EXPORT void ReleaseSpider(CSpider* spider) {
  if (auto* fake = dynamic_cast<FakeSpider*>(spider)) Append(fake->GetBaseDirectory() + ".released", "1");
  delete spider;
}
