#pragma once
// A change run in a child process whose power fails at a chosen step: the
// fault file system's power-cut mode (platform/power_cut_model.h) ends the
// child before its nth change under a path, and takes back every write and
// every name that was not synced. Past the change's last step the cut comes
// just after the change returned success: what it promised must then be on
// disk. A test runs n = 1, 2, ... until the change goes through uncut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/temp_folder.h"
#include "common/fault_file_system.h"
#include "platform/file_system.h"

namespace vorn_test {

// The child's exit status.
enum PowerCutOutcome {
  kNeverCut = 0,  // n lies past the change and its return
  kRefused = 1,   // the change returned failure
  kCutDuring = vorn::platform::FaultFileSystem::kCrashExitStatus,
  kCutAfterReturn = 87,  // the change had returned success
};

// Runs `change` in a child whose power fails before its nth change under
// `pathPart` (any path: empty). `prepare` runs first in the child under the
// same file system, uncounted (what it writes unsynced, a cut takes back).
// Syncs are counted but not waited for. Returns the child's exit status
// (-1 when it did not exit).
inline int RunCutAt(int n, const std::string& pathPart, const std::function<bool()>& change,
                    const std::function<void()>& prepare = {}) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    vorn::platform::FaultFileSystem cutting;
    cutting.SkipSyncs();
    cutting.SimulatePowerCut();
    vorn::platform::ScopedFileSystem scope(cutting);
    if (prepare) prepare();
    cutting.CrashAtChange(n, pathPart);
    if (!change()) ::_exit(kRefused);
    cutting.SetCrashAction([] { ::_exit(kCutAfterReturn); });
    vorn::platform::Files().CrashPoint((pathPart + " returned").c_str());
    ::_exit(kNeverCut);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Cuts `change` of the file `path` (in a folder that `pathPart` names) at
// each of its steps in turn, the file holding `before` at each start: after
// each cut it holds `before` or `after`, whole, and `after` once the change
// had returned; some cut leaves `before`. `afterCut` checks what else a cut
// must leave. Returns the number of steps the change takes.
inline int CutAtEveryStep(const std::string& pathPart, const std::string& path, const std::string& before,
                          const std::string& after, const std::function<bool()>& change,
                          const std::function<void()>& afterCut = {}) {
  int n = 1;
  bool sawBefore = false;
  bool sawReturned = false;
  for (; n < 100; ++n) {
    SCOPED_TRACE("power cut before change " + std::to_string(n));
    WriteFile(path, before);
    const int status = RunCutAt(n, pathPart, change);
    const std::string text = ReadFile(path);
    if (status == kNeverCut) {
      EXPECT_EQ(text, after);
      break;
    }
    if (status == kCutAfterReturn) {
      EXPECT_EQ(text, after) << "a change that returned is lost";
      sawReturned = true;
    } else {
      EXPECT_EQ(status, kCutDuring);
      EXPECT_TRUE(text == before || text == after) << text;
      sawBefore = sawBefore || text == before;
    }
    if (afterCut) afterCut();
  }
  EXPECT_LT(n, 100);
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawReturned);
  return n - 2;
}

}  // namespace vorn_test
