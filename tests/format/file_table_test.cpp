#include "format/file_table.h"

#include <gtest/gtest.h>

#include <set>

namespace vorn::format {
namespace {

TEST(FileTable, PathsFollowTheTable) {
  struct Case {
    uint32_t code;
    const char* path;
  };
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
    EXPECT_EQ(TextbasePath("/db/x", c.code), c.path);
    // A root that ends in slashes gives the same paths.
    EXPECT_EQ(TextbasePath("/db/x//", c.code), c.path);
    // Without a root, the path relative to it.
    EXPECT_EQ("/db/x/" + TextbasePath("", c.code), c.path);
  }
  EXPECT_EQ(TextbasePath("/", FileCode(kRowHeader)), "/TEXT/HEADER.TBX");
}

TEST(FileTable, CodesCarryRowAndNumber) {
  const uint32_t code = FileCode(kRowSort, 0x11);
  EXPECT_EQ(code, 0x1B000011u);
  EXPECT_EQ(RowOf(code), kRowSort);
  EXPECT_EQ(NumberOf(code), 0x11);
  // The number keeps its 16 bits; the row never spills into it.
  EXPECT_EQ(NumberOf(FileCode(kRowNumb, 0x12345)), 0x2345);
  EXPECT_EQ(RowOf(FileCode(kRowNumb, 0x12345)), kRowNumb);
}

TEST(FileTable, RowsOutsideTheTableHaveNoPath) {
  EXPECT_EQ(kFileTable.size(), 45u);
  for (uint32_t row : {45u, 63u}) {
    EXPECT_EQ(FileNameOf(row << 24), "");
    EXPECT_EQ(RelativePathOf(row << 24), "");
    EXPECT_EQ(TextbasePath("/db", row << 24), "");
  }
}

// Two rows never share a path, so no writer can overwrite another's file.
TEST(FileTable, EveryRowHasItsOwnPath) {
  std::set<std::string> paths;
  for (int row = 0; row < kFileRowCount; ++row) {
    EXPECT_TRUE(paths.insert(RelativePathOf(FileCode(static_cast<FileRow>(row), 1))).second) << row;
    const std::string ext = kFileTable[static_cast<size_t>(row)].ext;
    EXPECT_TRUE(ext == "TBX" || ext == "WRK") << row;
    // Work files lie in the root, textbase files in a folder.
    EXPECT_EQ(ext == "WRK", std::string(kFileTable[static_cast<size_t>(row)].folder).empty()) << row;
  }
}

}  // namespace
}  // namespace vorn::format
