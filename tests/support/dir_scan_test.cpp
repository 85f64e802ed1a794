#include "support/util/dir_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "platform/temp_file.h"
#include "support/util/folders.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// A small tree, plus a folder outside it that a link inside points to:
//   root/b.htm  root/A.HTM  root/c.doc  root/sub/x.htm  root/sub/deep/y.txt
//   root/link -> outside/   root/file_link -> outside/o.htm
//   outside/o.htm
class DirScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_tmp.Create("vorn-scan-"));
    root = m_tmp.Path() + "/root";
    outside = m_tmp.Path() + "/outside";
    for (const auto& folder : {root, root + "/sub", root + "/sub/deep", outside}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const auto& file : {root + "/b.htm", root + "/A.HTM", root + "/c.doc", root + "/sub/x.htm",
                             root + "/sub/deep/y.txt", outside + "/o.htm"}) {
      std::ofstream(file) << "x";
    }
    ASSERT_EQ(symlink(outside.c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/o.htm").c_str(), (root + "/file_link").c_str()), 0);
  }

  std::vector<std::string> Walk(CDirScan& scan) {
    std::vector<std::string> found;
    std::string path;
    while (scan.FindNextFile(path)) found.push_back(path.substr(root.size()));
    return found;
  }

  vorn::platform::TempDirectory m_tmp;
  std::string root, outside;
};

}  // namespace

TEST_F(DirScanTest, SortedDepthFirstWithoutFollowingFolderLinks) {
  CDirScan scan(root, "", 1);
  // Byte order of names; "sub" is entered where its entry falls; the link
  // to a folder is not entered, the link to a file counts as a file.
  const std::vector<std::string> expected = {"/A.HTM", "/b.htm", "/c.doc", "/file_link", "/sub/deep/y.txt",
                                             "/sub/x.htm"};
  EXPECT_EQ(Walk(scan), expected);
  std::string path;
  EXPECT_EQ(scan.FindNextFile(path), 0);  // stays over
}

TEST_F(DirScanTest, FiltersCompareInLowerCase) {
  CDirScan scan(root, "*.htm;*.TXT", 1);
  const std::vector<std::string> expected = {"/A.HTM", "/b.htm", "/sub/deep/y.txt", "/sub/x.htm"};
  EXPECT_EQ(Walk(scan), expected);

  scan.Scan(root, "*.doc,b.*", 0);  // not recursive
  const std::vector<std::string> top = {"/b.htm", "/c.doc"};
  EXPECT_EQ(Walk(scan), top);
}

TEST_F(DirScanTest, MissingFolderEndsAtOnceWithItsError) {
  CDirScan scan(root + "/none", "", 1);
  std::string path;
  EXPECT_EQ(scan.FindNextFile(path), 0);
  EXPECT_EQ(scan.GetLastError(), ENOENT);
  CDirScan idle;
  EXPECT_EQ(idle.FindNextFile(path), 0);
}

TEST_F(DirScanTest, DeleteSubtreeWithFilterKeepsFoldersThatStillHoldFiles) {
  CDirScan scan(root, "*.htm", 1);
  EXPECT_EQ(scan.DeleteSubtree(1), 1);
  EXPECT_FALSE(Exists(root + "/b.htm"));
  EXPECT_FALSE(Exists(root + "/A.HTM"));
  EXPECT_FALSE(Exists(root + "/sub/x.htm"));
  EXPECT_TRUE(Exists(root + "/c.doc"));
  EXPECT_TRUE(Exists(root + "/sub/deep/y.txt"));
  EXPECT_TRUE(Exists(root + "/link"));  // does not match the filter
  EXPECT_TRUE(Exists(root));
  EXPECT_TRUE(Exists(outside + "/o.htm"));
}

TEST_F(DirScanTest, CleanDirectoryNeverLeavesTheFolder) {
  EXPECT_EQ(CleanDirectory(root, 0), 1);
  EXPECT_TRUE(Exists(root));
  CDirScan scan(root, "", 1);
  EXPECT_TRUE(Walk(scan).empty());
  EXPECT_FALSE(Exists(root + "/link"));  // the link went, not what it points to
  EXPECT_TRUE(Exists(outside + "/o.htm"));

  std::ofstream(root + "/again.txt") << "x";
  EXPECT_EQ(CleanDirectory(root, 1), 1);
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(Exists(outside + "/o.htm"));
}

TEST_F(DirScanTest, RefusesEmptyPathAndRoot) {
  errno = 0;
  EXPECT_EQ(CleanDirectory("", 0), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(CleanDirectory("/", 0), 0);
  EXPECT_EQ(CleanDirectory("/.", 0), 0);
  EXPECT_EQ(CleanDirectory("//", 1), 0);
  // A link that leads to the root is the root.
  const std::string to_root = m_tmp.Path() + "/to_root";
  ASSERT_EQ(symlink("/", to_root.c_str()), 0);
  EXPECT_EQ(CleanDirectory(to_root, 0), 0);
  CDirScan scan;
  EXPECT_EQ(scan.DeleteSubtree(1), 0);
  EXPECT_EQ(CleanDirectory(root + "/none", 0), 0);
  EXPECT_TRUE(Exists(root + "/b.htm"));
}

TEST_F(DirScanTest, CopyAllFilesCopiesTheTopFolderOnly) {
  const std::string target = m_tmp.Path() + "/copy/into";
  std::ofstream(target + "-unused");  // no effect, just a neighbour
  EXPECT_EQ(CopyAllFiles(root + "/sub", target), 1);
  EXPECT_TRUE(Exists(target + "/x.htm"));
  EXPECT_FALSE(Exists(target + "/deep"));

  std::ofstream(target + "/x.htm") << "old and longer";
  EXPECT_EQ(CopyAllFiles(root + "/sub", target), 1);  // overwrites
  std::ifstream in(target + "/x.htm");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "x");

  EXPECT_EQ(CopyAllFiles(root + "/none", target), 0);
}

// The folder picker: the desktop program's dialog when one is installed;
// nothing (0, the path kept) without one or when the user cancels.
TEST(BrowseForFolder, AsksTheInstalledPickerOnly) {
  std::string path = "/start";
  SetFolderPicker({});
  EXPECT_EQ(BrowseForFolder(nullptr, path, "Pick"), 0);
  EXPECT_EQ(path, "/start");
  std::vector<std::string> asked;
  const struct {
    bool answer;
    const char* chosen;
    int result;
    const char* after;
  } cases[] = {{true, "/data/docs", 1, "/data/docs"}, {false, "/ignored", 0, "/start"}, {true, "", 0, "/start"}};
  for (const auto& c : cases) {
    path = "/start";
    SetFolderPicker([&](void*, const std::string& title, std::string& chosen) {
      asked.push_back(title + " at " + chosen);
      chosen = c.chosen;
      return c.answer;
    });
    EXPECT_EQ(BrowseForFolder(nullptr, path, "Pick"), c.result) << c.chosen;
    EXPECT_EQ(path, c.after);
  }
  SetFolderPicker({});
  EXPECT_EQ(asked, std::vector<std::string>(3, "Pick at /start"));
}
