// The project manager with a stand-in for the search library's database:
// the start-up list, the project operations and their errors, queries
// against loading and removal, and the periodic pass around indexing by
// another holder of the access file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "common/fault_file_system.h"
#include "server_test_util.h"
#include "support/project/ini_worker.h"
#include "support/runtime/db_access.h"
#include "support/util/registry.h"

namespace {

using server_test::ProjectOptions;
using vorn::tarvind::VornDBManager;
using Lookup = VornDBManager::QueryLookup;

// Status encodings: (status << 1) | index-OK.
constexpr int kRunning = 1 << 1 | 1;
constexpr int kStopped = 3 << 1 | 1;
constexpr int kStoppedUpdating = 4 << 1 | 1;
constexpr int kNotIndexed = 5 << 1;  // never indexed: no index, whatever "Index OK" says

// An access object whose holder is another thread, as another program's
// indexer would be.
std::unique_ptr<VornDBAccess> ForeignAccess(const std::string& path) {
  std::unique_ptr<VornDBAccess> access;
  std::thread([&] { access = std::make_unique<VornDBAccess>(path); }).join();
  access->SetOpenRetries(1, std::chrono::milliseconds(1));
  return access;
}

class ProjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_test::TestRegistryFolder();
    m_dir = server_test::MakeTempFolder("pm");
    ASSERT_FALSE(m_dir.empty());
    DeleteListOfDBNames();
    m_manager = std::make_unique<VornDBManager>(server_test::OpenFakeDatabase, server_test::FakeIndexerOptions());
  }
  void TearDown() override {
    m_manager.reset();
    std::filesystem::remove_all(m_dir);
  }

  std::string Project(const std::string& name, const ProjectOptions& options = {}) {
    return server_test::WriteProjectConfig(m_dir + "/" + name, name, options);
  }
  std::string AccessFile(const std::string& name) const { return m_dir + "/" + name + "/" + name + ".acc"; }
  // A project updated daily whose last update was two days ago (so that
  // it is due at once), on the start-up list; the path of its configuration.
  std::string DueDailyProject(const std::string& name) {
    ProjectOptions daily;
    daily.unit = SCHEDULE_WEEKLY;
    daily.mask = 0x7F;
    const std::string cfg = Project(name, daily);
    server_test::SetLastIndexTime(cfg, std::time(nullptr) - 2 * 86400);
    EXPECT_TRUE(WriteListOfDBNames({"*" + cfg}));
    return cfg;
  }
  // Arms `files` to refuse every change under the project's folder, as a
  // read-only file system would, whoever asks.
  void MakeReadOnly(vorn::platform::FaultFileSystem& files, const std::string& name) const {
    files.Add({vorn::platform::FileCall::kAnyChange, m_dir + "/" + name, vorn::platform::FileFault::Effect::kFail,
               EROFS, 0, -1});
  }

  static std::string N(const std::string& base) { return server_test::TestProjectName(base); }

  std::string m_dir;
  std::unique_ptr<VornDBManager> m_manager;
};

TEST_F(ProjectManagerTest, StartupListLoadsStarredEntriesAddsOthersAndIsSavedBack) {
  const std::string alpha = Project(N("Alpha"));
  const std::string beta = Project(N("Beta"));
  ASSERT_TRUE(WriteListOfDBNames({"*" + alpha, "", beta}));
  ASSERT_EQ(m_manager->Init(), 1);

  std::vector<std::string> names;
  EXPECT_EQ(m_manager->ListProjects(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{N("Alpha"), N("Beta")}));
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kRunning);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Beta")), kStopped);
  EXPECT_GE(m_manager->FindDatabase(N("Alpha")), 0);

  ASSERT_EQ(m_manager->StartProject(N("Beta")), 1);
  ASSERT_EQ(m_manager->StopProject(N("Alpha")), 1);
  m_manager->SaveStartupList();
  std::vector<std::string> saved;
  ASSERT_TRUE(GetListOfDBNames(saved));
  EXPECT_EQ(saved, (std::vector<std::string>{alpha, "*" + beta}));
  EXPECT_NE(server_test::ServerLogText().find("Project '" + N("Beta") + "' saved for a Search Server startup list"),
            std::string::npos);
}

TEST_F(ProjectManagerTest, RefusedOperationsLeaveTheirErrorCodeAndText) {
  const std::string alpha = Project(N("Alpha"));
  ASSERT_EQ(m_manager->AddProject(alpha, vorn::tarvind::START_LOAD), 1);

  struct Case {
    std::function<int()> operation;
    int code;
    std::string text;
  };
  const std::string missing = m_dir + "/none.cfg";
  ProjectOptions notIndexed;
  notIndexed.loadable = false;
  const std::string gamma = Project(N("Gamma"), notIndexed);
  const std::string delta = Project(N("Delta"));
  server_test::WriteFile(delta, server_test::ReadFile(delta) + "\n[Test]\nOpenFails=YES\n");
  const Case cases[] = {
      {[&] { return m_manager->AddProject(alpha, vorn::tarvind::START_LOAD); }, vorn::tarvind::PM_EXISTS,
       "Project with name '" + N("Alpha") + "' already exists"},
      {[&] { return m_manager->AddProject(missing, vorn::tarvind::START_LOAD); }, vorn::tarvind::PM_CFG_FAILED,
       "Failed to load CFG file '" + missing + "'"},
      {[&] { return m_manager->StartProject(N("Nobody")); }, vorn::tarvind::PM_NOT_FOUND, "Project '" + N("Nobody") + "' not found"},
      {[&] { return m_manager->AddProject(delta, vorn::tarvind::START_LOAD); }, vorn::tarvind::PM_CORRUPT,
       "Project '" + N("Delta") + "' cannot be loaded. Some of the files are missing or corrupt."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.operation(), 0) << c.text;
    EXPECT_EQ(m_manager->GetLastErrorCode(), c.code) << c.text;
    EXPECT_EQ(m_manager->GetLastErrorText(), c.text);
    EXPECT_NE(server_test::ServerLogText().find("Error: " + c.text), std::string::npos) << c.text;
  }
  // The duplicate changed nothing; the failed open gave the access back.
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kRunning);
  EXPECT_EQ(server_test::ReadFile(AccessFile(N("Delta"))), "");
  // A start-up list entry never indexed waits for its first update: the
  // error is left for the caller, not logged at every start.
  EXPECT_EQ(m_manager->AddProject(gamma, vorn::tarvind::START_LOAD), 0);
  EXPECT_EQ(m_manager->GetLastErrorCode(), vorn::tarvind::PM_NOT_INDEXED);
  EXPECT_EQ(m_manager->GetLastErrorText(), "Project '" + N("Gamma") + "' must be indexed before loading.");
  EXPECT_EQ(server_test::ServerLogText().find("must be indexed"), std::string::npos);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Gamma")), kNotIndexed);

  // An update already queued refuses another.
  ASSERT_EQ(m_manager->AddProject(Project(N("Epsilon"), notIndexed), vorn::tarvind::START_ADD_ONLY), 1);
  server_test::WriteFile(m_dir + "/Epsilon/Epsilon.cfg",
                         server_test::ReadFile(m_dir + "/Epsilon/Epsilon.cfg") + "\n[Test]\nBlock=YES\n");
  ASSERT_EQ(m_manager->UpdateProject(N("Epsilon")), 1);
  EXPECT_EQ(m_manager->UpdateProject(N("Epsilon")), 0);
  EXPECT_EQ(m_manager->GetLastErrorCode(), vorn::tarvind::PM_UPDATE_RUNNING);
  EXPECT_EQ(m_manager->GetLastErrorText(), "Cannot load project '" + N("Epsilon") + "': an update is in progress");
  m_manager->GetUpdateManager().StopAndWait(server_test::kStopSeconds);
}

TEST_F(ProjectManagerTest, QueriesFindOnlyRunningProjectsAndKeepThemFromBeingRemoved) {
  ASSERT_EQ(m_manager->AddProject(Project(N("Alpha")), vorn::tarvind::START_LOAD), 1);
  ASSERT_EQ(m_manager->AddProject(Project(N("Beta")), vorn::tarvind::START_ADD_ONLY), 1);

  Lookup unknown = m_manager->AcquireQuery(N("Nobody"));
  EXPECT_EQ(unknown.status, Lookup::kNotFound);
  EXPECT_EQ(unknown.errorText, "Project '" + N("Nobody") + "' not found");
  Lookup stopped = m_manager->AcquireQuery(N("Beta"));
  EXPECT_EQ(stopped.status, Lookup::kNotActive);
  EXPECT_EQ(stopped.errorText, "Project '" + N("Beta") + "' is not active");
  EXPECT_EQ(m_manager->FindDatabase(N("Beta")), -1);
  EXPECT_EQ(m_manager->GetLastErrorText(), "Project '" + N("Beta") + "' is not active");

  Lookup query = m_manager->AcquireQuery(N("Alpha"));
  ASSERT_EQ(query.status, Lookup::kFound);
  std::weak_ptr<vorn::tarvind::ServerDatabase> database = query.lease.Get();
  EXPECT_EQ(query.lease->GetActiveQueries(), 1);
  EXPECT_EQ(m_manager->GetServerDatabase(query.lease->GetSlot()), query.lease.Get());

  // Removing fails while the query runs; the project stays, stopped, and no
  // new query begins on it.
  EXPECT_EQ(m_manager->RemoveProject(N("Alpha")), 0);
  EXPECT_EQ(m_manager->GetLastErrorCode(), vorn::tarvind::PM_ACTIVE_QUERIES);
  EXPECT_EQ(m_manager->GetLastErrorText(), "Project '" + N("Alpha") + "' cannot be removed: there are active queries.");
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kStopped);
  EXPECT_EQ(m_manager->AcquireQuery(N("Alpha")).status, Lookup::kNotActive);
  // Reloading while the old textbase is still in use is refused too.
  EXPECT_EQ(m_manager->StartProject(N("Alpha")), 0);
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Project '" + N("Alpha") + "' cannot be reloaded: there are active queries."),
            std::string::npos);
  EXPECT_FALSE(database.expired());  // still the query's

  query.lease.Release();
  EXPECT_EQ(m_manager->RemoveProject(N("Alpha")), 1);
  EXPECT_TRUE(database.expired());
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), 0);
  std::vector<std::string> names;
  EXPECT_EQ(m_manager->ListProjects(names), 1);
}

TEST_F(ProjectManagerTest, ARunningProjectIsStoppedForAnotherIndexerAndReloadedOnceItIsDone) {
  server_test::SteppedClock clock;
  ASSERT_EQ(m_manager->AddProject(Project(N("Alpha")), vorn::tarvind::START_LOAD), 1);
  // A query runs while the indexer asks: the textbase stays until it ends.
  Lookup query = m_manager->AcquireQuery(N("Alpha"));
  ASSERT_EQ(query.status, Lookup::kFound);

  std::unique_ptr<VornDBAccess> indexer = ForeignAccess(AccessFile(N("Alpha")));
  ASSERT_TRUE(indexer->GetIndexingAccess(INDEX_TIMEOUT));
  ASSERT_EQ(indexer->GetIndexingStatus(), INDEXING_REQUESTED);  // the server searches

  m_manager->Tick();
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kStoppedUpdating);
  EXPECT_EQ(m_manager->AcquireQuery(N("Alpha")).status, Lookup::kBeingUpdated);
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Stopping project '" + N("Alpha") + "' for an update."), std::string::npos);
  m_manager->Tick();  // the query still runs: nothing moves
  ASSERT_TRUE(indexer->GetIndexingAccess(INDEX_TIMEOUT));
  EXPECT_EQ(indexer->GetIndexingStatus(), INDEXING_REQUESTED);

  query.lease.Release();
  m_manager->Tick();  // unloads: the server's search access goes
  clock.Step();
  ASSERT_TRUE(indexer->GetIndexingAccess(INDEX_TIMEOUT));
  EXPECT_EQ(indexer->GetIndexingStatus(), INDEXING_ACTIVE);
  m_manager->Tick();  // still indexing: stays stopped
  EXPECT_EQ(m_manager->AcquireQuery(N("Alpha")).status, Lookup::kBeingUpdated);

  ASSERT_TRUE(indexer->ReleaseIndexingAccess());
  clock.Step();
  m_manager->Tick();
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kRunning);
  EXPECT_EQ(m_manager->AcquireQuery(N("Alpha")).status, Lookup::kFound);
}

TEST_F(ProjectManagerTest, ARunningProjectIndexedByAnotherApplicationIsReportedAndStopped) {
  ASSERT_EQ(m_manager->AddProject(Project(N("Alpha")), vorn::tarvind::START_LOAD), 1);
  // Another application's indexer that took the textbase regardless.
  std::unique_ptr<VornDBAccess> indexer = ForeignAccess(AccessFile(N("Alpha")));
  server_test::WriteFile(AccessFile(N("Alpha")), "");
  ASSERT_TRUE(indexer->GetIndexingAccess(INDEX_TIMEOUT));
  ASSERT_EQ(indexer->GetIndexingStatus(), INDEXING_ACTIVE);
  m_manager->Tick();
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find(
                "Warning: Active project '" + N("Alpha") + "' is being updated (probably by another application)."),
            std::string::npos);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kStoppedUpdating);
}

TEST_F(ProjectManagerTest, AMarkLeftByAnUnfinishedUpdateDoesNotKeepTheOldTextbaseFromLoading) {
  server_test::SteppedClock clock;
  const std::string alpha = Project(N("Alpha"));
  // What a killed indexer leaves: not loadable, though the last update
  // succeeded and the old textbase is whole.
  CVornFileCFG::SetLoadable(alpha, 0);
  std::unique_ptr<VornDBAccess> indexer = ForeignAccess(AccessFile(N("Alpha")));
  ASSERT_TRUE(indexer->GetIndexingAccess(INDEX_TIMEOUT));  // its holder has not expired yet

  ASSERT_TRUE(WriteListOfDBNames({"*" + alpha}));
  m_manager->Init();
  EXPECT_EQ(m_manager->GetLastErrorCode(), vorn::tarvind::PM_BEING_UPDATED);
  EXPECT_EQ(m_manager->AcquireQuery(N("Alpha")).status, Lookup::kBeingUpdated);

  ASSERT_TRUE(indexer->ReleaseIndexingAccess());  // (or it expires)
  clock.Step();
  m_manager->Tick();
  EXPECT_EQ(m_manager->GetProjectStatus(N("Alpha")), kRunning);
  CVornFileCFG cfg;
  ASSERT_TRUE(cfg.Load(alpha));
  EXPECT_TRUE(cfg.IsLoadable());

  // A project never indexed stays not loadable.
  ProjectOptions never;
  never.loadable = false;
  ASSERT_EQ(m_manager->AddProject(Project(N("Beta"), never), vorn::tarvind::START_ADD_ONLY), 1);
  EXPECT_EQ(m_manager->StartProject(N("Beta")), 0);
  EXPECT_EQ(m_manager->GetLastErrorCode(), vorn::tarvind::PM_NOT_INDEXED);
}

TEST_F(ProjectManagerTest, ThePeriodicPassQueuesOnlyDueUpdatesAndLoadsAfterTheFirstSuccess) {
  ProjectOptions never;
  never.loadable = false;
  ProjectOptions daily = never;
  daily.unit = SCHEDULE_WEEKLY;
  daily.mask = 0x7F;  // every day; never indexed, so due at once
  const std::time_t start = std::time(nullptr);
  const std::string plain = Project(N("Plain"), never);
  const std::string due = Project(N("Due"), daily);
  ASSERT_TRUE(WriteListOfDBNames({"*" + plain, "*" + due}));
  m_manager->Init();
  {
    // Never updated: the next update shown is a real time to come, not the
    // first scheduled time after 1970.
    std::time_t last = 0;
    std::time_t next = 0;
    int status = 0;
    ASSERT_TRUE(m_manager->GetProjectTimes(N("Due"), last, next, status));
    EXPECT_EQ(last, 0);
    EXPECT_GT(next, start);
    EXPECT_LE(next, start + 2 * 86400);
    ASSERT_TRUE(m_manager->GetProjectTimes(N("Plain"), last, next, status));
    EXPECT_EQ(next, 0);
  }

  m_manager->Tick();
  ASSERT_TRUE(server_test::WaitFor([&] { return m_manager->GetProjectStatus(N("Due")) == kRunning; }));
  EXPECT_EQ(server_test::ReadFile(due + ".runs"), "ok\n");
  EXPECT_EQ(m_manager->GetProjectStatus(N("Plain")), kNotIndexed);
  EXPECT_FALSE(std::filesystem::exists(plain + ".runs"));
  std::time_t last = 0;
  std::time_t next = 0;
  int status = 0;
  ASSERT_TRUE(m_manager->GetProjectTimes(N("Due"), last, next, status));
  EXPECT_GE(last, start);  // as the indexer returned it
  EXPECT_GT(next, last);

  // The next update is a day away: further passes leave it.
  m_manager->Tick();
  m_manager->GetUpdateManager().StopAndWait(server_test::kStopSeconds);
  EXPECT_EQ(server_test::ReadFile(due + ".runs"), "ok\n");
}

TEST_F(ProjectManagerTest, AFailedUpdateWaitsForTheNextScheduledTimeOrARequest) {
  ProjectOptions daily;  // indexed before, so it has a textbase to keep serving
  daily.unit = SCHEDULE_WEEKLY;
  daily.mask = 0x7F;
  const std::string cfg = Project(N("Failing"), daily);
  {
    INIWorker test(cfg, 0);
    test.SetSection("Test");
    test.PutNum("Result", 0);  // the stand-in indexer fails
    // Last indexed two days ago: an update is due at once.
    test.SetSection("Schedule");
    test.PutTime("Last Index Time", std::time(nullptr) - 2 * 86400);
  }
  ASSERT_TRUE(WriteListOfDBNames({"*" + cfg}));
  m_manager->Init();
  auto runs = [&] { return server_test::ReadFile(cfg + ".runs"); };

  m_manager->Tick();
  ASSERT_TRUE(server_test::WaitFor([&] { return runs() == "ok\n"; }));
  ASSERT_TRUE(server_test::WaitFor([&] { return m_manager->GetProjectStatus(N("Failing")) >> 1 == 1; }));  // running
  // Further passes do not try again before the next scheduled time.
  // (A retry, if queued, would have run before the project is back to
  // running and not updating.)
  for (int i = 0; i < 5; ++i) {
    m_manager->Tick();
    ASSERT_TRUE(server_test::WaitFor([&] { return m_manager->GetProjectStatus(N("Failing")) >> 1 == 1; }));
  }
  EXPECT_EQ(runs(), "ok\n");
  Lookup lookup = m_manager->AcquireQuery(N("Failing"));
  EXPECT_EQ(lookup.status, Lookup::kFound);  // the previous textbase keeps serving
  // ... and the status says it has an index, as it has
  EXPECT_EQ(m_manager->GetProjectStatus(N("Failing")), kRunning);
  lookup = {};
  std::time_t last = 0, next = 0;
  int status = 0;
  ASSERT_TRUE(m_manager->GetProjectTimes(N("Failing"), last, next, status));
  EXPECT_GT(next, std::time(nullptr));

  // An explicit request runs at once.
  ASSERT_TRUE(m_manager->UpdateProject(N("Failing")));
  EXPECT_TRUE(server_test::WaitFor([&] { return runs() == "ok\nok\n"; }));
}

// A project folder that cannot be written (a read-only file system: the
// fault layer refuses every change under it, whoever asks): the update
// fails before anything stops the project, says why once, and the
// textbase keeps serving.
TEST_F(ProjectManagerTest, AnUpdateThatCannotWriteItsFolderLeavesTheTextbaseServing) {
  const std::string name = N("ReadOnly");
  const std::string cfg = DueDailyProject(name);
  ASSERT_FALSE(HasFailure());
  m_manager->Init();
  ASSERT_EQ(m_manager->GetProjectStatus(name), kRunning);

  vorn::platform::FaultFileSystem readOnly;
  MakeReadOnly(readOnly, name);
  const std::string said = "The update of project '" + name + "' did not start: the folder '" + m_dir + "/" + name +
                           "' cannot be written";
  {
    vorn::platform::ScopedFileSystem scope(readOnly);
    m_manager->Tick();
    ASSERT_TRUE(server_test::WaitFor([&] { return server_test::ProjectLogText(name).find(said) != std::string::npos; }))
        << server_test::ProjectLogText(name);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(server_test::WaitFor([&] { return m_manager->GetProjectStatus(name) >> 1 == 1; }));  // running
      Lookup lookup = m_manager->AcquireQuery(name);
      EXPECT_EQ(lookup.status, Lookup::kFound) << lookup.errorText;
      lookup = {};
      m_manager->Tick();
    }
  }
  const std::string log = server_test::ProjectLogText(name);
  EXPECT_EQ(log.find(said), log.rfind(said));  // said once
  EXPECT_FALSE(std::filesystem::exists(cfg + ".runs"));  // the indexer never ran
  EXPECT_GE(readOnly.FaultsHit(), 1);
}

// A project folder that became read-only while the server was down: the
// next start loads the project read-only (it serves, and says why it is
// read-only), and its due update is refused with the reason.
TEST_F(ProjectManagerTest, AReadOnlyProjectFolderIsLoadedReadOnlyAfterARestart) {
  const std::string name = N("ReadOnlyStart");
  const std::string cfg = DueDailyProject(name);
  ASSERT_FALSE(HasFailure());

  vorn::platform::FaultFileSystem readOnly;
  MakeReadOnly(readOnly, name);
  vorn::platform::ScopedFileSystem scope(readOnly);
  m_manager->Init();
  EXPECT_EQ(m_manager->GetProjectStatus(name), kRunning) << server_test::ProjectLogText(name);
  EXPECT_NE(server_test::ProjectLogText(name).find("Project '" + name + "' is loaded read-only: its access file '"),
            std::string::npos)
      << server_test::ProjectLogText(name);
  EXPECT_EQ(server_test::ProjectLogText(name).find("is being updated"), std::string::npos);
  Lookup lookup = m_manager->AcquireQuery(name);
  EXPECT_EQ(lookup.status, Lookup::kFound) << lookup.errorText;
  lookup = {};

  m_manager->Tick();
  const std::string refused = "The update of project '" + name + "' did not start: the folder '";
  ASSERT_TRUE(server_test::WaitFor(
      [&] { return server_test::ProjectLogText(name).find(refused) != std::string::npos; }))
      << server_test::ProjectLogText(name);
  ASSERT_TRUE(server_test::WaitFor([&] { return m_manager->GetProjectStatus(name) >> 1 == 1; }));  // running
  lookup = m_manager->AcquireQuery(name);
  EXPECT_EQ(lookup.status, Lookup::kFound) << lookup.errorText;
  EXPECT_FALSE(std::filesystem::exists(cfg + ".runs"));  // the indexer never ran
}

// The slots of the numbers run 1..1000 and round again; a number never
// comes twice, not even from a manager started again on the same folder.
TEST_F(ProjectManagerTest, ResultNumberSlotsRunFromOneToAThousandAndRoundAgain) {
  m_manager->Init();
  const int first = m_manager->NextResultNumber();
  ASSERT_EQ(vorn::tarvind::ResultListSlot(first), 1);
  for (int i = 2; i <= 1000; ++i) ASSERT_EQ(m_manager->NextResultNumber(), first + i - 1);
  const int second = m_manager->NextResultNumber();
  EXPECT_EQ(second, first + 1000);
  EXPECT_EQ(m_manager->NextResultNumber(), second + 1);
  m_manager->Init();
  EXPECT_EQ(m_manager->NextResultNumber(), second + 1000);
}

}  // namespace
