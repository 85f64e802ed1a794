/*
 * Checks INIWorker through real INI files in a temporary folder: what its getters return for good,
 * odd, empty and missing values, what its writers put on disk, and how batches hold changes back
 * until commit. The fixture writes a file with known content before each test and hands out
 * workers set to section "S", with the throw flag chosen by the test. That flag decides whether
 * certain failures come back as a return value or as a VornINIException, so many checks run under
 * both settings. Tests that write compare the whole file text afterwards, which ties them to line
 * order, spacing and letter case as well as to values.
 */
#include "support/project/ini_worker.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/scoped_env.h"
#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using TempDir = vorn_test::TempFolder;
using vorn_test::ReadFile;
using vorn_test::WriteFile;
using vorn_test::ScopedTimeZone;

// A worker on a file with one of every kind of value, in section "S".
class IniWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("project.ini");
    // The tests rely on the flaws in this text: "arr" claims three items but has no item 1,
    // "partial" holds two of three colour parts, and "short time" has five numbers, not six.
    // Changing an entry means changing the expected results that go with it.
    WriteFile(path_,
               "[S]\n"
               "num=42\n"
               "neg=-17\n"
               "junk=abc\n"
               "empty=\n"
               "str=hello world\n"
               "marker=NONE-000\n"
               "yes=YES\n"
               "no=NO\n"
               "lower=yes\n"
               "red=255 0 0\n"
               "partial=1 2\n"
               "color junk=x\n"
               "arr Size=3\n"
               "arr Item 0=zero\n"
               "arr Item 2=two\n"
               "full Size=2\n"
               "full Item 0=a\n"
               "full Item 1=b\n"
               "time=07:05:00 31/12/1999\n"
               "short time=07:05 31/12/1999\n"
               "span=3600\n");
  }
  // A throw_flag of 0 asks for failures as return values, 1 for exceptions. The section set here
  // serves the calls that name just a key; calls with a section argument override it for that
  // call.
  INIWorker Worker(int throw_flag) {
    INIWorker w(path_, throw_flag);
    w.SetSection("S");
    return w;
  }

  TempDir dir_;
  std::string path_;
};

// Outcome of one read: its result, or that it raised (and with what code).
struct Outcome {
  int result = 0;
  bool raised = false;
  std::uint32_t code = 0;
};

// Catches VornINIException alone, so any other exception leaves the function and fails the test.
// When the read raises, result keeps its initial 0 and says nothing about the value.
Outcome RunRead(const std::function<int()>& read) {
  Outcome o;
  try {
    o.result = read();
  } catch (const VornINIException& e) {
    o.raised = true;
    o.code = e.GetErrorCode();
  }
  return o;
}

}  // namespace

TEST_F(IniWorkerTest, ReadTable) {
  struct Case {
    const char* name;
    std::function<int(INIWorker&)> read;
    int result_flag0;  // result with the throw flag clear
    // Missing and empty are judged by type: a missing number, array or span raises ENOENT, while a
    // missing string, boolean, colour or time just reports failure. A key with nothing after its
    // equals sign raises ENODATA for numbers, strings and booleans.
    bool raises;       // whether the throw flag makes it raise
    // Compared when raises is true; the 0 in the other rows is a filler.
    std::uint32_t code;
  } cases[] = {
      {"number", [](INIWorker& w) { return w.GetNum("NUM"); }, 42, false, 0},
      {"negative number", [](INIWorker& w) { return w.GetNum("s", "neg"); }, -17, false, 0},
      {"number of text", [](INIWorker& w) { return w.GetNum("junk"); }, 0, false, 0},
      {"missing number", [](INIWorker& w) { return w.GetNum("nope"); }, 0, true, ENOENT},
      {"empty number", [](INIWorker& w) { return w.GetNum("empty"); }, 0, true, ENODATA},
      {"number, other section", [](INIWorker& w) { return w.GetNum("T", "num"); }, 0, true,
       ENOENT},
      {"string", [](INIWorker& w) { std::string s; return w.GetString("str", s); }, 11, false, 0},
      {"missing string", [](INIWorker& w) { std::string s; return w.GetString("nope", s); }, 0,
       false, 0},
      {"empty string", [](INIWorker& w) { std::string s; return w.GetString("empty", s); }, 0,
       true, ENODATA},
      {"marker string", [](INIWorker& w) { std::string s; return w.GetString("marker", s); }, 0,
       false, 0},
      {"YES", [](INIWorker& w) { int v = 7; return w.GetBoolean("yes", v) * 10 + v; }, 11, false,
       0},
      {"NO", [](INIWorker& w) { int v = 7; return w.GetBoolean("no", v) * 10 + v; }, 10, false, 0},
      {"lower-case yes", [](INIWorker& w) { int v = 7; return w.GetBoolean("lower", v) * 10 + v; },
       7, false, 0},
      {"missing boolean", [](INIWorker& w) { int v = 7; return w.GetBoolean("nope", v) * 10 + v; },
       7, false, 0},
      {"empty boolean", [](INIWorker& w) { int v = 7; return w.GetBoolean("empty", v); }, 0, true,
       ENODATA},
      {"colour", [](INIWorker& w) { std::uint32_t c = 9; return w.GetColor("red", c) ? int(c) : -1; },
       0x0000FF, false, 0},
      {"partial colour",
       [](INIWorker& w) { std::uint32_t c = 9; return w.GetColor("partial", c) ? int(c) : -1; },
       0x000201, false, 0},
      {"colour of text",
       [](INIWorker& w) { std::uint32_t c = 9; return w.GetColor("color junk", c) ? int(c) : -1; },
       0, false, 0},
      {"missing colour",
       [](INIWorker& w) { std::uint32_t c = 9; return w.GetColor("nope", c) ? -1 : int(c); }, 9,
       false, 0},
      {"array, item missing",
       [](INIWorker& w) {
         std::vector<std::string> a{"old"};
         return w.GetStringArray("arr", a) * 10 + int(a.size());
       },
       1, false, 0},
      {"array", [](INIWorker& w) { std::vector<std::string> a; return w.GetStringArray("full", a) * 10 + int(a.size()); },
       12, false, 0},
      {"missing array",
       [](INIWorker& w) { std::vector<std::string> a{"old"}; return w.GetStringArray("nope", a) * 10 + int(a.size()); },
       0, true, ENOENT},
      {"time", [](INIWorker& w) { std::time_t t; return w.GetTime("time", t); }, 1, false, 0},
      {"time without seconds", [](INIWorker& w) { std::time_t t; return w.GetTime("short time", t); },
       0, false, 0},
      {"missing time", [](INIWorker& w) { std::time_t t; return w.GetTime("nope", t); }, 0, false,
       0},
      {"span",
       [](INIWorker& w) { std::chrono::seconds s{}; return w.GetTimeSpan("span", s) ? int(s.count()) : -1; },
       3600, false, 0},
      {"missing span", [](INIWorker& w) { std::chrono::seconds s{}; return w.GetTimeSpan("nope", s); },
       0, true, ENOENT},
  };
  // Each row runs twice on fresh workers: with the flag clear nothing may raise, and with it set
  // the rows not marked as raising must give the same result as before.
  for (const Case& c : cases) {
    INIWorker quiet = Worker(0);
    Outcome o = RunRead([&] { return c.read(quiet); });
    EXPECT_FALSE(o.raised) << c.name;
    EXPECT_EQ(o.result, c.result_flag0) << c.name;

    INIWorker loud = Worker(1);
    o = RunRead([&] { return c.read(loud); });
    EXPECT_EQ(o.raised, c.raises) << c.name;
    if (c.raises) {
      EXPECT_EQ(o.code, c.code) << c.name;
    } else {
      EXPECT_EQ(o.result, c.result_flag0) << c.name;
    }
  }
}

TEST_F(IniWorkerTest, ValuesComeBackAsRead) {
  INIWorker w = Worker(1);
  std::string s = "untouched";
  EXPECT_EQ(w.GetString("str", s), 11);
  EXPECT_EQ(s, "hello world");
  // Refilled so that the next check can tell a cleared string from an untouched one: the marker
  // value yields length 0 and empties s.
  s = "untouched";
  EXPECT_EQ(w.GetString("marker", s), 0);
  EXPECT_EQ(s, "");
  std::vector<std::string> items;
  // Reading stops at the gap: item 0 is kept, item 1 is missing, so the call answers 0 and "two"
  // does not appear. This incomplete array does not raise, though the throw flag is set.
  EXPECT_EQ(w.GetStringArray("arr", items), 0);
  EXPECT_EQ(items, std::vector<std::string>{"zero"});
  // items still holds "zero" from the call before, so the exact comparison below also shows that
  // old content is replaced, not added to.
  EXPECT_EQ(w.GetStringArray("full", items), 1);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));

  // The defaulting forms never raise, even with the throw flag.
  int n = 0;
  w.GetNum("nope", n, 5);
  EXPECT_EQ(n, 5);
  w.GetNum("empty", n, 6);
  EXPECT_EQ(n, 6);
  w.GetNum("num", n, 6);
  EXPECT_EQ(n, 42);
  // Lower-case "yes" is neither YES nor NO, so the default 1 replaces the 42 left in n. The stored
  // NO below wins over the same default.
  w.GetBoolean("lower", n, 1);
  EXPECT_EQ(n, 1);
  w.GetBoolean("no", n, 1);
  EXPECT_EQ(n, 0);
  // The return value is the length of the stored text, not of the default: 0 here, although s
  // receives the four letters of "dflt".
  EXPECT_EQ(w.GetStringWithDefault("empty", s, "dflt"), 0);
  EXPECT_EQ(s, "dflt");
  EXPECT_EQ(w.GetStringWithDefault("marker", s, "dflt"), 0);
  EXPECT_EQ(s, "dflt");
  EXPECT_EQ(w.GetStringWithDefault("str", s, "dflt"), 11);
  EXPECT_EQ(s, "hello world");
  std::chrono::seconds span{};
  w.GetTimeSpan("nope", span, std::chrono::seconds(9));
  EXPECT_EQ(span.count(), 9);
  std::time_t t = 0;
  w.GetTime("short time", t, 123);
  EXPECT_EQ(t, 123);
}

TEST_F(IniWorkerTest, CustomMarker) {
  INIWorker w = Worker(0);
  EXPECT_TRUE(w.IsDefString("NONE-000"));
  // Changing the marker swaps the roles of two entries: "hello world" now counts as no value, and
  // "NONE-000" becomes ordinary text of length 8.
  w.SetDefault("hello world");
  std::string s;
  EXPECT_EQ(w.GetString("str", s), 0);  // the value equals the marker now
  EXPECT_EQ(w.GetString("marker", s), 8);
  EXPECT_TRUE(w.IsDefString("hello world"));
  EXPECT_FALSE(w.IsDefString("Hello world"));
  // Without an argument the initial marker comes back.
  w.SetDefault();
  EXPECT_EQ(w.GetDefault(), "NONE-000");
}

TEST_F(IniWorkerTest, TimesAreLocal) {
  {
    ScopedTimeZone utc("UTC0");
    INIWorker w = Worker(1);
    std::time_t t = 0;
    ASSERT_EQ(w.GetTime("time", t), 1);
    EXPECT_EQ(t, 946623900);  // 1999-12-31 07:05:00 UTC
    // 3661 seconds are 1 hour, 1 minute and 1 second, which turns 07:05:00 into the 08:06:01
    // expected below.
    ASSERT_EQ(w.PutTime("written", 946623900 + 3661), 1);
    std::string s;
    w.GetString("written", s);
    EXPECT_EQ(s, "08:06:01 31/12/1999");
  }
  {
    // A POSIX zone rule: one hour ahead of UTC, with summer time from the last Sunday of March to
    // the last Sunday of October. Spelling the rule out avoids depending on an installed time zone
    // database.
    ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    INIWorker w = Worker(1);
    std::time_t t = 0;
    ASSERT_EQ(w.GetTime("time", t), 1);
    EXPECT_EQ(t, 946623900 - 3600);  // winter: UTC+1
    ASSERT_EQ(w.PutString("summer", "12:00:00 01/07/2000"), 1);
    ASSERT_EQ(w.GetTime("summer", t), 1);
    EXPECT_EQ(t, 962445600);  // 2000-07-01 10:00:00 UTC: daylight saving applied
    // Writing must apply the same summer offset as reading: 10:00 UTC plus two hours gives back
    // the 12:00 that was stored.
    ASSERT_EQ(w.PutTime("back", t), 1);
    std::string s;
    w.GetString("back", s);
    EXPECT_EQ(s, "12:00:00 01/07/2000");
  }
}

TEST_F(IniWorkerTest, OddTimesAreRefusedOrRolledOverNeverOverflowed) {
  ScopedTimeZone utc("UTC0");
  INIWorker w = Worker(0);
  // Fewer than six numbers, or a number beyond a million, is no time (the
  // value is left alone); numbers out of their range roll over into the
  // next unit, as a calendar would, back to before the year 1.
  struct Case {
    const char* text;
    int answer;
    std::time_t time;
  };
  const Case cases[] = {
      {"", 0, 77},
      {"x", 0, 77},
      {"1:2:3 4/5", 0, 77},
      {"99999999999:0:0 1/1/2000", 0, 77},
      {"0:0:0 1/1/-2147483648", 0, 77},
      {"0:0:1000001 1/1/2000", 0, 77},
      {"0:0:0 0/0/0", 1, -62169984000},         // 30 November of the year -1
      {"-1:-1:-1 -1/-1/-1", 1, -62204202061},   // 30 October of the year -2, 22:58:59
      {"00:00:00 01/01/1970 extra", 1, 0},
      {"24:00:00 31/12/1999", 1, 946684800},    // midnight that ends the day: the next day
  };
  for (const Case& c : cases) {
    ASSERT_EQ(w.PutString("odd", c.text), 1);
    // 77 stands for "left alone": rows with answer 0 expect it back unchanged. It is set again
    // before the second read so that the first result cannot leak into that check.
    std::time_t t = 77;
    EXPECT_EQ(w.GetTime("odd", t), c.answer) << c.text;
    EXPECT_EQ(t, c.time) << c.text;
    t = 77;
    w.GetTime("odd", t, 5);  // the form with a default answers the default
    EXPECT_EQ(t, c.answer ? c.time : 5) << c.text;
  }
}

TEST_F(IniWorkerTest, WritersStoreTheirForms) {
  const std::string path = dir_.File("new.ini");
  INIWorker w(path, 1);
  w.SetSection("Look");
  EXPECT_EQ(w.PutNum("Count", -5), 1);
  EXPECT_EQ(w.PutString("Title", "A long title"), 1);
  // 7 is stored as YES and 0 as NO, so the original number is not kept.
  EXPECT_EQ(w.PutBoolean("On", 7), 1);
  EXPECT_EQ(w.PutBoolean("Off", 0), 1);
  // Parts are written from the lowest byte up: 0x99, 0x66 and 0x33 become 153, 102 and 51.
  EXPECT_EQ(w.PutColor("Color", 0x00336699u), 1);
  EXPECT_EQ(w.PutStringArray("List", {"x", "y"}), 1);
  // The span is 3153600000 seconds, above the 32-bit signed limit of 2147483647. The LL suffix
  // keeps the multiplication itself in 64 bits.
  EXPECT_EQ(w.PutTimeSpan("Span", std::chrono::seconds(86400LL * 365 * 100)), 1);
  // Naming a section here creates it after a blank line and leaves the current section at "Look",
  // where the reads below still find their keys.
  EXPECT_EQ(w.PutNum("Other", "N", 1), 1);
  EXPECT_EQ(ReadFile(path),
            "[Look]\n"
            "Count=-5\n"
            "Title=A long title\n"
            "On=YES\n"
            "Off=NO\n"
            "Color=153 102 51\n"
            "List Size=2\n"
            "List Item 0=x\n"
            "List Item 1=y\n"
            "Span=3153600000\n"
            "\n"
            "[Other]\n"
            "N=1\n");
  std::uint32_t color = 0;
  EXPECT_EQ(w.GetColor("color", color), 1);
  EXPECT_EQ(color, 0x00336699u);
  std::chrono::seconds span{};
  EXPECT_EQ(w.GetTimeSpan("span", span), 1);
  EXPECT_EQ(span.count(), 3153600000LL);
}

TEST_F(IniWorkerTest, NamesIgnoreCaseAndEditsKeepOtherLines) {
  WriteFile(path_, "; keep me\n[General]\nName=old ; not a comment\n\n; and me\n[Next]\nx=1\n");
  INIWorker w(path_, 1);
  w.SetSection("GENERAL");
  // The key is matched without regard to case, but the file keeps its own spelling "Name". The
  // whole old value goes, including the part after the semicolon, which belongs to the value.
  ASSERT_EQ(w.PutString("NAME", "new"), 1);
  // A new key lands right after the last key of its section, before the blank line and the comment
  // that follow.
  ASSERT_EQ(w.PutString("general", "added", "2"), 1);
  std::string s;
  EXPECT_EQ(w.GetString("general", "Name", s), 3);
  EXPECT_EQ(ReadFile(path_), "; keep me\n[General]\nName=new\nadded=2\n\n; and me\n[Next]\nx=1\n");

  EXPECT_EQ(w.GetSectionNames(), (std::vector<std::string>{"General", "Next"}));
  EXPECT_EQ(w.GetKeyNames("general"), (std::vector<std::string>{"Name", "added"}));
  EXPECT_EQ(w.DeleteKey("General", "ADDED"), 1);
  // Removes the title and keys of the section; the comment line above the title stays.
  EXPECT_EQ(w.DeleteSection("next"), 1);
  EXPECT_EQ(ReadFile(path_), "; keep me\n[General]\nName=new\n\n; and me\n");
}

TEST_F(IniWorkerTest, LongValuesReadBackWhole) {
  INIWorker w = Worker(1);
  // The value contains an equals sign itself, so reading it back whole also shows that the line is
  // split at the first one. Its length is 22 + 5000 = 5022 characters.
  std::string url = "http://example.org/?q=";
  url.append(5000, 'x');
  ASSERT_EQ(w.PutString("url", url), 1);
  std::string s;
  EXPECT_EQ(w.GetString("URL", s), static_cast<int>(url.size()));
  EXPECT_EQ(s, url);
  std::vector<std::string> items{url, std::string(300, 'y')};
  ASSERT_EQ(w.PutStringArray("paths", items), 1);
  std::vector<std::string> back;
  EXPECT_EQ(w.GetStringArray("paths", back), 1);
  EXPECT_EQ(back, items);
}

TEST_F(IniWorkerTest, FailedWritesRaiseWithFileAndCode) {
  // The parent folders do not exist, so the write cannot create the file and reports ENOENT.
  const std::string path = dir_.File("no/folder/x.ini");
  INIWorker loud(path, 1);
  loud.SetSection("S");
  try {
    loud.PutNum("k", 1);
    FAIL() << "no exception";
  } catch (const VornINIException& e) {
    EXPECT_EQ(e.GetFilename(), path);
    EXPECT_EQ(e.GetErrorCode(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(e.GetMessage(), "No message for now");
  }
  EXPECT_THROW(loud.PutString("k", "two\nlines"), VornINIException);
  EXPECT_THROW(loud.PutStringArray("k", {"a"}), VornINIException);

  INIWorker quiet(path, 0);
  quiet.SetSection("S");
  EXPECT_EQ(quiet.PutNum("k", 1), 0);
  EXPECT_EQ(quiet.PutStringArray("k", {"a"}), 0);
  EXPECT_EQ(quiet.DeleteKey("S", "k"), 1);  // nothing to delete: no write needed
  INIWorker copy = loud;                    // copies keep file, section and flag
  EXPECT_EQ(copy.GetFilename(), path);
  EXPECT_EQ(copy.GetSection(), "S");
  // The copy raises as the original would, which shows that the throw flag was copied along with
  // the file name and section.
  EXPECT_THROW(copy.GetNum("k"), VornINIException);

  INIWorker unnamed;  // no file name, throw flag 1
  EXPECT_THROW(unnamed.PutNum("S", "k", 1), VornINIException);
}

TEST_F(IniWorkerTest, DeleteContentsEmptiesTheWholeFile) {
  INIWorker w = Worker(1);
  // A second section makes sure that DeleteContents clears more than the worker's current section
  // "S".
  ASSERT_EQ(w.PutNum("T", "x", 1), 1);
  EXPECT_EQ(w.DeleteContents(), 1);
  EXPECT_EQ(ReadFile(path_), "");
  const std::string fresh = dir_.File("fresh.ini");
  INIWorker created(fresh, 1);
  EXPECT_EQ(created.DeleteContents(), 1);
  EXPECT_TRUE(fs::exists(fresh));
  INIWorker unnamed;
  // DeleteContents answers 0 on failure even with the throw flag set, unlike the Put calls, which
  // raise in the same situation.
  EXPECT_EQ(unnamed.DeleteContents(), 0);
  INIWorker nowhere(dir_.File("no/folder/x.ini"), 1);
  EXPECT_EQ(nowhere.DeleteContents(), 0);
}

TEST_F(IniWorkerTest, BatchWritesOnceAndKeepsOthersChanges) {
  const std::string before = ReadFile(path_);
  INIWorker w = Worker(1);
  ASSERT_EQ(w.BeginBatch(), 1);
  EXPECT_TRUE(w.InBatch());
  ASSERT_EQ(w.PutNum("num", 43), 1);
  ASSERT_EQ(w.PutString("New", "k", "v"), 1);
  ASSERT_EQ(w.DeleteKey("S", "junk"), 1);
  EXPECT_EQ(w.GetNum("num"), 43);         // reads see the batch
  EXPECT_EQ(ReadFile(path_), before);    // the file does not, yet

  // Another writer changes a key that the batch does not touch.
  INIWorker other = Worker(1);
  // Goes straight to the file, since this separately built worker has no part in the batch of w.
  ASSERT_EQ(other.PutString("str", "changed meanwhile"), 1);

  // The commit applies the recorded changes to the file as it is now, not to a copy taken at
  // BeginBatch. The other writer's 17-character value therefore survives next to num=43.
  ASSERT_EQ(w.CommitBatch(), 1);
  EXPECT_FALSE(w.InBatch());
  std::string s;
  EXPECT_EQ(w.GetNum("num"), 43);
  EXPECT_EQ(w.GetString("str", s), 17);
  EXPECT_EQ(w.GetString("New", "k", s), 1);
  EXPECT_EQ(w.GetString("junk", s), 0);

  // Discarded batches leave no trace.
  const std::string committed = ReadFile(path_);
  ASSERT_EQ(w.BeginBatch(), 1);
  w.PutNum("num", 1);
  w.DiscardBatch();
  EXPECT_EQ(ReadFile(path_), committed);
  EXPECT_EQ(w.GetNum("num"), 43);
}

TEST_F(IniWorkerTest, BatchRewriteFromEmpty) {
  INIWorker w = Worker(1);
  ASSERT_EQ(w.BeginBatch(), 1);
  INIWorker shared = w;  // copies share the batch
  ASSERT_EQ(shared.DeleteContents(), 1);
  // Order counts within a batch: this write follows the emptying and survives it, so the commit
  // leaves this one section.
  ASSERT_EQ(w.PutNum("FIELD1", "NUMBER", 1), 1);
  EXPECT_EQ(ReadFile(path_).substr(0, 4), "[S]\n");
  ASSERT_EQ(w.CommitBatch(), 1);
  EXPECT_EQ(ReadFile(path_), "[FIELD1]\nNUMBER=1\n");
  EXPECT_FALSE(shared.InBatch());  // ended for the copy too
  EXPECT_EQ(shared.GetNum("FIELD1", "NUMBER"), 1);
  // With no batch open, a commit answers 1 and leaves the file as it is.
  EXPECT_EQ(shared.CommitBatch(), 1);
  EXPECT_EQ(ReadFile(path_), "[FIELD1]\nNUMBER=1\n");

  // A batch that only empties still empties the file.
  ASSERT_EQ(w.BeginBatch(), 1);
  ASSERT_EQ(w.DeleteContents(), 1);
  ASSERT_EQ(w.CommitBatch(), 1);
  EXPECT_EQ(ReadFile(path_), "");
}

TEST_F(IniWorkerTest, FailedBatchCommitLeavesTheFile) {
  const std::string folder = dir_.File("sub");
  fs::create_directory(folder);
  const std::string path = folder + "/p.ini";
  WriteFile(path, "[S]\nk=1\n");
  INIWorker w(path, 1);
  w.SetSection("S");
  ASSERT_EQ(w.BeginBatch(), 1);
  ASSERT_EQ(w.PutNum("k", 2), 1);
  // The folder vanishes between the recorded change and the commit, so the failure shows up at the
  // commit and not at PutNum.
  fs::remove_all(folder);
  EXPECT_THROW(w.CommitBatch(), VornINIException);
  // A failed commit still ends the batch and drops its changes; calling CommitBatch again does not
  // retry them.
  EXPECT_FALSE(w.InBatch());
  EXPECT_EQ(w.CommitBatch(), 1);  // nothing left to commit

  INIWorker refused(dir_.File("x.ini"), 0);
  ASSERT_EQ(refused.BeginBatch(), 1);
  EXPECT_EQ(refused.PutString("S", "k", "a\nb"), 0);  // refused at once, not at commit
  // The refused value was not recorded, so it does not make the commit fail.
  EXPECT_EQ(refused.CommitBatch(), 1);
}
