// The platform's writers of settings files, ended at every step of a write
// by a power cut (the fault file system ends a child process before its nth
// change and takes back what was written or renamed but not synced): the
// file afterwards holds the old text or the new one, whole; a cut just after
// the write returned finds the new one; and the next write goes through.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "common/power_cut.h"
#include "common/temp_folder.h"
#include "common/fault_file_system.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

namespace {

using vorn::platform::SettingsStore;
using vorn::platform::SettingsValue;
using vorn_test::ReadFile;
using vorn_test::RunCutAt;
using vorn_test::WriteFile;

// Cuts the power at each of the steps of `write` in turn (see
// CutAtEveryStep); after each cut the next write goes through (a cut
// writer leaves at most a temporary file). Returns the number of steps.
int KillAtEveryStep(const std::string& folder, const std::string& path, const std::string& before,
                    const std::string& after, const std::function<bool()>& write) {
  return vorn_test::CutAtEveryStep(folder, path, before, after, write, [&] {
    WriteFile(path, before);
    EXPECT_TRUE(write());
    EXPECT_EQ(ReadFile(path), after);
  });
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
// place before syncing it (a cut after the rename leaves the file empty, the
// fault that takes out a settings file at a reboot), and one that does not
// sync the folder after the rename (a cut after it returned finds the old
// text: the change is lost although the caller was told it was made).
TEST(WriterCrash, APowerCutCatchesAWriterThatSkipsASync) {
  vorn_test::TempFolder folder("unsynced");
  const std::string path = folder.Path() + "/project.cfg";
  const std::string before = "[Index]\nFiles=12\n";
  const std::string after = "[Index]\nFiles=13\n";
  const auto write = [&](bool syncFile, bool syncFolder) {
    auto& files = vorn::platform::Files();
    const std::string temporary = path + ".tmp";
    const int fd = files.Open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = files.Write(fd, after.data(), after.size()) == static_cast<int64_t>(after.size());
    if (syncFile) ok = ok && files.Sync(fd) == 0;
    ok = files.Close(fd) == 0 && ok;
    ok = ok && files.Rename(temporary, path) == 0;
    return ok && (!syncFolder || vorn::platform::SyncFolder(folder.Path()));
  };
  struct Case {
    const char* name;
    bool syncFile, syncFolder;
    bool torn;  // a cut leaves the file empty
    bool lost;  // a cut after the write returned finds the old text
  };
  const Case cases[] = {
      {"renamed unsynced", false, true, true, false},
      {"folder not synced", true, false, false, true},
      {"both synced", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool torn = false;
    bool lost = false;
    for (int n = 1; n < 20; ++n) {
      WriteFile(path, before);
      const int status = RunCutAt(n, folder.Path(), [&] { return write(c.syncFile, c.syncFolder); });
      const std::string text = ReadFile(path);
      torn = torn || text.empty();
      lost = lost || (status == vorn_test::kCutAfterReturn && text == before);
      if (status == vorn_test::kNeverCut) break;
    }
    EXPECT_EQ(torn, c.torn);
    EXPECT_EQ(lost, c.lost);
  }
}

}  // namespace
