// The platform's writers of settings files, ended at every step of a write
// by a power cut (the fault file system ends a child process before its nth
// change and takes back what was written but not synced): the file
// afterwards holds the old text or the new one, whole, and the next write
// goes through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "common/temp_folder.h"
#include "platform/fault_file_system.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

namespace {

using vorn::platform::FaultFileSystem;
using vorn::platform::ScopedFileSystem;
using vorn::platform::SettingsStore;
using vorn::platform::SettingsValue;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Runs `write` in a child whose power fails before its nth change in
// `folder`. The
// child's exit status: 0 when the write went through without reaching it,
// 1 when it failed, FaultFileSystem::kCrashExitStatus when it was ended.
int WriteDyingAt(int n, const std::string& folder, const std::function<bool()>& write) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    FaultFileSystem crashing;
    crashing.CrashAtChange(n, folder);
    crashing.SkipSyncs();
    crashing.SimulatePowerCut();
    ScopedFileSystem scope(crashing);
    ::_exit(write() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills `write` at each of its steps in turn; after each, the file must be
// `before` or `after`. Returns the number of steps.
int KillAtEveryStep(const std::string& folder, const std::string& path, const std::string& before,
                    const std::string& after, const std::function<bool()>& write) {
  int n = 1;
  bool sawBefore = false;
  for (; n < 100; ++n) {
    SCOPED_TRACE("killed before change " + std::to_string(n));
    WriteFile(path, before);
    const int status = WriteDyingAt(n, folder, write);
    const std::string text = ReadFile(path);
    if (status == 0) {
      EXPECT_EQ(text, after);
      break;
    }
    EXPECT_EQ(status, FaultFileSystem::kCrashExitStatus);
    EXPECT_TRUE(text == before || text == after) << text;
    sawBefore = sawBefore || text == before;
    // A crashed writer leaves at most a temporary file; the next write goes
    // through.
    WriteFile(path, before);
    EXPECT_TRUE(write());
    EXPECT_EQ(ReadFile(path), after);
  }
  EXPECT_LT(n, 100);
  EXPECT_TRUE(sawBefore);
  return n - 1;
}

TEST(WriterCrash, AnIniWriteKilledAtAnyStepLeavesTheOldOrTheNewFile) {
  vorn_test::TempFolder folder("ini-crash");
  const std::string path = folder.Path() + "/project.cfg";
  const std::string before = "[Global]\nName=Docs\n\n[Index]\nFiles=12\n";
  const std::string after = "[Global]\nName=Docs\n\n[Index]\nFiles=13\n";
  const int steps = KillAtEveryStep(folder.Path(), path, before, after, [&] {
    return vorn::platform::WriteIniString(path, "Index", "Files", "13");
  });
  // Create the temporary file, write, sync it, rename, sync the folder.
  EXPECT_GE(steps, 4);
}

TEST(WriterCrash, ASettingsStoreUpdateKilledAtAnyStepLeavesTheOldOrTheNewStore) {
  vorn_test::TempFolder folder("settings-crash");
  const std::string path = folder.Path() + "/registry.reg";
  const SettingsStore store(path);
  const char key[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";
  // The texts the store itself writes before and after the change.
  ASSERT_TRUE(store.SetValue(key, "QueryPort", SettingsValue::Dword(8080)));
  const std::string before = ReadFile(path);
  ASSERT_TRUE(store.SetValue(key, "QueryPort", SettingsValue::Dword(8081)));
  const std::string after = ReadFile(path);
  ASSERT_NE(before, after);
  const int steps = KillAtEveryStep(folder.Path(), path, before, after, [&] {
    return store.SetValue(key, "QueryPort", SettingsValue::Dword(8081));
  });
  EXPECT_GE(steps, 4);
}

// The check above must see a writer that renames its temporary file into
// place before syncing it: a power cut after the rename leaves the file
// empty, the fault that takes out a settings file at a reboot.
TEST(WriterCrash, APowerCutCatchesAWriterThatRenamesBeforeItSyncs) {
  vorn_test::TempFolder folder("unsynced");
  const std::string path = folder.Path() + "/project.cfg";
  const auto unsyncedWrite = [&](bool sync) {
    auto& files = vorn::platform::Files();
    const std::string temporary = path + ".tmp";
    const int fd = files.Open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string text = "[Index]\nFiles=13\n";
    bool ok = files.Write(fd, text.data(), text.size()) == static_cast<int64_t>(text.size());
    if (sync) ok = ok && files.Sync(fd) == 0;
    ok = files.Close(fd) == 0 && ok;
    return ok && files.Rename(temporary, path) == 0 && vorn::platform::SyncFolder(folder.Path());
  };
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "synced before the rename" : "renamed unsynced");
    std::vector<std::string> seen;
    for (int n = 1; n < 20; ++n) {
      WriteFile(path, "[Index]\nFiles=12\n");
      const int status = WriteDyingAt(n, folder.Path(), [&] { return unsyncedWrite(sync); });
      seen.push_back(ReadFile(path));
      if (status == 0) break;
    }
    const bool torn = std::find(seen.begin(), seen.end(), "") != seen.end();
    EXPECT_EQ(torn, !sync) << ::testing::PrintToString(seen);
  }
}

}  // namespace
