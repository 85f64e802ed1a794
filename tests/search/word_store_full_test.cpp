// A textbase whose word store filled up: one word-tree bucket overfilled by
// one-page section expressions and words, and a few words met later on
// several pages. The update succeeds, the textbase opens and reads as
// whole, the words met on most pages are all found, the first one-page
// words are found, the rest find nothing (never a wrong document, never an
// error) and are listed as left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/word_tree_fill.h"
#include "format/left_out_list.h"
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
    // The one-page values come first and fill the bucket; the words of
    // several pages come after it is full.
    std::string full = "[body]\n";
    for (const std::string& p : Paragraphs()) full += p + "\n\n";
    full += vorn_test::Joined(std::vector<std::string>(Words().begin(), Words().begin() + kOnePageWords)) + "\n";
    WriteFile(s_dir + "/docs/full.txt", full);
    const std::string common =
        vorn_test::Joined(std::vector<std::string>(Words().begin() + kOnePageWords, Words().end()));
    for (int i = 1; i <= 3; ++i) WriteFile(s_dir + "/docs/many" + std::to_string(i) + ".txt", "[body]\n" + common + "\n");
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
    static const std::vector<std::string> words = vorn_test::OneBucketWords(kOnePageWords + kCommonWords);
    return words;
  }
  static constexpr size_t kOnePageWords = 6000;
  // The one-page words kept: all but those the list names.
  static size_t KeptOnePageWords() {
    const std::optional<format::LeftOutList> list =
        format::DecodeLeftOutList(ReadFile(s_dir + "/index/" + format::kLeftOutListPath));
    return list ? kOnePageWords - list->total : 0;
  }
  static constexpr size_t kCommonWords = 400;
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
  ASSERT_EQ(m_names.size(), 5u);
  const size_t summary = s_log.find("Overflow: addword_newword bucket is full.");
  ASSERT_NE(summary, std::string::npos) << s_log;
  EXPECT_EQ(s_log.find("Overflow", summary + 1), std::string::npos);
  EXPECT_NE(s_log.find("section expressions were left out"), std::string::npos);
  EXPECT_NE(s_log.find("Words left out with the most pages: \"" + Words()[KeptOnePageWords()] + "\" (1 page)"),
            std::string::npos)
      << s_log;
}

// Every word of several pages is found on each of them; of the one-page
// words the first met are found, every later one finds nothing.
TEST_F(WordStoreFullTest, TheWordsOfMostPagesAreAllKept) {
  const std::vector<std::string>& words = Words();
  for (size_t i = kOnePageWords; i < words.size(); i += 7) EXPECT_EQ(Search(words[i]), "many1 many2 many3") << words[i];
  EXPECT_EQ(Search(words.back()), "many1 many2 many3");
  size_t found = 0;
  bool gap = false;
  for (size_t i = 0; i < kOnePageWords; i += 25) {
    const std::string answer = Search(words[i]);
    if (answer == "full") {
      EXPECT_FALSE(gap) << words[i] << " found after a word that was not";
      ++found;
    } else {
      EXPECT_EQ(answer, "") << words[i];
      gap = true;
    }
  }
  // 5014 eight-letter words fill a bucket: the common ones and the first
  // one-page ones (a few of the paragraphs' words share the bucket).
  EXPECT_EQ(found, (KeptOnePageWords() + 24) / 25);
  EXPECT_LE(KeptOnePageWords(), 5014 - kCommonWords);
  EXPECT_GT(KeptOnePageWords(), 5014 - kCommonWords - 100);
  EXPECT_TRUE(gap);
  EXPECT_EQ(Search("fox"), "plain");
  EXPECT_EQ(Search("barge"), "full");
}

// A word was left out of the bucket: no expression of it is kept.
TEST_F(WordStoreFullTest, ExpressionsGiveWayToWords) {
  EXPECT_EQ(Search("\"" + Paragraphs().front() + "\""), "");
  EXPECT_EQ(Search("\"The quick brown fox.\""), "plain");
}

// The textbase's list of left-out words names the one-page words that
// were left out, most pages first, and no word that was kept.
TEST_F(WordStoreFullTest, TheLeftOutWordsAreListed) {
  const std::optional<format::LeftOutList> list =
      format::DecodeLeftOutList(ReadFile(s_dir + "/index/" + format::kLeftOutListPath));
  ASSERT_TRUE(list.has_value());
  const size_t kept = KeptOnePageWords();
  ASSERT_EQ(list->entries.size(), kOnePageWords - kept);
  EXPECT_EQ(list->entries.front().word, Words()[kept]);
  EXPECT_EQ(list->entries.back().word, Words()[kOnePageWords - 1]);
  for (const format::LeftOutEntry& entry : list->entries) EXPECT_EQ(entry.pages, 1u) << entry.word;
}

}  // namespace
}  // namespace vorn::search::test::word_store_full
