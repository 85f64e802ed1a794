// Where the desktop programs find their manuals: every layout a copy may be
// in (installed, a build folder anywhere, a folder named by VORN_HELP), and
// the message that names the folders tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "support/util/help_folders.h"

namespace {

namespace fs = std::filesystem;
using vorn::FindManualPage;
using vorn::ManualFolders;

void Page(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "<html></html>";
}

std::string Resolved(const fs::path& path) { return fs::canonical(path).string(); }

TEST(HelpFolders, EveryLayoutFindsItsManual) {
  vorn_test::TempFolder root("help-layouts");
  ASSERT_FALSE(root.Path().empty());
  const fs::path base = root.Path();
  // An installation under a prefix, a build folder outside the
  // source tree (no manual beside it), a source tree's build/bin, a folder
  // of the user's own.
  Page(base / "prefix/share/vorn/help/brennick/index.html");
  fs::create_directories(base / "prefix/bin");
  fs::create_directories(base / "elsewhere/build/bin");
  Page(base / "tree/data/help/vornscreen/index.html");
  fs::create_directories(base / "tree/build/bin");
  Page(base / "mine/brennick/index.html");
  fs::create_directories(base / "empty");

  const struct {
    const char* what;
    const char* manual;
    fs::path program;
    std::string variable;  // empty: not set
    std::string found;
  } cases[] = {
      {"installed: beside the program", "brennick", base / "prefix/bin", "",
       Resolved(base / "prefix/share/vorn/help/brennick/index.html")},
      {"the source tree's build/bin", "vornscreen", base / "tree/build/bin", "",
       Resolved(base / "tree/data/help/vornscreen/index.html")},
      // The copy of the tree it was built from (or of the installation
      // this build is for, when that was installed on this machine).
      {"a build folder anywhere", "vornscreen", base / "elsewhere/build/bin", "", ""},
      {"VORN_HELP comes first", "brennick", base / "prefix/bin", (base / "mine").string(),
       Resolved(base / "mine/brennick/index.html")},
      {"VORN_HELP with a trailing slash", "brennick", base / "elsewhere/build/bin", (base / "mine/").string(),
       Resolved(base / "mine/brennick/index.html")},
      {"VORN_HELP without the manual: the next folder", "brennick", base / "prefix/bin", (base / "empty").string(),
       Resolved(base / "prefix/share/vorn/help/brennick/index.html")},
      {"no program folder", "brennick", fs::path(), "", ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> folders =
        ManualFolders(c.manual, c.program.string(), c.variable.empty() ? nullptr : c.variable.c_str());
    const std::string found = FindManualPage(folders, "index.html");
    if (!c.found.empty()) {
      EXPECT_EQ(found, c.found) << c.what;
    } else {
      EXPECT_EQ(found.rfind(base.string(), 0), std::string::npos) << c.what << ": " << found;
      EXPECT_TRUE(found.ends_with(std::string("/") + c.manual + "/index.html")) << c.what << ": " << found;
    }
  }
}

TEST(HelpFolders, TheOrderAndTheMessageNameEveryFolderTried) {
  const std::vector<std::string> folders = ManualFolders("brennick", "/opt/vorn/bin", "/srv/manuals");
  ASSERT_GE(folders.size(), 4u);
  EXPECT_EQ(folders[0], "/srv/manuals/brennick");
  EXPECT_EQ(folders[1], "/opt/vorn/bin/../share/vorn/help/brennick");
  EXPECT_EQ(folders[2], "/opt/vorn/bin/../../data/help/brennick");
  EXPECT_EQ(folders.back(), std::string(VORN_SOURCE_DIR) + "/data/help/brennick");
  // An empty variable counts as unset; no folder twice.
  const std::vector<std::string> plain = ManualFolders("vornscreen", "/opt/vorn/bin", "");
  EXPECT_EQ(plain.front(), "/opt/vorn/bin/../share/vorn/help/vornscreen");
  for (size_t i = 0; i < plain.size(); ++i)
    for (size_t j = i + 1; j < plain.size(); ++j) EXPECT_NE(plain[i], plain[j]);

  const std::vector<std::string> nowhere = {"/nonexistent/a", "/nonexistent/b"};
  EXPECT_EQ(FindManualPage(nowhere, "index.html"), "");
  const std::string text = vorn::ManualNotFoundText("The manual", "index.html", nowhere);
  EXPECT_NE(text.find("index.html"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  /nonexistent/a\n  /nonexistent/b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("VORN_HELP"), std::string::npos) << text;
  // A folder named like the page is no page.
  vorn_test::TempFolder root("help-dirs");
  fs::create_directories(fs::path(root.Path()) / "brennick/index.html");
  EXPECT_EQ(FindManualPage({root.Path() + "/brennick"}, "index.html"), "");
}

}  // namespace
