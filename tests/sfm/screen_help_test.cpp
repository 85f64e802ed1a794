// The help of a live search screen: the page shipped in data/help, found
// beside the program, at the section of the help number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfm/screen_help.h"

namespace {

using namespace vorn::calvora;

TEST(ScreenHelp, ThePageIsFoundInTheFirstFolderThatHoldsIt) {
  const std::vector<std::string> folders = ScreenHelpFolders("/opt/vorn/bin", "/srv/help");
  EXPECT_EQ(folders.front(), "/srv/help/vornscreen");
  EXPECT_EQ(folders.back(), std::string(VORN_SOURCE_DIR) + "/data/help/vornscreen");
  const std::string shipped = std::string(VORN_SOURCE_DIR) + "/data/help/vornscreen";
  const struct {
    int context;
    const char* fragment;
  } cases[] = {{0, "#help-0"}, {42, "#help-42"}, {-3, "#help-0"}};
  for (const auto& c : cases) {
    const std::string url = ScreenHelpUrl(c.context, {"/nonexistent", shipped});
    ASSERT_EQ(url.rfind("file:///", 0), 0u) << url;
    EXPECT_NE(url.find("/data/help/vornscreen/index.html"), std::string::npos) << url;
    EXPECT_EQ(url.substr(url.find('#')), c.fragment);
  }
  EXPECT_EQ(ScreenHelpUrl(0, {"/nonexistent"}), "");
}

}  // namespace
