// The single-server mark: one holder per settings store, the process ID in
// the file, the file removed when its server ends cleanly, and a file left
// by a crash or put in the mark's place handled without a second holder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "server/startup/instance_lock.h"

namespace {

using vorn::tarvind::InstanceLock;
namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderAndTheFileGoesWithACleanEnd) {
  vorn_test::TempFolder folder("instance-lock");
  const std::string path = folder.File("registry.reg.tarvind.pid");
  // A mark left by a server that crashed: taken over, its ID replaced.
  vorn_test::WriteFile(path, "999999\n");
  InstanceLock first;
  ASSERT_EQ(first.Acquire(path), InstanceLock::kAcquired) << first.ErrorMessage();
  EXPECT_EQ(InstanceLock::ReadProcessId(path), ::getpid());
  InstanceLock second;
  EXPECT_EQ(second.Acquire(path), InstanceLock::kAlreadyRunning);
  EXPECT_TRUE(fs::exists(path));

  first.Release();
  EXPECT_FALSE(fs::exists(path));
  first.Release();  // harmless twice
  // The one that was refused opened the removed file: it takes a new mark.
  ASSERT_EQ(second.Acquire(path), InstanceLock::kAcquired) << second.ErrorMessage();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(first.Acquire(path), InstanceLock::kAlreadyRunning);

  // A file put in the mark's place while it is held is not the mark's to
  // remove.
  fs::remove(path);
  vorn_test::WriteFile(path, "12\n");
  second.Release();
  EXPECT_EQ(vorn_test::ReadFile(path), "12\n");
}

TEST(InstanceLock, AFolderThatCannotHoldTheMarkIsAFailure) {
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire("/nonexistent-folder/registry.reg.tarvind.pid"), InstanceLock::kFailed);
  EXPECT_FALSE(lock.ErrorMessage().empty());
  lock.Release();
}

}  // namespace
