// Local file names of downloaded URLs: the tree under the base folder,
// escaping, folders that replace files, taken names, and names that must
// never leave the base folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/temp_folder.h"
#include "spider/local_path.h"

namespace vorn::spider {
namespace {

namespace fs = std::filesystem;

// Two layers are checked: LocalName turns a host and a path into a file name without needing
// anything on disk, and PlaceLocalFile creates that file under a base folder and reports where it
// landed. LocalName answers a refusal with an empty string. PlaceLocalFile leaves its path empty
// and puts the cause in its message number and texts. The disk tests build on state: a file made
// by one call is what the next call in the same test finds in its way.
TEST(LocalNameTest, NamesFollowTheHostAndThePath) {
  const struct {
    const char* host;
    const char* path;
    const char* expected;  // "" : refused
  } cases[] = {
      {"www.a.invalid", "/docs/", "/b/www.a.invalid/docs/default.html"},
      {"www.a.invalid", "/", "/b/www.a.invalid/default.html"},
      {"h", "/a b/c?d:e*f\"g<h>i|j%k.html", "/b/h/a%20b/c%3Fd%3Ae%2Af%22g%3Ch%3Ei%7Cj%25k.html"},
      {"h", "/\x01x\x7F", "/b/h/%01x%7F"},
      {"h", "/\xC3\xA9t\xC3\xA9.html", "/b/h/\xC3\xA9t\xC3\xA9.html"},
      {"h", "/a/../b", ""},
      {"h", "/a/./b", ""},
      {"h", "relative", ""},
      {"", "/x", ""},
      {"..", "/x", ""},
      {".hidden", "/x", ""},
      {"a/b", "/x", ""},
      {"a\\b", "/x", ""},
      // An IPv6 address in its brackets is a folder of its own.
      {"[::1]", "/docs/a.html", "/b/[::1]/docs/a.html"},
      {"[fe80::1:2]", "/", "/b/[fe80::1:2]/default.html"},
      {"[]", "/x", ""},
      {"[::1", "/x", ""},
      {"[::1]/..", "/x", ""},
      {"[../x]", "/x", ""},
      {"[::1]]", "/x", ""},
      {"::1", "/x", ""},
  };
  // The base ends in a slash here and has none in the next test, yet both give "/b/h/...", so the
  // slash is not doubled. A "%" in the URL is escaped too: "j%k" becomes "j%25k".
  for (const auto& c : cases) {
    EXPECT_EQ(LocalName("/b/", c.host, c.path), c.expected) << c.host << " " << c.path;
  }
}

// The variant goes in front of the last extension, or at the end when there is none. Its "/"
// becomes %2F, since a bare one would start a folder, while "=", "&" and ";" stay: "/dir/" with
// "?C=M;O=A" gives "default%3FC=M;O=A.html".
TEST(LocalNameTest, AQueryOrParametersGoBeforeTheExtension) {
  const struct {
    const char* path;
    std::string variant;
    std::string expected;
  } cases[] = {
      {"/x.html", "?q=1", "/b/h/x%3Fq=1.html"},
      {"/x.html", "?q=2", "/b/h/x%3Fq=2.html"},
      {"/dir/", "?C=M;O=A", "/b/h/dir/default%3FC=M;O=A.html"},
      {"/page", "?a=1/2&b=\"3\"", "/b/h/page%3Fa=1%2F2&b=%223%22"},
      {"/s.cgi", ";jsessionid=7?x", "/b/h/s;jsessionid=7%3Fx.cgi"},
      {"/x.html", "?" + std::string(300, 'q'), ""},
  };
  for (const auto& c : cases) {
    const std::string name = LocalName("/b", "h", c.path, c.variant);
    // Picks out the case of 300 q's, whose `expected` is not used. The length adds up as the
    // prefix up to %3F, 16 characters of digest and 5 for ".html".
    if (c.variant.size() > 200) {
      // Too long for a file name: its digest stands for it, the same each time.
      EXPECT_EQ(name.size(), std::string("/b/h/x%3F").size() + 16 + 5) << name;
      EXPECT_EQ(name, LocalName("/b", "h", c.path, c.variant));
      // One more character must change the digest, or two long queries would share a file.
      EXPECT_NE(name, LocalName("/b", "h", c.path, c.variant + "q"));
      continue;
    }
    EXPECT_EQ(name, c.expected) << c.path << c.variant;
  }
}

class PlaceLocalFileTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, which would otherwise work with paths starting at
  // "/h".
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  std::string Base() const { return m_folder.Path(); }
  // Each call creates a file, so asking twice for one path gives two names.
  LocalPlacement Place(const std::string& path) { return PlaceLocalFile(Base(), "h", path); }

  vorn_test::TempFolder m_folder{"spider-local"};
};

TEST_F(PlaceLocalFileTest, AFileIsCreatedEmptyForTheOwnerOnly) {
  const LocalPlacement placed = Place("/docs/");
  ASSERT_EQ(placed.path, Base() + "/h/docs/default.html") << placed.error;
  struct stat info {};
  ASSERT_EQ(::stat(placed.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PlaceLocalFileTest, TakenNamesGetOddNumbersBeforeTheExtension) {
  EXPECT_EQ(Place("/a/b.html").path, Base() + "/h/a/b.html");
  EXPECT_EQ(Place("/a/b.html").path, Base() + "/h/a/b[1].html");
  EXPECT_EQ(Place("/a/b.html").path, Base() + "/h/a/b[3].html");
  EXPECT_EQ(Place("/a/noext").path, Base() + "/h/a/noext");
  EXPECT_EQ(Place("/a/noext").path, Base() + "/h/a/noext[1]");
}

TEST_F(PlaceLocalFileTest, AFileWhereAFolderIsNeededIsRenamedNeverOverwritten) {
  vorn_test::WriteFile(Place("/a").path, "page a");
  // Renamed files count up by one, unlike the odd numbers of taken names: a[1] is in use, so the
  // page moves to a[2].
  fs::create_directories(Base() + "/h/a[1]");  // taken: the next number is used
  const LocalPlacement placed = Place("/a/b.html");
  EXPECT_EQ(placed.path, Base() + "/h/a/b.html");
  EXPECT_TRUE(fs::is_directory(Base() + "/h/a"));
  EXPECT_EQ(vorn_test::ReadFile(Base() + "/h/a[2]"), "page a");
}

TEST_F(PlaceLocalFileTest, NamesTooLongForTheFileSystemOrTheDocumentRecordAreRefused) {
  const LocalPlacement component = Place("/" + std::string(300, 'x'));
  EXPECT_TRUE(component.path.empty());
  EXPECT_EQ(component.message, 12);
  EXPECT_EQ(component.error, "File name too long");
  // Each folder name has only 10 characters, so here the length of the whole path causes the
  // refusal.
  std::string deep;
  while (Base().size() + deep.size() < 300) deep += "/abcdefghij";
  const LocalPlacement record = Place(deep + ".html");
  EXPECT_TRUE(record.path.empty());
  EXPECT_EQ(record.message, 12);
}

TEST_F(PlaceLocalFileTest, ALinkOutOfTheBaseFolderIsRefused) {
  // A folder inside the tree that points elsewhere: nothing may land there.
  vorn_test::TempFolder outside("spider-outside");
  fs::create_directories(Base() + "/h");
  fs::create_directory_symlink(outside.Path(), Base() + "/h/away");
  const LocalPlacement placed = Place("/away/x.html");
  EXPECT_TRUE(fs::is_empty(outside.Path()));
  // Either outcome is accepted, a refusal or a file whose real location, with links resolved, is
  // inside the base.
  if (!placed.path.empty()) {
    const std::string real = fs::canonical(placed.path).string();
    EXPECT_EQ(real.compare(0, Base().size() + 1, fs::canonical(Base()).string() + "/"), 0) << real;
  }
  EXPECT_TRUE(Place("/../../x.html").path.empty());
}

TEST_F(PlaceLocalFileTest, AFileThatCannotMakeWayForAFolderGivesMessageOne) {
  vorn_test::WriteFile(Place("/sub").path, "page");
  // The loop includes kMaxFolderRenames itself; one free number would let the rename succeed.
  for (int n = 1; n <= kMaxFolderRenames; ++n) fs::create_directories(Base() + "/h/sub[" + std::to_string(n) + "]");
  const LocalPlacement placed = Place("/sub/x.html");
  EXPECT_TRUE(placed.path.empty());
  EXPECT_EQ(placed.message, 1);
  // The name reported is the file in the way, not the page asked for.
  EXPECT_EQ(placed.name, Base() + "/h/sub");
  EXPECT_EQ(vorn_test::ReadFile(Base() + "/h/sub"), "page");
}

}  // namespace
}  // namespace vorn::spider
