#pragma once
// Helpers of the server tests: the test process's settings store and log
// folder (made once per process: the log and the server settings are read
// once), scratch projects written with the project-file classes, and a
// stand-in for the search library's database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/temp_folder.h"
#include "common/wait.h"
#include "search/readers/database.h"
#include "server/projects/project_manager.h"
#include "server/projects/server_database.h"
#include "server/projects/update_manager.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_clock.h"

namespace server_test {

inline void WriteFile(const std::string& path, const std::string& text) {
  vorn_test::WriteFileMakingFolders(path, text);
}

using vorn_test::MakeTempFolder;
using vorn_test::ReadFile;

// The settings store and folders of the test process: <dir>/registry.reg,
// the log folder <dir>/log (level 1) and the temporary folder <dir>/tmp.
inline const std::string& TestRegistryFolder() {
  static const std::string dir = [] {
    const std::string folder = MakeTempFolder("server-registry");
    ::setenv("VORN_REGISTRY", (folder + "/registry.reg").c_str(), 1);
    std::filesystem::create_directories(folder + "/log");
    std::filesystem::create_directories(folder + "/tmp");
    SetVornValue("Orvex Info\\Log", "LogFilePath", folder + "/log");
    SetVornValue("Orvex Info\\Log", "Level", uint32_t{1});
    SetVornValue("Orvex Server", "TmpRoot", folder + "/tmp");
    return folder;
  }();
  return dir;
}

inline std::string ServerLogText() {
  // The test program's own log is named after the program.
  return ReadFile(TestRegistryFolder() + "/log/server_tests.txt");
}

inline std::string ProjectLogText(const std::string& project) {
  return ReadFile(TestRegistryFolder() + "/log/" + project + ".txt");
}

using vorn_test::WaitFor;

// The bound of a wait for the update manager to stop (in its seconds).
inline constexpr int kStopSeconds =
    static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(vorn_test::kWaitBound).count());

// A project name of the running test ("<Test>_<base>"): logs are shared by
// every test of the process, so each test names its own projects.
inline std::string TestProjectName(const std::string& base) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info != nullptr ? info->name() : "Test") + "_" + base;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

struct ProjectOptions {
  bool loadable = true;       // indexed before
  SCHEDULE unit = SCHEDULE_NONE;
  short mask = 0;
  std::chrono::seconds time{0};
  bool replaceLater = false;
};

// A project "<folder>/<name>.cfg" written with the configuration class.
inline std::string WriteProjectConfig(const std::string& folder, const std::string& name,
                                      const ProjectOptions& options = {}) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name + ".cfg";
  CVornFileCFG cfg;
  cfg.Create(name, folder + "/index", 0);
  cfg.SetTempFolder(folder + "/work");
  cfg.SetSchedule(options.unit);
  cfg.SetScheduleMask(options.mask);
  cfg.SetScheduleTime(options.time);
  cfg.SetReplaceLater(options.replaceLater ? 1 : 0);
  EXPECT_TRUE(cfg.SaveAs(path));
  if (options.loadable) {
    CVornFileCFG marks;
    marks.Load(path);
    marks.MarkUpdateFinished(1);
  }
  return path;
}

// Sets the configuration's "Last Index Time".
inline void SetLastIndexTime(const std::string& cfgPath, std::time_t when) {
  INIWorker worker(cfgPath, 0);
  worker.SetSection("Schedule");
  worker.PutTime("Last Index Time", when);
}

// The project manager's way to open a textbase, without the search
// library: a database object with no textbase behind it. A configuration
// whose section "Test" says "OpenFails=YES" fails to open.
inline std::unique_ptr<vorn::tarvind::ServerDatabase> OpenFakeDatabase(const std::string& cfgPath) {
  CVornFileCFG cfg;
  if (!cfg.Load(cfgPath)) return nullptr;
  INIWorker worker(cfgPath, 0);
  worker.SetSection("Test");
  int fails = 0;
  worker.GetBoolean("OpenFails", fails, 0);
  if (fails) return nullptr;
  return std::make_unique<vorn::tarvind::ServerDatabase>(cfg.GetIndexName(), nullptr);
}

// Update-manager settings that load the stand-in indexer and spider from
// bin/.
inline vorn::tarvind::UpdateManagerOptions FakeIndexerOptions() {
  vorn::tarvind::UpdateManagerOptions options;
  options.indexerLibrary = std::string(VORN_BIN_DIR) + "/libvorn_fake_indexer.so";
  options.spiderLibrary = options.indexerLibrary;
  return options;
}

// A clock for the access file that the test moves on: holders that left the
// file are forgotten by a reader only once time has passed.
class SteppedClock {
 public:
  SteppedClock() {
    s_now = std::time(nullptr);
    vorn::support::SetClockForTesting(&Now);
  }
  ~SteppedClock() { vorn::support::SetClockForTesting(nullptr); }
  static void Step(int seconds = 2) { s_now += seconds; }

 private:
  static std::time_t Now() { return s_now; }
  static inline std::time_t s_now = 0;
};

}  // namespace server_test
