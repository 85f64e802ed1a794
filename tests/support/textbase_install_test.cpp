// Installing a finished textbase over the one searches use: all or nothing,
// whatever fails and wherever the process dies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "common/power_cut.h"
#include "common/temp_folder.h"
#include "common/fault_file_system.h"
#include "platform/file_system.h"
#include "support/project/textbase_install.h"

namespace {

using vorn::platform::FaultFileSystem;
using vorn::platform::FileCall;
using vorn::platform::FileFault;
using vorn::platform::ScopedFileSystem;
using vorn::project::InstallTextbase;
using vorn::project::ListTextbaseFiles;
using vorn::project::RecoverTextbaseInstall;
using vorn_test::ReadFile;
namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

const Snapshot kOld = {{"TEXT/TEXT0000.TBX", "old text"},
                       {"INDEX/WORDTEXT.TBX", "old lists"},
                       {"INDEX/SORT0003.TBX", "old sort"}};
const Snapshot kNew = {{"TEXT/TEXT0000.TBX", "new text"},
                       {"INDEX/WORDTEXT.TBX", "new lists"},
                       {"WORDS/DICT0001.TBX", "new dictionary"},
                       {"PRELOAD/PRELOAD.TBX", "new preload"}};

void Put(const std::string& root, const Snapshot& files) {
  for (const auto& [rel, bytes] : files) {
    fs::create_directories(fs::path(root + "/" + rel).parent_path());
    vorn_test::WriteFile(root + "/" + rel, bytes);
  }
}

Snapshot Take(const std::string& root) {
  Snapshot files;
  for (const std::string& rel : ListTextbaseFiles(root)) files[rel] = ReadFile(root + "/" + rel);
  return files;
}

// What an install may leave in the target besides the textbase, the
// project's own file and the lock file: nothing.
std::vector<std::string> Leftovers(const std::string& target) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) {
    const std::string name = entry.path().filename().string();
    if (name == "TEXT" || name == "WORDS" || name == "INDEX" || name == "PRELOAD" || name == "proj.cfg" ||
        name == ".vorn-install.lock" || name == ".vorn-build")
      continue;
    names.push_back(name);
  }
  return names;
}

class TextbaseInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Path().empty());
    Reset();
  }
  // The old textbase with a project file beside it, the new one in the
  // build folder (a replace-later destination, or the in-place build
  // folder inside the target).
  void Reset(bool inPlace = false) {
    fs::remove_all(Target());
    fs::remove_all(m_dir.File("build"));
    m_source = inPlace ? Target() + "/.vorn-build" : m_dir.File("build");
    Put(Target(), kOld);
    vorn_test::WriteFile(Target() + "/proj.cfg", "project");
    Put(m_source, kNew);
  }
  std::string Target() const { return m_dir.File("index"); }
  bool Install(bool move, std::string& error) { return InstallTextbase(m_source, Target(), move, error); }

  vorn_test::TempFolder m_dir{"install"};
  std::string m_source;
};

TEST_F(TextbaseInstallTest, ListsOnlyTheFilesOfTheTextbaseFolders) {
  EXPECT_EQ(ListTextbaseFiles(Target()),
            (std::vector<std::string>{"INDEX/SORT0003.TBX", "INDEX/WORDTEXT.TBX", "TEXT/TEXT0000.TBX"}));
}

TEST_F(TextbaseInstallTest, InstallReplacesTheWholeTextbase) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved" : "copied");
    Reset(move);
    std::string error;
    ASSERT_TRUE(Install(move, error)) << error;
    EXPECT_EQ(Take(Target()), kNew);  // SORT0003 is not in the new textbase
    EXPECT_EQ(ReadFile(Target() + "/proj.cfg"), "project");
    EXPECT_TRUE(ListTextbaseFiles(m_source).empty());
    EXPECT_TRUE(Leftovers(Target()).empty()) << ::testing::PrintToString(Leftovers(Target()));
  }
}

TEST_F(TextbaseInstallTest, EveryNewFileAndFolderIsSyncedBeforeTheSwitch) {
  FaultFileSystem recording;
  std::string error;
  {
    ScopedFileSystem scope(recording);
    ASSERT_TRUE(Install(false, error)) << error;
  }
  const std::vector<std::string> log = recording.ChangeLog();
  auto at = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  const auto journalWritten = std::find_if(log.begin(), log.end(), [](const std::string& line) {
                                return line.rfind("rename ", 0) == 0 && line.find(".vorn-install.journal.tmp") !=
                                                                             std::string::npos;
                              }) - log.begin();
  const auto switched = at("remove " + Target() + "/.vorn-install.journal");
  ASSERT_LT(journalWritten, static_cast<long>(log.size()));
  ASSERT_LT(switched, static_cast<long>(log.size()));
  for (const auto& [rel, bytes] : kNew) {
    EXPECT_LT(at("sync " + Target() + "/.vorn-install/" + rel), journalWritten) << rel;
    const std::string folder = rel.substr(0, rel.find('/'));
    EXPECT_LT(at("sync " + Target() + "/.vorn-install/" + folder), journalWritten) << rel;
    const auto synced = std::find(log.begin() + journalWritten, log.end(), "sync " + Target() + "/" + folder) - log.begin();
    EXPECT_LT(synced, switched) << rel;
  }
  EXPECT_EQ(log[journalWritten + 1], "sync " + Target());  // the journal's own rename is on disk
}

// A failure at any of these calls leaves the old textbase in place and the
// new one in the build folder, both whole, and no leftovers.
TEST_F(TextbaseInstallTest, AFailedInstallLeavesTheOldTextbaseWhole) {
  struct Case {
    const char* name;
    FileFault fault;
  };
  const Case cases[] = {
      {"disk full while staging", {FileCall::kWrite, "/.vorn-install/", FileFault::Effect::kFail, ENOSPC, 2, -1}},
      {"disk full writing the journal", {FileCall::kWrite, "journal", FileFault::Effect::kFail, ENOSPC, 0, -1}},
      {"failed sync", {FileCall::kSync, "/.vorn-install/WORDS", FileFault::Effect::kFail, EIO, 0, -1}},
      // A rename is matched as "FROM\nTO": this is the last new file going into place.
      {"failed rename into place", {FileCall::kRename, "/.vorn-install/WORDS/DICT0001.TBX\n",
                                    FileFault::Effect::kFail, EIO, 0, 1}},
      {"failed rename setting an old file aside", {FileCall::kRename, "/.vorn-replaced/INDEX/SORT",
                                                   FileFault::Effect::kFail, EIO, 0, 1}},
      {"failed removal of the journal", {FileCall::kRemove, ".vorn-install.journal", FileFault::Effect::kFail, EIO,
                                         0, 1}},
  };
  for (bool move : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (move ? " (moved)" : " (copied)"));
      Reset(move);
      if (move && c.fault.call == FileCall::kWrite && c.fault.pathPart == "/.vorn-install/") continue;  // no copy
      FaultFileSystem faults;
      faults.Add(c.fault);
      std::string error;
      {
        ScopedFileSystem scope(faults);
        EXPECT_FALSE(Install(move, error));
      }
      EXPECT_GE(faults.FaultsHit(), 1);
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(Take(Target()), kOld);
      EXPECT_EQ(Take(m_source), kNew);
      EXPECT_TRUE(Leftovers(Target()).empty()) << ::testing::PrintToString(Leftovers(Target()));
      // And the next install goes through.
      ASSERT_TRUE(Install(move, error)) << error;
      EXPECT_EQ(Take(Target()), kNew);
    }
  }
}

TEST_F(TextbaseInstallTest, AFileInTheWayOfAFolderFailsWithItsName) {
  fs::remove_all(Target() + "/WORDS");
  vorn_test::WriteFile(Target() + "/WORDS", "in the way");
  std::string error;
  EXPECT_FALSE(Install(false, error));
  EXPECT_NE(error.find("WORDS"), std::string::npos) << error;
  EXPECT_EQ(Take(Target()), kOld);
  EXPECT_EQ(ReadFile(Target() + "/WORDS"), "in the way");
}

// The install cut by a power failure at each of its steps in turn (and just
// after it returned). A moved build is written in the cut process itself,
// unsynced, as the indexer leaves it: the install must sync what it moves
// into place, or a cut after the switch leaves the new files empty.
TEST_F(TextbaseInstallTest, AKillAtEveryStepLeavesTheOldOrTheNewTextbaseWhole) {
  // What the recoveries and re-installs here sync is not the point: skip
  // the waits.
  FaultFileSystem quick;
  quick.SkipSyncs();
  ScopedFileSystem scope(quick);
  for (bool move : {false, true}) {
    int sawOld = 0;
    int sawNew = 0;
    bool sawReturned = false;
    int n = 1;
    for (; n < 1000; ++n) {
      SCOPED_TRACE("power cut before change " + std::to_string(n) + (move ? " (moved)" : " (copied)"));
      Reset(move);
      const auto writeBuild = [&] {
        for (const auto& [rel, bytes] : kNew) vorn::platform::WriteFile(m_source + "/" + rel, bytes);
      };
      if (move) {
        for (const auto& [rel, bytes] : kNew) fs::remove(m_source + "/" + rel);
      }
      std::string error;
      const int status = vorn_test::RunCutAt(
          n, "", [&] { return InstallTextbase(m_source, Target(), move, error); },
          move ? std::function<void()>(writeBuild) : std::function<void()>());
      if (status == vorn_test::kNeverCut) break;  // past the last change
      ASSERT_TRUE(status == vorn_test::kCutDuring || status == vorn_test::kCutAfterReturn) << status;
      // Before anything opens the textbase, the server recovers.
      ASSERT_TRUE(RecoverTextbaseInstall(Target(), error)) << error;
      const Snapshot after = Take(Target());
      if (status == vorn_test::kCutAfterReturn) {
        EXPECT_EQ(after, kNew) << "an install that returned is lost";
        sawReturned = true;
      }
      ASSERT_TRUE(after == kOld || after == kNew) << ::testing::PrintToString(after);
      after == kOld ? ++sawOld : ++sawNew;
      EXPECT_TRUE(Leftovers(Target()).empty()) << ::testing::PrintToString(Leftovers(Target()));
      EXPECT_EQ(ReadFile(Target() + "/proj.cfg"), "project");
      if (after == kOld && n % 8 == 0) {
        // Still installable: the next install finds the old files to replace.
        if (!move) {
          EXPECT_EQ(Take(m_source), kNew);
        }
        Put(m_source, kNew);
        ASSERT_TRUE(Install(move, error)) << error;
        EXPECT_EQ(Take(Target()), kNew);
      }
    }
    EXPECT_LT(n, 1000);
    std::cout << (move ? "moved" : "copied") << ": cut at " << n - 1 << " steps\n";
    EXPECT_GT(sawOld, 10);
    EXPECT_GT(sawNew, 0);
    EXPECT_TRUE(sawReturned);
  }
}

TEST_F(TextbaseInstallTest, RecoveryLeavesALiveInstallAloneAndRefusesADamagedJournal) {
  // Nothing to recover: true, and nothing is written (not even the lock).
  std::string error;
  ASSERT_TRUE(RecoverTextbaseInstall(Target(), error)) << error;
  EXPECT_FALSE(fs::exists(Target() + "/.vorn-install.lock"));

  vorn_test::WriteFile(Target() + "/.vorn-install.journal", "vorn-textbase-install 1\nstaged /x\nfile TEXT/A");
  EXPECT_FALSE(RecoverTextbaseInstall(Target(), error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(Take(Target()), kOld);
  EXPECT_FALSE(Install(false, error));
  EXPECT_EQ(Take(Target()), kOld);
}

}  // namespace
