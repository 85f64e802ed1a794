// Installing a finished textbase over the one searches use: all or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "index/textbase_install.h"
#include "indexer_test_util.h"

namespace {

using indexer_test::ReadFile;
using indexer_test::WriteFile;
namespace fs = std::filesystem;

class TextbaseInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = indexer_test::MakeTempFolder("install");
    ASSERT_FALSE(m_dir.empty());
    // The old textbase, with a project file beside it.
    WriteFile(Target("TEXT/TEXT0000.TBX"), "old text");
    WriteFile(Target("INDEX/WORDTEXT.TBX"), "old lists");
    WriteFile(Target("INDEX/SORT0003.TBX"), "old sort");
    WriteFile(Target("proj.cfg"), "project");
    // The new one.
    WriteFile(Source("TEXT/TEXT0000.TBX"), "new text");
    WriteFile(Source("INDEX/WORDTEXT.TBX"), "new lists");
    WriteFile(Source("WORDS/DICT0001.TBX"), "new dictionary");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Target(const std::string& rel) const { return m_dir + "/index/" + rel; }
  std::string Source(const std::string& rel) const { return m_dir + "/build/" + rel; }

  std::string m_dir;
};

TEST_F(TextbaseInstallTest, ListsOnlyTheFilesOfTheTextbaseFolders) {
  EXPECT_EQ(vorn::index::ListTextbaseFiles(m_dir + "/index"),
            (std::vector<std::string>{"INDEX/SORT0003.TBX", "INDEX/WORDTEXT.TBX", "TEXT/TEXT0000.TBX"}));
}

TEST_F(TextbaseInstallTest, CopiedInstallReplacesTheOldTextbaseAndEmptiesTheSource) {
  std::string error;
  ASSERT_TRUE(vorn::index::InstallTextbase(m_dir + "/build", m_dir + "/index", false, error)) << error;
  EXPECT_EQ(ReadFile(Target("TEXT/TEXT0000.TBX")), "new text");
  EXPECT_EQ(ReadFile(Target("WORDS/DICT0001.TBX")), "new dictionary");
  EXPECT_FALSE(fs::exists(Target("INDEX/SORT0003.TBX")));  // not in the new textbase
  EXPECT_EQ(ReadFile(Target("proj.cfg")), "project");      // not a textbase file
  EXPECT_TRUE(vorn::index::ListTextbaseFiles(m_dir + "/build").empty());
  EXPECT_FALSE(fs::exists(Target(".vorn-install")));
  EXPECT_FALSE(fs::exists(Target(".vorn-replaced")));
}

TEST_F(TextbaseInstallTest, MovedInstallRenamesTheBuiltFiles) {
  std::string error;
  ASSERT_TRUE(vorn::index::InstallTextbase(m_dir + "/build", m_dir + "/index", true, error)) << error;
  EXPECT_EQ(ReadFile(Target("INDEX/WORDTEXT.TBX")), "new lists");
  EXPECT_FALSE(fs::exists(Source("INDEX/WORDTEXT.TBX")));
}

TEST_F(TextbaseInstallTest, AFailedInstallLeavesTheOldTextbaseWhole) {
  // WORDS is a file in the target, so DICT0001 cannot be placed; TEXT and
  // INDEX come first in the order of the swap and must be put back.
  WriteFile(Target("WORDS"), "in the way");
  for (bool move : {false, true}) {
    std::string error;
    EXPECT_FALSE(vorn::index::InstallTextbase(m_dir + "/build", m_dir + "/index", move, error));
    EXPECT_NE(error.find("WORDS"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(Target("TEXT/TEXT0000.TBX")), "old text");
    EXPECT_EQ(ReadFile(Target("INDEX/WORDTEXT.TBX")), "old lists");
    EXPECT_EQ(ReadFile(Target("INDEX/SORT0003.TBX")), "old sort");
    EXPECT_EQ(ReadFile(Source("INDEX/WORDTEXT.TBX")), "new lists");  // the build stays
    EXPECT_FALSE(fs::exists(Target(".vorn-install")));
    EXPECT_FALSE(fs::exists(Target(".vorn-replaced")));
  }
}

}  // namespace
