// A textbase whose word store filled up: one word-tree bucket overfilled by
// section expressions and words. The update succeeds, the textbase opens and
// reads as whole, the words the bucket took are found, and what it left out
// finds nothing (never a wrong document, never an error).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/word_tree_fill.h"
#include "search/query_textbase_util.h"

namespace vorn::search::test::word_store_full {
namespace {

using namespace vorn::query_test;

constexpr int16_t kDb = 7;
constexpr int kBody = 1;

class WordStoreFullTest : public TextbaseSuiteTest<kDb> {
 protected:
  static void SetUpTestSuite() {
    UseTestRegistry();
    s_dir = MakeTempFolder("word-store-full");
    ASSERT_FALSE(s_dir.empty());
    const std::string cfg = PlainTextProject(s_dir, "WordStoreFull")
                                .Field(0, "All Fields", "EXPRESSIONS")
                                .Field(kBody, "Body", "PROXIMITY,EXPRESSIONS,WILDCARD", {"<text><body>"}, "INDEX=0\n")
                                .Title(kBody, 60)
                                .Write();
    // The expressions come first and stop at their share of the bucket; the
    // words take the rest of it, then are left out.
    std::string full = "[body]\n";
    for (const std::string& p : Paragraphs()) full += p + "\n\n";
    full += vorn_test::Joined(Words()) + "\n";
    WriteFile(s_dir + "/docs/full.txt", full);
    WriteFile(s_dir + "/docs/plain.txt", "[body]\nThe quick brown fox.\n");
    ASSERT_EQ(RunIndexer(cfg), 1) << ReadFile(s_dir + "/proj.log");
    s_log = ReadFile(s_dir + "/proj.log");
    s_db = query_test::OpenDatabase(cfg, kDb).release();
  }
  void SetUp() override {
    TextbaseSuiteTest::SetUp();
    if (HasFatalFailure()) return;
    m_names = DocumentNames(*s_db);
  }
  static const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = vorn_test::OneBucketWords(6000);
    return words;
  }
  // Short paragraphs, whose expressions a quoted query can name.
  static const std::vector<std::string>& Paragraphs() {
    static const std::vector<std::string> paragraphs = vorn_test::OneBucketParagraphs(2200, 0, false);
    return paragraphs;
  }
  std::string Search(const std::string& query) { return SearchNames(m_parser, query, kBody, kDb, m_names); }

  static inline std::string s_log;
  CVornParseSearch m_parser;
  std::map<uint32_t, std::string> m_names;
};

TEST_F(WordStoreFullTest, TheUpdateSucceedsAndSaysOnceWhatWasLeftOut) {
  ASSERT_EQ(m_names.size(), 2u);
  const size_t summary = s_log.find("Overflow: addword_newword bucket is full.");
  ASSERT_NE(summary, std::string::npos) << s_log;
  EXPECT_EQ(s_log.find("Overflow", summary + 1), std::string::npos);
  EXPECT_NE(s_log.find("section expressions were left out"), std::string::npos);
}

// The bucket takes a first part of the words, in the order met; every word
// of it is found on its page, every later one finds nothing.
TEST_F(WordStoreFullTest, TheWordsTheBucketTookAreFoundAndTheOthersFindNothing) {
  const std::vector<std::string>& words = Words();
  size_t found = 0;
  bool gap = false;
  for (size_t i = 0; i < words.size(); i += 25) {
    const std::string answer = Search(words[i]);
    if (answer == "full") {
      EXPECT_FALSE(gap) << words[i] << " found after a word that was not";
      ++found;
    } else {
      EXPECT_EQ(answer, "") << words[i];
      gap = true;
    }
  }
  // The expressions' share leaves words a quarter of the bucket: over a
  // thousand eight-letter words.
  EXPECT_GE(found * 25, 1000u);
  EXPECT_TRUE(gap);
  EXPECT_EQ(Search("fox"), "plain");
  EXPECT_EQ(Search("barge"), "full");
}

TEST_F(WordStoreFullTest, QuotedSectionsFindTheExpressionsThatWereKept) {
  const std::vector<std::string>& paragraphs = Paragraphs();
  EXPECT_EQ(Search("\"" + paragraphs.front() + "\""), "full");
  EXPECT_EQ(Search("\"" + paragraphs.back() + "\""), "");
  EXPECT_EQ(Search("\"The quick brown fox.\""), "plain");
}

}  // namespace
}  // namespace vorn::search::test::word_store_full
