/*
 * Checks the preload file, which gathers counts and the heads of other textbase files into one.
 * Each test first writes some source files through their own writers, then calls WritePreloadFile
 * and compares the result with a fixture or with the source file itself.
 */
#include "index/textbase/preload.h"

#include "index/textbase/text_list.h"
#include "index/textbase/text_store.h"
#include "index/textbase/word_tree.h"
#include "textbase_test_support.h"

namespace vorn::textbase {
namespace {

using test::LoadFixture;
using test::SameBytes;
using test::TextbaseTest;

class PreloadTest : public TextbaseTest {};

TEST_F(PreloadTest, HeaderAndHeadsMatchTheFixture) {
  TextNumbers numbers(*m_files);
  for (int i = 0; i < 3; ++i) numbers.NewTextNumber();
  numbers.NewTextNumber(0xFFFF);
  HeaderStore headers(*m_files);
  headers.AddTextHeader("one", 3, 1);
  headers.Close();
  // The header and list writers are closed before the preload file is built, since it draws on
  // what they wrote.
  TextListWriter lists = TextListWriter::ForWords(*m_files, false);
  lists.Add(0x00800082, 1);
  lists.Close();
  WritePreloadFile(*m_files, false);
  EXPECT_TRUE(SameBytes(LoadFixture("preload.hex"), ReadFile(FileCode(kRowPreload))));
}

TEST_F(PreloadTest, CopiesTheWordTreeHeadAndMarksScrambling) {
  WordTree tree(*m_files);
  tree.AddWordToTree("cat");
  tree.WriteWordTree();
  WritePreloadFile(*m_files, true);
  const auto preload = ReadFile(FileCode(kRowPreload));
  const auto tree_bytes = ReadFile(FileCode(kRowWordTree));
  // Stops the test here if the file is short, as the comparison below would read past its end.
  ASSERT_GE(preload.size(), kPreloadHeaderBytes + kWordTreeHeadBytes);
  // Byte 13 carries the flag passed as true above.
  EXPECT_EQ(preload[13], 1);
  EXPECT_TRUE(std::equal(tree_bytes.begin(), tree_bytes.begin() + kWordTreeHeadBytes,
                         preload.begin() + kPreloadHeaderBytes));
  // Without TEXTNO, WORDTEXT and HEADER: zero counts and minimal heads.
  EXPECT_EQ(preload[260], 0);
  const auto lengths = PreloadHeadLengths(*m_files);
  EXPECT_EQ(lengths[static_cast<size_t>(PreloadHead::WordText)], 2u);
  EXPECT_EQ(lengths[static_cast<size_t>(PreloadHead::Header)], 2u);
}

}  // namespace
}  // namespace vorn::textbase
