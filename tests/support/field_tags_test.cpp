// Tag-path rules: matching, the ignore-parent rule, attribute rules, the
// file-type definition file and the per-path field look-up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/project/field_defs.h"
#include "support/fields_test_util.h"

using fields_test::FieldFixture;
using fields_test::ReadFile;
using fields_test::Scratch;
using fields_test::WriteFile;

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace field_tags {
namespace {

std::vector<int> Numbers(const CVornFieldList& list) {
  std::vector<int> numbers;
  for (int pos = list.GetStartPosition(); pos != 0;) numbers.push_back(list.GetNextFieldno(pos));
  return numbers;
}

}  // namespace

TEST(TagPath, MatchTable) {
  struct Case {
    const char* pattern;
    const char* path;
    int match;
  };
  const Case cases[] = {
      {"<HTML>*<TITLE>", "<HTML><HEAD><TITLE>", 1},
      {"<HTML>*<TITLE>", "<HTML><HEAD><TITLE><B>", 0},  // must consume the path
      {"a*b", "axbyb", 1},                              // backtracks past the first "b"
      {"a*b", "axbyc", 0},
      {"a*b*c", "abcbc", 1},
      {"a*b*c", "acb", 0},
      {"*<p>*<p>", "<p><p><div><p>", 1},
      {"*<b>", "<a><b>", 1},
      {"*<b>", "<b><a>", 0},
      {"<a>", "<a>", 1},
      {"<a>", "<a><b>", 0},
      {"<a>*", "<a><b>", 1},
      {"<a>*", "<a>", 1},
      {"<b>*", "<a><b>", 0},  // must match at the start
      {"*", "", 1},
      {"*", "<html><body>", 1},
      {"***", "abc", 1},
      {"", "", 1},
      {"", "<a>", 0},
      {"?", "?", 1},  // only "*" is special
      {"?", "a", 0},
      {"<HTML>", "<html>", 0},  // case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchTagPath(c.pattern, c.path), c.match) << c.pattern << " / " << c.path;
    EXPECT_EQ(CVornTag(c.pattern, 0, 0).IsTagOn(c.path), c.match) << c.pattern << " / " << c.path;
  }
}

TEST(TagPath, ManyStarsOnALongPathStayCheap) {
  // A search that tried every way to split the path between the stars would
  // never finish here.
  const std::string path = std::string(20000, 'a');
  EXPECT_EQ(MatchTagPath("*a*a*a*a*a*a*a*a*a*a*b", path), 0);
  EXPECT_EQ(MatchTagPath("*a*a*a*a*a*a*a*a*a*a*", path), 1);
}

TEST(TagPath, IgnoreParentComparesTheParentsWholePath) {
  struct Case {
    const char* pattern;
    const char* path;
    int on;
  };
  const Case cases[] = {
      // The parent of "<html><body><div><p>" is "<html><body><div>": it is
      // already selected, so the nested element is not taken again.
      {"*<div>*", "<html><body><div>", 1},
      {"*<div>*", "<html><body><div><p>", 0},
      {"*<div>", "<body><div><div>", 0},
      {"*<div>", "<body><div>", 1},
      {"*<div>", "<body><div><p>", 0},  // no match at all
      {"*", "<html>", 1},               // a root element has no parent
      {"*", "<html><body>", 0},
      {"*", "text", 1},                 // no "<": no parent
  };
  for (const Case& c : cases) {
    CVornTag tag(c.pattern, 1, 0);
    EXPECT_EQ(tag.IsTagOn(c.path), c.on) << c.pattern << " / " << c.path;
  }
}

TEST(TagPath, AttributeRules) {
  CVornAttribute rule("*<a>", "href", 1);
  EXPECT_EQ(rule.IsAttributeOn("<html><body><a>", "href"), 1);
  EXPECT_EQ(rule.IsAttributeOn("<html><body><a>", "HREF"), 0);
  EXPECT_EQ(rule.IsAttributeOn("<html><body><img>", "href"), 0);
  EXPECT_EQ(rule.IfIgnoreParentFields(), 0);
  EXPECT_EQ(rule.IfAddToAttributeField(), 1);
}

TEST(FieldRulesPerFileType, EditingTheTables) {
  CVornField field("F", "", 0, 3);
  EXPECT_EQ(field.AddTag(1, "*<h1>", 0, 1), 0);  // file type 0 stays empty
  EXPECT_EQ(field.AddTag(1, "*<h2>", 1, 0), 1);
  EXPECT_EQ(field.InsertTagAt(1, 0, "*<h0>", 0, 0), 1);
  EXPECT_EQ(field.InsertTagAt(1, 9, "*<hx>", 0, 0), 0);
  EXPECT_EQ(field.GetNumberOfTags(0), 0);
  ASSERT_EQ(field.GetNumberOfTags(1), 3);
  EXPECT_EQ(field.GetTag(1, 0), "*<h0>");
  EXPECT_EQ(field.GetTag(1, 3), "");
  EXPECT_EQ(field.IfAddToTagField(1, 1), 1);
  EXPECT_EQ(field.IfIgnoreParentFields(1, 2), 1);
  EXPECT_EQ(field.IfIgnoreParentFields(1, 7), 0);
  EXPECT_EQ(field.SetTagAt(1, 2, "*<h3>", 0, 0), 1);
  EXPECT_EQ(field.IsFieldOn(1, "<body><h3>"), 1);
  EXPECT_EQ(field.IsFieldOn(0, "<body><h3>"), 0);
  EXPECT_EQ(field.RemoveTag(1, 0), 1);
  EXPECT_EQ(field.GetTag(1, 0), "*<h1>");
  EXPECT_EQ(field.AddTag(-1, "x", 0, 0), -1);

  EXPECT_EQ(field.AddAttribute(2, "*<img>", "alt", 0), 0);
  std::string path, name;
  EXPECT_EQ(field.GetAttribPathAndName(2, 0, path, name), 1);
  EXPECT_EQ(path, "*<img>");
  EXPECT_EQ(name, "alt");
  EXPECT_EQ(field.GetAttribPathAndName(2, 1, path, name), 0);
  EXPECT_EQ(field.IsFieldOn(2, "<p><img>", "alt"), 1);
  EXPECT_EQ(field.IsFieldOn(2, "<p><img>"), 0);  // tag rules only

  // Copies leave the rules behind.
  CVornField copy(field);
  EXPECT_EQ(copy.GetNumberOfTags(1), 0);
  EXPECT_EQ(copy.GetName(), "F");

  // Deleting file type 1 moves file type 2 down.
  field.DeleteFTD(1);
  EXPECT_EQ(field.GetNumberOfAttributes(1), 1);
  field.DeleteTagsAndAttrs(1);
  EXPECT_EQ(field.GetNumberOfAttributes(1), 0);
}

TEST(FileTypeDefinition, FixtureRoundTripsByteForByte) {
  Scratch scratch;
  CVornFileINI ini;
  ini.Load(FieldFixture("fields.ini"));
  ASSERT_EQ(ini.ReadFTD(0, FieldFixture("fields.ftd"), 1, 0), 1);
  const CVornField* title = ini.GetField(1);
  ASSERT_EQ(title->GetNumberOfTags(0), 2);
  EXPECT_EQ(title->GetTag(0, 1), "<html>*<h1>");
  EXPECT_EQ(title->IfAddToTagField(0, 1), 1);
  EXPECT_EQ(ini.GetField(5)->GetNumberOfAttributes(0), 2);
  EXPECT_EQ(ini.GetField(4)->IfIgnoreParentFields(0, 0), 1);

  ASSERT_EQ(ini.SaveFTD(0, scratch.File("out.ftd"), 1), 1);
  EXPECT_EQ(ReadFile(scratch.File("out.ftd")), ReadFile(FieldFixture("fields.ftd")));

  // Reading again without deleting first appends the rules.
  ini.ReadFTD(0, FieldFixture("fields.ftd"), 0, 0);
  EXPECT_EQ(ini.GetField(1)->GetNumberOfTags(0), 4);
  ini.ReadFTD(0, FieldFixture("fields.ftd"), 1, 0);
  EXPECT_EQ(ini.GetField(1)->GetNumberOfTags(0), 2);
}

TEST(FileTypeDefinition, MissingAndCorruptKeys) {
  Scratch scratch;
  WriteFile(scratch.File("odd.ftd"),
           "[Field1]\nTag Number=2\nTag Path 1=*<b>\n"
           "[Field2]\nTag Number=2000000000\nAttribute Number=-4\n");
  CVornFileINI ini;
  ini.AddField(new CVornField("One", "", 0, 1));
  ini.AddField(new CVornField("Two", "", 0, 2));
  ini.AddField(new CVornField("Three", "", 0, 3));
  EXPECT_EQ(ini.ReadFTD(0, scratch.File("odd.ftd"), 1, 0), 1);
  const CVornField* one = ini.GetField(1);
  ASSERT_EQ(one->GetNumberOfTags(0), 2);
  EXPECT_EQ(one->GetTag(0, 1), "");  // missing path reads empty, flags 0
  EXPECT_EQ(one->IfAddToTagField(0, 1), 0);
  // A huge count is bounded by what the section holds; negatives read none.
  EXPECT_LE(ini.GetField(2)->GetNumberOfTags(0), 3);
  EXPECT_EQ(ini.GetField(2)->GetNumberOfAttributes(0), 0);
  EXPECT_EQ(ini.GetField(3)->GetNumberOfTags(0), 0);
  // A file that is not there reads nothing.
  EXPECT_EQ(ini.ReadFTD(0, scratch.File("none.ftd"), 1, 0), 0);
  EXPECT_EQ(ini.GetField(1)->GetNumberOfTags(0), 0);
}

TEST(FileTypeDefinition, SaveInPlaceKeepsOtherSections) {
  Scratch scratch;
  const std::string path = scratch.File("t.ftd");
  WriteFile(path, "[Notes]\nWho=me\n");
  CVornFileINI ini;
  ini.AddField(new CVornField("One", "", 0, 1))->AddTag(0, "*<b>", 0, 0);
  ASSERT_EQ(ini.SaveFTD(0, path, 0), 1);
  EXPECT_EQ(ReadFile(path),
            "[Notes]\nWho=me\n\n[Field1]\nTag Number=1\nTag Path 1=*<b>\nIgnore Parent Fields 1=0\n"
            "Add to Tag Field 1=0\nAttribute Number=0\n");
  ASSERT_EQ(ini.SaveFTD(0, path, 1), 1);
  EXPECT_EQ(ReadFile(path).find("[Notes]"), std::string::npos);
  EXPECT_EQ(ini.SaveFTD(0, scratch.File("no/such/folder.ftd"), 1), 0);
}

TEST(CheckFields, FollowsTheCurrentFileTypeAndEveryChange) {
  CVornFileINI ini;
  CVornField* title = ini.AddField(new CVornField("Title", "", 0, 1));
  CVornField* body = ini.AddField(new CVornField("Body", "", 0, 2));
  CVornField* link = ini.AddField(new CVornField("Link", "", 0, 3));
  title->AddTag(0, "*<title>", 0, 0);
  body->AddTag(0, "*<body>*", 0, 0);
  body->AddTag(1, "*<text>*", 0, 0);
  link->AddAttribute(0, "*<a>", "href", 0);

  EXPECT_EQ(Numbers(ini.CheckFields("<html><head><title>")), std::vector<int>{1});
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><p>")), std::vector<int>{2});
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><a>", "href")), std::vector<int>{3});
  EXPECT_TRUE(ini.CheckFields("<html><body><a>", "name").IsEmpty());
  // Asked again: the same answers (now from the cache).
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><p>")), std::vector<int>{2});

  ini.SetCurrentFTD(1);
  EXPECT_TRUE(ini.CheckFields("<html><body><p>").IsEmpty());
  EXPECT_EQ(Numbers(ini.CheckFields("<doc><text><p>")), std::vector<int>{2});
  ini.SetCurrentFTD(0);

  title->AddTag(0, "*<h1>", 0, 0);
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><h1>")), (std::vector<int>{1, 2}));
  body->RemoveTag(0, 0);
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><h1>")), std::vector<int>{1});
  ini.ChangeFieldno(title, 9);
  EXPECT_EQ(Numbers(ini.CheckFields("<html><body><h1>")), std::vector<int>{9});
  ini.RemoveField(9);
  EXPECT_TRUE(ini.CheckFields("<html><body><h1>").IsEmpty());
  ini.DeleteFileTypeInfo(0);
  EXPECT_TRUE(ini.CheckFields("<html><body><a>", "href").IsEmpty());
}

TEST(CheckFields, SharedByParsersOnSeveralThreads) {
  CVornFileINI ini;
  for (int n = 1; n <= 20; ++n) {
    ini.AddField(new CVornField("F" + std::to_string(n), "", 0, n))
        ->AddTag(0, "*<t" + std::to_string(n) + ">*", 0, 0);
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ini, &wrong, t] {
      for (int round = 0; round < 200; ++round) {
        const int n = (round + t) % 20 + 1;
        const std::string path = "<html><t" + std::to_string(n) + "><p>";
        const CVornFieldList list = ini.CheckFields(path);
        if (list.GetCount() != 1 || !list.IsSet(n)) ++wrong;
        if (ini.GetField("F" + std::to_string(n)) != ini.GetField(n)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Readers look up while one thread switches the current file type and
// changes another set of definitions (which makes every table of answers
// stale): each answer is the whole answer of the old or of the new file
// type, never a mixture, never empty. The paths are many more than a table
// holds, so tables also fill up and are replaced under the readers.
TEST(CheckFields, ReadersSeeTheOldOrTheNewAnswerWhileOneWrites) {
  CVornFileINI ini;
  CVornField* first = ini.AddField(new CVornField("First", "", 0, 1));
  CVornField* second = ini.AddField(new CVornField("Second", "", 0, 2));
  CVornField* firstLink = ini.AddField(new CVornField("FirstLink", "", 0, 3));
  CVornField* secondLink = ini.AddField(new CVornField("SecondLink", "", 0, 4));
  first->AddTag(0, "<doc>*", 0, 0);
  second->AddTag(1, "<doc>*", 0, 0);
  firstLink->AddAttribute(0, "<doc>*", "href", 0);
  secondLink->AddAttribute(1, "<doc>*", "href", 0);

  constexpr int kReaders = 4;
  constexpr int kLookUps = 12000;
  std::atomic<int> readersDone{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < kLookUps; ++i) {
        const std::string path = "<doc><p" + std::to_string((i * kReaders + t) % 20000) + ">";
        const std::vector<int> tag = Numbers(ini.CheckFields(path));
        const std::vector<int> attribute = Numbers(ini.CheckFields(path, "href"));
        if (tag != std::vector<int>{1} && tag != std::vector<int>{2}) ++wrong;
        if (attribute != std::vector<int>{3} && attribute != std::vector<int>{4}) ++wrong;
        if (ini.GetField("Second") != second) ++wrong;
      }
      ++readersDone;
    });
  }
  CVornFileINI other;
  CVornField* changing = other.AddField(new CVornField("Changing", "", 0, 1));
  for (int round = 0; readersDone.load() < kReaders; ++round) {
    ini.SetCurrentFTD(round % 2);
    if (round % 4 == 0) changing->SetName(round % 8 == 0 ? "Changing" : "Changed", 0);
    std::this_thread::yield();
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  ini.SetCurrentFTD(1);
  EXPECT_EQ(Numbers(ini.CheckFields("<doc><p1>")), std::vector<int>{2});
}

}  // namespace field_tags
