#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/wait.h"
#include "platform/temp_file.h"

using namespace std::chrono_literals;
using vorn::platform::FileLock;
using vorn::platform::LockKind;
using vorn::platform::LockMode;

namespace {

// Reads one byte with a bound; 0 when nothing came in time.
char ReadByte(int fd, int timeout_ms = static_cast<int>(vorn_test::kWaitBound.count())) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return 0;
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

// Another process that takes a lock on `path`, reports 'L' (or 'F' when it
// could not), holds the lock until told to go, then ends.
class LockingChild {
 public:
  LockingChild(const std::string& path, LockKind kind, LockMode mode) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(to_child[1]);
      close(from_child[0]);
      FileLock lock(path, kind);
      const char state = lock.LockFor(mode, vorn_test::kWaitBound) ? 'L' : 'F';
      if (write(from_child[1], &state, 1) != 1) _exit(2);
      ReadByte(to_child[0]);  // hold until told (or the bound passes)
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    m_to = to_child[1];
    m_from = from_child[0];
    m_state = ReadByte(m_from);
  }
  ~LockingChild() {
    Release();
    if (m_to >= 0) close(m_to);
    if (m_from >= 0) close(m_from);
  }
  bool Holds() const { return m_state == 'L'; }
  // Lets the child end; its lock goes with its descriptors.
  void Release() {
    if (m_pid <= 0) return;
    const char go = 'G';
    if (write(m_to, &go, 1) != 1) kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  char m_state = 0;
};

class FileLockTest : public ::testing::TestWithParam<LockKind> {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.Create("vorn-lock-")); }
  std::string LockPath() const { return m_folder.Path() + "/test.lock"; }
  vorn::platform::TempDirectory m_folder;
};

}  // namespace

TEST_P(FileLockTest, ExclusiveInAnotherProcessExcludesEverything) {
  LockingChild child(LockPath(), GetParam(), LockMode::Exclusive);
  ASSERT_TRUE(child.Holds());

  FileLock lock(LockPath(), GetParam());
  EXPECT_FALSE(lock.TryLock(LockMode::Exclusive));
  EXPECT_TRUE(lock.WasBusy()) << lock.ErrorMessage();
  EXPECT_FALSE(lock.TryLock(LockMode::Shared));
  EXPECT_TRUE(lock.WasBusy());
  EXPECT_FALSE(lock.LockFor(LockMode::Shared, 20ms));
  EXPECT_FALSE(lock.IsLocked());

  child.Release();
  ASSERT_TRUE(lock.LockFor(LockMode::Exclusive, vorn_test::kWaitBound)) << lock.ErrorMessage();
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_EQ(lock.Mode(), LockMode::Exclusive);
}

TEST_P(FileLockTest, SharedLocksCoexistButExcludeAWriter) {
  LockingChild reader(LockPath(), GetParam(), LockMode::Shared);
  ASSERT_TRUE(reader.Holds());

  FileLock shared(LockPath(), GetParam());
  EXPECT_TRUE(shared.TryLock(LockMode::Shared)) << shared.ErrorMessage();

  FileLock writer(LockPath(), GetParam());
  EXPECT_FALSE(writer.TryLock(LockMode::Exclusive));
  EXPECT_TRUE(writer.WasBusy());

  // The writer gets in once every reader, here and there, has gone.
  shared.Unlock();
  EXPECT_FALSE(writer.TryLock(LockMode::Exclusive));
  reader.Release();
  EXPECT_TRUE(writer.LockFor(LockMode::Exclusive, vorn_test::kWaitBound)) << writer.ErrorMessage();
}

TEST_P(FileLockTest, ADeadHoldersLockIsGone) {
  LockingChild child(LockPath(), GetParam(), LockMode::Exclusive);
  ASSERT_TRUE(child.Holds());
  child.Kill();
  FileLock lock(LockPath(), GetParam());
  EXPECT_TRUE(lock.LockFor(LockMode::Exclusive, vorn_test::kWaitBound)) << lock.ErrorMessage();
}

TEST_P(FileLockTest, TwoOpeningsInOneProcessExcludeEachOther) {
  // Per-process record locks would let both in; these must not.
  FileLock first(LockPath(), GetParam());
  FileLock second(LockPath(), GetParam());
  ASSERT_TRUE(first.Lock(LockMode::Exclusive));
  EXPECT_FALSE(second.TryLock(LockMode::Exclusive));
  EXPECT_TRUE(second.WasBusy());

  // Closing an unrelated descriptor of the same file keeps the lock.
  {
    FileLock third(LockPath(), GetParam());
    EXPECT_FALSE(third.TryLock(LockMode::Shared));
  }
  EXPECT_FALSE(second.TryLock(LockMode::Exclusive));

  // The lock goes with its object.
  first = FileLock();
  EXPECT_TRUE(second.TryLock(LockMode::Exclusive)) << second.ErrorMessage();
}

TEST_P(FileLockTest, WritingThroughTheLockedDescriptor) {
  FileLock lock(LockPath(), GetParam());
  ASSERT_TRUE(lock.Lock(LockMode::Exclusive));
  ASSERT_GE(lock.Descriptor(), 0);
  EXPECT_EQ(write(lock.Descriptor(), "pid", 3), 3);
  EXPECT_EQ(lseek(lock.Descriptor(), 0, SEEK_END), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileLockTest, ::testing::Values(LockKind::Flock, LockKind::OpenFileDescription),
                         [](const auto& info) { return info.param == LockKind::Flock ? "Flock" : "Ofd"; });

TEST(FileLock, ErrorsAreReportedNotBusy) {
  FileLock nowhere("/nonexistent-folder-for-vorn/x.lock");
  EXPECT_FALSE(nowhere.TryLock(LockMode::Exclusive));
  EXPECT_FALSE(nowhere.WasBusy());
  EXPECT_NE(nowhere.ErrorMessage().find("/nonexistent-folder-for-vorn/x.lock"), std::string::npos);
  EXPECT_FALSE(nowhere.LockFor(LockMode::Exclusive, 10s));  // a real error ends the wait at once

  FileLock unnamed;
  EXPECT_FALSE(unnamed.Lock(LockMode::Shared));
  EXPECT_FALSE(unnamed.ErrorMessage().empty());
}

// A lock file that cannot be made in a folder this user may not write to
// names that cause, not the "No such file" of the read-only retry. Run in a
// child as an unprivileged user when the tests run as root (root may write
// anywhere).
TEST(FileLock, AFolderWithoutWriteRightsIsNamedAsTheCause) {
  vorn::platform::TempDirectory folder;
  ASSERT_TRUE(folder.Create("vorn-lock-rights-"));
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (chmod(folder.Path().c_str(), 0555) != 0 && errno != EPERM) _exit(4);
    FileLock lock(folder.Path() + "/server.pid");
    const std::string text = lock.TryLock(LockMode::Exclusive) ? "locked" : lock.ErrorMessage();
    const bool written = write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 2);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(folder.Path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(text.find("cannot create lock file"), std::string::npos) << text;
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  EXPECT_EQ(text.find("No such file"), std::string::npos) << text;
}
