// Document titles made from field contents: layout, shares, building,
// joining and splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project/document_title.h"
#include "support/project/field_defs.h"
#include "support/fields_test_util.h"
#include "support/text/sections.h"

using fields_test::FieldFixture;
using fields_test::Scratch;
using fields_test::WriteFile;

namespace {

// Wraps the text in a section that lives only for this call and passes back what AddToTitle
// returns: the number of characters the title item grew by, its separator included, or 0 when
// nothing was taken.
int Add(CVornFileINI& ini, int fieldno, const std::string& text) {
  VornSection section(nullptr, text);
  return ini.AddToTitle(fieldno, &section);
}

std::vector<int> Percentages(const CVornFileINI& ini) {
  std::vector<int> shares;
  for (int i = 0; i < ini.GetTitleItemCount(); ++i) shares.push_back(ini.GetTitleItem(i)->GetPercentage());
  return shares;
}

}  // namespace

TEST(TitleLayout, SharesOfTheTitleWidth) {
  struct Case {
    int titleLength;
    std::vector<int> lengths;
    std::vector<int> shares;
  };
  // A fixed item's share is length * 100 / title length, and a flexible item (length 0) gets the
  // width the fixed ones leave. With 100 and {40, 0, 20} that is 100 - 60 = 40. Without a flexible
  // item the divisor is the sum of the lengths, so {30, 10} gives 30 * 100 / 40 = 75.
  const Case cases[] = {
      {100, {40, 0, 20}, {40, 40, 20}},
      {100, {30, 10}, {75, 25}},  // no flexible item: shares of the sum
      {3, {1, 0}, {33, 66}},      // integer shares, truncated
      {50, {60, 0}, {120, 0}},    // fixed items wider than the title leave nothing
  };
  for (const Case& c : cases) {
    CVornFileINI ini;
    ini.SetMaxTitleLength(c.titleLength);
    for (size_t i = 0; i < c.lengths.size(); ++i) ini.AddTitleItem(new VornTitleItem(static_cast<int>(i) + 1, c.lengths[i]));
    EXPECT_EQ(Percentages(ini), c.shares) << c.titleLength;
  }

  CVornFileINI loaded;
  loaded.Load(FieldFixture("fields.ini"));  // 120: items 0, 10, 30
  // The flexible item has 120 - 10 - 30 = 80 characters, so 80 * 100 / 120 = 66. Each share is
  // truncated by itself, so the three add up to 99, not 100.
  EXPECT_EQ(Percentages(loaded), (std::vector<int>{66, 8, 25}));
}

TEST(TitleLayout, LoadingSkipsIncompleteItemsAndStopsAtASecondFlexibleOne) {
  Scratch scratch;
  // Item 2 has no field number and is passed over. Item 4 is the second one with length 0 and ends
  // the loading, so the complete item 5 is not read either.
  WriteFile(scratch.File("t.ini"),
           "[Titles]\nItems=5\n"
           "[Title Item 1]\nField=1\nMax. Length=0\n"
           "[Title Item 2]\nMax. Length=5\n"
           "[Title Item 3]\nField=3\nMax. Length=7\nAdd Once=yes\n"
           "[Title Item 4]\nField=4\nMax. Length=0\n"
           "[Title Item 5]\nField=5\nMax. Length=9\n");
  CVornFileINI ini;
  ini.Load(scratch.File("t.ini"));
  ASSERT_EQ(ini.GetTitleItemCount(), 2);
  EXPECT_EQ(ini.GetTitleItem(0)->GetFieldno(), 1);
  // The skipped item leaves no gap: positions count the items kept, not the section numbers.
  EXPECT_EQ(ini.GetTitleItem(1)->GetFieldno(), 3);
  EXPECT_EQ(ini.GetTitleItem(1)->IsAddOnce(), 0);  // only "YES" is yes
  EXPECT_EQ(ini.GetTitleItem(1)->GetSeparator(), "");

  // A corrupt count does not make loading run long.
  WriteFile(scratch.File("big.ini"), "[Titles]\nItems=2147483647\n");
  // Loading again replaces the layout, so the two items from the first file are gone as well.
  ini.Load(scratch.File("big.ini"));
  EXPECT_EQ(ini.GetTitleItemCount(), 0);
}

TEST(DocumentTitle, BuildJoinAndSplit) {
  CVornFileINI ini;
  ini.SetMaxTitleLength(30);
  // The third argument is the add-once flag. The fourth is the text put between pieces added to
  // the same item, separate from the "@" that divides the items of the title.
  ini.AddTitleItem(new VornTitleItem(1, 10, 0, ","));
  ini.AddTitleItem(new VornTitleItem(2, 0));
  ini.AddTitleItem(new VornTitleItem(3, 5, 1));
  ini.ClearTitles();

  // Whole words only, and the text stays below the item's room.
  EXPECT_EQ(Add(ini, 1, "Hello big world"), 9);
  EXPECT_EQ(Add(ini, 1, "again"), 0);  // 10 - 9 - separator leaves no room
  // A single word longer than the room is cut to it.
  EXPECT_EQ(Add(ini, 3, "abcdefgh"), 5);
  EXPECT_EQ(Add(ini, 3, "x"), 0);  // add once
  EXPECT_EQ(ini.GetUsedTitleLength(), 14);
  // The flexible item collects text up to the whole title length of 30: "one two three four five
  // six" has 27 characters, and " seven" would make it 33. It is cut to its final width only when
  // the title is made.
  EXPECT_EQ(Add(ini, 2, "one two three four five six seven"), 27);
  EXPECT_EQ(ini.GetUsedTitleLength(), 14);  // flexible items do not count
  EXPECT_EQ(Add(ini, 9, "no item"), 0);
  EXPECT_EQ(ini.AddToTitle(1, nullptr), 0);

  // The flexible item gets 30 - 2 separators - 14 used = 14 characters.
  const std::string title = ini.MakeTitle();
  // The flexible text is cut by characters here, not by words, so the 14 characters end in a
  // space. The total is 9 + 1 + 14 + 1 + 5 = 30.
  EXPECT_EQ(title, "Hello big@one two three @abcde");
  EXPECT_EQ(title.size(), 30u);

  std::vector<std::string> parts;
  ASSERT_EQ(ini.SplitTitle(title, parts), 1);
  EXPECT_EQ(parts, (std::vector<std::string>{"Hello big", "one two three ", "abcde"}));

  ini.ClearTitles();
  // Empty items keep their separators, so a part's position still tells which item it belongs to.
  EXPECT_EQ(ini.MakeTitle(), "@@");
  EXPECT_EQ(ini.GetUsedTitleLength(), 0);
}

// Titles built apart over one layout (two parsers of one handler): each
// is what the layout's own building gives, and the layout keeps no text.
TEST(DocumentTitle, TitlesBuiltApartOverOneLayout) {
  CVornFileINI ini;
  ini.SetMaxTitleLength(30);
  ini.AddTitleItem(new VornTitleItem(1, 10, 0, ","));
  ini.AddTitleItem(new VornTitleItem(2, 0));
  ini.AddTitleItem(new VornTitleItem(3, 5, 1));
  const std::vector<std::pair<int, std::string>> first = {
      {1, "Hello big world"}, {3, "abcdefgh"}, {3, "x"}, {2, "one two three four five six seven"}, {9, "none"}};
  // Field 2 comes before field 1 here, yet the made title follows the order of the layout's items,
  // not the order of adding.
  const std::vector<std::pair<int, std::string>> second = {{2, "short"}, {1, "a"}, {1, "b"}};

  VornDocumentTitle a;
  VornDocumentTitle b;
  for (const auto& [field, text] : first) {
    VornSection section(nullptr, text);
    a.Add(ini, field, &section);
  }
  for (const auto& [field, text] : second) {
    VornSection section(nullptr, text);
    b.Add(ini, field, &section);
  }
  // The layout's own title must still be empty after both builds; text in it would mean that the
  // two builders share state.
  EXPECT_EQ(ini.MakeTitle(), "@@");

  ini.ClearTitles();
  for (const auto& [field, text] : first) Add(ini, field, text);
  EXPECT_EQ(a.Make(ini), ini.MakeTitle());
  EXPECT_EQ(a.Make(ini), "Hello big@one two three @abcde");
  EXPECT_EQ(b.Make(ini), "a,b@short@");

  a.Clear();
  EXPECT_EQ(a.Make(ini), "@@");
}

TEST(DocumentTitle, ItemSeparatorCountsAsUsedLength) {
  CVornFileINI ini;
  ini.AddTitleItem(new VornTitleItem(1, 20, 0, "; "));
  ini.ClearTitles();
  EXPECT_EQ(Add(ini, 1, "alpha"), 5);
  // The separator is charged to the piece that follows it: 2 for "; " plus 4 for "beta".
  EXPECT_EQ(Add(ini, 1, "beta"), 6);
  EXPECT_EQ(ini.GetTitleItem(0)->GetText(), "alpha; beta");
  EXPECT_EQ(ini.GetUsedTitleLength(), 11);
}

TEST(DocumentTitle, FlexibleItemNeverGetsANegativeLength) {
  CVornFileINI ini;
  ini.SetMaxTitleLength(4);
  ini.SetSeparator("###");
  ini.AddTitleItem(new VornTitleItem(1, 0));
  ini.AddTitleItem(new VornTitleItem(2, 2));
  ini.AddTitleItem(new VornTitleItem(3, 2));
  ini.ClearTitles();
  // The room is the title length of 4, so the single word of 5 characters is cut to "hell".
  EXPECT_EQ(Add(ini, 1, "hello"), 4);
  EXPECT_EQ(Add(ini, 2, "ab"), 2);
  // 4 - 2 * 3 - 2 is below zero: the flexible item gives nothing.
  EXPECT_EQ(ini.MakeTitle(), "###ab###");
}

// Fixed items limit their part on splitting, here to 5 and 3 characters, while the flexible middle
// item takes a part of any length.
TEST(DocumentTitle, SplitTable) {
  CVornFileINI ini;
  ini.AddTitleItem(new VornTitleItem(1, 5));
  ini.AddTitleItem(new VornTitleItem(2, 0));
  ini.AddTitleItem(new VornTitleItem(3, 3));
  struct Case {
    const char* title;
    int result;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"A@B", 1, {"A", "B", ""}},
      {"A@B@C@D", 1, {"A", "B", "C@D"}},  // the rest after the last needed separator
      {"", 1, {"", "", ""}},
      {"toolong@B@C", 0, {}},
      {"A@B@long", 0, {}},
  };
  for (const Case& c : cases) {
    // The old entry shows that a successful split replaces the vector's contents instead of
    // appending to them.
    std::vector<std::string> parts{"stale"};
    EXPECT_EQ(ini.SplitTitle(c.title, parts), c.result) << c.title;
    if (c.result) {
      EXPECT_EQ(parts, c.parts) << c.title;
    }
  }

  std::vector<std::string> parts;
  ini.SetSeparator("");
  // Splitting needs a separator that is not empty and at least one title item; otherwise it
  // returns 0.
  EXPECT_EQ(ini.SplitTitle("A@B", parts), 0);
  CVornFileINI none;
  EXPECT_EQ(none.SplitTitle("A@B", parts), 0);
}

TEST(DocumentTitle, RemovingAFieldRemovesItsTitleItems) {
  CVornFileINI ini;
  ini.AddField(new CVornField("Title", "", 0, 1));
  ini.AddTitleItem(new VornTitleItem(1, 0));
  ini.AddTitleItem(new VornTitleItem(2, 10));
  ini.AddTitleItem(new VornTitleItem(1, 5));
  // Both items of field 1 go, at positions 0 and 2, and the item of field 2 moves up to position
  // 0.
  ini.RemoveField(1);
  ASSERT_EQ(ini.GetTitleItemCount(), 1);
  EXPECT_EQ(ini.GetTitleItem(0)->GetFieldno(), 2);
  // Only an existing position can be set: with one item left, 3 is out of range and the layout
  // stays as it is.
  EXPECT_EQ(ini.SetTitleItem(3, new VornTitleItem(4, 4)), 0);
  EXPECT_EQ(ini.SetTitleItem(0, new VornTitleItem(4, 4)), 1);
  EXPECT_EQ(ini.GetTitlePos(4), 0);
  EXPECT_EQ(ini.RemoveTitleItem(0), 1);
  EXPECT_EQ(ini.GetTitleItemCount(), 0);
}
