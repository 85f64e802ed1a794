// The run around the passes, driven through the indexer's own classes so
// that a test can watch the run's notices: the busy mark, stop requests in
// the middle of a run, waiting for and holding indexing access, and a
// textbase built elsewhere and moved into place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "index/index_exit.h"
#include "index/indexing_run.h"
#include "index/indexing_session.h"
#include "index/textbase/textbase_files.h"
#include "indexer_test_util.h"
#include "common/fault_file_system.h"
#include "support/runtime/db_access.h"
#include "support/project/project_cfg.h"

namespace {

using indexer_test::IndexerProject;
using indexer_test::ProjectOptions;
using indexer_test::ReadFile;
using indexer_test::TakeSnapshot;
using vorn::index::IndexingObserver;
using vorn::index::IndexingRun;
using vorn::index::IndexingSession;
using namespace std::chrono_literals;

// Records the notices of a run and lets a test act on them.
class Watcher : public IndexingObserver {
 public:
  void OnRunStarted() override {
    if (onStart) onStart();
  }
  void OnRunEnded(int code) override { codes.push_back(code); }
  void OnMessage(int level, std::string_view text) override {
    messages.emplace_back(level, std::string(text));
    if (onMessage) onMessage(text);
  }
  void OnStatus(std::string_view text) override {
    statuses.emplace_back(text);
    if (onStatus) onStatus(text);
  }

  std::vector<int> codes;
  std::vector<std::pair<int, std::string>> messages;
  std::vector<std::string> statuses;
  std::function<void()> onStart;
  std::function<void(std::string_view)> onMessage;
  std::function<void(std::string_view)> onStatus;
};

class RunControlTest : public IndexerProject {
 protected:
  void SetUp() override {
    IndexerProject::SetUp();
    m_session.SetObserver(&m_watcher);
  }

  int Run(IndexingRun::Timing timing = {}) {
    IndexingRun run(m_session, timing);
    return run.Run(Cfg().c_str());
  }

  IndexingSession m_session;
  Watcher m_watcher;
};

TEST_F(RunControlTest, ASecondRunWhileOneIsUnderWayIsRefused) {
  WriteStandardDocs();
  ASSERT_TRUE(m_session.TryMarkBusy());
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(m_watcher.codes.empty());  // the passes never ran
  EXPECT_TRUE(m_session.IsBusy());       // the running one keeps its mark
  m_session.ClearBusy();
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(m_session.IsBusy());
  // The refused run had no project loaded: its message names none.
  const std::string own_log = ReadFile(indexer_test::SharedLogFolder() + "/index_tests.txt");
  EXPECT_NE(own_log.find("Cannot start indexing: INDEX.DLL is already in use."), std::string::npos);
}

TEST_F(RunControlTest, AStopBetweenPassesEndsTheRunWithCode100) {
  WriteStandardDocs();
  ASSERT_EQ(Run(), 1);
  const auto before = TakeSnapshot(IndexFolder());
  vorn::platform::EventHandle stop = GetStopIndexingEvent(Cfg(), 1);
  m_watcher.onStatus = [&](std::string_view text) {
    if (text.find("Pass 4") != std::string_view::npos) stop->Set();
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(m_watcher.codes.empty());
  EXPECT_EQ(m_watcher.codes.back(), vorn::index::kRunStopped);
  EXPECT_EQ(TakeSnapshot(IndexFolder()), before);
  EXPECT_FALSE(m_session.IsBusy());
  EXPECT_NE(SharedLog().find("Indexing stopped before it was complete"), std::string::npos);
  EXPECT_EQ(SharedLog().find("error code 100"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("proj.acc")).find("[Index"), std::string::npos);
}

TEST_F(RunControlTest, AStopWhileAHandlerParsesEndsAfterItsDocument) {
  WriteStandardDocs();
  vorn::platform::EventHandle stop = GetStopIndexingEvent(Cfg(), 1);
  // Set just after the file's line passed its stop check: the request is
  // seen inside the parse, where nothing may be thrown through the handler.
  m_watcher.onMessage = [&](std::string_view text) {
    if (text.find("    2: File") != std::string_view::npos) stop->Set();
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(m_watcher.codes.empty());
  EXPECT_EQ(m_watcher.codes.back(), vorn::index::kRunStopped);
  const std::string log = ProjectLog();
  EXPECT_NE(log.find("Indexing cancelled by user"), std::string::npos);
  EXPECT_EQ(log.find("    3: File"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(IndexFile("PRELOAD/PRELOAD.TBX")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));
}

TEST_F(RunControlTest, ABusyDatabaseIsAskedAgainUntilTheRequestTimesOut) {
  WriteStandardDocs();
  VornDBAccess searcher(Path("proj.acc"));
  ASSERT_TRUE(searcher.GetSearchAccess(SEARCH_TIMEOUT));
  IndexingRun::Timing timing;
  timing.retry = 20ms;
  timing.limit = 60ms;
  EXPECT_EQ(Run(timing), 0);
  const std::string shared = SharedLog();
  EXPECT_NE(shared.find("Requesting database update ..."), std::string::npos);
  EXPECT_NE(shared.find("Database is busy; retry in 0 seconds."), std::string::npos);
  EXPECT_NE(shared.find("Request timed out. Database cannot be updated."), std::string::npos);
  EXPECT_EQ(shared.find("Request failed."), std::string::npos);  // it was only busy
  EXPECT_TRUE(m_watcher.codes.empty());
  // The withdrawn request no longer refuses searches.
  EXPECT_EQ(ReadFile(Path("proj.acc")).find("[IndexRequest]"), std::string::npos);
  VornDBAccess next_searcher(Path("proj.acc"));
  EXPECT_TRUE(next_searcher.GetSearchAccess(SEARCH_TIMEOUT));
}

TEST_F(RunControlTest, BuildingInTheIndexFolderHoldsAccessFromBeforePassOne) {
  WriteStandardDocs();
  // Fresh access objects: one that read a holder earlier may keep it for
  // the rest of that second after its line is gone.
  int searchable_at_start = -1;
  m_watcher.onStart = [&] {
    VornDBAccess searcher(Path("proj.acc"));
    searchable_at_start = searcher.GetSearchAccess(SEARCH_TIMEOUT);
    EXPECT_EQ(searcher.GetIndexingStatus(), INDEXING_ACTIVE);
  };
  IndexingRun::Timing timing;
  timing.renewal = 5ms;  // renewals run while the passes do
  EXPECT_EQ(Run(timing), 1);
  EXPECT_EQ(searchable_at_start, 0);
  VornDBAccess searcher(Path("proj.acc"));
  EXPECT_TRUE(searcher.GetSearchAccess(SEARCH_TIMEOUT)) << searcher.GetMessage() << ReadFile(Path("proj.acc"));
  for (const auto& [level, text] : m_watcher.messages) {
    EXPECT_EQ(text.find("Failed to renew"), std::string::npos);
  }
}

TEST_F(RunControlTest, ATextbaseBuiltElsewhereIsMovedIntoPlaceAfterThePasses) {
  WriteStandardDocs();
  ASSERT_EQ(Run(), 1);
  const auto in_place = TakeSnapshot(IndexFolder());
  // A file of an older layout that the new textbase does not have.
  indexer_test::WriteFile(IndexFile("INDEX/SORT0009.TBX"), "stale");
  indexer_test::WriteFile(IndexFile("proj-notes.txt"), "not a textbase file");

  ProjectOptions later;
  later.replaceLater = true;
  WriteProject(later);
  int searchable_at_start = -1;
  m_watcher.onStart = [&] {
    VornDBAccess searcher(Path("proj.acc"));
    searchable_at_start = searcher.GetSearchAccess(SEARCH_TIMEOUT);
    searcher.ReleaseSearchAccess();
  };
  EXPECT_EQ(Run(), 1) << SharedLog();
  EXPECT_EQ(searchable_at_start, 1);  // access is not held during the passes
  EXPECT_NE(ProjectLog().find("Building textbase in " + Path("tmp/index")), std::string::npos);
  EXPECT_EQ(TakeSnapshot(IndexFolder()), in_place);
  EXPECT_TRUE(std::filesystem::exists(IndexFile("proj-notes.txt")));
  EXPECT_TRUE(vorn::project::ListTextbaseFiles(Path("tmp/index")).empty());
}

// A disk that fills up or a rename that fails, anywhere from the passes to
// the switch: the run fails with a message, and the previous textbase and
// its "Loadable" mark stay as they were; the next run goes through.
TEST_F(RunControlTest, ADiskFullOrAFailedRenameLeavesThePreviousTextbaseWhole) {
  using vorn::platform::FileCall;
  using vorn::platform::FileFault;
  struct Case {
    const char* name;
    FileFault fault;
    const char* logged;  // in the shared log
    bool namesDisk;      // the message names the disk that is full
  };
  const Case cases[] = {
      {"disk full writing the word lists", {FileCall::kWrite, "/.vorn-build/INDEX/", FileFault::Effect::kFail, ENOSPC, 0, -1},
       "Write failed - disk may be full.", true},
      {"disk full storing a document's text", {FileCall::kWrite, "/.vorn-build/TEXT/", FileFault::Effect::kFail, ENOSPC,
                                               0, -1},
       "Write failed - disk may be full.", true},
      {"failed rename staging the texts", {FileCall::kRename, "/.vorn-build/TEXT/", FileFault::Effect::kFail, EIO, 0, -1},
       "Cannot install the new textbase", false},
      {"disk full writing the install journal", {FileCall::kWrite, ".vorn-install.journal", FileFault::Effect::kFail,
                                                  ENOSPC, 0, -1},
       "Cannot install the new textbase", false},
      {"failed rename into place", {FileCall::kRename, "/.vorn-install/WORDS/", FileFault::Effect::kFail, EIO, 1, 1},
       "Cannot install the new textbase", false},
  };
  WriteStandardDocs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(), 1) << SharedLog();
    const auto before = TakeSnapshot(IndexFolder());
    WriteDoc("d.txt", std::string("Delta ") + c.name, "A new document.");
    const size_t logged = SharedLog().size();
    vorn::platform::FaultFileSystem faults;
    faults.Add(c.fault);
    {
      vorn::platform::ScopedFileSystem scope(faults);
      EXPECT_EQ(Run(), 0);
    }
    EXPECT_GE(faults.FaultsHit(), 1);
    EXPECT_NE(SharedLog().find(c.logged, logged), std::string::npos) << SharedLog().substr(logged);
    // The disk is at fault, never the document that was being indexed.
    EXPECT_EQ(SharedLog().find("leave this file out", logged), std::string::npos) << SharedLog().substr(logged);
    if (c.namesDisk) {
      EXPECT_NE(SharedLog().find("The disk that holds " + Path(""), logged), std::string::npos)
          << SharedLog().substr(logged);
    }
    // Nothing of the failed run stays to fill the disk again.
    for (const auto& entry : std::filesystem::directory_iterator(Path("tmp"))) {
      EXPECT_NE(entry.path().filename().string().rfind("vornidx.", 0), 0u) << entry.path();
    }
    // A failed run says what failed, not only its code.
    const size_t failed = SharedLog().find("Indexing failed (error code ", logged);
    if (failed != std::string::npos) {
      const std::string line = SharedLog().substr(failed, SharedLog().find('\n', failed) - failed);
      EXPECT_NE(line.find(std::string("): ") + c.logged), std::string::npos) << line;
    }
    EXPECT_TRUE(TakeSnapshot(IndexFolder()) == before);  // (no dump of the bytes)
    CVornFileCFG cfg;
    ASSERT_TRUE(cfg.Load(Cfg()));
    EXPECT_TRUE(cfg.IsLoadable());
    EXPECT_EQ(ReadFile(Path("proj.acc")).find("[Index"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(IndexFolder())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "TEXT" || name == "WORDS" || name == "INDEX" || name == "PRELOAD" ||
                  name == ".vorn-install.lock")
          << name;
    }
    std::filesystem::remove(Path("docs/d.txt"));
  }
}

// A run killed during indexing leaves its work folder in the temporary
// folder; the next run removes it, but never the folder of a run that is
// still alive (it holds its lock) nor one made a moment ago.
TEST_F(RunControlTest, WorkFoldersOfKilledRunsAreRemovedByTheNextRun) {
  namespace fs = std::filesystem;
  WriteStandardDocs();
  const std::string stale = Path("tmp/vornidx.k1ll3d");
  indexer_test::WriteFile(stale + "/tmp3.1", std::string(4096, 'x'));
  const std::string fresh = Path("tmp/vornidx.n3wb0n");
  fs::create_directories(fresh);
  vorn::textbase::TextbaseFiles alive;
  alive.SetTempFolder(Path("tmp"));
  const std::string live = alive.RunFolder();
  for (const std::string& folder : {stale, live}) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  ASSERT_EQ(Run(), 1) << SharedLog();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_NE(SharedLog().find("Removed 1 work folder(s) that an ended run left in " + Path("tmp")),
            std::string::npos)
      << SharedLog();
}

// A project's first update killed before any change it makes to the disk
// (the project's files, its work files, its build and the install) leaves a
// configuration that says "Index OK"=YES only when its textbase is
// installed whole; a new project's configuration says YES until then.
TEST_F(RunControlTest, AFirstUpdateKilledAnywhereSaysIndexOkOnlyOnceItsTextbaseIsInstalled) {
  namespace fs = std::filesystem;
  WriteStandardDocs();
  const std::string fresh = ConfigText();
  {
    CVornFileCFG cfg;
    ASSERT_TRUE(cfg.Load(Cfg()));
    ASSERT_TRUE(cfg.IsLastUpdateOK());
    ASSERT_FALSE(cfg.IsLoadable());
    ASSERT_EQ(cfg.GetLastUpdateTime(), 0);
  }
  // Back to the project as it was made: no textbase, work, access or log.
  const auto makeNew = [&] {
    for (const char* part : {"index", "tmp", "proj.acc", "proj.log"}) fs::remove_all(Path(part));
    fs::create_directories(Path("tmp"));
    indexer_test::WriteFile(Cfg(), fresh);
  };
  const auto names = [](const indexer_test::Snapshot& files) {
    std::set<std::string> out;
    for (const auto& file : files) out.insert(file.first);
    return out;
  };
  makeNew();
  ASSERT_EQ(Run(), 1) << SharedLog();
  const std::set<std::string> whole = names(TakeSnapshot(IndexFolder()));
  ASSERT_FALSE(whole.empty());

  // Runs the update in a child that ends before its nth change under the
  // project's folder: 0 when it ran to its end, else the crash status.
  const auto runDyingAt = [&](int n) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      vorn::platform::FaultFileSystem crashing;
      crashing.CrashAtChange(n, m_dir + "/");
      crashing.SkipSyncs();
      vorn::platform::ScopedFileSystem scope(crashing);
      ::_exit(Run() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The steps of a whole run that change the configuration or install the
  // textbase, and some of the others between them.
  std::vector<int> points;
  {
    makeNew();
    vorn::platform::FaultFileSystem counting;
    counting.SkipSyncs();
    {
      vorn::platform::ScopedFileSystem scope(counting);
      ASSERT_EQ(Run(), 1) << SharedLog();
    }
    const std::vector<std::string> log = counting.ChangeLog();
    ASSERT_GE(log.size(), 4u);
    // The run's first change is the mark (one atomic replace of the file).
    EXPECT_NE(log.front().find("proj.cfg"), std::string::npos) << log.front();
    int installSteps = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      const std::string& step = log[i];
      const bool mark = step.find("proj.cfg") != std::string::npos ||
                        (i > 0 && log[i - 1].find("proj.cfg") != std::string::npos);
      const bool install = step.find(".vorn-install") != std::string::npos || step.rfind("rename ", 0) == 0;
      // Every step of the marks; of the many renames of the install the
      // first, the journal's and every fifth.
      if (mark || (install && (installSteps++ % 5 == 0 || step.find("journal") != std::string::npos)) ||
          i % 150 == 0) {
        points.push_back(static_cast<int>(i) + 1);
      }
    }
    points.push_back(static_cast<int>(log.size()) + 1000);  // no kill: the run ends
  }
  int firstNo = 0;
  int firstYes = 0;
  for (const int n : points) {
    SCOPED_TRACE("killed before change " + std::to_string(n));
    makeNew();
    const int status = runDyingAt(n);
    CVornFileCFG cfg;
    ASSERT_TRUE(cfg.Load(Cfg()));
    if (status == 0) {  // past the run's last change (the YES may be it)
      EXPECT_TRUE(cfg.IsLastUpdateOK());
      if (firstYes == 0) firstYes = n;
      EXPECT_EQ(names(TakeSnapshot(IndexFolder())), whole);
      break;
    }
    ASSERT_EQ(status, vorn::platform::FaultFileSystem::kCrashExitStatus);
    if (ConfigText() == fresh) {
      // Killed before the mark was in place: the file is as the project
      // was made, and nothing of the run is installed.
      EXPECT_EQ(firstNo, 0) << "the mark went away after change " << firstNo;
      EXPECT_TRUE(TakeSnapshot(IndexFolder()).empty());
      continue;
    }
    if (firstNo == 0) firstNo = n;
    if (!cfg.IsLastUpdateOK()) {
      EXPECT_EQ(firstYes, 0) << "NO came back after YES at change " << firstYes;
      continue;
    }
    if (firstYes == 0) firstYes = n;
    EXPECT_FALSE(fs::exists(IndexFolder() + "/.vorn-install.journal"));
    EXPECT_EQ(names(TakeSnapshot(IndexFolder())), whole);
  }
  // The mark is in place once its file is renamed (the fourth change).
  EXPECT_LE(firstNo, 5);
  EXPECT_GT(firstYes, firstNo);
}

}  // namespace
