#include "support/project/fast_ini.h"
#include "support/project/profiler.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using TempDir = vorn_test::TempFolder;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Runs the test body in another current folder and comes back.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const fs::path& path) : old_(fs::current_path()) {
    fs::current_path(path);
  }
  ~ScopedCurrentPath() { fs::current_path(old_); }

 private:
  fs::path old_;
};

const char kSample[] =
    "top = 1\n"
    "; comment=ignored\n"
    "[Empty]\n"
    "[B]\n"
    "key = value  \r\n"
    "\ttab=1\n"
    "dup=1\n"
    "dup=2\n"
    "x;y=z\n"
    "[Dup]\n"
    "first=1\n"
    "[Dup]\n"
    "second=2\n"
    "[Last]\n";

// The sample as Save writes it: sections and keys in byte order, comments
// and the empty section gone.
const char kSampleSaved[] =
    "[]\n"
    "top =1\n"
    "[B]\n"
    "\ttab=1\n"
    "dup=2\n"
    "key =value  \n"
    "[Dup]\n"
    "second=2\n"
    "[Last]\n";

// Whether text is one "<name> took <d>.<dd> seconds.\r\n" line per name.
bool IsReport(std::string text, const std::string& first, const std::string& second) {
  for (const std::string& name : {first, second}) {
    std::size_t end = text.find("\r\n");
    if (end == std::string::npos) return false;
    std::string line = text.substr(0, end);
    text.erase(0, end + 2);
    const std::string head = name + " took ";
    const std::string tail = " seconds.";
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size() + 4 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
      return false;
    }
    std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::size_t dot = number.find('.');
    if (dot == std::string::npos || dot == 0 || number.size() - dot != 3 ||
        number.find_first_not_of("0123456789.") != std::string::npos) {
      return false;
    }
  }
  return text.empty();
}

}  // namespace

TEST(FastFileINI, ReadingRules) {
  TempDir dir;
  const std::string path = dir.File("sample.ini");
  WriteFile(path, kSample);
  CVornFastFileINI ini;
  ini.Open(path);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"", "top ", "1"},          // the blank before '=' stays in the key
      {"", "top", "<none>"},
      {"B", "key ", "value  "},   // blanks after the value stay too
      {"B", "key", "<none>"},
      {"B", "\ttab", "1"},        // only blanks are skipped, not tabs
      {"B", "dup", "2"},          // the later value wins
      {"b", "dup", "<none>"},     // names are case-sensitive
      {"B", "x;y", "<none>"},
      {"Dup", "first", "<none>"},  // the later section replaced the earlier
      {"Dup", "second", "2"},
      {"Empty", "x", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.GetString(c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.GetInt("B", "dup", 0), 2);
  EXPECT_EQ(ini.GetInt("B", "key ", 7), 0);
  EXPECT_EQ(ini.GetInt("B", "missing", 7), 7);
  EXPECT_EQ(ini.GetInt("Nope", "dup", -1), -1);
  EXPECT_FALSE(ini.IsModified());
}

TEST(FastFileINI, SaveRewritesTheWholeFile) {
  TempDir dir;
  const std::string path = dir.File("sample.ini");
  WriteFile(path, kSample);
  {
    CVornFastFileINI ini;
    ini.Open(path);
    ini.SetString("B", "new key", "never written");  // not in the file: no change
    ini.SetString("Nope", "dup", "x");
    EXPECT_TRUE(ini.IsModified());
    ini.Save();
    EXPECT_EQ(ReadFile(path), kSampleSaved);  // shorter than before: truncated

    ini.SetInt("Dup", "second", -9);
    EXPECT_EQ(ini.GetInt("Dup", "second", 0), -9);
  }  // the destructor saves
  std::string expected = kSampleSaved;
  expected.replace(expected.find("second=2"), 8, "second=-9");
  EXPECT_EQ(ReadFile(path), expected);

  // What Save wrote reads back the same.
  CVornFastFileINI again;
  again.Open(path);
  EXPECT_EQ(again.GetString("", "top ", ""), "1");
  EXPECT_EQ(again.GetString("Last", "x", "d"), "d");
}

TEST(FastFileINI, UnmodifiedIsNotWritten) {
  TempDir dir;
  const std::string path = dir.File("keep.ini");
  WriteFile(path, kSample);
  struct stat before, after;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    CVornFastFileINI ini;
    ini.Open(path);
  }
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadFile(path), kSample);
}

TEST(FastFileINI, MissingFilesThrowButDestructorsDoNot) {
  TempDir dir;
  CVornFastFileINI missing;
  try {
    missing.Open(dir.File("none.ini"));
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }

  const std::string path = dir.File("gone.ini");
  WriteFile(path, "[A]\nk=1\n");
  {
    CVornFastFileINI ini;
    ini.Open(path);
    ini.SetInt("A", "k", 2);
    fs::remove(path);
    EXPECT_THROW(ini.Save(), std::system_error);  // Save never creates the file
  }  // and the destructor swallows the same failure
  EXPECT_FALSE(fs::exists(path));

  CVornFastFileINI never_opened;
  never_opened.SetInt("A", "k", 1);
  EXPECT_THROW(never_opened.Save(), std::system_error);
}

TEST(FastFileINI, OddInputNeverCrashes) {
  TempDir dir;
  const std::string path = dir.File("odd.ini");
  WriteFile(path, std::string("[\n]\n=\n==\n[a\n\0=\0\n[]=[\n;[=\n\xff=\xfe", 28));
  CVornFastFileINI ini;
  ASSERT_NO_THROW(ini.Open(path));
  // "[]=[" opened a second section "" that replaced the first one.
  EXPECT_EQ(ini.GetString("", "", "d"), "d");
  EXPECT_EQ(ini.GetString("", "\xff", "d"), "\xfe");
  EXPECT_EQ(ini.GetString("a", std::string("\0", 1), "d"), std::string("\0", 1));
}

TEST(Profiler, StopReportsAndLogs) {
  TempDir dir;
  ScopedCurrentPath here(dir.Path());

  CProfiler quiet;
  quiet.Start("Quiet");
  EXPECT_GE(quiet.Stop(), 0.0f);
  EXPECT_FALSE(fs::exists("profiler.log"));  // without the log option nothing is written

  CProfiler logged(CProfiler::eLogToFile);
  logged.Start("Indexing");
  EXPECT_GE(logged.Stop(), 0.0f);
  logged.Start();
  EXPECT_EQ(logged.GetName(), "The operation");
  logged.Stop();
  const std::string log = ReadFile("profiler.log");
  EXPECT_TRUE(IsReport(log, "Indexing", "The operation")) << log;

  logged.Start(std::string(150, 'n'));
  EXPECT_EQ(logged.GetName().size(), 99u);

  CProfiler disabled(CProfiler::eLogToFile);
  disabled.Enable(0);
  disabled.Start("Off");
  disabled.Stop();
  EXPECT_EQ(ReadFile("profiler.log"), log);
}

TEST(Profiler, UnopenableLogGivesZero) {
  TempDir dir;
  ScopedCurrentPath here(dir.Path());
  fs::create_directory("profiler.log");  // a folder cannot be appended to
  CProfiler logged(CProfiler::eLogToFile);
  logged.Start("x");
  EXPECT_EQ(logged.Stop(), 0.0f);
}
