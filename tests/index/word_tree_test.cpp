#include "index/textbase/word_tree.h"

#include <random>
#include <set>

#include "textbase_test_support.h"

namespace vorn::textbase {
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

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

TEST_F(WordTreeTest, AFullBucketEndsTheRunNamingTheLimit) {
  WordTree tree(*m_files);
  std::mt19937 rng(11);
  bool threw = false;
  // Words that all fall into bucket 0 until its 64 KB node space is full.
  for (int i = 0; i < 2000000 && !threw; ++i) {
    std::string w(12, 'a');
    for (char& c : w) c = static_cast<char>('a' + rng() % 26);
    if (WordBucket(w) != 0) continue;
    try {
      tree.AddWordToTree(w);
    } catch (const TextbaseFatal& e) {
      threw = true;
      EXPECT_EQ(e.RunCode(), 1);
    }
  }
  ASSERT_TRUE(threw);
  EXPECT_TRUE(m_sink.Saw("Overflow: addword_newword bucket is full."));
  EXPECT_TRUE(m_sink.Saw("65535 bytes of node space"));
}

}  // namespace
}  // namespace vorn::textbase
