// Reading a spider definition file: defaults, the server's settings that
// win over the file's, targets and their patterns.
#include <gtest/gtest.h>

#include <functional>

#include "common/temp_folder.h"
#include "spider/spider_settings.h"

namespace vorn::spider {
namespace {

// Each test writes a small definition file, has it parsed through Read and checks the options,
// targets and messages that come back. The expected strings and numbers are part of the definition
// format: changing a default, a cap or a message wording means changing them here too.
class SpiderSettingsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on to write its
  // definition without a folder.
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

  // A server value of 0 means that the server sets nothing and the file's number counts. Every
  // call writes the same path, so a second Read in one test replaces the first definition.
  void Read(const std::string& text, uint32_t serverTimeout = 0, uint32_t serverThreads = 0) {
    const std::string path = m_folder.File("test.spd");
    vorn_test::WriteFile(path, text);
    // The targets and messages of an earlier Read are dropped here, but m_options is not reset: a
    // test that reads twice relies on the reader setting the option again, as when 4 threads must
    // become 20.
    m_targets.clear();
    m_adjusted.clear();
    ReadSpiderDefinition(path, serverTimeout, serverThreads, m_options, m_targets, &m_adjusted);
  }

  vorn_test::TempFolder m_folder{"spider-settings"};
  SpiderOptions m_options;
  std::vector<std::unique_ptr<CSpiderTarget>> m_targets;
  // One line for each number that was not taken as written, in the form "[Section] Key=read is
  // below 0; used is used".
  std::vector<std::string> m_adjusted;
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

// Targets are numbered sections, and a gap does not end the reading: [Target1] has no Root URL, so
// the single result, at index 0, is [Target2].
TEST_F(SpiderSettingsTest, ATargetWithoutRootUrlIsSkippedAndTheNextOneRead) {
  Read("[Global]\nBase Directory=/b\nTargets=2\n[Target1]\nDepth=3\n"
       "[Target2]\nRoot URL=www.example.invalid/docs/index.html\nSubtree Only=YES\n"
       "Include=*.html;;*.htm\nExclude=*/old/*\nExclude Domains=*.invalid\nUsername=reader\nPassword=pw\n");
  ASSERT_EQ(m_targets.size(), 1u);
  const CSpiderTarget& target = *m_targets[0];
  EXPECT_EQ(target.rootUrl.GetScheme(), "http");
  EXPECT_EQ(target.rootUrl.GetServerName(), "www.example.invalid");
  // The subtree is the folder of the root URL: /docs/index.html loses its file name and leaves
  // /docs/.
  EXPECT_EQ(target.subtreePath, "/docs/");
  EXPECT_EQ(target.include, (std::vector<std::string>{"*.html", "*.htm"}));
  EXPECT_EQ(target.exclude, (std::vector<std::string>{"*/old/*"}));
  EXPECT_EQ(target.excludeDomains, (std::vector<std::string>{"*.invalid"}));
  EXPECT_EQ(target.rootUrl.GetUsername(), "reader");
  EXPECT_EQ(target.rootUrl.GetPassword(), "pw");
  // The Depth=3 of the skipped section must not carry over into the target after it.
  EXPECT_EQ(target.depth, 0);
}

// Images=YES is read as well, yet Text Only overrides it.
TEST_F(SpiderSettingsTest, TextOnlyTurnsImagesOff) {
  Read("[Global]\nImages=YES\nText Only=YES\n");
  EXPECT_EQ(m_options.images, 0);
  EXPECT_EQ(m_options.textOnly, 1);
}

// The two server values work independently: with threads 4 and time-out 0, the threads come from
// the server and the 7 minutes from the file.
TEST_F(SpiderSettingsTest, TheServerSettingsWinOverTheFile) {
  const std::string file = "[Internet Options]\nTimeout (minutes)=7\n[Limitations]\nMax Threads=20\n";
  Read(file, 0, 4);
  EXPECT_EQ(m_options.maxThreads, 4);
  EXPECT_EQ(m_options.timeoutMinutes, 7);
  Read(file, 2, 0);
  EXPECT_EQ(m_options.maxThreads, 20);
  EXPECT_EQ(m_options.timeoutMinutes, 2);
}

// A nonzero server count is taken first, then a positive file count, then the default 10; the
// result is capped at 64. The server's 4000000000 does not fit a signed 32-bit number: converted
// before the cap it would turn negative, so the expected 64 pins down the order.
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

// A number outside what the spider takes is used as the nearest value it
// takes, and said: the value read and the value used.
TEST_F(SpiderSettingsTest, ANumberOutsideItsRangeIsNamedWithTheValueUsed) {
  const std::string head = "[Global]\nBase Directory=/b\nTargets=1\n";
  const std::string target = "[Target1]\nRoot URL=http://a.invalid/\n";
  const struct {
    const char* what;
    // Text put after the common head. A key belongs to the section above it, which is why the
    // depth row adds its line after the target and the other rows put theirs before it.
    std::string file;
    // Compared as a whole, so the order of the messages counts, and an empty list demands silence.
    // Max Threads=0 silently means the default 10, while -3 also gives 10 but is named.
    std::vector<std::string> adjusted;
    // Picks the value to check from the options or the target. The row with six limits sums three
    // of them; its messages cover all six.
    std::function<int64_t(const SpiderOptions&, const CSpiderTarget&)> used;
    int64_t expected;
  } cases[] = {
      {"retries below 0", "[Internet Options]\nRetries=-2\n" + target,
       {"[Internet Options] Retries=-2 is below 0; 0 is used"}, [](auto& o, auto&) { return o.retries; }, 0},
      {"retries at the edge", "[Internet Options]\nRetries=0\n" + target, {},
       [](auto& o, auto&) { return o.retries; }, 0},
      {"many retries are taken", "[Internet Options]\nRetries=100\n" + target, {},
       [](auto& o, auto&) { return o.retries; }, 100},
      {"a time-out below 0", "[Internet Options]\nTimeout (minutes)=-1\n" + target,
       {"[Internet Options] Timeout (minutes)=-1 is below 0; 0 is used"},
       [](auto& o, auto&) { return o.timeoutMinutes; }, 0},
      {"threads above the cap", "[Limitations]\nMax Threads=65\n" + target,
       {"[Limitations] Max Threads=65 is above 64; 64 is used"}, [](auto& o, auto&) { return o.maxThreads; }, 64},
      {"threads at the cap", "[Limitations]\nMax Threads=64\n" + target, {},
       [](auto& o, auto&) { return o.maxThreads; }, 64},
      {"threads 0 are the default", "[Limitations]\nMax Threads=0\n" + target, {},
       [](auto& o, auto&) { return o.maxThreads; }, 10},
      {"threads below 0", "[Limitations]\nMax Threads=-3\n" + target,
       {"[Limitations] Max Threads=-3 is below 0; 10 is used"}, [](auto& o, auto&) { return o.maxThreads; }, 10},
      {"limits below 0",
       "[Limitations]\nMax Disk (Mb)=-1\nMax Time (minutes)=-2\nMax Files=-3\nMin Disk Left (Mb)=-4\n"
       "Max Document Size (Kb)=-5\nMax Redirects=-6\n" + target,
       {"[Limitations] Max Disk (Mb)=-1 is below 0; 0 is used",
        "[Limitations] Max Time (minutes)=-2 is below 0; 0 is used",
        "[Limitations] Max Files=-3 is below 0; 0 is used",
        "[Limitations] Min Disk Left (Mb)=-4 is below 0; 0 is used",
        "[Limitations] Max Document Size (Kb)=-5 is below 0; 0 is used",
        "[Limitations] Max Redirects=-6 is below 0; 0 is used"},
       [](auto& o, auto&) { return o.maxFiles + o.maxDiskMb + o.maxRedirects; }, 0},
      {"a depth below 0", target + "Depth=-1\n", {"[Target1] Depth=-1 is below 0; 0 is used"},
       [](auto&, auto& t) { return t.depth; }, 0},
      {"the largest number", "[Limitations]\nMax Files=2147483647\n" + target, {},
       [](auto& o, auto&) { return o.maxFiles; }, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read(head + c.file);
    // Fatal on purpose, since m_targets[0] is used below.
    ASSERT_EQ(m_targets.size(), 1u);
    EXPECT_EQ(m_adjusted, c.adjusted);
    EXPECT_EQ(c.used(m_options, *m_targets[0]), c.expected);
  }
  // The server's thread count wins: the file's is not used, and not named.
  Read(head + "[Limitations]\nMax Threads=1000\n" + target, 0, 4);
  EXPECT_EQ(m_options.maxThreads, 4);
  EXPECT_TRUE(m_adjusted.empty());
}

// The count is only an upper bound: trying each number up to 2147483647 would take over two
// billion section look-ups for the one target present.
TEST_F(SpiderSettingsTest, AHugeTargetCountReadsOnlyTheSectionsThere) {
  Read("[Global]\nBase Directory=/b\nTargets=2147483647\n[Target1]\nRoot URL=http://a.invalid/\n");
  EXPECT_EQ(m_targets.size(), 1u);
}

// Doubled, leading and trailing semicolons add no empty pattern: "a;;b;" gives a and b, and ";;"
// gives the same empty list as no text at all.
TEST(SplitPatternsTest, EmptyPiecesAreDropped) {
  EXPECT_EQ(SplitPatterns(""), std::vector<std::string>{});
  EXPECT_EQ(SplitPatterns(";;"), std::vector<std::string>{});
  EXPECT_EQ(SplitPatterns("a;;b;"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vorn::spider
