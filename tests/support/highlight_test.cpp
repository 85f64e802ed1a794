// Highlight requests: whole documents, first words, the passage around the
// first hit, sections held by the query, and freeing what is not written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "doc_handler_test_util.h"
#include "pieces_parser.h"
#include "support/handler/highlight_wrapper.h"

namespace {

using doc_handler_test::g_liveSections;
using doc_handler_test::PiecesParser;

// Marks the words in its set; holds the sections of the given indexes (in
// the order MarkSection saw them) until ResetMarking.
class FakeQuery : public VornHitMarker {
 public:
  explicit FakeQuery(std::set<std::string> hits, std::set<int> hold = {})
      : hits_(std::move(hits)), hold_(std::move(hold)) {}
  void MarkSection(VornSection* section, const CVornFieldList&) override {
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      if (hits_.count(word->GetStriptWord())) word->Mark();
    }
    if (hold_.count(calls_++)) {
      section->Lock();
      held_.push_back(section);
    }
  }
  void ResetMarking() override {
    ++resets_;
    for (VornSection* section : held_) section->UnLock();
    held_.clear();
  }
  int calls_ = 0;
  int resets_ = 0;

 private:
  std::set<std::string> hits_;
  std::set<int> hold_;
  std::vector<VornSection*> held_;
};

// Words w0 w1 ... in sections of the given sizes, joined by '|'.
std::string Words(const std::vector<int>& sizes) {
  std::string text;
  int n = 0;
  for (int size : sizes) {
    if (!text.empty()) text += '|';
    for (int i = 0; i < size; ++i) text += (i ? " w" : "w") + std::to_string(n++);
  }
  return text;
}

std::vector<std::string> CollectedWords(VornHighlightWrapper& request) {
  std::vector<std::string> words;
  VornSection& section = request.GetSection();
  for (VornWord* word = section.GetFirstWord(); word != nullptr; word = section.GetNextWord(word))
    words.push_back(word->GetText());
  return words;
}

class HighlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_liveSections = 0;
    parser_.SetOutput(parser_.CreateOutput());
  }
  void TearDown() override {
    request_.ResetCollection();
    EXPECT_EQ(g_liveSections, 0);
  }
  void Run(VornHighlightWrapper::HighlightType type, int words, const std::string& text) {
    request_.SetType(type);
    request_.SetWordsNumber(words);
    parser_.SetHighlightWrapper(&request_);
    EXPECT_EQ(parser_.Parse(text.c_str()), 1);
  }

  PiecesParser parser_{nullptr, PiecesParser::kHighlightPrint};
  VornHighlightWrapper request_;
};

TEST_F(HighlightTest, WholeDocumentWithoutAQueryWritesEverySectionUnmarked) {
  Run(VornHighlightWrapper::kWholeDocument, 0, "one two|three|four");
  EXPECT_STREQ(parser_.GetOutput()->GetOutputBuffer(), "one twothreefour");
  EXPECT_EQ(request_.GetHighlightNumber(), 0);
}

TEST_F(HighlightTest, WholeDocumentMarksHitsAndEndsTheQuerysRun) {
  FakeQuery query({"w1"}, {0});
  request_.SetSearch(&query);
  Run(VornHighlightWrapper::kWholeDocument, 0, Words({2, 2}));
  // The held first section kept the second one waiting until the end.
  EXPECT_STREQ(parser_.GetOutput()->GetOutputBuffer(), "w0 w1w2 w3");
  EXPECT_EQ(query.calls_, 2);
  EXPECT_EQ(query.resets_, 1);
}

TEST_F(HighlightTest, FirstWordsStopAtTheSectionThatReachesNAndAreCutToN) {
  FakeQuery query({"w0"});
  request_.SetSearch(&query);
  Run(VornHighlightWrapper::kFirstWords, 10, Words({4, 4, 4, 4}));
  EXPECT_EQ(parser_.seen_.size(), 3u);  // the fourth section was never made
  const std::vector<std::string> words = CollectedWords(request_);
  ASSERT_EQ(words.size(), 10u);
  EXPECT_EQ(words.back(), "w9");
  EXPECT_EQ(query.calls_, 0);  // first words are not marked
  EXPECT_EQ(query.resets_, 0);
  EXPECT_STREQ(parser_.GetOutput()->GetOutputBuffer(), "");
  EXPECT_EQ(request_.EnoughWords(), 0);
}

TEST_F(HighlightTest, APassageKeepsTheFirstHitHalfwayIn) {
  struct Case {
    const char* hit;
    std::string first, last;
    int hitAt;
  } cases[] = {
      {"w30", "w25", "w34", 5},  // N / 2 words before the hit
      {"w3", "w0", "w9", 3},     // too near the start to move it there
      {"w38", "w33", "w39", 5},  // the text ends first: the passage is shorter
  };
  for (const Case& c : cases) {
    FakeQuery query({c.hit});
    request_.ResetCollection();
    request_.SetSearch(&query);
    Run(VornHighlightWrapper::kFirstHitPassage, 10, Words({10, 10, 10, 10}));
    const std::vector<std::string> words = CollectedWords(request_);
    ASSERT_FALSE(words.empty()) << c.hit;
    EXPECT_EQ(words.front(), c.first) << c.hit;
    EXPECT_EQ(words.back(), c.last) << c.hit;
    EXPECT_LE(words.size(), 10u);
    EXPECT_EQ(request_.GetSection().GetFirstMarked(), c.hitAt) << c.hit;
    EXPECT_EQ(query.resets_, 1);
  }
}

TEST_F(HighlightTest, APassageWithoutHitsIsTheFirstNWords) {
  FakeQuery query({"none"});
  request_.SetSearch(&query);
  Run(VornHighlightWrapper::kFirstHitPassage, 10, Words({4, 10, 10}));
  const std::vector<std::string> words = CollectedWords(request_);
  ASSERT_EQ(words.size(), 10u);
  EXPECT_EQ(words.front(), "w0");
  EXPECT_EQ(words.back(), "w9");
  EXPECT_EQ(request_.GetSection().GetFirstMarked(), -1);
}

// However far the first hit lies, the collection holds no more than the
// first N words, the last N / 2 read and the section in hand; its work
// grows with the sections read, not with their square.
TEST_F(HighlightTest, APassageFarIntoTheTextKeepsABoundedCollection) {
  for (const int sections : {100, 400}) {
    SCOPED_TRACE(sections);
    request_.ResetCollection();
    parser_.seen_.clear();
    const std::string hit = "w" + std::to_string(sections * 10 - 3);
    FakeQuery query({hit});
    request_.SetSearch(&query);
    Run(VornHighlightWrapper::kFirstHitPassage, 10, Words(std::vector<int>(static_cast<std::size_t>(sections), 10)));
    const std::vector<std::string> words = CollectedWords(request_);
    ASSERT_EQ(words.size(), 8u);  // the text ends two words after the hit
    EXPECT_EQ(words.front(), "w" + std::to_string(sections * 10 - 8));
    EXPECT_EQ(request_.GetSection().GetFirstMarked(), 5);
    EXPECT_LE(request_.GetWork(), static_cast<std::uint64_t>(sections) * 60u);
  }
}

// The window a passage keeps while no hit is found gives the passage that
// gathering every section up to the hit and cutting it gives: hits at the
// very start and end, many small sections, sections without words (blank,
// punctuation), one long section before the hit, punctuation before the
// first word kept, held sections, no hit, an odd and an even N, and
// sections joined without a blank (which may join words).
TEST_F(HighlightTest, TheWindowGivesThePassageOfThePlainCollection) {
  std::string small;
  for (int i = 0; i < 60; ++i) small += (i ? "|" : "") + std::string("s") + std::to_string(i);
  std::string wordless = "a0 a1|";
  for (int i = 0; i < 40; ++i) wordless += i % 2 ? ", |" : "  |";
  wordless += "(a2 a3) a4|...|hit a5";
  struct Case {
    const char* name;
    std::string text;
    std::string hit;
    int wanted;
    std::set<int> hold;
    int addSpace;
  } cases[] = {
      {"first word", Words({5, 5, 5}), "w0", 10, {}, 1},
      {"last word", Words({10, 10, 10}), "w29", 10, {}, 1},
      {"last word, odd N", Words({10, 10, 10}), "w29", 11, {}, 1},
      {"small sections", small, "s57", 10, {}, 1},
      {"wordless sections", wordless, "hit", 10, {}, 1},
      {"wordless sections, short", wordless, "a4", 3, {}, 1},
      {"punctuation before the first word kept", "x0 x1 x2|(y0|y1) y2 y3|y4 hit", "hit", 6, {}, 1},
      {"punctuation N / 2 words before the hit", "x0 x1|(y0 y1 y2|hit", "hit", 6, {}, 1},
      {"one long section", Words({300, 2}), "w301", 10, {}, 1},
      {"a long section then small ones", Words({300, 1, 1, 1, 1}), "w303", 10, {}, 1},
      {"held sections", Words({2, 2, 2, 2, 2, 2, 2, 2}), "w13", 6, {1, 3, 4}, 1},
      {"no hit", Words({4, 4, 4, 4}), "none", 10, {}, 1},
      {"no blank between sections", "ab|cd|ef gh|ij|kl|mn op|qr", "op", 4, {}, 0},
  };
  for (const Case& c : cases) {
    std::string passage[2];
    int firstMarked[2];
    for (const int windowed : {1, 0}) {
      FakeQuery query({c.hit}, c.hold);
      request_.ResetCollection();
      request_.SetSearch(&query);
      request_.SetAddSpace(c.addSpace);
      request_.SetWindowed(windowed);
      Run(VornHighlightWrapper::kFirstHitPassage, c.wanted, c.text);
      passage[windowed] = request_.GetSection().GetRawContents();
      firstMarked[windowed] = request_.GetSection().GetFirstMarked();
    }
    EXPECT_EQ(passage[1], passage[0]) << c.name;
    EXPECT_EQ(firstMarked[1], firstMarked[0]) << c.name;
    EXPECT_FALSE(passage[1].empty()) << c.name;
  }
  request_.SetAddSpace(1);
  request_.SetWindowed(1);
}

// A query that holds a section and never lets it go keeps the text behind
// it waiting; past the bound the request has enough and the parse stops.
TEST_F(HighlightTest, TextWaitingBehindAHeldSectionIsBounded) {
  FakeQuery query({"none"}, {0});
  request_.SetSearch(&query);
  const std::string word(1000, 'x');
  std::string text = "w0";
  for (int i = 0; i < 3000; ++i) text += "|" + word;  // about 3 MB behind the held section
  Run(VornHighlightWrapper::kFirstHitPassage, 10, text);
  EXPECT_LT(parser_.seen_.size(), 1200u);
  EXPECT_GT(parser_.seen_.size(), 1000u);
  EXPECT_EQ(CollectedWords(request_).front(), "w0");
}

TEST_F(HighlightTest, HeldSectionsWaitAndJoinInOrder) {
  // The query holds the second section; the third (with the hit) queues
  // behind it; the end of the request collects them in document order.
  FakeQuery query({"w5"}, {1});
  request_.SetSearch(&query);
  Run(VornHighlightWrapper::kFirstHitPassage, 4, Words({2, 2, 2, 2}));
  EXPECT_EQ(parser_.seen_.size(), 3u);
  EXPECT_EQ(CollectedWords(request_), (std::vector<std::string>{"w3", "w4", "w5"}));
  EXPECT_EQ(request_.GetSection().GetFirstMarked(), 2);
}

TEST_F(HighlightTest, NoWordsWantedStopsAtOnce) {
  for (int wanted : {0, -3}) {
    request_.ResetCollection();
    parser_.seen_.clear();
    Run(VornHighlightWrapper::kFirstWords, wanted, Words({3, 3}));
    EXPECT_EQ(parser_.seen_.size(), 1u);
    EXPECT_TRUE(CollectedWords(request_).empty());
    Run(VornHighlightWrapper::kFirstHitPassage, wanted, Words({3, 3}));
    EXPECT_TRUE(CollectedWords(request_).empty());
  }
}

TEST_F(HighlightTest, SectionsThatAreNotWrittenAreFreed) {
  // No output at all.
  parser_.DeleteOutput();
  Run(VornHighlightWrapper::kWholeDocument, 0, "a|b");
  EXPECT_EQ(g_liveSections, 0);

  // Not printed, one of them held by the query until its run ends.
  PiecesParser quiet(nullptr, PiecesParser::kHighlightNoPrint);
  FakeQuery query({"a"}, {0});
  VornHighlightWrapper request;
  request.SetSearch(&query);
  quiet.SetHighlightWrapper(&request);
  quiet.Parse("a|b");
  EXPECT_EQ(g_liveSections, 0);
}

TEST_F(HighlightTest, ResetCollectionPreparesTheNextDocument) {
  Run(VornHighlightWrapper::kFirstWords, 2, Words({3}));
  EXPECT_FALSE(request_.GetContents().empty());
  request_.ResetCollection();
  EXPECT_TRUE(request_.GetContents().empty());
  EXPECT_EQ(request_.GetHighlightNumber(), 0);
  EXPECT_EQ(request_.GetWordsNumber(), 2);  // the request itself stays
}

TEST(HighlightRequestTest, DefaultsOfANewRequest) {
  VornHighlightWrapper request;
  EXPECT_EQ(request.GetType(), VornHighlightWrapper::kWholeDocument);
  EXPECT_EQ(request.GetResno(), "0");
  EXPECT_EQ(request.GetDocno(), "0");
  EXPECT_EQ(request.GetMaxdocno(), "0");
  EXPECT_EQ(request.GetAddSpace(), 1);
  EXPECT_EQ(request.IsWriteTags(), 1);
  EXPECT_EQ(request.NeedArrayOfFields(), 1);
  EXPECT_EQ(request.GetSearch(), nullptr);
}

}  // namespace
