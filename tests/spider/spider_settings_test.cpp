// Reading a spider definition file: defaults, the server's settings that
// win over the file's, targets and their patterns.
#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "spider/spider_settings.h"

namespace vorn::spider {
namespace {

class SpiderSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

  void Read(const std::string& text, uint32_t serverTimeout = 0, uint32_t serverThreads = 0) {
    const std::string path = m_folder.File("test.spd");
    vorn_test::WriteFile(path, text);
    m_targets.clear();
    ReadSpiderDefinition(path, serverTimeout, serverThreads, m_options, m_targets);
  }

  vorn_test::TempFolder m_folder{"spider-settings"};
  SpiderOptions m_options;
  std::vector<std::unique_ptr<CSpiderTarget>> m_targets;
};

TEST_F(SpiderSettingsTest, MissingKeysTakeTheirDefaults) {
  Read("[Global]\nBase Directory=/tmp/x\n");
  EXPECT_EQ(m_options.baseDirectory, "/tmp/x");
  EXPECT_EQ(m_options.images, 0);
  EXPECT_EQ(m_options.quitOnError, 1);
  EXPECT_EQ(m_options.robotsTxt, 0);
  EXPECT_EQ(m_options.timeoutMinutes, 5);
  EXPECT_EQ(m_options.retries, 1);
  EXPECT_EQ(m_options.maxThreads, 10);
  EXPECT_EQ(m_options.maxFiles, 0);
  EXPECT_TRUE(m_targets.empty());
}

TEST_F(SpiderSettingsTest, ATargetWithoutRootUrlIsSkippedAndTheNextOneRead) {
  Read("[Global]\nBase Directory=/b\nTargets=2\n[Target1]\nDepth=3\n"
       "[Target2]\nRoot URL=www.example.invalid/docs/index.html\nSubtree Only=YES\n"
       "Include=*.html;;*.htm\nExclude=*/old/*\nExclude Domains=*.invalid\nUsername=reader\nPassword=pw\n");
  ASSERT_EQ(m_targets.size(), 1u);
  const CSpiderTarget& target = *m_targets[0];
  EXPECT_EQ(target.rootUrl.GetScheme(), "http");
  EXPECT_EQ(target.rootUrl.GetServerName(), "www.example.invalid");
  EXPECT_EQ(target.subtreePath, "/docs/");
  EXPECT_EQ(target.include, (std::vector<std::string>{"*.html", "*.htm"}));
  EXPECT_EQ(target.exclude, (std::vector<std::string>{"*/old/*"}));
  EXPECT_EQ(target.excludeDomains, (std::vector<std::string>{"*.invalid"}));
  EXPECT_EQ(target.rootUrl.GetUsername(), "reader");
  EXPECT_EQ(target.rootUrl.GetPassword(), "pw");
  EXPECT_EQ(target.depth, 0);
}

TEST_F(SpiderSettingsTest, TextOnlyTurnsImagesOff) {
  Read("[Global]\nImages=YES\nText Only=YES\n");
  EXPECT_EQ(m_options.images, 0);
  EXPECT_EQ(m_options.textOnly, 1);
}

TEST_F(SpiderSettingsTest, TheServerSettingsWinOverTheFile) {
  const std::string file = "[Internet Options]\nTimeout (minutes)=7\n[Limitations]\nMax Threads=20\n";
  Read(file, 0, 4);
  EXPECT_EQ(m_options.maxThreads, 4);
  EXPECT_EQ(m_options.timeoutMinutes, 7);
  Read(file, 2, 0);
  EXPECT_EQ(m_options.maxThreads, 20);
  EXPECT_EQ(m_options.timeoutMinutes, 2);
}

TEST_F(SpiderSettingsTest, ThreadCountsAreDefaultedAndCapped) {
  const struct {
    uint32_t server;
    int32_t file;
    int32_t expected;
  } cases[] = {{0, 0, 10}, {0, -5, 10}, {0, 1, 1}, {0, 64, 64}, {0, 1000, 64}, {4, 1000, 4}, {4000000000u, 0, 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(EffectiveThreads(c.server, c.file), c.expected) << c.server << " " << c.file;
  }
}

TEST_F(SpiderSettingsTest, AHugeTargetCountReadsOnlyTheSectionsThere) {
  Read("[Global]\nBase Directory=/b\nTargets=2147483647\n[Target1]\nRoot URL=http://a.invalid/\n");
  EXPECT_EQ(m_targets.size(), 1u);
}

TEST(SplitPatternsTest, EmptyPiecesAreDropped) {
  EXPECT_EQ(SplitPatterns(""), std::vector<std::string>{});
  EXPECT_EQ(SplitPatterns(";;"), std::vector<std::string>{});
  EXPECT_EQ(SplitPatterns("a;;b;"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vorn::spider
