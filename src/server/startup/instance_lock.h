#pragma once
// The single-instance mark of the search server: a lock file, held with an
// exclusive flock for the life of the process, that holds the process ID.
//
// One server runs per settings store (the store names the ports, folders and
// projects that two servers would fight over), so the lock file lies beside
// the store file: "<store path>.tarvind.pid". The lock goes with the
// process, however it ends; a server that ends cleanly removes the file, and
// one left by a crash is taken over by the next server.
#include <string>
#include <sys/types.h>

#include "platform/file_lock.h"

namespace vorn::tarvind {

class InstanceLock {
 public:
  enum Result { kAcquired, kAlreadyRunning, kFailed };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the mark at `path` and writes this process's ID into it.
  // kAlreadyRunning when another process holds it; kFailed (reason in
  // ErrorMessage) when the file cannot be made, locked or written.
  Result Acquire(const std::string& path);

  // Gives the mark back and removes the file (only while it is still this
  // mark's: a file put in its place is left alone). Harmless when not held.
  void Release();

  bool IsHeld() const { return m_lock.IsLocked(); }
  const std::string& ErrorMessage() const { return m_error; }

  // The lock file of the settings store named by the environment now.
  static std::string DefaultPath();
  // The process ID written in a lock file; 0 when none can be read.
  static pid_t ReadProcessId(const std::string& path);

 private:
  vorn::platform::FileLock m_lock;
  std::string m_error;
};

}  // namespace vorn::tarvind
