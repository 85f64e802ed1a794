/*
 * Checks the path helpers: joining a folder with a relative path, the reverse step, small string
 * edits, and creating folders. Joining and its reverse share one notation, in which a leading
 * component of n dots climbs n-1 folders, so the second test feeds its results back through
 * ConnectPaths. Those tests work on strings alone; only the CreatePath test makes folders, below a
 * temporary root.
 */
#include "support/util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/program_path.h"
#include "platform/temp_file.h"

namespace {

struct JoinCase {
  const char* base;
  const char* relative;
  const char* joined;
};

struct RelativeCase {
  const char* path;
  const char* folder;
  const char* relative;
};

// False for a missing path as well as for a plain file, since stat must succeed before the mode is
// looked at.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TEST(Paths, ConnectPaths) {
  // Three dots climb two folders: "/a/b" with ".../x" gives "/x", but "/a" has only one folder to
  // leave, so the same input gives an empty string. Empty is the answer for joins that cannot be
  // made.
  const JoinCase cases[] = {
      {"/a/b", "../x", "/a/x"},
      {"/a/b/", "../x", "/a/x"},
      {"/a/b", ".../x", "/x"},
      {"/a/b", "x/y.htm", "/a/b/x/y.htm"},
      {"/a/b", "./x", "/a/b/x"},
      {"/a/b", "./../x", "/a/x"},
      {"/a/b", "/x", "/x"},  // absolute stays
      {"/a/b", "", ""},
      {"", "x/y", "x/y"},
      {"/a", "../x", "/x"},    // climbs to the root ...
      {"/a", ".../x", ""},     // ... but never above it
      {"a", "../x", ""},       // no folder to climb out of
      {"/a/b", ".hidden/x", ""},  // an inner component with a leading dot
      {"/a/b", "..x/y", ""},
      {"/a/b", "x/.htaccess", "/a/b/x/.htaccess"},  // the last component is taken as it is
      {"/a/b", "x/", "/a/b/x/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectPaths(c.base, c.relative), c.joined) << c.base << " + " << c.relative;
}

TEST(Paths, MakeRelativePathAndBack) {
  // The dots count the folders left behind: from "/a/b" to "/x/f.htm" nothing is shared, so both
  // are climbed with "...", while "/a/x/f.htm" shares "/a" and needs only "..".
  const RelativeCase cases[] = {
      {"/a/x/f.htm", "/a/b", "../x/f.htm"},
      {"/x/f.htm", "/a/b", ".../x/f.htm"},
      {"/a/b/c/f.htm", "/a/b", "c/f.htm"},
      {"/a/b/f.htm", "/a/b/", "f.htm"},
      {"/a/bc/f.htm", "/a/b", "../bc/f.htm"},  // whole components only
      {"/A/b/f.htm", "/a/b", ".../A/b/f.htm"},  // names are case-sensitive
      {"/a/b", "/a/b", ""},
      {"/a", "/a/b", ""},
      {"rel/f.htm", "/a/b", "rel/f.htm"},  // one relative, one absolute
      {"/a/f.htm", "", "/a/f.htm"},
      {"/a/f.htm", "/", "a/f.htm"},
      {"", "/a", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeRelativePath(c.path, c.folder), c.relative) << c.path << " from " << c.folder;
    // Every non-empty result made from two absolute paths leads back.
    const std::string relative = MakeRelativePath(c.path, c.folder);
    // Empty results are left out because joining an empty relative path gives an empty string, not
    // the folder.
    if (!relative.empty() && IsAbsolutePath(c.path) && IsAbsolutePath(c.folder)) {
      EXPECT_EQ(ConnectPaths(c.folder, relative), c.path) << c.path << " from " << c.folder;
    }
  }
}

TEST(Paths, SmallHelpers) {
  EXPECT_TRUE(IsAbsolutePath("/"));
  EXPECT_TRUE(IsAbsolutePath("/a"));
  EXPECT_FALSE(IsAbsolutePath("a/b"));
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_FALSE(IsAbsolutePath("c:/a"));  // no drives here

  // One slash at most is removed, so "/a//" keeps its first, and the root stays whole.
  const std::pair<std::string, std::string> slashes[] = {{"/a/", "/a"}, {"/a//", "/a/"}, {"/a", "/a"}, {"/", "/"}, {"", ""}};
  for (auto [in, out] : slashes) EXPECT_EQ(RemoveLastSlash(in), out);

  std::string out;
  ReplaceDir("/x/y/f.gif", "/exp", out);
  EXPECT_EQ(out, "/exp/f.gif");
  // The output string still holds the previous result, which must be replaced, not extended. The
  // folder's own slash is not doubled.
  ReplaceDir("f.gif", "/exp/", out);
  EXPECT_EQ(out, "/exp/f.gif");

  EXPECT_STREQ(SLASH, "/");
  EXPECT_EQ(GetAppDirectory(), vorn::platform::ProgramFolder());
  EXPECT_FALSE(GetAppDirectory().empty());
}

TEST(Paths, CreatePath) {
  vorn::platform::TempDirectory root;
  ASSERT_TRUE(root.Create("vorn-paths-"));
  const std::string base = root.Path();

  EXPECT_TRUE(CreatePath(base + "/a/b/c", 0));
  EXPECT_TRUE(IsFolder(base + "/a/b/c"));
  EXPECT_TRUE(CreatePath(base + "/a/b/c/", 0));  // all there already

  // With 1 the last component counts as a file name: its parent folders are made, but nothing is
  // created under the name itself.
  EXPECT_TRUE(CreatePath(base + "/d/e/file.txt", 1));
  EXPECT_TRUE(IsFolder(base + "/d/e"));
  EXPECT_FALSE(IsFolder(base + "/d/e/file.txt"));

  // The temporary stream closes at the end of this statement, so the file is on disk before
  // CreatePath meets it.
  std::ofstream(base + "/plain") << "x";
  EXPECT_FALSE(CreatePath(base + "/plain/sub", 0));  // a file in the way
  EXPECT_FALSE(CreatePath("", 0));
}
