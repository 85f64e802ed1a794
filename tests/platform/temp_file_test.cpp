/*
 * Checks that temporary files and folders land where TMPDIR or an explicit folder says, and vanish
 * when their owning objects go out of scope. Each test copies the path out of an inner block and
 * looks at the disk after the block ends, because the destructor's work only shows then. Failed
 * creation must return an empty name or false and leave an error text.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using vorn::platform::CreateTempFileName;
using vorn::platform::TempDirectory;
using vorn::platform::TempFile;

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symlink whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

// Points TMPDIR somewhere for one test and puts it back afterwards.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    // The value is copied because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TMPDIR")) m_old = old, m_had = true;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (m_had)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string m_old;
  bool m_had = false;
};

}  // namespace

TEST(TempFile, FolderFollowsTmpdir) {
  TempDirectory root;
  ASSERT_TRUE(root.Create("vorn-tmp-")) << root.ErrorMessage();
  {
    ScopedTmpdir tmpdir(root.Path() + "/");
    EXPECT_EQ(vorn::platform::TemporaryFolder(), root.Path());
    const std::string name = CreateTempFileName("rst", ".tmp");
    ASSERT_FALSE(name.empty());
    // rfind from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(name.rfind(root.Path() + "/rst", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_TRUE(Exists(name));
    EXPECT_NE(CreateTempFileName("rst", ".tmp"), name);  // unique
  }
  {
    // A TMPDIR that is set but empty counts as unset.
    ScopedTmpdir empty("");
    EXPECT_EQ(vorn::platform::TemporaryFolder(), "/tmp");
  }
  std::string error;
  EXPECT_EQ(CreateTempFileName("x", "", "/nonexistent-folder-for-vorn", &error), "");
  EXPECT_NE(error.find("/nonexistent-folder-for-vorn"), std::string::npos) << error;
}

TEST(TempFile, RemovedWithItsObjectUnlessReleased) {
  std::string path;
  {
    TempFile file;
    ASSERT_TRUE(file.Create("vorn-test-", ".dat")) << file.ErrorMessage();
    path = file.Path();
    EXPECT_EQ(write(file.Descriptor(), "abc", 3), 3);
    file.Close();
    EXPECT_EQ(file.Descriptor(), -1);
    // Reopening by path shows that Close gives up the descriptor but leaves the file until the
    // destructor runs.
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "abc");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(Exists(path));

  TempFile kept;
  ASSERT_TRUE(kept.Create());
  TempFile moved(std::move(kept));
  // After Release no object owns the file, so the test unlinks it itself.
  path = moved.Release();
  EXPECT_FALSE(moved.IsCreated());
  EXPECT_TRUE(Exists(path));
  unlink(path.c_str());
}

TEST(TempDirectory, RemovesItsTreeButNotWhatLinksPointTo) {
  TempDirectory outside;
  ASSERT_TRUE(outside.Create("vorn-outside-"));
  const std::string precious = outside.Path() + "/precious.txt";
  std::ofstream(precious) << "keep";

  std::string path;
  {
    TempDirectory folder;
    ASSERT_TRUE(folder.Create("vorn-tree-")) << folder.ErrorMessage();
    path = folder.Path();
    ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
    std::ofstream(path + "/sub/f.txt") << "x";
    // Removal must delete this link itself; following it would empty the outside folder.
    ASSERT_EQ(symlink(outside.Path().c_str(), (path + "/link").c_str()), 0);
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Exists(precious));

  TempDirectory bad;
  EXPECT_FALSE(bad.Create("x", "/nonexistent-folder-for-vorn"));
  EXPECT_FALSE(bad.ErrorMessage().empty());
}
