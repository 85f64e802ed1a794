/*
 * Checks that a file code, made of a table row and an optional number, gives the right path under
 * a root folder, and that row and number can be read back from it.
 */
#include "index/textbase/file_table.h"

#include <gtest/gtest.h>

namespace vorn::textbase {
namespace {

TEST(FileTable, PathsFollowTheTable) {
  struct Case {
    uint32_t code;
    const char* path;
  };
  // The row decides how the number is written: sort 17 becomes hexadecimal 0011, while numb 12
  // stays decimal 0012.
  const Case cases[] = {
      {FileCode(kRowWordTree), "/db/x/WORDS/WORDTREE.TBX"},
      {FileCode(kRowText, 1), "/db/x/TEXT/TEXT0001.TBX"},
      {FileCode(kRowPreload), "/db/x/PRELOAD/PRELOAD.TBX"},
      {FileCode(kRowFullList), "/db/x/FULLLIST.WRK"},
      {FileCode(kRowWordTextPart, 3), "/db/x/INDEX/WRDTXT03.TBX"},
      {FileCode(kRowSort, 17), "/db/x/INDEX/SORT0011.TBX"},
      {FileCode(kRowEntry, 2), "/db/x/TEXT/ENTRY002.TBX"},
      {FileCode(kRowInv, 7), "/db/x/INDEX/INV00007.TBX"},
      {FileCode(kRowWildcardPart, 0x1c), "/db/x/WORDS/WILDCRD1c.TBX"},
      {FileCode(kRowNumb, 12), "/db/x/INDEX/NUMB0012.TBX"},
      {FileCode(kRowDict, 5), "/db/x/WORDS/DICT0005.TBX"},
      {FileCode(kRowDocDict), "/db/x/TEXT/DICT.TBX"},
      {FileCode(kRowSntcHead), "/db/x/INDEX/SNTCHEAD.TBX"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildTextbasePath("/db/x", c.code), c.path);
    // A root that ends in a slash gives the same paths.
    EXPECT_EQ(BuildTextbasePath("/db/x//", c.code), c.path);
  }
}

TEST(FileTable, CodesCarryRowAndNumber) {
  const uint32_t code = FileCode(kRowSort, 0x11);
  // The top bit is set, the next seven hold the row (0x1B, 27) and the low bits the number.
  EXPECT_EQ(code, 0x9B000011u);
  EXPECT_EQ(RowOf(code), kRowSort);
  EXPECT_EQ(NumberOf(code), 0x11);
  EXPECT_EQ(kFileTable.size(), 45u);
  // Rows run from 0 to 44, so 45 is the first without a path.
  EXPECT_EQ(RelativePathOf(0x80000000u | (45u << 24)), "");
}

}  // namespace
}  // namespace vorn::textbase
