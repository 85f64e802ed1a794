/*
 * Checks the INI code at two levels: the IniFile object, which works on text in memory, and the
 * functions that take a path and read or rewrite a file on disk. The reading tests parse literal
 * text and ask for values back. The edit tests change the text, by single calls or by a long
 * random series, and compare the whole result. The path tests add what only a file has: errno,
 * permissions, links, several writers at once. Lookups go through Found in many places, which
 * keeps a missing key apart from an empty value.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;
using namespace vorn::platform;

namespace {

using TempDir = vorn_test::TempFolder;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Turns the optional from Find into an owned string, with a marker text for a missing key, so one
// EXPECT_EQ covers both outcomes. An empty value gives an empty string and not the marker.
std::string Found(const IniFile& f, std::string_view section, std::string_view key) {
  auto v = f.Find(section, key);
  return v ? std::string(*v) : std::string("<absent>");
}

}  // namespace

// ---- Reading rules ---------------------------------------------------------

TEST(IniFileRead, LookupTable) {
  // One text holds all the odd forms together, so each row below also shows that the neighbouring
  // lines do not disturb the lookup. The header without a closing bracket still opens a section:
  // u=1 is found under the name unterminated.
  const IniFile f(
      "top=ignored\n"
      "[Alpha]\n"
      "  Key One  =  spaced value  \n"
      "key one=second copy\n"
      ";commented=yes\n"
      "no equals here\n"
      "quoted=\"in quotes\"\n"
      "single='x'\n"
      "half=\"open\n"
      "empty=\n"
      "eq=a=b\n"
      "\tTabbed\t=\tv\t\r\n"
      "[ beta ]\n"
      "k=beta\n"
      "[ALPHA]\n"
      "key one=shadowed section\n"
      "only=in shadow\n"
      "[unterminated\n"
      "u=1\n");
  // The names are passed to the lookup exactly as written here. The expected text is compared with
  // what Found returns, so its marker means that nothing may be found.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Alpha", "Key One", "spaced value"},
      {"alpha", "KEY ONE", "spaced value"},      // names ignore case; first key wins
      {"Alpha", "only", "<absent>"},             // first section of a name wins
      {"Alpha", ";commented", "<absent>"},
      {"Alpha", "no equals here", "<absent>"},
      {"Alpha", "quoted", "in quotes"},
      {"Alpha", "single", "x"},
      {"Alpha", "half", "\"open"},
      {"Alpha", "empty", ""},
      {"Alpha", "eq", "a=b"},
      {"Alpha", "tabbed", "v"},
      {"beta", "k", "beta"},
      {" BETA ", "k", "beta"},
      {"", "top", "<absent>"},                   // keys before any section never match
      {"unterminated", "u", "1"},
      {"Missing", "k", "<absent>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(f, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  // Names come in file order, trimmed, in the spelling of their first header. ALPHA repeats Alpha
  // and adds no entry.
  EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"Alpha", "beta", "unterminated"}));
  // Only the first Alpha section counts, so the key of the later ALPHA section is not listed. The
  // second spelling of Key One, the comment line and the line without an equals sign give no entry
  // either.
  EXPECT_EQ(f.KeyNames("ALPHA"), (std::vector<std::string>{"Key One", "quoted", "single", "half",
                                                           "empty", "eq", "Tabbed"}));
  EXPECT_TRUE(f.KeyNames("nope").empty());
}

TEST(IniFileRead, TextRoundTripsEveryByte) {
  // The inputs hold what a parser could lose or tidy up: mixed and missing line ends, blank lines,
  // an unclosed header, bytes that are not UTF-8. The one with a zero byte needs an explicit
  // length, because conversion from a plain literal stops at the first zero. Its 16 bytes include
  // the literal's own terminator, so it also ends in a zero byte.
  const std::string inputs[] = {
      "",
      "\n",
      "[a]\r\nk=v\r\n",
      "[a]\nk=v",                      // no final line end
      "; only a comment\n\n\n",
      std::string("[a]\nk=v\0w\n\xff\xfe=\x80\n", 16),
      "\r\r\n[x\r\n=\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF[a]\r\nk=v\r\n",
  };
  for (const std::string& in : inputs) EXPECT_EQ(IniFile(in).Text(), in);
}

// Editors may put a UTF-8 byte-order mark first: the first section is still
// found, and an edit keeps the mark.
TEST(IniFileRead, AByteOrderMarkIsReadPastAndKept) {
  // If the three mark bytes were taken as part of the first line, that line would not start with a
  // bracket, and Number would count as a key before any section.
  IniFile file("\xEF\xBB\xBF[Screens]\nNumber=1\n");
  // ASSERT stops the test here when the key is missing, because the next line dereferences the
  // optional.
  ASSERT_TRUE(file.Find("Screens", "Number"));
  EXPECT_EQ(*file.Find("Screens", "Number"), "1");
  ASSERT_TRUE(file.Set("Screens", "Number", "2"));
  EXPECT_EQ(file.Text(), "\xEF\xBB\xBF[Screens]\nNumber=2\n");
  // A mark anywhere else is an ordinary byte.
  EXPECT_FALSE(IniFile("[a]\n\xEF\xBB\xBFk=v\n").Find("a", "k"));
}

TEST(IniFileRead, GarbageNeverCrashesAndRoundTrips) {
  // A fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  // Mostly characters with a meaning in the format, plus a zero byte and 0xff. The minus one in
  // the index below leaves out the literal's terminator; the zero byte written before 0xff still
  // takes part.
  const char alphabet[] = "[]=;ab \t\r\n\"'\0\xff";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::size_t length = rng() % 200;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    IniFile f(text);
    ASSERT_EQ(f.Text(), text);
    for (const std::string& s : f.SectionNames()) {
      // A listed name must also be found, which holds the two list methods and Find to the same
      // view of the text.
      for (const std::string& k : f.KeyNames(s)) EXPECT_TRUE(f.Find(s, k).has_value());
    }
    // The edits run on whatever the garbage parsed to. The text may already hold such a key or
    // section, even more than once, and after a delete no copy of it may answer.
    f.Set("a", "b", "c");
    EXPECT_EQ(Found(f, "a", "b"), "c");
    f.DeleteKey("a", "b");
    EXPECT_EQ(Found(f, "a", "b"), "<absent>");
    f.DeleteSection("ab");
    EXPECT_FALSE(f.HasSection("ab"));
    // The edited text must be stable too: parsing it again gives the same bytes.
    IniFile again(f.Text());
    EXPECT_EQ(again.Text(), f.Text());
  }
}

TEST(IniFileRead, ParseIntTable) {
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit: "  -7x" gives -7, while "- 5" gives 0 because a blank follows the sign. Numbers too
  // large for an int stop at its limits, so 2147483648, one above INT_MAX, gives INT_MAX.
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},           {"42", 42},         {"  -7x", -7},         {"+3", 3},
      {"abc", 0},        {"- 5", 0},         {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN}, {"-99999999999999999999999", INT_MIN},
      {"99999999999999999999999", INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIniInt(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseIniInt64("9223372036854775807"), LLONG_MAX);
  // One past the limit gives the same result as the limit itself, so a caller cannot tell from the
  // number alone that the text was out of range.
  EXPECT_EQ(ParseIniInt64("9223372036854775808"), LLONG_MAX);
  EXPECT_EQ(ParseIniInt64("-9223372036854775808"), LLONG_MIN);
  EXPECT_EQ(ParseIniInt64("-9223372036854775809"), LLONG_MIN);
}

// ---- Edits -----------------------------------------------------------------

TEST(IniFileEdit, EditsKeepOtherLines) {
  struct Case {
    const char* name;
    const char* before;
    // The edit is a function so that a row can use any method, or several calls. The rows fix
    // where a change lands: with a=1, a note, b=2 and a tail comment in the section, a new key
    // goes directly after b=2, ahead of the tail comment. A replaced line loses the blanks around
    // name and value but keeps the name's spelling and its line end.
    std::function<void(IniFile&)> edit;
    const char* after;
  } cases[] = {
      {"replace in place keeps spelling and line end", "; c\r\n[S]\r\n  KEY = old \r\nz=1\r\n",
       [](IniFile& f) { f.Set("s", "key", "new"); }, "; c\r\n[S]\r\nKEY=new\r\nz=1\r\n"},
      {"new key after the section's last key", "[A]\na=1\n; about B\n\n[B]\nb=1\n",
       [](IniFile& f) { f.Set("a", "n", "2"); }, "[A]\na=1\nn=2\n; about B\n\n[B]\nb=1\n"},
      {"new key after the last of keys with notes between", "[A]\na=1\n; note\nb=2\n; tail\n\n[B]\n",
       [](IniFile& f) { f.Set("A", "n", "3"); }, "[A]\na=1\n; note\nb=2\nn=3\n; tail\n\n[B]\n"},
      {"new key in an empty section", "[A]\n[B]\n",
       [](IniFile& f) { f.Set("A", "k", "v"); }, "[A]\nk=v\n[B]\n"},
      {"new key at a file end without line end", "[A]\na=1",
       [](IniFile& f) { f.Set("A", "b", "2"); }, "[A]\na=1\nb=2\n"},
      {"new section after one blank line", "[A]\na=1",
       [](IniFile& f) { f.Set("B", "b", "2"); }, "[A]\na=1\n\n[B]\nb=2\n"},
      {"new section after an existing blank line", "[A]\na=1\n\n",
       [](IniFile& f) { f.Set("B", "b", "2"); }, "[A]\na=1\n\n[B]\nb=2\n"},
      {"new section in an empty file", "",
       [](IniFile& f) { f.Set(" B ", " b ", "two words"); }, "[B]\nb=two words\n"},
      {"new lines follow the file's line ends", "; x\r\n",
       [](IniFile& f) { f.Set("B", "b", "2"); }, "; x\r\n\r\n[B]\r\nb=2\r\n"},
      {"only the first duplicate section changes", "[A]\nk=1\n[a]\nk=2\n",
       [](IniFile& f) { f.Set("A", "K", "3"); }, "[A]\nk=3\n[a]\nk=2\n"},
      {"delete key removes its duplicates too", "[A]\nk=1\nx=0\nK=2\n",
       [](IniFile& f) { f.DeleteKey("a", "k"); }, "[A]\nx=0\n"},
      {"delete missing key changes nothing", "[A]\nk=1\n",
       [](IniFile& f) { f.DeleteKey("A", "zz"); f.DeleteKey("B", "k"); }, "[A]\nk=1\n"},
      {"delete first section keeps the comment of the next",
       "[A]\na=1\n\n; about B\n[B]\nb=1\n", [](IniFile& f) { f.DeleteSection("a"); },
       "; about B\n[B]\nb=1\n"},
      {"delete middle section", "[A]\na=1\n\n[B]\nb=1\n\n[C]\nc=1\n",
       [](IniFile& f) { f.DeleteSection("B"); }, "[A]\na=1\n\n[C]\nc=1\n"},
      {"delete last section leaves no trailing blank", "[A]\na=1\n\n[B]\nb=1\n",
       [](IniFile& f) { f.DeleteSection("B"); }, "[A]\na=1\n"},
      {"delete every section of the name", "[A]\na=1\n[B]\n[a]\nz=2\n",
       [](IniFile& f) { f.DeleteSection("A"); }, "[B]\n"},
  };
  for (const Case& c : cases) {
    IniFile f(c.before);
    c.edit(f);
    EXPECT_EQ(f.Text(), c.after) << c.name;
    // An edit may not leave text that a reload would change.
    EXPECT_EQ(IniFile(f.Text()).Text(), f.Text()) << c.name;
  }
}

// Edits keep the index of keys and sections whole, whichever way they take
// (a key added to the last section or a new section are indexed alone): after
// every step the object answers as the same text parsed afresh.
TEST(IniFileEdit, IndexAfterEachEditMatchesAFreshParse) {
  // The comments before the header and after the key put lines into the text that belong to no
  // key, so that line positions and key positions differ from the start.
  IniFile f("; head\n[A]\na=1\n; tail of A\n");
  std::mt19937 random(7);
  // Some names differ only in case, here and in the keys, so steps often meet an existing entry
  // under its other spelling. The results of the edits are not checked: a step that changes
  // nothing must leave both objects in agreement as well.
  const char* sections[] = {"A", "b", "B", "C", "[x", "D"};
  const char* keys[] = {"k", "K", "a", "n1", "n2", "z"};
  for (int step = 0; step < 400; ++step) {
    const std::string section = sections[random() % 6];
    const std::string key = keys[random() % 6];
    // On average one step in ten deletes a key and one deletes a section. The other eight set a
    // value, which keeps enough entries in the text for the deletes to find.
    const int op = static_cast<int>(random() % 10);
    if (op == 0) {
      f.DeleteKey(section, key);
    } else if (op == 1) {
      f.DeleteSection(section);
    } else {
      // The step number makes each value unique, so an answer taken from an outdated line differs
      // visibly.
      f.Set(section, key, "v" + std::to_string(step));
    }
    const IniFile fresh(f.Text());
    // ASSERT ends the test at the first difference, so the printed step is the edit that caused
    // it.
    ASSERT_EQ(f.SectionNames(), fresh.SectionNames()) << step;
    for (const char* s : sections) {
      ASSERT_EQ(f.KeyNames(s), fresh.KeyNames(s)) << step << " " << s;
      for (const char* k : keys) ASSERT_EQ(Found(f, s, k), Found(fresh, s, k)) << step << " " << s << "/" << k;
    }
  }
}

TEST(IniFileEdit, RefusesTextThatWouldNotReadBack) {
  // Written out, these names would read back as something else: a closing bracket ends the header
  // early, a line end splits the line, an equals sign moves the border between key and value, and
  // a key starting with a bracket or semicolon becomes a header or a comment. A key of blanks has
  // nothing left once trimmed.
  const std::pair<const char*, const char*> bad_names[] = {
      {"a]b", "k"}, {"a\nb", "k"}, {"s", ""}, {"s", "   "}, {"s", "k=x"}, {"s", "[k"},
      {"s", ";k"},
  };
  for (auto [section, key] : bad_names) {
    IniFile f("[s]\n");
    // Cleared first, so the EINVAL checked below must come from this call.
    errno = 0;
    EXPECT_FALSE(f.Set(section, key, "v")) << section << "/" << key;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(f.Text(), "[s]\n");
  }
  IniFile f;
  EXPECT_FALSE(f.Set("s", "k", "two\nlines"));
  // In a value these characters are plain text: the line is split at its first equals sign, and
  // what follows is not searched for comments or headers.
  EXPECT_TRUE(f.Set("s", "k", "semi;colon = and [brackets]"));
  EXPECT_EQ(Found(f, "s", "k"), "semi;colon = and [brackets]");
}

TEST(IniFileEdit, LongValuesReadBackWhole) {
  // The value grows to at least 70000 bytes, more than 16 bits can count. It then passes through
  // the text and a second parse, so a fixed-size buffer on the way would cut it.
  std::string url = "http://example.org/";
  while (url.size() < 70000) url += "segment/";
  IniFile f;
  ASSERT_TRUE(f.Set("Path2URL", "URL0", url));
  EXPECT_EQ(Found(IniFile(f.Text()), "path2url", "url0"), url);
}

// ---- Files -----------------------------------------------------------------

TEST(IniFilePath, MissingFileReadsAsEmpty) {
  TempDir dir;
  const std::string path = dir.File("none.ini");
  EXPECT_EQ(GetIniString(path, "a", "b", "dflt"), "dflt");
  EXPECT_EQ(GetIniInt(path, "a", "b", -3), -3);
  errno = 0;
  // The getters above hide the missing file behind their default; this call reports it, with no
  // value and ENOENT.
  EXPECT_FALSE(ReadIniString(path, "a", "b").has_value());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(ListIniSections(path).empty());
  IniFile f;
  // Starts as true so that the check proves the load has set it to false.
  bool existed = true;
  EXPECT_TRUE(LoadIniFile(path, &f, &existed));
  EXPECT_FALSE(existed);
  // A missing parent folder counts as a missing file too.
  EXPECT_TRUE(LoadIniFile(dir.File("no/such/folder.ini"), &f));
  // Deleting from a missing file succeeds without creating it.
  EXPECT_TRUE(DeleteIniKey(path, "a", "b"));
  EXPECT_TRUE(DeleteIniSection(path, "a"));
  EXPECT_FALSE(fs::exists(path));
}

TEST(IniFilePath, WriteReadDeleteRoundTrip) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  ASSERT_TRUE(WriteIniString(path, "General", "Name", "demo"));
  ASSERT_TRUE(WriteIniString(path, "General", "Port", "8080"));
  ASSERT_TRUE(WriteIniString(path, "Other", "x", "1"));
  EXPECT_EQ(GetIniString(path, "GENERAL", "name", ""), "demo");
  EXPECT_EQ(GetIniInt(path, "general", "PORT", 0), 8080);
  // A nonzero start value shows that a successful read itself sets errno to 0.
  errno = -1;
  EXPECT_EQ(ReadIniString(path, "General", "Name"), "demo");
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(ListIniSections(path), (std::vector<std::string>{"General", "Other"}));
  EXPECT_EQ(ListIniKeys(path, "general"), (std::vector<std::string>{"Name", "Port"}));

  // No value deletes the key; no key deletes the section.
  ASSERT_TRUE(WriteIniString(path, "General", "Name", std::nullopt));
  EXPECT_EQ(GetIniString(path, "General", "Name", "gone"), "gone");
  ASSERT_TRUE(WriteIniString(path, "general", std::nullopt, std::nullopt));
  // General came first. The blank line between the two sections went with it, so the file now
  // begins at the next header.
  EXPECT_EQ(ReadFile(path), "[Other]\nx=1\n");
}

TEST(IniFilePath, FixtureBytesAfterEdits) {
  TempDir dir;
  const std::string fixtures = std::string(VORN_SOURCE_DIR) + "/tests/platform/fixtures/";
  const std::string path = dir.File("legacy.ini");
  // The edits go to a copy, so the fixture stays the same for later runs.
  fs::copy_file(fixtures + "legacy.ini", path);

  EXPECT_EQ(GetIniString(path, "general definitions", "NAME", ""), "Demo Project");
  EXPECT_EQ(GetIniString(path, "General Definitions", "BaseDir", ""), "/srv/docs");
  EXPECT_EQ(GetIniString(path, "General Definitions", "Toolbar URL", ""),
            "http://example.org/tool bar");
  EXPECT_EQ(GetIniString(path, "Options", "Use Spider", ""), "NO");
  EXPECT_EQ(GetIniString(path, "Path2URL", "junk line without equals", "none"), "none");

  // Each call reads and writes the file anew, so later edits work on the output of earlier ones.
  // The comparison at the end covers the whole file, including lines no edit names.
  ASSERT_TRUE(WriteIniString(path, "GENERAL DEFINITIONS", "name", "Renamed"));
  ASSERT_TRUE(WriteIniString(path, "Path2URL", "Count", "2"));
  ASSERT_TRUE(WriteIniString(path, "Path2URL", "Path1", "/srv/more"));
  ASSERT_TRUE(WriteIniString(path, "Path2URL", "URL1", "http://example.org/more"));
  ASSERT_TRUE(DeleteIniKey(path, "General Definitions", "basedir"));
  ASSERT_TRUE(WriteIniString(path, "Options", "Last Index Time", "07:05:00 31/12/1999"));
  ASSERT_TRUE(WriteIniString(path, "Spider", "Depth", "3"));
  EXPECT_EQ(ReadFile(path), ReadFile(fixtures + "legacy_edited.ini"));
}

TEST(IniFilePath, ReplaceIsAtomicAndKeepsTheFileItself) {
  TempDir dir;
  const std::string path = dir.File("keep.ini");
  vorn_test::WriteFile(path, "[a]\nk=1\n");
  // The mode is set explicitly, so the result does not hang on the umask. A file put in the old
  // one's place must take this mode over.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteIniString(path, "a", "k", "2"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link stays a link; its target is what changes.
  const std::string link = dir.File("link.ini");
  // The target is relative, so it has to be resolved from the link's folder and not from the
  // current directory.
  ASSERT_EQ(::symlink("keep.ini", link.c_str()), 0);
  ASSERT_TRUE(WriteIniString(link, "a", "k", "3"));
  // A rename onto the link's own path would leave a regular file here and the old value in
  // keep.ini.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(path), "[a]\nk=3\n");

  // Nothing but the two names is left in the folder.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  // The iterator leaves out the dot entries, so the two are keep.ini and link.ini. A temporary or
  // lock file left behind would raise the count.
  EXPECT_EQ(entries, 2u);
}

TEST(IniFilePath, FailuresReportErrnoAndLeaveTheFile) {
  TempDir dir;
  errno = 0;
  // Loading treats a missing folder as an empty file, but writing fails and does not create the
  // folder.
  EXPECT_FALSE(WriteIniString(dir.File("no/such/folder.ini"), "a", "k", "v"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(WriteIniString("", "a", "k", "v"));

  const std::string path = dir.File("bad.ini");
  vorn_test::WriteFile(path, "[a]\nk=1\n");
  errno = 0;
  EXPECT_FALSE(WriteIniString(path, "a", "k", "two\nlines"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ReadFile(path), "[a]\nk=1\n");

  if (::geteuid() != 0) {  // root writes anyway
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    errno = 0;
    // A rename needs write permission on the folder only and would succeed here, so the refusal
    // must come from the mode of the file itself.
    EXPECT_FALSE(WriteIniString(path, "a", "k", "2"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadFile(path), "[a]\nk=1\n");
  }

  // A folder where the file should be reads as an error, not as empty.
  const std::string folder = dir.File("folder.ini");
  fs::create_directory(folder);
  IniFile f;
  errno = 0;
  EXPECT_FALSE(LoadIniFile(folder, &f));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(WriteIniString(folder, "a", "k", "v"));
}

TEST(IniFilePath, ConcurrentWritersLoseNothing) {
  TempDir dir;
  const std::string path = dir.File("shared.ini");
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value because it changes while the threads run. The path
    // can be a reference, since the threads are joined before it goes away.
    threads.emplace_back([&path, t] {
      for (int k = 0; k < kKeys; ++k) {
        // Each call reads the file, changes it and writes it back. If two threads read the same
        // text, the later write would drop the other's key, so all 4 x 25 = 100 keys survive only
        // when the whole sequence excludes other writers. A failed write is not checked here but
        // shows up as a missing key below.
        WriteIniString(path, "S" + std::to_string(t), "K" + std::to_string(k), std::to_string(k));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  IniFile f;
  ASSERT_TRUE(LoadIniFile(path, &f));
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      EXPECT_EQ(Found(f, "S" + std::to_string(t), "K" + std::to_string(k)), std::to_string(k));
    }
  }
}

TEST(IniFilePath, UpdateWritesOnlyRealChanges) {
  TempDir dir;
  const std::string path = dir.File("u.ini");
  vorn_test::WriteFile(path, "[a]\nk=1\n");
  struct stat before, after;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // The callback succeeds but sets the value the key already has, so the text stays the same.
  ASSERT_TRUE(UpdateIniFile(path, [](IniFile& f) { return f.Set("a", "k", "1"); }));
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // Replacing the file would give the path another inode.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
  errno = 0;
  // A callback that returns false discards its change: k=2 exists only in memory. The errno it set
  // must reach the caller.
  EXPECT_FALSE(UpdateIniFile(path, [](IniFile& f) {
    f.Set("a", "k", "2");
    errno = ECANCELED;
    return false;
  }));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_EQ(ReadFile(path), "[a]\nk=1\n");
}
