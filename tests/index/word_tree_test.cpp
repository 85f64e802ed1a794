#include "index/textbase/word_tree.h"

#include <map>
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

// Extra values (pieces, joined words) give way to words: a bucket filled
// with extras first, on more pages, keeps every word met later and leaves
// out extras only; a value met as an extra and then as a word is a word.
// The summary counts the extras apart and gives no advice to split.
TEST_F(WordTreeTest, ExtraValuesGiveWayToWords) {
  WordTree tree(*m_files);
  const std::vector<std::string> values = vorn_test::OneBucketWords(6000);
  const std::size_t extras = 4000;
  std::vector<uint32_t> codes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const WordKind kind = i < extras ? WordKind::kExtra : WordKind::kWord;
    // The extras on two pages each, the words on one.
    codes.push_back(tree.AddWordToTree(values[i], kind, 1));
    if (kind == WordKind::kExtra) tree.AddWordToTree(values[i], kind, 2);
  }
  // The first extra is a word of a later page too.
  tree.AddWordToTree(values[0], WordKind::kWord, 3);
  ASSERT_TRUE(tree.Settle());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == 0 || i >= extras) {
      EXPECT_NE(tree.Translate(codes[i]), 0u) << i;
    }
    EXPECT_EQ(tree.Translate(codes[i]), tree.Find(values[i])) << i;
  }
  const LeftOutWords& out = tree.LeftOut();
  EXPECT_EQ(out.words, 0u);
  const std::size_t stored = 147u + 31u * 157u;
  EXPECT_EQ(out.extras, values.size() - stored);
  EXPECT_TRUE(out.mostPages.empty());
  const std::string summary = tree.LeftOutSummary();
  EXPECT_NE(summary.find(std::to_string(out.extras) + " pieces of words and words joined across tags gave way first"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("No word a search can name was lost."), std::string::npos) << summary;
  EXPECT_EQ(summary.find("split"), std::string::npos) << summary;
}

// A full bucket makes new words wait; with every word on as many pages, the
// first met are kept, each value left out is counted once, no offset wraps.
TEST_F(WordTreeTest, AFullBucketKeepsTheFirstWordsAmongEquals) {
  WordTree tree(*m_files);
  const std::vector<std::string> words = vorn_test::OneBucketWords(6000);
  std::vector<uint32_t> codes;
  for (const std::string& w : words) codes.push_back(tree.AddWordToTree(w, WordKind::kWord, 1));
  // Met again, a waiting word keeps its waiting code.
  EXPECT_EQ(tree.AddWordToTree(words.back(), WordKind::kWord, 1), codes.back());
  EXPECT_TRUE(WordTree::IsWaitingCode(codes.back()));
  ASSERT_TRUE(tree.Settle());
  // 13-byte nodes: 147 fit in the first segment after the roots, 157 in each
  // of the 31 others.
  const size_t stored = 147u + 31u * 157u;
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(tree.Find(words[i]) != 0, i < stored) << i;
    EXPECT_EQ(tree.Translate(codes[i]), tree.Find(words[i])) << i;
  }
  EXPECT_LE(GetU16(tree.NodeSpace(0).data()), kNodeSpaceLimit - 1);
  EXPECT_EQ(tree.MaxSegments(), 32);
  EXPECT_EQ(tree.DistinctWords(), stored);

  const LeftOutWords& out = tree.LeftOut();
  EXPECT_EQ(out.words, words.size() - stored);
  EXPECT_EQ(out.expressions, 0u);
  EXPECT_EQ(out.perBucket[0], words.size() - stored);
  ASSERT_EQ(out.mostPages.size(), words.size() - stored);
  EXPECT_EQ(out.mostPages[0].word, words[stored]);
  EXPECT_EQ(out.mostPages[0].pages, 1u);

  const std::string summary = tree.LeftOutSummary();
  // Plain words first; the indexer's own name for the event last.
  EXPECT_EQ(summary.rfind("The word store of this textbase is full: ", 0), 0u) << summary;
  EXPECT_NE(summary.find("split the documents into several projects. (Overflow: addword_newword bucket is full.)\n"),
            std::string::npos)
      << summary;
  for (const std::string& part : {std::to_string(out.words) + " words and 0 section expressions were left out",
                                  "Full buckets: 1 of 257, most turned away by 0 (" + std::to_string(out.words) +
                                      " left out).",
                                  "Words left out with the most pages: \"" + words[stored] + "\" (1 page), \"" +
                                      words[stored + 1] + "\" (1 page)"}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\nin: " << summary;
  }
  EXPECT_EQ(summary.find('\n'), summary.size() - 1);  // one line

  tree.WriteWordTree();  // the file is whole: every block of the bucket written
  EXPECT_EQ(ReadFile(FileCode(kRowWordTree)).size(), (1u + 32u) * kBlockBytes);
}

// The store filled by many one-page values, words and expressions, met
// first; a few words met later on many pages take their place: every word
// met on more pages than a value left out is kept, expressions give way
// first, and the codes handed out translate to the final ones (field bits
// kept) or to 0.
TEST_F(WordTreeTest, WordsOnManyPagesTakeThePlaceOfOnePageValues) {
  WordTree tree(*m_files);
  const std::vector<std::string> words = vorn_test::OneBucketWords(6000);
  const std::vector<std::string> paragraphs = vorn_test::OneBucketParagraphs(300, 0, false);
  std::map<std::string, uint32_t> codes;
  uint32_t page = 0;
  for (const std::string& p : paragraphs) {
    codes[vorn_test::ExpressionOf(p)] = tree.AddWordToTree(vorn_test::ExpressionOf(p), WordKind::kExpression, ++page);
  }
  const size_t rare = 5200;
  for (size_t i = 0; i < rare; ++i) codes[words[i]] = tree.AddWordToTree(words[i], WordKind::kWord, ++page);
  // Other buckets are left as they are.
  const uint32_t cat = tree.AddWordToTree("cat", WordKind::kWord, 1);
  // The common words come last, each on 2 to 40 pages.
  for (size_t i = rare; i < words.size(); ++i) {
    const uint32_t pages = 2 + static_cast<uint32_t>(i % 39);
    for (uint32_t k = 0; k < pages; ++k) codes[words[i]] = tree.AddWordToTree(words[i], WordKind::kWord, ++page);
  }
  ASSERT_TRUE(WordTree::IsWaitingCode(codes[words.back()]));
  ASSERT_TRUE(tree.Settle());

  for (size_t i = rare; i < words.size(); ++i) EXPECT_NE(tree.Find(words[i]), 0u) << words[i];
  size_t rareKept = 0;
  for (size_t i = 0; i < rare; ++i) rareKept += tree.Find(words[i]) != 0;
  // 5014 eight-letter words fill a bucket (147 after the roots, 157 in each
  // of the 31 other segments): the common ones and the first rare ones.
  EXPECT_EQ(rareKept, 5014u - (words.size() - rare));
  // The one-page words kept are the first met.
  for (size_t i = 0; i < rare; ++i) EXPECT_EQ(tree.Find(words[i]) != 0, i < rareKept) << i;
  // A word left out: no expression is kept in its bucket.
  EXPECT_EQ(tree.DistinctExpressions(), 0u);
  EXPECT_EQ(tree.LeftOut().expressions, paragraphs.size());
  EXPECT_EQ(tree.LeftOut().words, rare - rareKept);
  for (const LeftOutWord& w : tree.LeftOut().mostPages) EXPECT_EQ(w.pages, 1u) << w.word;

  EXPECT_EQ(tree.Translate(cat), cat);
  EXPECT_EQ(tree.Translate(WithField(cat, 9)), WithField(cat, 9));
  for (const auto& [value, code] : codes) {
    const uint32_t final = tree.Find(value);
    EXPECT_EQ(tree.Translate(code), final) << value;
    EXPECT_EQ(tree.Translate(WithField(code, 126)), final == 0 ? 0u : WithField(final, 126)) << value;
  }
  EXPECT_NE(tree.LeftOutSummary().find("section expressions were left out"), std::string::npos);
}

// Words longer than a query can name keep their nodes while there is room
// (each word takes its place in the text) and give way before any word a
// query can name when the bucket is full.
TEST_F(WordTreeTest, WordsNoQueryCanNameGiveWayFirst) {
  WordTree tree(*m_files);
  const std::string longest(format::kTableSection1Lengths, 'q');
  const std::vector<std::string> longOnes = {longest + "q", longest + "qq", longest + "qqq"};
  std::map<std::string, uint32_t> codes;
  uint32_t page = 0;
  for (const std::string& w : longOnes) {
    for (int k = 0; k < 5; ++k) codes[w] = tree.AddWordToTree(w, WordKind::kWord, ++page);
    EXPECT_FALSE(WordTree::IsWaitingCode(codes[w]));
  }
  EXPECT_EQ(tree.UnsearchableWords(), 3u);
  EXPECT_EQ(tree.UnsearchableBytes(), (62u + 5u) + (63u + 5u) + (64u + 5u));
  // The long words' buckets filled with one-page words.
  for (const std::string& w : longOnes) {
    for (const std::string& filler : vorn_test::OneBucketWords(5100, WordBucket(w))) {
      codes[filler] = tree.AddWordToTree(filler, WordKind::kWord, ++page);
    }
  }
  ASSERT_TRUE(tree.Settle());
  for (const std::string& w : longOnes) EXPECT_EQ(tree.Find(w), 0u) << w;
  EXPECT_EQ(tree.UnsearchableWords(), 0u);
  EXPECT_EQ(tree.UnsearchableBytes(), 0u);
  for (const auto& [value, code] : codes) EXPECT_EQ(tree.Translate(code), tree.Find(value)) << value;
  // The summary counts them apart and names only words a reader could search.
  const LeftOutWords& out = tree.LeftOut();
  EXPECT_EQ(out.longValues, 3u);
  for (const LeftOutWord& w : out.mostPages) EXPECT_LE(w.word.size(), format::kTableSection1Lengths) << w.word;
  const std::string summary = tree.LeftOutSummary();
  EXPECT_NE(summary.find("3 values longer than a query can name were not kept"), std::string::npos) << summary;
  EXPECT_EQ(summary.find(longest), std::string::npos) << summary;
  EXPECT_EQ(summary.find("No word a search can name was lost."), std::string::npos) << summary;
}

// Expressions stop at their share of a bucket while words go on; when the
// words need the room, the expressions give it back.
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

  // Words fill the last part, then wait; settled, they are all kept and
  // the expressions take what is left of their share.
  const std::vector<std::string> words = vorn_test::OneBucketWords(2000);
  size_t wordsPlaced = 0;
  for (const std::string& w : words) wordsPlaced += !WordTree::IsWaitingCode(tree.AddWordToTree(w));
  EXPECT_GT(wordsPlaced, (kNodeSpaceLimit - kExpressionRoomEnd) / 13 - 10);
  EXPECT_LT(wordsPlaced, words.size());
  ASSERT_TRUE(tree.Settle());
  for (const std::string& w : words) EXPECT_NE(tree.Find(w), 0u) << w;
  EXPECT_EQ(tree.LeftOut().words, 0u);
  const uint32_t expressionsKept = tree.DistinctExpressions();
  EXPECT_LT(expressionsKept, longStored + shortStored);
  EXPECT_GT(expressionsKept, 0u);
  EXPECT_EQ(tree.DistinctWords(), expressionsKept + words.size());
  EXPECT_EQ(tree.LeftOut().expressions, 1600 - expressionsKept);
  EXPECT_NE(tree.LeftOutSummary().find("0 words and " + std::to_string(1600 - expressionsKept) +
                                       " section expressions were left out"),
            std::string::npos)
      << tree.LeftOutSummary();
  EXPECT_NE(tree.LeftOutSummary().find("No word a search can name was lost."), std::string::npos);
}

}  // namespace
}  // namespace vorn::textbase
