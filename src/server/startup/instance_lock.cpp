#include "server/startup/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/error_text.h"
#include "platform/settings_store.h"
#include "platform/file_system.h"

namespace vorn::tarvind {

namespace {

// Whether `path` names the file open on `fd` (not a file made in its place).
bool PathIsDescriptor(const std::string& path, int fd) {
  vorn::platform::FileStatus named;
  vorn::platform::FileStatus open;
  return vorn::platform::Files().Stat(path, named) == 0 && vorn::platform::Files().StatOpen(fd, open) == 0 &&
         named.device == open.device && named.inode == open.inode;
}

// A server that ends removes its mark after this one opened it: the lock
// then holds a file nobody else sees, and the mark is taken again.
constexpr int kMarkAttempts = 8;

}  // namespace

InstanceLock::Result InstanceLock::Acquire(const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    m_lock = vorn::platform::FileLock(path, vorn::platform::LockKind::Flock);
    if (!m_lock.TryLock(vorn::platform::LockMode::Exclusive)) {
      m_error = m_lock.ErrorMessage();
      return m_lock.WasBusy() ? kAlreadyRunning : kFailed;
    }
    if (PathIsDescriptor(path, m_lock.Descriptor())) break;
    m_lock.Unlock();
    if (attempt + 1 == kMarkAttempts) {
      m_error = "'" + path + "' keeps being replaced";
      return kFailed;
    }
  }
  // The file is ours now: replace whatever ID an earlier server left.
  const int fd = m_lock.Descriptor();
  // A file the lock could open only for reading lies in a read-only folder
  // or file system (or is itself read-only): said so, rather than as the
  // "Invalid argument" a write to it gives.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
    m_error = "cannot write '" + path + "': the file or its folder is read-only (the server needs to write its "
              "process ID there; make the folder of the settings store writable)";
    m_lock.Unlock();
    return kFailed;
  }
  const std::string text = std::to_string(::getpid()) + "\n";
  if (vorn::platform::Files().Truncate(fd, 0) != 0 || !vorn::platform::WriteFully(fd, text.data(), text.size(), 0)) {
    m_error = "cannot write '" + path + "': " + vorn::platform::LastErrorText();
    m_lock.Unlock();
    return kFailed;
  }
  m_error.clear();
  return kAcquired;
}

void InstanceLock::Release() {
  if (!m_lock.IsLocked()) return;
  // Removed while still locked: a server starting now either finds the
  // mark busy or, having opened the removed file, sees that it is gone.
  if (PathIsDescriptor(m_lock.Path(), m_lock.Descriptor())) vorn::platform::Files().Remove(m_lock.Path());
  m_lock.Unlock();
}

std::string InstanceLock::DefaultPath() {
  return vorn::platform::SettingsStore::FromEnvironment().Path() + ".tarvind.pid";
}

pid_t InstanceLock::ReadProcessId(const std::string& path) {
  std::string text;
  if (!vorn::platform::ReadFile(path, text)) return 0;
  std::istringstream in(text);
  long long id = 0;
  if (!(in >> id) || id <= 0) return 0;
  return static_cast<pid_t>(id);
}

}  // namespace vorn::tarvind
