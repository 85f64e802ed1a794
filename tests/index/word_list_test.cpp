/*
 * Checks the word list in both directions: records written one by one and read back, and a list
 * built by scanning the text lists together with the word tree. The list can go to a file or to an
 * image in memory, and the tests require the same bytes from both. Writers are closed before their
 * output is read, and the scan needs the text lists closed and the tree written beforehand.
 */
#include "index/textbase/word_list.h"

#include "index/textbase/text_list.h"
#include "index/textbase/word_tree.h"
#include "textbase_test_support.h"

namespace vorn::textbase {
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class WordListTest : public TextbaseTest {};

TEST_F(WordListTest, RecordsMatchTheFixture) {
  WordListWriter out(*m_files);
  // Each pair is a field number and the number of texts, so cat stands in 2 texts of field 1.
  const WordListField cat[] = {{1, 2}};
  const WordListField dog[] = {{0, 1}, {126, 1}};
  // The writer takes the code as given: this one names bucket 1, number 130, although the word
  // tree would put cat in bucket 57.
  out.Add(0x00800082, cat, "cat");
  out.Add(0x00800090, dog, "dog");
  out.Close();
  EXPECT_TRUE(SameBytes(LoadFixture("wordlist.hex"), ReadFile(FileCode(kRowWordList))));
}

// Written to the file or kept in memory, the same bytes; read back from
// either, the same records, however many blocks they fill.
TEST_F(WordListTest, RecordsNeverCrossABlock) {
  std::vector<WordListRecord> written;
  WordListImage image;
  {
    WordListWriter out(*m_files);
    WordListWriter kept(*m_files, &image);
    for (uint32_t i = 0; i < 500; ++i) {
      WordListRecord r;
      // From i = 257 on the buckets start again at 0, so these codes do not rise throughout. Word
      // lengths of 1 to 40 and 1 to 5 fields vary the record size, so blocks fill up at different
      // points.
      r.code = (i % 257) << 23 | (130 + i);
      r.word = std::string(1 + i % 40, static_cast<char>('a' + i % 26));
      for (uint32_t f = 0; f < 1 + i % 5; ++f) r.fields.push_back({static_cast<uint8_t>(f), i + f});
      out.Add(r.code, r.fields, r.word);
      kept.Add(r.code, r.fields, r.word);
      written.push_back(r);
    }
    out.Close();
    kept.Close();
  }
  EXPECT_EQ(image, ReadFile(FileCode(kRowWordList)));
  EXPECT_GT(image.size(), 4 * kWordListBlock);
  // A null source makes the reader use the file.
  const WordListImage* const sources[] = {nullptr, &image};
  for (const WordListImage* source : sources) {
    WordListReader in(*m_files, source);
    ASSERT_TRUE(in.Open());
    EXPECT_EQ(in.Count(), 500u);
    // The second pass begins after Next has returned false, so Rewind must also work from the end
    // of the list.
    for (int pass = 0; pass < 2; ++pass) {
      WordListRecord r;
      for (const WordListRecord& w : written) {
        ASSERT_TRUE(in.Next(r));
        EXPECT_EQ(r.code, w.code);
        EXPECT_EQ(r.word, w.word);
        ASSERT_EQ(r.fields.size(), w.fields.size());
        for (size_t f = 0; f < r.fields.size(); ++f) EXPECT_EQ(r.fields[f].texts, w.fields[f].texts);
      }
      EXPECT_FALSE(in.Next(r));
      in.Rewind();
    }
  }
}

TEST_F(WordListTest, ScanJoinsTheTextListsWithTheWordTree) {
  WordTree tree(*m_files);
  const uint32_t cat = tree.AddWordToTree("cat");
  const uint32_t dog = tree.AddWordToTree("dog");
  const uint32_t cid = tree.AddWordToTree("cid");  // same bucket as cat
  tree.WriteWordTree();
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> lists = {
      {WithField(cat, 1), {1, 2}},
      {WithField(cid, 1), {3}},
      {WithField(cat, 126), {1, 2}},
      {WithField(cid, 126), {3}},
      {WithField(dog, 0), {}},
      {WithField(dog, 126), {}},
  };
  // Indexes 4 and 5 are the two dog lists only until the sort below, so they have to be filled
  // first.
  for (uint32_t t = 1; t <= 5000; ++t) lists[4].second.push_back(t * 20);  // continued records
  lists[5].second = lists[4].second;
  // The field lies above the number in a key, so the order is cat/1, cid/1, cat/126, cid/126. The
  // lists of one word are not neighbours, and the scan has to gather them across the bucket.
  std::sort(lists.begin(), lists.end());
  TextListWriter writer = TextListWriter::ForWords(*m_files, false);
  for (const auto& [key, texts] : lists) writer.AddList(key, texts);
  writer.Close();

  ASSERT_TRUE(ScanWordList(*m_files));
  // Kept in memory, the same bytes; read from there with no file left.
  WordListImage image;
  ASSERT_TRUE(ScanWordList(*m_files, &image));
  EXPECT_EQ(image, ReadFile(FileCode(kRowWordList)));
  m_files->Delete(FileCode(kRowWordList));
  WordListReader in(*m_files, &image);
  ASSERT_TRUE(in.Open());
  std::map<std::string, WordListRecord> got;
  WordListRecord r;
  // Starting at 0 and demanding a strict rise also rules out a zero code and a word listed twice.
  uint32_t last = 0;
  while (in.Next(r)) {
    EXPECT_GT(r.code, last);  // word-code order
    last = r.code;
    got[r.word] = r;
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got["cat"].code, cat);
  ASSERT_EQ(got["cat"].fields.size(), 2u);
  EXPECT_EQ(got["cat"].fields[0].field, 1);
  EXPECT_EQ(got["cat"].fields[0].texts, 2u);
  EXPECT_EQ(got["cat"].fields[1].field, 126);
  EXPECT_EQ(got["dog"].fields[0].field, 0);
  EXPECT_EQ(got["dog"].fields[0].texts, 5000u);  // summed over its continued records
  EXPECT_EQ(got["cid"].fields[0].texts, 1u);
}

TEST_F(WordListTest, MissingInputs) {
  // Both inputs are absent here, yet only false comes back: a missing text list ends the scan
  // before the tree matters. Once the text list exists, a missing tree is fatal.
  EXPECT_FALSE(ScanWordList(*m_files));
  EXPECT_TRUE(m_sink.Saw("Unable to open wordtext file as input"));
  TextListWriter writer = TextListWriter::ForWords(*m_files, false);
  writer.Add(0x00800082, 1);
  writer.Close();
  EXPECT_THROW(ScanWordList(*m_files), TextbaseFatal);
  EXPECT_TRUE(m_sink.Saw("Unable to open wordtree file as input"));
}

}  // namespace
}  // namespace vorn::textbase
