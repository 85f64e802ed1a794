#pragma once
// A change run in a child process whose power fails at a chosen step: the
// fault file system's power-cut mode (platform/power_cut_model.h) ends the
// child before its nth change under a path, and takes back every write and
// every name that was not synced. Past the change's last step the cut comes
// just after the change returned success: what it promised must then be on
// disk. A test runs n = 1, 2, ... until the change goes through uncut.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/fault_file_system.h"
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

}  // namespace vorn_test
