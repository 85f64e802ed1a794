#include "index/textbase/word_tree.h"

#include <random>
#include <set>

#include "common/word_tree_fill.h"
#include "format/little_endian.h"
#include "textbase_test_support.h"

namespace vorn::textbase {
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;
using format::GetU16;

TEST(WordCodes, HashAndBucketOfUnsignedBytes) {
  struct Case {
    std::string word;
    uint32_t hash;
    unsigned bucket;
    unsigned subtree;
  };
  const Case cases[] = {
      {"a", 0x61, 97, 1},
      {"ab", 0xA0, 160, 17},
      {"the", 0x165, 100, 4},                    // 357 mod 257
      {"\xe9", 0xE9, 233, 1},                    // a byte above 127 counts unsigned
      {std::string(17, 'a'), 0x41FFDF, 225, 9},  // only the low 16 bits pick the bucket
      {"caf\xc3\xa9", 0x58F, 138, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordHash(c.word), c.hash) << c.word;
    EXPECT_EQ(WordBucket(c.word), c.bucket) << c.word;
    EXPECT_EQ(WordSubtree(c.word), c.subtree) << c.word;
  }
  EXPECT_EQ(WithField(0x1C800082u, 126), 0x1CFE0082u);
  EXPECT_EQ(CodeBucket(0x1CFE0082u), 57u);
  EXPECT_EQ(CodeField(0x1CFE0082u), 126u);
  EXPECT_EQ(CodeNumber(0x1CFE0082u), 130u);
}

class WordTreeTest : public TextbaseTest {};

TEST_F(WordTreeTest, NodesLinksAndFileMatchTheFixture) {
  WordTree tree(*m_files);
  EXPECT_EQ(tree.AddWordToTree("cat"), (57u << 23) | 130);  // first word of a bucket: offset 130
  EXPECT_EQ(tree.AddWordToTree("cid"), (57u << 23) | 138);
  EXPECT_EQ(tree.AddWordToTree("cado"), (57u << 23) | 146);
  EXPECT_EQ(tree.AddWordToTree("cat"), (57u << 23) | 130);  // met again: the same code
  EXPECT_EQ(tree.AddWordToTree(""), 0u);
  EXPECT_EQ(tree.AddWordToTree(std::string(257, 'x')), 0u);
  EXPECT_EQ(tree.Find("cado"), (57u << 23) | 146);
  EXPECT_EQ(tree.Find("cad"), 0u);
  EXPECT_EQ(tree.DistinctWords(), 3u);
  tree.WriteWordTree();
  EXPECT_TRUE(SameBytes(LoadFixture("wordtree.hex"), ReadFile(FileCode(kRowWordTree))));
}

TEST_F(WordTreeTest, ManyWordsKeepDistinctStableCodesAndNodesStayInSegments) {
  WordTree tree(*m_files);
  std::mt19937 rng(7);
  std::map<std::string, uint32_t> codes;
  for (int i = 0; i < 100000; ++i) {
    std::string w;
    const int len = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) w.push_back(static_cast<char>('a' + rng() % 26));
    const uint32_t code = tree.AddWordToTree(w);
    ASSERT_NE(code, 0u);
    auto [it, inserted] = codes.emplace(w, code);
    EXPECT_EQ(it->second, code) << w;
  }
  std::set<uint32_t> distinct;
  for (const auto& [w, code] : codes) {
    EXPECT_TRUE(distinct.insert(code).second);
    EXPECT_EQ(CodeBucket(code), WordBucket(w));
    // The node lies whole inside one 2048-byte segment.
    const uint32_t off = CodeNumber(code);
    EXPECT_EQ(off / kBlockBytes, (off + w.size() + 4) / kBlockBytes) << w;
    const auto& space = tree.NodeSpace(CodeBucket(code));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(space.data() + off + 4)), w);
  }
  EXPECT_EQ(tree.DistinctWords(), codes.size());
  EXPECT_GE(tree.MaxSegments(), 2);
}

// A full bucket turns new words away, each counted once, and never wraps
// an offset; what was stored stays found.
TEST_F(WordTreeTest, AFullBucketLeavesOutNewWordsAndCountsEachOnce) {
  WordTree tree(*m_files);
  const std::vector<std::string> words = vorn_test::OneBucketWords(6000);
  size_t stored = 0;
  for (const std::string& w : words) {
    if (tree.AddWordToTree(w) != 0) ++stored;
  }
  ASSERT_LT(stored, words.size());
  // Every word is eight letters: the bucket takes a prefix of them.
  // 13-byte nodes: 147 fit in the first segment after the roots, 157 in each
  // of the 31 others.
  EXPECT_EQ(stored, 147u + 31u * 157u);
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(tree.Find(words[i]) != 0, i < stored) << i;
  EXPECT_LE(GetU16(tree.NodeSpace(0).data()), kNodeSpaceLimit - 1);
  EXPECT_EQ(tree.MaxSegments(), 32);

  // Met again, a word left out is neither stored nor counted again.
  EXPECT_EQ(tree.AddWordToTree(words.back()), 0u);
  const LeftOutWords& out = tree.LeftOut();
  EXPECT_EQ(out.words, words.size() - stored);
  EXPECT_EQ(out.expressions, 0u);
  EXPECT_EQ(out.perBucket[0], words.size() - stored);
  ASSERT_EQ(out.firstWords.size(), 5u);
  EXPECT_EQ(out.firstWords[0], words[stored]);
  // Other buckets still take words.
  EXPECT_NE(tree.AddWordToTree("cat"), 0u);

  const std::string summary = tree.LeftOutSummary();
  EXPECT_EQ(summary.rfind("Overflow: addword_newword bucket is full.", 0), 0u) << summary;
  for (const std::string& part : {std::to_string(out.words) + " words and 0 section expressions were left out",
                                  "Full buckets: 1 of 257, most turned away by 0 (" + std::to_string(out.words) +
                                      " left out).",
                                  "First words left out: \"" + words[stored] + "\", \"" + words[stored + 1] + "\""}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\nin: " << summary;
  }
  EXPECT_EQ(summary.find('\n'), summary.size() - 1);  // one line

  tree.WriteWordTree();  // the file is whole: every block of the bucket written
  EXPECT_EQ(ReadFile(FileCode(kRowWordTree)).size(), (1u + 32u + 1u) * kBlockBytes);
}

// Short expressions (that a query can name) stop at kExpressionRoomEnd, long
// ones already at kLongExpressionRoomEnd; words go on to the bucket's end.
TEST_F(WordTreeTest, ExpressionsLeaveTheLastPartOfABucketToWords) {
  WordTree tree(*m_files);
  auto add = [&](const std::vector<std::string>& paragraphs) {
    uint32_t stored = 0;
    for (const std::string& p : paragraphs) {
      const std::string expression = vorn_test::ExpressionOf(p);
      EXPECT_EQ(WordBucket(expression), 0u);
      stored += tree.AddWordToTree(expression, WordKind::kExpression) != 0;
    }
    return stored;
  };
  auto used = [&] { return static_cast<uint32_t>(GetU16(tree.NodeSpace(0).data())); };

  const std::vector<std::string> longOnes = vorn_test::OneBucketParagraphs(600);
  ASSERT_GT(vorn_test::ExpressionOf(longOnes[0]).size(), format::kTableSection1Lengths);
  const uint32_t longStored = add(longOnes);
  EXPECT_LT(longStored, 600u);
  EXPECT_LE(used(), kLongExpressionRoomEnd);
  EXPECT_GT(used(), kLongExpressionRoomEnd - 200);  // filled up to about the line

  const std::vector<std::string> shortOnes = vorn_test::OneBucketParagraphs(1000, 0, false);
  ASSERT_LE(vorn_test::ExpressionOf(shortOnes.back()).size(), format::kTableSection1Lengths);
  const uint32_t shortStored = add(shortOnes);
  EXPECT_LT(shortStored, 1000u);
  EXPECT_LE(used(), kExpressionRoomEnd);
  EXPECT_GT(used(), kExpressionRoomEnd - 100);
  EXPECT_EQ(tree.DistinctExpressions(), longStored + shortStored);
  EXPECT_EQ(tree.LeftOut().expressions, 1600 - longStored - shortStored);

  size_t wordsStored = 0;
  for (const std::string& w : vorn_test::OneBucketWords(2000)) wordsStored += tree.AddWordToTree(w) != 0;
  EXPECT_GT(wordsStored, (kNodeSpaceLimit - kExpressionRoomEnd) / 13 - 10);
  EXPECT_EQ(tree.DistinctWords(), longStored + shortStored + wordsStored);
  EXPECT_EQ(tree.LeftOut().words, 2000 - wordsStored);
  EXPECT_NE(tree.LeftOutSummary().find("words and " + std::to_string(1600 - longStored - shortStored) +
                                       " section expressions were left out"),
            std::string::npos)
      << tree.LeftOutSummary();
}

}  // namespace
}  // namespace vorn::textbase
