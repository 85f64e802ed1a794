// The update manager with stand-ins for the indexer and spider plug-ins:
// one update at a time, cooperative stopping that always reports back, the
// spider steps and their download folder, and unloading idle plug-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "message/update_outcomes.h"
#include "server/projects/crawl_judgement.h"
#include "server/projects/outcome_file.h"
#include "server/projects/update_task.h"
#include "server_test_util.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/statistics.h"
#include "support/runtime/thread_pool.h"

namespace {

using server_test::ProjectOptions;
using server_test::ReadFile;
using server_test::WaitFor;
using server_test::WriteFile;
using vorn::tarvind::VornDBManager;

constexpr int kRunning = 1 << 1 | 1;

// Read by the update thread too.
std::atomic<std::time_t> g_now{0};
std::time_t TestClock() { return g_now.load(); }

class UpdateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_test::TestRegistryFolder();
    m_dir = server_test::MakeTempFolder("updates");
    ASSERT_FALSE(m_dir.empty());
    DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::KEEP_SPIDERED_FILES);
    m_manager = std::make_unique<VornDBManager>(server_test::OpenFakeDatabase, server_test::FakeIndexerOptions());
    m_manager->Init();
  }
  void TearDown() override {
    m_manager.reset();
    vorn::support::SetClockForTesting(nullptr);
    std::filesystem::remove_all(m_dir);
    DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::KEEP_SPIDERED_FILES);
  }

  // A project never indexed, with a "[Test]" section for the stand-ins.
  std::string Project(const std::string& name, const std::string& test = "", bool spider = false) {
    ProjectOptions options;
    options.loadable = false;
    const std::string cfg = server_test::WriteProjectConfig(m_dir + "/" + name, name, options);
    if (spider) {
      CVornFileCFG edit;
      edit.Load(cfg);
      edit.EnableSpidering(1);
      edit.Save();
    }
    if (!test.empty()) WriteFile(cfg, ReadFile(cfg) + "\n[Test]\n" + test + "\n");
    return cfg;
  }
  std::string Runs(const std::string& cfg) const { return ReadFile(cfg + ".runs"); }
  bool Started(const std::string& cfg) const { return std::filesystem::exists(cfg + ".started"); }
  bool Updating(const std::string& name) { return (m_manager->GetProjectStatus(name) >> 1) == 4; }

  static std::string N(const std::string& base) { return server_test::TestProjectName(base); }

  std::string m_dir;
  std::unique_ptr<VornDBManager> m_manager;
};

TEST_F(UpdateManagerTest, ASuccessfulUpdateIsLoggedWhenItSucceededAndLoadsTheProject) {
  const std::string cfg = Project(N("Alpha"), "Block=YES");
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE_THEN_LOAD), 1);
  ASSERT_TRUE(WaitFor([&] { return Started(cfg); }));
  // Queued and running is not "updated" yet.
  EXPECT_EQ(server_test::ProjectLogText(N("Alpha")).find("successfully updated"), std::string::npos);
  EXPECT_TRUE(m_manager->GetUpdateManager().IsUpdateRunning());
  CTaskInfoArray tasks;
  m_manager->GetRunningTasks(tasks, 0);
  ASSERT_GE(tasks.GetSize(), 1u);
  EXPECT_EQ(tasks[0].description, "Indexing");
  EXPECT_EQ(tasks[0].database, N("Alpha"));

  INIWorker(cfg, 0).PutBoolean("Test", "Block", 0);  // not read again by this run
  GetStopIndexingEvent(cfg, 0)->Set();                      // ends the blocked run as "stopped"
  ASSERT_TRUE(WaitFor([&] { return !Runs(cfg).empty(); }));
  EXPECT_EQ(Runs(cfg), "stopped\n");
  // The failure is logged just before the update marks are cleared.
  ASSERT_TRUE(WaitFor([&] {
    return server_test::ProjectLogText(N("Alpha")).find("Update of project '" + N("Alpha") + "' failed") !=
           std::string::npos;
  }));
  ASSERT_TRUE(WaitFor([&] { return !Updating(N("Alpha")) && !m_manager->GetUpdateManager().IsUpdateRunning(); }));

  // Again, now without blocking: it succeeds and the project runs.
  const uint32_t updatesBefore = VornStatistic::GetStatist(1)->HowMany(N("Alpha"), DB_EVENT_UPDATE);
  ASSERT_EQ(m_manager->UpdateProject(N("Alpha")), 1);
  ASSERT_TRUE(WaitFor([&] { return m_manager->GetProjectStatus(N("Alpha")) == kRunning; }));
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Project '" + N("Alpha") + "' was successfully updated"), std::string::npos);
  // The load is logged just after the project is marked running.
  EXPECT_TRUE(WaitFor([&] {
    return server_test::ServerLogText().find("Project '" + N("Alpha") + "' was successfully loaded") != std::string::npos;
  }));
  EXPECT_EQ(VornStatistic::GetStatist(1)->HowMany(N("Alpha"), DB_EVENT_UPDATE), updatesBefore + 1);
}

// A project never indexed has no index, before its first update and after
// one that failed, also on disk ("Index OK"), so a restart says the same.
TEST_F(UpdateManagerTest, AProjectWhoseFirstUpdateFailedHasNoIndexAlsoAfterARestart) {
  constexpr int kNotIndexed = 5 << 1;
  const std::string cfg = Project(N("Never"), "Result=0");
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_ADD_ONLY), 1);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Never")), kNotIndexed);
  ASSERT_EQ(m_manager->UpdateProject(N("Never")), 1);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Never")), 4 << 1);  // updating, no index
  ASSERT_TRUE(WaitFor([&] { return m_manager->GetProjectStatus(N("Never")) == kNotIndexed; }));
  EXPECT_EQ(Runs(cfg), "ok\n");
  CVornFileCFG marks;
  ASSERT_TRUE(marks.Load(cfg));
  EXPECT_FALSE(marks.IsLastUpdateOK());

  m_manager = std::make_unique<VornDBManager>(server_test::OpenFakeDatabase, server_test::FakeIndexerOptions());
  m_manager->Init();
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_ADD_ONLY), 1);
  EXPECT_EQ(m_manager->GetProjectStatus(N("Never")), kNotIndexed);
}

// While a first update runs (here its indexer), the project's configuration
// says "Index OK"=NO on disk: a server killed then leaves no file that says
// the project has an index. A project that has one keeps its YES.
TEST_F(UpdateManagerTest, AFirstUpdateSaysIndexNotOkOnDiskWhileItRuns) {
  const std::string first = Project(N("First"), "Block=YES");
  ProjectOptions options;
  options.loadable = true;
  const std::string indexed = server_test::WriteProjectConfig(m_dir + "/" + N("Indexed"), N("Indexed"), options);
  WriteFile(indexed, ReadFile(indexed) + "\n[Test]\nBlock=YES\n");
  for (const std::string& cfg : {first, indexed}) {
    SCOPED_TRACE(cfg);
    CVornFileCFG before;
    ASSERT_TRUE(before.Load(cfg));
    ASSERT_TRUE(before.IsLastUpdateOK());  // as a new project's file says too
    ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
    ASSERT_TRUE(WaitFor([&] { return Started(cfg); }));
    CVornFileCFG during;
    ASSERT_TRUE(during.Load(cfg));
    EXPECT_EQ(during.IsLastUpdateOK() != 0, cfg == indexed);
    EXPECT_TRUE(m_manager->GetUpdateManager().StopAndWait(server_test::kStopSeconds));
    EXPECT_EQ(Runs(cfg), "stopped\n");
  }
}

// A project rebuilt elsewhere serves its searches while its update runs.
// When the indexer asks for the textbase it has finished, the server gives
// the project up at once (no periodic pass runs in this test, so nothing
// else could), the indexer takes it, and the project is loaded again: it
// is offline for the switch only.
TEST_F(UpdateManagerTest, AProjectServesDuringItsUpdateAndGivesWayAtTheSwitch) {
  using Lookup = VornDBManager::QueryLookup;
  ProjectOptions options;
  options.replaceLater = true;
  const std::string name = N("Switch");
  const std::string cfg = server_test::WriteProjectConfig(m_dir + "/" + name, name, options);
  WriteFile(cfg, ReadFile(cfg) + "\n[Test]\nSwitch=YES\n");
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_LOAD), 1);
  ASSERT_EQ(m_manager->GetProjectStatus(name) >> 1, 1);  // running

  ASSERT_EQ(m_manager->UpdateProject(name), 1);
  ASSERT_TRUE(WaitFor([&] { return Started(cfg); }));
  {
    const Lookup lookup = m_manager->AcquireQuery(name);  // while the indexer builds
    EXPECT_EQ(lookup.status, Lookup::kFound) << lookup.errorText;
  }
  WriteFile(cfg + ".go", "");
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(cfg + ".switch").empty(); }));
  EXPECT_EQ(ReadFile(cfg + ".switch"), "switched\n");
  ASSERT_TRUE(WaitFor([&] {
    return !m_manager->GetUpdateManager().IsUpdateRunning() && m_manager->GetProjectStatus(name) >> 1 == 1;
  }));
  EXPECT_NE(server_test::ProjectLogText(name).find("Project '" + name + "' was successfully updated"),
            std::string::npos)
      << server_test::ProjectLogText(name);
  const Lookup after = m_manager->AcquireQuery(name);
  EXPECT_EQ(after.status, Lookup::kFound) << after.errorText;
}

TEST_F(UpdateManagerTest, UpdatesRunOneAtATimeAndAStopAlwaysReportsBack) {
  const std::string first = Project(N("First"), "Block=YES");
  const std::string second = Project(N("Second"));
  ASSERT_EQ(m_manager->AddProject(first, vorn::tarvind::START_UPDATE), 1);
  ASSERT_EQ(m_manager->AddProject(second, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] { return Started(first); }));
  EXPECT_TRUE(Updating(N("First")));
  EXPECT_TRUE(Updating(N("Second")));  // queued
  EXPECT_FALSE(std::filesystem::exists(second + ".runs"));

  // The exit path: the queued update is dropped, the running one stops.
  EXPECT_TRUE(m_manager->GetUpdateManager().StopAndWait(server_test::kStopSeconds));
  EXPECT_EQ(Runs(first), "stopped\n");
  EXPECT_FALSE(std::filesystem::exists(second + ".runs"));
  EXPECT_FALSE(Updating(N("First")));
  EXPECT_FALSE(Updating(N("Second")));
  EXPECT_EQ(m_manager->UpdateProject(N("Second")), 1);  // not left "in progress"
  ASSERT_TRUE(WaitFor([&] { return Runs(second) == "ok\n"; }));
}

TEST_F(UpdateManagerTest, AMissingIndexerFailsTheUpdateWithItsMessage) {
  vorn::tarvind::UpdateManagerOptions options = server_test::FakeIndexerOptions();
  options.indexerLibrary = std::string(VORN_BIN_DIR) + "/libno_such_indexer.so";
  options.spiderLibrary = options.indexerLibrary;
  m_manager = std::make_unique<VornDBManager>(server_test::OpenFakeDatabase, options);
  const std::string cfg = Project(N("Alpha"));
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] {
    return server_test::ProjectLogText(N("Alpha")).find("Update of project '" + N("Alpha") + "' failed") !=
           std::string::npos;
  }));
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Error: Cannot load libindex.so"), std::string::npos);
  EXPECT_FALSE(m_manager->GetUpdateManager().IsIndexerLoaded());
}

TEST_F(UpdateManagerTest, APluginStaysLoadedUntilItHasBeenIdleForThreeHundredSeconds) {
  // The clock stands still from the start: the plug-in's last use is
  // stamped with it, however long the update thread takes to get there.
  g_now = std::time(nullptr);
  vorn::support::SetClockForTesting(TestClock);
  const std::time_t released = g_now;
  const std::string cfg = Project(N("Alpha"));
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] { return Runs(cfg) == "ok\n" && !m_manager->GetUpdateManager().IsUpdateRunning(); }));
  vorn::tarvind::UpdateManager& updates = m_manager->GetUpdateManager();
  ASSERT_TRUE(updates.IsIndexerLoaded());
  g_now = released + 299;
  updates.Tick();
  EXPECT_TRUE(updates.IsIndexerLoaded());
  g_now = released + 300;
  updates.Tick();
  EXPECT_FALSE(updates.IsIndexerLoaded());
}

class SpiderUpdateTest : public UpdateManagerTest {
 protected:
  // The spider definition of a project: downloads into `base`.
  std::string SpiderProject(const std::string& name, const std::string& base, const std::string& test,
                            const std::string& spiderTest = "") {
    const std::string cfg = Project(name, test, true);
    const std::string spd = m_dir + "/" + name + "/" + name + ".spd";
    WriteFile(spd, "[Global]\nBase Directory=" + base + "\n\n[Test]\n" + spiderTest + "\n");
    return cfg;
  }
  std::string TempRoot() const { return server_test::TestRegistryFolder() + "/tmp"; }
};

TEST_F(SpiderUpdateTest, TheSpiderDownloadsIntoAnEmptiedFolderThenTheIndexerRuns) {
  const std::string base = TempRoot() + "/Alpha-download";
  WriteFile(base + "/stale.html", "old");
  const std::string cfg = SpiderProject(N("Alpha"), base, "");
  const std::string spd = m_dir + "/" + N("Alpha") + "/" + N("Alpha") + ".spd";
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] { return Runs(cfg) == "ok\n" && !m_manager->GetUpdateManager().IsUpdateRunning(); }));
  EXPECT_EQ(ReadFile(spd + ".calls"), "LoadSettings\nRun " + N("Alpha") + "\nSavePath2URL " + cfg + "\n");
  EXPECT_EQ(ReadFile(base + ".released"), "1\n");
  const std::string log = server_test::ProjectLogText(N("Alpha"));
  EXPECT_NE(log.find("Spidering started."), std::string::npos);
  EXPECT_NE(log.find("Spidering finished with 1 file(s) downloaded."), std::string::npos);
  // Emptied before the run and again after indexing.
  EXPECT_TRUE(std::filesystem::is_empty(base));

  SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::KEEP_SPIDERED_FILES, uint32_t{1});
  ASSERT_EQ(m_manager->UpdateProject(N("Alpha")), 1);
  ASSERT_TRUE(WaitFor([&] { return Runs(cfg) == "ok\nok\n" && !m_manager->GetUpdateManager().IsUpdateRunning(); }));
  EXPECT_TRUE(std::filesystem::exists(base + "/page0.html"));
  EXPECT_FALSE(std::filesystem::exists(base + "/stale.html"));
}

// Searches wait for the new textbase only: the project is loaded from it
// while the download folder still holds the crawl, which is emptied after.
TEST_F(SpiderUpdateTest, TheProjectIsLoadedBeforeTheDownloadFolderIsEmptied) {
  const std::string base = TempRoot() + "/Alpha-order";
  const std::string name = N("Alpha");
  const std::string cfg = SpiderProject(name, base, "", "Files=3");
  std::atomic<int> filesAtLoad{-1};
  m_manager = std::make_unique<VornDBManager>(
      [&](const std::string& path) {
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(base)) ++files;
        filesAtLoad.store(files);
        return server_test::OpenFakeDatabase(path);
      },
      server_test::FakeIndexerOptions());
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE_THEN_LOAD), 1);
  ASSERT_TRUE(WaitFor([&] {
    return !m_manager->GetUpdateManager().IsUpdateRunning() && m_manager->GetProjectStatus(name) >> 1 == 1;
  }));
  EXPECT_EQ(filesAtLoad.load(), 3);
  EXPECT_TRUE(std::filesystem::is_empty(base));
}

TEST_F(SpiderUpdateTest, NothingDownloadedFailsTheUpdateBeforeIndexing) {
  const std::string cfg = SpiderProject(N("Alpha"), TempRoot() + "/Alpha-none", "", "Files=0");
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] {
    return server_test::ProjectLogText(N("Alpha")).find("Update of project '" + N("Alpha") + "' failed") !=
           std::string::npos;
  }));
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Error: Spidering failed."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cfg + ".runs"));
}

// The status keeps how the last update ended: a failure with its reason
// (the previous textbase serves on), a crawl that stopped at a limit, and
// nothing after a clean update.
TEST_F(SpiderUpdateTest, TheStatusTellsHowTheLastUpdateEnded) {
  const std::string name = N("Alpha");
  const std::string base = TempRoot() + "/Alpha-outcome";
  const std::string cfg = SpiderProject(name, base, "", "Files=0\nFailure=the site could not be reached (refused)");
  const std::string spd = m_dir + "/" + name + "/" + name + ".spd";
  const auto note = [&] {
    std::time_t last = 0, next = 0;
    int status = 0;
    std::string text;
    m_manager->GetProjectTimes(name, last, next, status, &text);
    return text;
  };
  const auto finished = [&](int count) {
    return WaitFor([&] {
      const std::string log = server_test::ProjectLogText(name);
      int ended = 0;
      for (const char* line : {"was successfully updated", "' failed"}) {
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++ended;
      }
      return ended >= count && !m_manager->GetUpdateManager().IsUpdateRunning();
    });
  };
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(finished(1));
  const std::string log = server_test::ProjectLogText(name);
  EXPECT_NE(log.find("Error: Spidering failed: the site could not be reached (refused)."), std::string::npos) << log;
  EXPECT_NE(log.find("Update of project '" + name + "' failed: the site could not be reached (refused)"),
            std::string::npos) << log;
  const vorn::message::UpdateNote failed = vorn::message::ParseUpdateNote(note());
  EXPECT_EQ(failed.kind, vorn::message::UpdateNote::kFailed) << note();
  EXPECT_GE(failed.when, before);
  EXPECT_EQ(failed.text, "the site could not be reached (refused)");
  EXPECT_FALSE(std::filesystem::exists(cfg + ".runs"));

  WriteFile(spd, "[Global]\nBase Directory=" + base + "\n\n[Test]\nFiles=2\nLimits=Max Files (2) reached\n");
  ASSERT_EQ(m_manager->UpdateProject(name), 1);
  ASSERT_TRUE(finished(2));
  EXPECT_EQ(Runs(cfg), "ok\n");
  EXPECT_NE(server_test::ProjectLogText(name).find("Update of project '" + name + "' stopped at a limit: Max Files (2) reached."),
            std::string::npos);
  const vorn::message::UpdateNote limit = vorn::message::ParseUpdateNote(note());
  EXPECT_EQ(limit.kind, vorn::message::UpdateNote::kAtLimit) << note();
  EXPECT_EQ(limit.text, "Max Files (2) reached");

  // A crawl that lost a few pages installs, and says so.
  WriteFile(spd, "[Global]\nBase Directory=" + base + "\n\n[Test]\nFiles=40\nTried=41\nLost=1\nCauses=Connection refused\n");
  ASSERT_EQ(m_manager->UpdateProject(name), 1);
  ASSERT_TRUE(finished(3));
  EXPECT_EQ(Runs(cfg), "ok\nok\n");
  EXPECT_NE(server_test::ProjectLogText(name).find("Warning: Update of project '" + name +
                                                   "' lost pages: 1 of the 41 addresses tried could not be fetched "
                                                   "(Connection refused)."),
            std::string::npos);
  const vorn::message::UpdateNote loss = vorn::message::ParseUpdateNote(note());
  EXPECT_EQ(loss.kind, vorn::message::UpdateNote::kLoss) << note();
  EXPECT_EQ(loss.text, "1 of the 41 addresses tried could not be fetched (Connection refused)");
  // Kept on disk: a manager made anew (a restart) still shows it.
  const std::string kept = note();
  m_manager = std::make_unique<VornDBManager>(server_test::OpenFakeDatabase, server_test::FakeIndexerOptions());
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_ADD_ONLY), 1);
  EXPECT_EQ(note(), kept);

  WriteFile(spd, "[Global]\nBase Directory=" + base + "\n\n[Test]\nFiles=1\n");
  ASSERT_EQ(m_manager->UpdateProject(name), 1);
  ASSERT_TRUE(finished(4));
  EXPECT_EQ(note(), "");
  EXPECT_FALSE(std::filesystem::exists(vorn::tarvind::OutcomeFilePath(cfg)));
}

// A crawl measured against the textbase it would replace (figures of runs
// of the manual: 1,148 pages when whole; 58 kept when its site restarted).
TEST(ShrinkRuleTest, OnlyACrawlFarSmallerThanASizeableTextbaseIsRefused) {
  struct Case {
    uint32_t kept, served;
    bool refused;
  } const cases[] = {
      {58, 1148, true},   {46, 693, true},     {600, 1148, false}, {574, 1148, false},
      {573, 1148, true},  {0, 19, false},      {9, 20, true},      {1148, 0, false},
      {10, 20, false},    {1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vorn::tarvind::IsFarSmaller(c.kept, c.served), c.refused) << c.kept << " of " << c.served;
  }
}

// What a finished crawl may replace, by what it kept, what it lost and
// what it was measured against.
TEST(CrawlJudgementTest, LossesAreNamedAndOnlyACleanShrinkCanBeAccepted) {
  using vorn::tarvind::CrawlVerdict;
  struct Case {
    const char* what;
    uint32_t kept, served;
    int32_t tried, lost;
    bool cut, accepting;
    uint32_t warnedKept;
    CrawlVerdict::Kind kind;
    bool loss;  // the verdict names a loss
  } const cases[] = {
      {"a whole crawl", 1148, 1148, 1150, 0, false, false, 0, CrawlVerdict::kInstall, false},
      {"a few lost among thousands", 1140, 1148, 1150, 8, false, false, 0, CrawlVerdict::kInstall, true},
      {"two lost of a small site", 38, 40, 41, 2, false, false, 0, CrawlVerdict::kInstall, true},
      {"a large loss keeps the textbase", 30, 40, 41, 10, false, false, 0, CrawlVerdict::kFail, true},
      {"a large loss with nothing to keep installs", 30, 0, 41, 10, false, false, 0, CrawlVerdict::kInstall, true},
      {"a clean shrink is offered", 5, 40, 5, 0, false, false, 0, CrawlVerdict::kFailShrink, false},
      {"the asked-for update takes a like crawl", 6, 40, 6, 0, false, true, 5, CrawlVerdict::kAcceptShrink, false},
      {"but not one far from the warned one", 12, 40, 12, 0, false, true, 5, CrawlVerdict::kFailShrink, false},
      {"a site that 404s what it links is broken", 5, 40, 41, 0, false, true, 5, CrawlVerdict::kFail, false},
      {"a crawl cut at a limit offers both ways out", 5, 40, 5, 0, true, false, 0, CrawlVerdict::kFailAtLimit, false},
      {"the asked-for update takes a crawl cut at a limit", 5, 40, 5, 0, true, true, 5, CrawlVerdict::kAcceptAtLimit,
       false},
      {"whatever it kept", 12, 40, 12, 0, true, true, 5, CrawlVerdict::kAcceptAtLimit, false},
      {"but a large loss keeps the textbase", 5, 40, 9, 4, true, true, 5, CrawlVerdict::kFail, true},
      {"a crawl that lost pages is no shrink", 5, 40, 6, 1, false, true, 5, CrawlVerdict::kFail, true},
      // The large-loss rule at its edges: at least 3 pages and more than one
      // in 50 of the addresses tried.
      {"2 lost are few", 98, 100, 100, 2, false, false, 0, CrawlVerdict::kInstall, true},
      {"3 lost of 100 are many", 97, 100, 100, 3, false, false, 0, CrawlVerdict::kFail, true},
      {"3 lost of 150 are one in 50", 147, 150, 150, 3, false, false, 0, CrawlVerdict::kInstall, true},
      {"3 lost of 149 are more", 146, 149, 149, 3, false, false, 0, CrawlVerdict::kFail, true},
      {"20 lost of 1000 are one in 50", 980, 1000, 1000, 20, false, false, 0, CrawlVerdict::kInstall, true},
      {"21 lost of 1000 are more", 979, 1000, 1000, 21, false, false, 0, CrawlVerdict::kFail, true},
  };
  for (const Case& c : cases) {
    vorn::tarvind::CrawlFacts facts;
    facts.kept = c.kept;
    facts.served = c.served;
    facts.tally.tried = c.tried;
    facts.tally.lost = c.lost;
    facts.tally.causes = c.lost > 0 ? "Connection refused" : "";
    facts.tally.cutByLimit = c.cut;
    facts.limits = c.cut ? "Max Files (5) reached" : "";
    facts.accepting = c.accepting;
    facts.warnedKept = c.warnedKept;
    const CrawlVerdict verdict = vorn::tarvind::JudgeCrawl(facts);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(!verdict.loss.empty(), c.loss) << c.what;
    if (c.loss) {
      EXPECT_EQ(verdict.loss, std::to_string(c.lost) + " of the " + std::to_string(c.tried) +
                                  " addresses tried could not be fetched (Connection refused)")
          << c.what;
    }
    if (c.kind == CrawlVerdict::kFailAtLimit) {
      EXPECT_EQ(verdict.reason,
                "the crawl stopped at a limit (Max Files (5) reached) and kept 5 page(s) where the textbase has 40; "
                "raise the limit in the project's spider settings, or ask for an update now to install the smaller "
                "crawl");
    }
    // Only a shrink and a limit offer the acceptance.
    EXPECT_EQ(verdict.reason.find("ask for an update now") != std::string::npos,
              c.kind == CrawlVerdict::kFailShrink || c.kind == CrawlVerdict::kFailAtLimit)
        << c.what;
  }
}

// The crawl an update asked for after a shrink warning must be like the
// warned one: within a tenth of it, or two pages.
TEST(CrawlJudgementTest, AnAcceptedShrinkMatchesTheWarnedCrawlWithinATenth) {
  struct Case {
    uint32_t kept, warned;
    bool matches;
  } const cases[] = {
      {100, 100, true}, {110, 100, true}, {111, 100, false}, {90, 100, true}, {89, 100, false},
      {7, 5, true},     {8, 5, false},    {3, 5, true},      {2, 5, false},   {0, 2, true},
      {1100, 1000, true}, {1101, 1000, false}, {0, 0, true},  {3, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vorn::tarvind::ShrinkMatches(c.kept, c.warned), c.matches) << c.kept << " for " << c.warned;
  }
}

// Pages the site removed are counted apart, and are no loss.
TEST(CrawlJudgementTest, RemovedPagesAreNamedApartAndLoseNothing) {
  vorn::tarvind::CrawlFacts facts;
  facts.kept = 36;
  facts.served = 40;
  facts.tally.tried = 41;
  facts.tally.removed = 5;
  const vorn::tarvind::CrawlVerdict verdict = vorn::tarvind::JudgeCrawl(facts);
  EXPECT_EQ(verdict.kind, vorn::tarvind::CrawlVerdict::kInstall);
  EXPECT_EQ(verdict.loss, "");
  EXPECT_EQ(verdict.removed, "5 of the 41 addresses tried answered 404 or 410 (pages the site removed)");
}

// The outcome file: what it keeps reads back; anything else is no note.
TEST(OutcomeFileTest, ItReadsBackAndDamageIsNoNote) {
  using vorn::tarvind::StoredOutcome;
  const StoredOutcome shrank{"failed 1700000000 the crawl kept 5 page(s)", true, 5};
  EXPECT_EQ(vorn::tarvind::OutcomeFileText(shrank), "note failed 1700000000 the crawl kept 5 page(s)\nshrank 5\n");
  const StoredOutcome read = vorn::tarvind::ParseOutcomeFile(vorn::tarvind::OutcomeFileText(shrank));
  EXPECT_EQ(read.note, shrank.note);
  EXPECT_TRUE(read.shrank);
  EXPECT_EQ(read.kept, 5u);
  EXPECT_EQ(vorn::tarvind::ParseOutcomeFile("note loss 17 2 of the 41 addresses tried could not be fetched\n").note,
            "loss 17 2 of the 41 addresses tried could not be fetched");
  for (const char* damaged : {"", "note failed 1700000000 x", "note failed 1700000000 x\nshrank\n",
                              "note failed 1700000000 x\nshrank 5x\n", "note failed 1700000000 x\nshrank 5\nmore\n",
                              "note failed x\n", "note other 5 x\n", "note failed 5 \x01x\n", "failed 5 x\n",
                              "note failed 1700000000 x\nshrank 99999999999\n"}) {
    const StoredOutcome none = vorn::tarvind::ParseOutcomeFile(damaged);
    EXPECT_EQ(none.note, "") << damaged;
    EXPECT_FALSE(none.shrank) << damaged;
  }
  EXPECT_EQ(vorn::tarvind::ParseOutcomeFile(std::string(5000, 'x') + "\n").note, "");
}

TEST_F(SpiderUpdateTest, AFolderOutsideTheTemporaryRootIsNeverEmptied) {
  const std::string base = m_dir + "/precious";
  WriteFile(base + "/keep.html", "mine");
  const std::string cfg = SpiderProject(N("Alpha"), base, "");
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] { return Runs(cfg) == "ok\n" && !m_manager->GetUpdateManager().IsUpdateRunning(); }));
  EXPECT_EQ(ReadFile(base + "/keep.html"), "mine");
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("is not inside the server's temporary folder"),
            std::string::npos);
}

TEST_F(SpiderUpdateTest, StoppingARunningSpiderAbortsItAndIndexingNeverStarts) {
  const std::string cfg = SpiderProject(N("Alpha"), TempRoot() + "/Alpha-stop", "", "Block=YES");
  const std::string spd = m_dir + "/" + N("Alpha") + "/" + N("Alpha") + ".spd";
  ASSERT_EQ(m_manager->AddProject(cfg, vorn::tarvind::START_UPDATE), 1);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(spd + ".started"); }));
  EXPECT_TRUE(m_manager->GetUpdateManager().StopAndWait(server_test::kStopSeconds));
  EXPECT_NE(ReadFile(spd + ".calls").find("Abort"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cfg + ".runs"));
  EXPECT_NE(server_test::ProjectLogText(N("Alpha")).find("Update of project '" + N("Alpha") + "' failed"), std::string::npos);
  EXPECT_FALSE(Updating(N("Alpha")));
}

}  // namespace
