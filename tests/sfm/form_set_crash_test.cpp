// A form set saved over an older one and ended at every step of the save
// (the fault file system kills a child process before its nth change): the
// file afterwards loads as the old form set or the new one, byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/temp_folder.h"
#include "platform/fault_file_system.h"
#include "sfm/form_set.h"

namespace {

using vorn::calvora::VornFileSFM;
using vorn::platform::FaultFileSystem;
using vorn::platform::ScopedFileSystem;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// The bytes the writer itself gives a fixture's form set.
std::string SavedBytes(const std::string& fixture, const std::string& path) {
  VornFileSFM formSet;
  EXPECT_EQ(formSet.Load(std::string(VORN_SOURCE_DIR) + "/tests/sfm/fixtures/" + fixture), 1) << fixture;
  EXPECT_EQ(formSet.SaveAs(path), 1) << fixture;
  return ReadFile(path);
}

// Saves `fixture` over `path` in a child that dies before its nth change
// in `folder`: its exit status (0 saved, 1 refused, or the crash status).
int SaveDyingAt(int n, const std::string& folder, const std::string& fixture, const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    VornFileSFM formSet;
    if (formSet.Load(std::string(VORN_SOURCE_DIR) + "/tests/sfm/fixtures/" + fixture) != 1) ::_exit(2);
    FaultFileSystem crashing;
    crashing.CrashAtChange(n, folder);
    crashing.SkipSyncs();
    crashing.SimulatePowerCut();
    ScopedFileSystem scope(crashing);
    ::_exit(formSet.SaveAs(path) == 1 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FormSetCrash, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFormSet) {
  vorn_test::TempFolder folder("sfm-crash");
  const std::string path = folder.Path() + "/Docs.sfm";
  const std::string before = SavedBytes("three_fields.sfm", path);
  const std::string after = SavedBytes("one_field.sfm", path);
  ASSERT_NE(before, after);
  int n = 1;
  bool sawBefore = false;
  for (; n < 100; ++n) {
    SCOPED_TRACE("killed before change " + std::to_string(n));
    WriteFile(path, before);
    const int status = SaveDyingAt(n, folder.Path(), "one_field.sfm", path);
    const std::string text = ReadFile(path);
    if (status == 0) {
      EXPECT_EQ(text, after);
      break;
    }
    ASSERT_EQ(status, FaultFileSystem::kCrashExitStatus);
    EXPECT_TRUE(text == before || text == after) << text;
    sawBefore = sawBefore || text == before;
    VornFileSFM loaded;
    EXPECT_EQ(loaded.Load(path), 1);
  }
  EXPECT_LT(n, 100);
  EXPECT_GE(n - 1, 4);  // create the temporary file, write, sync, rename
  EXPECT_TRUE(sawBefore);
}

}  // namespace
