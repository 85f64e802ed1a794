// Field definitions: the file, the rule keywords, numbering, special fields,
// field sets and statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/fields_test_util.h"

using fields_test::FieldFixture;
using fields_test::ReadFile;
using fields_test::Scratch;
using fields_test::WriteFile;

namespace {

// Builds a set from field numbers; Set ignores numbers outside the mask, so such a number would
// simply be absent.
CVornFieldList ListOf(std::initializer_list<int> numbers) {
  CVornFieldList list;
  for (int n : numbers) list.Set(n);
  return list;
}

// Collects the numbers in rising order. A position is the field number plus one, which leaves 0
// free to mean the end: field 0 has position 1. GetNextFieldno moves pos on through its reference.
std::vector<int> Numbers(const CVornFieldList& list) {
  std::vector<int> numbers;
  for (int pos = list.GetStartPosition(); pos != 0;) numbers.push_back(list.GetNextFieldno(pos));
  return numbers;
}

}  // namespace

// ---- CVornFieldList --------------------------------------------------------

TEST(FieldList, BitsIterationAndBytes) {
  // 31 and 32 lie on both sides of a 32-bit boundary, and 124 is the highest valid field number.
  CVornFieldList list = ListOf({0, 31, 32, 100, 124});
  EXPECT_EQ(Numbers(list), (std::vector<int>{0, 31, 32, 100, 124}));
  EXPECT_EQ(list.GetCount(), 5);
  unsigned char bytes[16] = {};
  // Field n is bit n % 8 of byte n / 8. Field 31 is bit 7 of byte 3 (0x80), and field 124 is bit 4
  // of byte 15 (0x10).
  list.CopyBytes(bytes, 16);
  EXPECT_EQ(bytes[0], 0x01);   // field 0
  EXPECT_EQ(bytes[3], 0x80);   // field 31
  EXPECT_EQ(bytes[4], 0x01);   // field 32
  EXPECT_EQ(bytes[15], 0x10);  // field 124

  // All 128 bits are set, but only 0-124 are ever visited.
  CVornFieldList all;
  all.SetAll();
  EXPECT_EQ(all.GetCount(), 125);
  EXPECT_EQ(Numbers(all).back(), 124);
  all.Reset(0);
  // With field 0 gone the first field is 1, whose position is 2.
  EXPECT_EQ(all.GetStartPosition(), 2);

  // The complement of "all but 0" is {0} among the visible fields, so the intersection with {0, 5}
  // leaves 0.
  CVornFieldList none = ~all & ListOf({0, 5});
  EXPECT_EQ(Numbers(none), std::vector<int>{0});
  EXPECT_EQ(Numbers(ListOf({3}) | ListOf({7})), (std::vector<int>{3, 7}));
  EXPECT_TRUE(CVornFieldList().IsEmpty());
  EXPECT_EQ(CVornFieldList().GetStartPosition(), 0);
  int end = 0;
  // A position of 0 is already past the end and yields -1, which can't be mistaken for field 0.
  EXPECT_EQ(list.GetNextFieldno(end), -1);
  // Out-of-range numbers are refused, not written past the mask.
  CVornFieldList bad;
  // -1 and 128 are the nearest numbers on either side of the 128 bits.
  bad.Set(-1);
  bad.Set(128);
  EXPECT_TRUE(bad.IsEmpty());
}

// ---- Rule keywords ---------------------------------------------------------

TEST(FieldRules, KeywordsAreExactAndWrittenInFileOrder) {
  struct Case {
    const char* text;
    std::uint32_t rule;
  };
  // Commas, blanks and tabs all separate words, and empty pieces are skipped. Case matters,
  // unknown words add no bit, and a longer word such as WILDCARDS does not match its beginning.
  // The first row is 0x2 for WILDCARD, 0x100000 for AltSort and 0x800000 for Entry.
  const Case cases[] = {
      {"WILDCARD, AltSort,Entry", 0x900002},
      {"wildcard", 0},
      {"EXPRESSIONS", 0x100},
      {"  Status\tHidden,,IndexOnce ", 0x2000000 | 0x1000000 | 0x4000000},
      {"AddToGeneral,NOTEXT,NOINDEX,BREAKWORDS,DICTIONARY", 0x1 | 0x10 | 0x20 | 0x40 | 0x80},
      {"ATTRIBUTE TAG DATE ID Link NUMFIELD PROXIMITY", 0x20000 | 0x40000 | 0x80000 | 0x200000 | 0x400000 | 0x8 | 0x4},
      {"WILDCARDS,Unknown,", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldRules(c.text), c.rule) << c.text;

  // The output order is a fixed list, not the order of the bits: AltSort (0x100000) comes before
  // PROXIMITY (0x4).
  EXPECT_EQ(FormatFieldRules(0x900002), "WILDCARD,AltSort,Entry");
  // Every keyword, in the order a file lists them; the general bit has none.
  EXPECT_EQ(FormatFieldRules(0xFFFFFFFF),
            "WILDCARD,AltSort,PROXIMITY,NUMFIELD,BREAKWORDS,ATTRIBUTE,TAG,Entry,Link,ID,DATE,"
            "AddToGeneral,NOTEXT,NOINDEX,DICTIONARY,EXPRESSIONS,Hidden,Status,IndexOnce");
  // The mask 0x07FF01FF has 20 bits. Without the general bit 19 remain, one for each keyword in
  // the list above, so nothing else is lost on the way through text.
  EXPECT_EQ(ParseFieldRules(FormatFieldRules(0xFFFFFFFF)), 0xFFFFFFFF & ~FIELDRULE_GENERAL & 0x07FF01FF);
  EXPECT_EQ(FormatFieldRules(FIELDRULE_GENERAL), "");
}

// ---- The file --------------------------------------------------------------

TEST(FieldFile, FixtureRoundTripsByteForByte) {
  Scratch scratch;
  CVornFileINI ini;
  ASSERT_EQ(ini.Load(FieldFixture("fields.ini")), 1);
  ASSERT_EQ(ini.Save(scratch.File("out.ini")), 1);
  // This holds only while the fixture is laid out exactly as Save writes it; a change to key order
  // or spacing in Save needs the fixture changed too.
  EXPECT_EQ(ReadFile(scratch.File("out.ini")), ReadFile(FieldFixture("fields.ini")));
}

TEST(FieldFile, FixtureLoadsEveryKey) {
  CVornFileINI ini;
  ini.Load(FieldFixture("fields.ini"));
  EXPECT_EQ(ini.GetFieldsNum(), 11);
  EXPECT_EQ(ini.GetMaxFieldno(), 10);

  const CVornField* title = ini.GetField(1);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetName(), "Title");
  EXPECT_EQ(title->GetTitle(), "Document title");
  EXPECT_EQ(title->GetFieldRule(), FIELDRULE_WILDCARD | FIELDRULE_ALTSORT | FIELDRULE_PROXIMITY | FIELDRULE_EXPRESSIONS);
  EXPECT_EQ(Numbers(title->GetFieldList()), std::vector<int>{0});
  // -1 stands for no parent, since 0 is a real field number.
  EXPECT_EQ(title->GetParentFieldno(), -1);

  const CVornField* chapter = ini.GetField("Chapter");
  ASSERT_NE(chapter, nullptr);
  EXPECT_EQ(chapter->GetFieldno(), 4);
  EXPECT_EQ(chapter->GetParentFieldno(), 2);
  EXPECT_EQ(chapter->GetLocale(), 0x04190419u);
  EXPECT_EQ(Numbers(chapter->GetFieldList()), (std::vector<int>{0, 2}));

  // The special-field getters return the very object that the number gives, not a copy.
  EXPECT_EQ(ini.GetGeneralField(), ini.GetField(0));
  EXPECT_TRUE(ini.GetField(0)->HasFieldRule(FIELDRULE_GENERAL));
  EXPECT_EQ(ini.GetLinkField(), ini.GetField(5));
  EXPECT_EQ(ini.GetIDField(), ini.GetField(6));
  EXPECT_EQ(ini.GetStatusField(), ini.GetField(7));
  EXPECT_EQ(ini.GetTagField(), ini.GetField(8));
  EXPECT_EQ(ini.GetAttributeField(), ini.GetField(9));
  EXPECT_TRUE(ini.HasAltSort(1));
  EXPECT_TRUE(ini.HasAltSort(3));
  EXPECT_FALSE(ini.HasAltSort(2));
  EXPECT_EQ(ini.GetNumOfAltSortFields(), 2);

  EXPECT_EQ(ini.GetMaxTitleLength(), 120);
  EXPECT_EQ(ini.GetSeparator(), "~");
  ASSERT_EQ(ini.GetTitleItemCount(), 3);
  EXPECT_EQ(ini.GetTitleItem(0)->IsAddOnce(), 1);
  EXPECT_EQ(ini.GetTitleItem(2)->GetSeparator(), "/");
  // The position of the field's entry in the title items, counted from 0; a field without an entry
  // gives -1.
  EXPECT_EQ(ini.GetTitlePos(4), 2);

  ASSERT_EQ(ini.GetStatusesNumber(), 2);
  EXPECT_EQ(ini.GetStatusName(0), "Draft");
  EXPECT_EQ(ini.GetStatusPicture(0), "draft.gif");
  EXPECT_EQ(ini.GetStatusByString("F"), 1);
  EXPECT_EQ(ini.GetStatusPicture(1), "");
}

TEST(FieldFile, MissingKeysTakeTheirDefaults) {
  Scratch scratch;
  WriteFile(scratch.File("min.ini"),
           "[FIELD4]\nNAME=Only\n\n[FIELD5]\nTITLE=no name, no field\n"
           "[FIELD6]\nNAME=Odd\nFIELDRULES=\nINDEX=3, 7,200,x,-1\n"
           "[Status]\nNumber=3\n");
  CVornFileINI ini;
  EXPECT_EQ(ini.Load(scratch.File("min.ini")), 1);
  // Fields 4 and 6. Section 5 has no NAME and creates no field, even though it has a title.
  EXPECT_EQ(ini.GetFieldsNum(), 2);
  const CVornField* only = ini.GetField(4);
  ASSERT_NE(only, nullptr);
  // Without a TITLE key the name serves as the title.
  EXPECT_EQ(only->GetTitle(), "Only");
  EXPECT_EQ(only->GetFieldRule(), 0u);
  EXPECT_EQ(only->GetLocale(), 67699721u);
  EXPECT_EQ(only->GetParentFieldno(), -1);
  EXPECT_TRUE(only->GetFieldList().IsEmpty());
  EXPECT_FALSE(ini.FieldExists(5));
  // Numbers above 124 and words that are no numbers route nowhere.
  EXPECT_EQ(Numbers(ini.GetField(6)->GetFieldList()), (std::vector<int>{3, 7}));
  EXPECT_EQ(ini.GetMaxTitleLength(), 256);
  EXPECT_EQ(ini.GetSeparator(), "@");
  EXPECT_EQ(ini.GetTitleItemCount(), 0);
  // Statuses are read only with a status field.
  EXPECT_EQ(ini.GetStatusesNumber(), 0);
  EXPECT_EQ(ini.GetGeneralField(), nullptr);

  // A missing file gives no fields.
  EXPECT_EQ(ini.Load(scratch.File("none.ini")), 1);
  EXPECT_EQ(ini.GetFieldsNum(), 0);
  EXPECT_EQ(ini.GetMaxFieldno(), -1);

  // A title length below 1 and an empty separator take the defaults too.
  WriteFile(scratch.File("titles.ini"), "[Titles]\nMax. Length=0\nSeparator=\nItems=0\n");
  ini.Load(scratch.File("titles.ini"));
  EXPECT_EQ(ini.GetMaxTitleLength(), 256);
  EXPECT_EQ(ini.GetSeparator(), "@");
}

TEST(FieldFile, FieldZeroIsAlwaysGeneral) {
  Scratch scratch;
  WriteFile(scratch.File("f.ini"), "[FIELD0]\nNAME=Everything\nFIELDRULES=WILDCARD\n");
  CVornFileINI ini;
  ini.Load(scratch.File("f.ini"));
  // The general bit has no keyword and can't be read from the file, so loading has to add it to
  // field 0 itself.
  EXPECT_EQ(ini.GetFieldRule(0), FIELDRULE_WILDCARD | FIELDRULE_GENERAL);
  EXPECT_TRUE(ini.IsGeneralField(ini.GetField(0)));
}

TEST(FieldFile, SaveGivesTheGeneralFieldNumberZero) {
  Scratch scratch;
  CVornFileINI ini;
  ini.AddField(new CVornField("Other", "", FIELDRULE_EXPRESSIONS, 0));
  CVornField* general = ini.AddField(new CVornField("General", "", FIELDRULE_EXPRESSIONS, 5));
  ASSERT_NE(general, nullptr);
  // This moves the role but not the numbers: until Save, "General" keeps 5 and "Other" keeps 0.
  ini.SetGeneralField(general);
  EXPECT_FALSE(ini.GetField(0)->HasFieldRule(FIELDRULE_GENERAL));  // the role moved
  ASSERT_EQ(ini.Save(scratch.File("g.ini")), 1);
  // Save changes the caller's own object as well as the file. The two fields trade numbers, so
  // code that remembers field numbers must read them again afterwards.
  EXPECT_EQ(general->GetFieldno(), 0);

  CVornFileINI back;
  back.Load(scratch.File("g.ini"));
  EXPECT_EQ(back.GetFieldName(0), "General");
  EXPECT_EQ(back.GetFieldName(5), "Other");

  // Without a general field, a plain field 0 moves to the next free number.
  CVornFileINI plain;
  CVornField* zero = plain.AddField(new CVornField("Zero", "", 0, 3));
  // Renumbering puts a field at 0 without giving it the general role, as the next assertion
  // confirms.
  plain.ChangeFieldno(zero, 0);
  ASSERT_EQ(plain.GetGeneralField(), nullptr);
  ASSERT_EQ(plain.Save(scratch.File("p.ini")), 1);
  // The lowest free number is 1, because 0 is kept for a general field even when there is none.
  EXPECT_EQ(zero->GetFieldno(), 1);
  EXPECT_FALSE(plain.FieldExists(0));
}

TEST(FieldFile, SaveIsAtomic) {
  Scratch scratch;
  const std::string path = scratch.File("keep.ini");
  CVornFileINI ini;
  ini.Load(FieldFixture("fields.ini"));
  ASSERT_EQ(ini.Save(path), 1);
  const std::string before = ReadFile(path);

  // A name that cannot be stored fails half-way through the fields: the file
  // on disk must still be the whole previous one, not emptied.
  ini.GetField(7)->SetName("line\nbreak", 0);
  EXPECT_EQ(ini.Save(path), 0);
  EXPECT_EQ(ReadFile(path), before);

  // A folder that does not exist: nothing is written, nothing thrown.
  EXPECT_EQ(ini.Save(scratch.File("missing/x.ini")), 0);
}

// ---- Numbering -------------------------------------------------------------

TEST(FieldNumbers, AddRemoveAndTheNextFreeNumber) {
  CVornFileINI ini;
  EXPECT_EQ(ini.GetNextFreeFieldno(), 1);
  // A field made without a number gets the lowest free one, counting from 1.
  CVornField* a = ini.AddField(CVornField("A"));
  CVornField* b = ini.AddField(CVornField("B"));
  CVornField* c = ini.AddField(CVornField("C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->GetFieldno(), 1);
  EXPECT_EQ(c->GetFieldno(), 3);
  EXPECT_EQ(ini.GetNextFreeFieldno(), 4);

  EXPECT_EQ(ini.RemoveField(2), 1);
  EXPECT_EQ(ini.GetNextFreeFieldno(), 2);
  // The gap at 2 is filled first; the next free number then skips 3, which is in use, and becomes
  // 4.
  EXPECT_EQ(ini.AddField(CVornField("D"))->GetFieldno(), 2);
  EXPECT_EQ(ini.GetNextFreeFieldno(), 4);
  EXPECT_EQ(ini.RemoveField(2), 1);
  EXPECT_EQ(ini.RemoveField(2), 0);    // empty slot
  EXPECT_EQ(ini.RemoveField(125), 0);  // out of range
  EXPECT_EQ(ini.RemoveField(-1), 0);

  // Used and invalid numbers are refused; the highest number only counts
  // accepted fields.
  EXPECT_EQ(ini.AddField(new CVornField("Dup", "", 0, 1)), nullptr);
  EXPECT_EQ(ini.AddField(new CVornField("Big", "", 0, 125)), nullptr);
  // The refused 125 did not raise the maximum; only fields 1 and 3 are left.
  EXPECT_EQ(ini.GetMaxFieldno(), 3);
  EXPECT_EQ(ini.GetFieldsNum(), 2);

  // Number 0 is the general field's and is never handed out.
  ini.AddField(CVornField("General", "", 0, 0));
  // Slot 0 is now empty, but the next free number stays at 2.
  EXPECT_EQ(ini.RemoveField(0), 1);
  EXPECT_EQ(ini.GetNextFreeFieldno(), 2);
  EXPECT_EQ(ini.AddField(CVornField("E"))->GetFieldno(), 2);
}

TEST(FieldNumbers, RemovingFieldZeroFromAFullSetFreesNothing) {
  CVornFileINI ini;
  ini.AddField(CVornField("General", "", 0, 0));
  // Fills 1 to 124 by automatic numbering, so every slot including 0 is taken.
  for (int n = 1; n < VORN_FIELD_COUNT; ++n) ASSERT_NE(ini.AddField(CVornField("F" + std::to_string(n))), nullptr);
  EXPECT_EQ(ini.CanAddField(), 0);
  EXPECT_EQ(ini.AddField(CVornField("One too many")), nullptr);
  EXPECT_EQ(ini.RemoveField(0), 1);
  // A free slot 0 does not count as room: CanAddField stays 0 and the next number is -1 until some
  // other field goes.
  EXPECT_EQ(ini.CanAddField(), 0);
  EXPECT_EQ(ini.GetNextFreeFieldno(), -1);
  EXPECT_EQ(ini.AddField(CVornField("Still none")), nullptr);
  EXPECT_EQ(ini.RemoveField(77), 1);
  EXPECT_EQ(ini.GetNextFreeFieldno(), 77);
}

TEST(FieldNumbers, ChangeFieldnoMovesOrExchanges) {
  CVornFileINI ini;
  CVornField* a = ini.AddField(new CVornField("A", "", FIELDRULE_ALTSORT, 1));
  CVornField* b = ini.AddField(new CVornField("B", "", 0, 2));
  ini.AddField(new CVornField("C", "", 0, 3));
  EXPECT_EQ(ini.GetNextFreeFieldno(), 4);

  // The objects stay where they are and only their numbers change, so pointers held by callers
  // remain good.
  ASSERT_EQ(ini.ChangeFieldno(a, 2), 1);  // exchange
  EXPECT_EQ(ini.GetField(2), a);
  EXPECT_EQ(ini.GetField(1), b);
  EXPECT_EQ(b->GetFieldno(), 1);
  EXPECT_TRUE(ini.HasAltSort(2));  // the sort follows the field
  EXPECT_FALSE(ini.HasAltSort(1));

  ASSERT_EQ(ini.ChangeFieldno(a, 9), 1);  // move to a free number
  EXPECT_FALSE(ini.FieldExists(2));
  // Moving away from 2 opens a gap below the earlier next free number 4, so that number has to go
  // down.
  EXPECT_EQ(ini.GetNextFreeFieldno(), 2);
  EXPECT_EQ(ini.GetMaxFieldno(), 9);
  EXPECT_EQ(ini.GetField("A"), a);
  EXPECT_EQ(Numbers(ini.GetDefinedFields()), (std::vector<int>{1, 3, 9}));

  CVornField stranger("X", "", 0, 3);
  // The stranger carries number 3, which "C" uses in this set. Ownership is decided by the object,
  // not by its number.
  EXPECT_EQ(ini.ChangeFieldno(&stranger, 4), 0);
  EXPECT_EQ(ini.ChangeFieldno(a, 125), 0);
}

TEST(FieldNumbers, WalkInNumberOrder) {
  CVornFileINI ini;
  // Added out of order on purpose; the walk has to follow the numbers, not the order of adding.
  for (int n : {7, 0, 3}) ini.AddField(new CVornField("F" + std::to_string(n), "", 0, n));
  std::vector<int> seen;
  for (int pos = ini.GetNextPosition(); pos != 0;) seen.push_back(ini.GetNextField(pos)->GetFieldno());
  EXPECT_EQ(seen, (std::vector<int>{0, 3, 7}));
  std::string name;
  EXPECT_EQ(ini.GetFieldName(name, 3), 1);
  EXPECT_EQ(name, "F3");
  // A failed look-up also clears the name, so "F3" from the call before can't be taken for the
  // answer.
  EXPECT_EQ(ini.GetFieldName(name, 4), 0);
  EXPECT_EQ(name, "");
}

// ---- Special fields --------------------------------------------------------

TEST(SpecialFields, FirstBitDecidesAndRolesAreCleared) {
  CVornFileINI ini;
  // A field can carry several role bits, but adding it grants one role only: the attribute role
  // wins and the status role stays empty.
  CVornField* both = ini.AddField(new CVornField("Both", "", FIELDRULE_ATTRIBUTE | FIELDRULE_STATUS, 4));
  EXPECT_EQ(ini.GetAttributeField(), both);
  EXPECT_EQ(ini.GetStatusField(), nullptr);

  CVornField* link = ini.AddField(new CVornField("Link", "", FIELDRULE_LINK, 5));
  ini.AddTitleItem(new VornTitleItem(5, 20));
  CVornField* link2 = ini.AddField(new CVornField("Link2", "", 0, 6));
  ini.SetLinkField(link2);
  // The previous holder loses the bit and its title items.
  EXPECT_EQ(ini.GetLinkField(), link2);
  EXPECT_FALSE(link->HasFieldRule(FIELDRULE_LINK));
  EXPECT_TRUE(link2->HasFieldRule(FIELDRULE_LINK));
  EXPECT_EQ(ini.GetTitlePos(5), -1);

  // Removing a field clears every role it had.
  ini.SetIDField(link2);
  ini.RemoveField(6);
  EXPECT_EQ(ini.GetLinkField(), nullptr);
  EXPECT_EQ(ini.GetIDField(), nullptr);

  // A field that is not ours cannot take a role.
  CVornField stranger("S");
  // Accepting it would leave the set pointing at a local object it does not own.
  EXPECT_EQ(ini.SetGeneralField(&stranger), 0);
  EXPECT_EQ(ini.GetGeneralField(), nullptr);
}

// ---- Field sets ------------------------------------------------------------

TEST(FieldSets, ExpandRulesAndFirstField) {
  CVornFileINI ini;
  ini.Load(FieldFixture("fields.ini"));
  // Field 4 feeds 0 and 2, and the result also keeps 4 itself.
  EXPECT_EQ(Numbers(ini.ExpandFieldList(ListOf({4}))), (std::vector<int>{0, 2, 4}));
  // Field 50 does not exist; it adds nothing but stays in the set.
  EXPECT_EQ(Numbers(ini.ExpandFieldList(ListOf({1, 50}))), (std::vector<int>{0, 1, 50}));
  EXPECT_TRUE(ini.ExpandFieldList(CVornFieldList()).IsEmpty());

  // Every listed field must have the rule. A number without a field fails the test, and so does an
  // empty set, which is not taken as trivially true.
  EXPECT_EQ(ini.IsFieldRuleSet(ListOf({1, 2, 3}), FIELDRULE_EXPRESSIONS), 1);
  EXPECT_EQ(ini.IsFieldRuleSet(ListOf({1, 5}), FIELDRULE_EXPRESSIONS), 0);
  EXPECT_EQ(ini.IsFieldRuleSet(ListOf({1, 50}), FIELDRULE_EXPRESSIONS), 0);  // no field 50
  EXPECT_EQ(ini.IsFieldRuleSet(CVornFieldList(), FIELDRULE_EXPRESSIONS), 0);
  // Any one of the given bits is enough, and the lowest number wins: 2 has neither, 3 has AltSort,
  // so 5 is not reached.
  EXPECT_EQ(ini.FindFirstField(ListOf({2, 3, 5}), FIELDRULE_ALTSORT | FIELDRULE_LINK), 3);
  EXPECT_EQ(ini.FindFirstField(ListOf({2}), FIELDRULE_LINK), -1);
}

TEST(FieldSets, MapFieldsToFieldno) {
  CVornFileINI ini;
  ini.AddField(new CVornField("title", "", 0, 1));
  ini.AddField(new CVornField("author", "", 0, 2));
  struct Case {
    const char* text;
    const char* result;
    const char* errors;
  };
  // Pairs are split at ';' and names are exact. Blanks around a value go, those inside it stay.
  // Text without a colon comes back unchanged. A bad name in front loses only its own pair, while
  // a bad name or a piece without a colon at the end leaves the whole result empty.
  const Case cases[] = {
      {"title: big ;author:x", "1:big;2:x;", ""},
      {"author:a b;", "2:a b;", ""},
      {"no colon at all", "no colon at all", ""},
      {"bogus:1;title:a", "1:a;", "bogus:1;title:a\n   fieldname bogus is invalid"},
      {"title:a;bogus:1", "", "title:a;bogus:1\n   fieldname bogus is invalid"},
      {"title:a;rest", "", ""},
      {"Title:a", "", "Title:a\n   fieldname Title is invalid"},
  };
  for (const Case& c : cases) {
    // The old text shows that errors is overwritten on every call, including the successful ones.
    std::string errors = "stale";
    EXPECT_EQ(ini.MapFieldsToFieldno(c.text, errors), c.result) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
  }
}

TEST(FieldSets, NameLookUpFollowsRenames) {
  CVornFileINI ini;
  CVornField* f = ini.AddField(new CVornField("Old", "", 0, 3));
  EXPECT_EQ(ini.GetField("Old"), f);
  // The second argument 1 makes the title follow the name. The rename goes through the field, not
  // the set, yet the set's look-up by name must notice it.
  f->SetName("New", 1);
  EXPECT_EQ(ini.GetField("Old"), nullptr);
  EXPECT_EQ(ini.GetField("New"), f);
  EXPECT_EQ(f->GetTitle(), "New");
  ini.RemoveField(3);
  EXPECT_EQ(ini.GetField("New"), nullptr);
}

// ---- Statuses --------------------------------------------------------------

TEST(Statuses, MapsFollowEveryChange) {
  CVornFileINI ini;
  // The result is the new status's index, counted from 0.
  EXPECT_EQ(ini.AddStatus("Draft", "D", "d.gif"), 0);
  EXPECT_EQ(ini.AddStatus("Review", "R", ""), 1);
  EXPECT_EQ(ini.AddStatus("Final", "F", "f.gif"), 2);
  EXPECT_EQ(ini.RemoveStatus(0), 1);
  // Later statuses moved down; their look-ups must follow.
  EXPECT_EQ(ini.GetStatusByString("F"), 1);
  EXPECT_EQ(ini.GetStatusByName("Review"), 0);
  EXPECT_EQ(ini.GetStatusByString("D"), -1);

  // Exchanges two places. After the removal "Review" was 0 and "Final" 1; now they are the other
  // way round, with their strings and pictures.
  EXPECT_EQ(ini.ReplaceStatuses(0, 1), 1);
  EXPECT_EQ(ini.GetStatusName(0), "Final");
  EXPECT_EQ(ini.GetStatusPicture(0), "f.gif");
  EXPECT_EQ(ini.GetStatusByString("R"), 1);

  EXPECT_EQ(ini.SetStatusString(1, "RV"), 1);
  // The old string must leave the look-up as well, or both "R" and "RV" would lead to status 1.
  EXPECT_EQ(ini.GetStatusByString("R"), -1);
  EXPECT_EQ(ini.GetStatusByString("RV"), 1);
  // Only indexes 0 and 1 exist; a bad index changes nothing, and reading it gives an empty name.
  EXPECT_EQ(ini.SetStatus(5, "x", "y", "z"), 0);
  EXPECT_EQ(ini.GetStatusName(5), "");
}

TEST(Statuses, SavedOnlyWithAStatusField) {
  Scratch scratch;
  CVornFileINI ini;
  ini.AddField(new CVornField("State", "", 0, 1));
  // Without a status field the status lives in memory only: this Save omits the section but does
  // not drop the status, which the second Save then writes.
  ini.AddStatus("Draft", "D", "");
  ASSERT_EQ(ini.Save(scratch.File("s.ini")), 1);
  EXPECT_EQ(ReadFile(scratch.File("s.ini")).find("[Status]"), std::string::npos);

  ini.SetStatusField(ini.GetField(1));
  ASSERT_EQ(ini.Save(scratch.File("s.ini")), 1);
  CVornFileINI back;
  back.Load(scratch.File("s.ini"));
  EXPECT_EQ(back.GetStatusField(), back.GetField(1));
  EXPECT_EQ(back.GetStatusByString("D"), 0);
}

// ---- The standard layout ---------------------------------------------------

TEST(FieldLayout, StandardFilesRouteSearchFieldsToTheGeneralField) {
  Scratch scratch;
  ASSERT_EQ(WriteStandardFieldFiles(scratch.File("std.ini"), scratch.File("std.ftd")), 1);
  const std::string text = ReadFile(scratch.File("std.ini"));
  // Field 0 is the general field, but its section shows only EXPRESSIONS, as the general bit is
  // never written. INDEX=0 in fields 1 and 2 sends their text to it.
  EXPECT_NE(text.find("[FIELD0]\nNAME=All Fields\nFIELDRULES=EXPRESSIONS\n"), std::string::npos);
  EXPECT_NE(text.find("[FIELD1]\nNAME=Title\nFIELDRULES=EXPRESSIONS\nINDEX=0\n"), std::string::npos);
  EXPECT_NE(text.find("[FIELD2]\nNAME=Body\nFIELDRULES=EXPRESSIONS\nINDEX=0\n"), std::string::npos);

  CVornFileINI ini;
  ini.Load(scratch.File("std.ini"));
  EXPECT_EQ(ini.ReadFTD(0, scratch.File("std.ftd"), 1, 0), 1);
  EXPECT_EQ(Numbers(ini.CheckFields("<html><head><title>")), std::vector<int>{1});
  // Tags nested deeper than the body need no rule of their own; the whole subtree belongs to field
  // 2.
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><div><p>")), std::vector<int>{2});
  // CheckFields names only the field that the tag path matches. Field 0 joins through
  // ExpandFieldList, so text meant for the general field has to pass through both calls.
  EXPECT_EQ(Numbers(ini.ExpandFieldList(ini.CheckFields("<html><body>"))), (std::vector<int>{0, 2}));
  EXPECT_EQ(ini.IsFieldRuleSet(ListOf({0, 1, 2}), FIELDRULE_EXPRESSIONS), 1);
  EXPECT_EQ(ini.GetTitlePos(1), 0);
}
