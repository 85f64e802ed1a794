/*
 * Tests the settings tree, its REGEDIT4 text form and the store that keeps such a tree in a file.
 * The format tests read and write one fixture, then feed loose and damaged text and count the
 * skipped lines. The tree tests cover spelling, order and deletion in memory. The store tests work
 * in temporary folders and end with four processes, then four threads, writing to one file. The
 * environment test changes variables of the whole process and puts them back when it ends.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"

namespace {

using vorn::platform::kSettingsBinary;
using vorn::platform::kSettingsDword;
using vorn::platform::kSettingsString;
using vorn::platform::NamedSettingsValue;
using vorn::platform::SettingsStore;
using vorn::platform::SettingsTree;
using vorn::platform::SettingsValue;

// The key used by many of the tests. The backslashes are doubled for C++ only; the tree sees
// single ones, which separate the parts of the path.
const char kServer[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";

using vorn_test::ReadFile;
using vorn_test::TempFolder;
using vorn_test::WriteFile;

std::string FixtureText() { return ReadFile(VORN_SOURCE_DIR "/tests/platform/fixtures/settings-store.reg"); }

// --- The text format ---------------------------------------------------------

TEST(SettingsTreeFormat, FixtureReadsAsWritten) {
  // Starts at a wrong count, so the check proves that Parse stores its result even when that is
  // zero.
  size_t skipped = 99;
  const SettingsTree tree = SettingsTree::Parse(FixtureText(), &skipped);
  EXPECT_EQ(skipped, 0u);

  const std::string handler = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Divezov Uzoro\\HTML";
  ASSERT_NE(tree.FindValue(handler, "Path"), nullptr);
  EXPECT_EQ(*tree.FindValue(handler, "Path"), SettingsValue::String("libSorvel.so"));

  struct Case {
    const char* name;
    SettingsValue expected;
  };
  // The values are given as they are after the escapes of the text form are undone. The empty name
  // asks for the key's default value, which the file writes as @. Strings with zero bytes need an
  // explicit length: Several holds five bytes, three of them zero.
  const Case cases[] = {
      {"", SettingsValue::String("default text")},
      {"QueryPort", SettingsValue::Dword(8080)},
      {"DBRoot", SettingsValue::String("C:\\Orvex \"main\" root\\")},
      {"Signature", SettingsValue::Binary(std::string("\x00\xff\x7f\x80", 4))},
      {"NoBytes", SettingsValue::Binary("")},
      {"Empty", SettingsValue::String("")},
      {"Two lines", SettingsValue::String("a\nb")},
      {"Several", SettingsValue{7, std::string("a\0b\0\0", 5)}},
      {"Odd \"name\"", SettingsValue::Dword(0xffffffffu)},
      {"W\xc3\xb6rd", SettingsValue::String("gr\xc3\xbc\xc3\x9f")},
  };
  for (const Case& c : cases) {
    const SettingsValue* value = tree.FindValue(kServer, c.name);
    ASSERT_NE(value, nullptr) << c.name;
    EXPECT_EQ(*value, c.expected) << c.name;
  }

  // Look-ups ignore ASCII case in key and value names.
  const SettingsValue* port = tree.FindValue("hkey_local_machine\\software\\vorn\\ORVEX SERVER", "queryport");
  ASSERT_NE(port, nullptr);
  uint32_t number = 0;
  EXPECT_TRUE(port->AsDword(number));
  EXPECT_EQ(number, 8080u);

  // This key and the next hold no values, so their header lines alone must make them exist.
  EXPECT_TRUE(tree.HasKey("HKEY_CURRENT_USER\\SOFTWARE\\VORN"));
  EXPECT_TRUE(tree.HasKey(std::string(kServer) + "\\Users"));
  EXPECT_TRUE(tree.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));  // implied by its children
}

TEST(SettingsTreeFormat, WriterProducesFixtureBytes) {
  // Built in another order than the file shows: subkeys are written in name
  // order, values in the order they were first written.
  SettingsTree tree;
  const std::string server = kServer;
  // Users is created before Databases, the reverse of name order, so writing keys in order of
  // creation would not match the fixture.
  ASSERT_TRUE(tree.CreateKey(server + "\\Users"));
  ASSERT_TRUE(tree.SetValue(server + "\\Databases", "Name1", SettingsValue::String("/srv/vorn/a/a.cfg")));
  ASSERT_TRUE(tree.SetValue(server, "", SettingsValue::String("default text")));
  ASSERT_TRUE(tree.SetValue(server, "QueryPort", SettingsValue::Dword(8080)));
  ASSERT_TRUE(tree.SetValue(server, "DBRoot", SettingsValue::String("C:\\Orvex \"main\" root\\")));
  ASSERT_TRUE(tree.SetValue(server, "Signature", SettingsValue::Binary(std::string("\x00\xff\x7f\x80", 4))));
  ASSERT_TRUE(tree.SetValue(server, "NoBytes", SettingsValue::Binary("")));
  ASSERT_TRUE(tree.SetValue(server, "Empty", SettingsValue::String("")));
  ASSERT_TRUE(tree.SetValue(server, "Two lines", SettingsValue::String("a\nb")));
  ASSERT_TRUE(tree.SetValue(server, "Several", SettingsValue{7, std::string("a\0b\0\0", 5)}));
  ASSERT_TRUE(tree.SetValue(server, "Odd \"name\"", SettingsValue::Dword(0xffffffffu)));
  ASSERT_TRUE(tree.SetValue(server, "W\xc3\xb6rd", SettingsValue::String("gr\xc3\xbc\xc3\x9f")));
  const std::string handler = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Divezov Uzoro\\HTML";
  ASSERT_TRUE(tree.SetValue(handler, "Path", SettingsValue::String("libSorvel.so")));
  ASSERT_TRUE(tree.SetValue(handler, "Filters", SettingsValue::String("*.htm;*.html")));
  ASSERT_TRUE(tree.CreateKey("HKEY_CURRENT_USER\\SOFTWARE\\VORN"));

  EXPECT_EQ(tree.Serialize(), FixtureText());
  // Reading the written text back must give an equal tree, not just similar text.
  EXPECT_TRUE(SettingsTree::Parse(tree.Serialize()) == tree);
}

TEST(SettingsTreeFormat, LenientInputReadsToCanonicalText) {
  // Collects the loose forms the reader accepts: a byte-order mark, CRLF line ends, blanks around
  // a header and an equals sign, an upper-case type word, a short dword, and bytes continued on
  // the next line after a backslash.
  const std::string input =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "; a comment\r\n"
      "\r\n"
      "  [HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server]  \r\n"
      "\"QueryPort\" = DWORD:1F90\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"queryport\"=dword:50\r\n"  // a later duplicate wins; the first spelling stays
      "\"Keep\\x\"=\"a\\tb\"\r\n"    // unknown escapes stay as written
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\orvex server\\Databases]\r\n"
      "\"Name1\"=\"x\"\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\ORVEX SERVER]\r\n"  // a section met again adds to the key
      "@=hex(1):68,69,00\r\n";
  size_t skipped = 99;
  const SettingsTree tree = SettingsTree::Parse(input, &skipped);
  EXPECT_EQ(skipped, 0u);
  // Both spellings of the server key end up in one section, under the first spelling and ahead of
  // its subkey. QueryPort was first 1F90 and then 50, so it is written as 00000050 but keeps its
  // first place. The default value was read last and comes last; its type 1 bytes 68, 69, 00
  // become the string hi, without the closing zero.
  EXPECT_EQ(tree.Serialize(),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server]\n"
            "\"QueryPort\"=dword:00000050\n"
            "\"Blob\"=hex:01,02,03,04\n"
            "\"Keep\\\\x\"=\"a\\\\tb\"\n"  // a lone backslash is a backslash
            "@=\"hi\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server\\Databases]\n"
            "\"Name1\"=\"x\"\n");
}

TEST(SettingsTreeFormat, CorruptLinesAreSkippedAndTheRestKept) {
  struct Case {
    const char* line;
    size_t skipped;  // lines counted as unreadable
  };
  const Case cases[] = {
      {"\"a\"=dword:123456789", 1},      // nine digits
      {"\"a\"=dword:12g4", 1},           // not hex
      {"\"a\"=dword:", 1},               // no digits
      {"\"a\"=hex:1,2,300", 1},          // a byte of three digits
      {"\"a\"=hex:01,,02", 1},           // empty byte
      {"\"a\"=hex(zz):01", 1},           // bad type
      {"\"a\"=hex(1:01", 1},             // unclosed type
      {"\"a\"=\"unterminated", 1},       // no closing quote
      {"\"a\"=\"text\" trailing", 1},    // something after the text
      {"\"a\"=\"ends in backslash\\", 1},
      {"\"a\" \"b\"", 1},                // no equals sign
      {"\"a\"", 1},                      // name only
      {"\"\"=\"empty name\"", 1},        // the default value is written @
      {"\"unterminated=1", 1},
      {"\"a\"=-", 1},                    // import files' delete mark
      {"just some words", 1},
      {"=\"x\"", 1},
      {"\"a\"=unknown:12", 1},
      {"\"a\"=hex:01,\\", 1},            // continued by a line that holds no bytes
  };
  for (const Case& c : cases) {
    // The damaged line stands between two good ones, which catches a reader that stops at it or
    // takes the next line along.
    const std::string text = std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"before\"=dword:00000001\n") + c.line +
                              "\n\"after\"=dword:00000002\n";
    size_t skipped = 0;
    const SettingsTree tree = SettingsTree::Parse(text, &skipped);
    EXPECT_EQ(skipped, c.skipped) << c.line;
    EXPECT_NE(tree.FindValue("HKEY_LOCAL_MACHINE\\K", "before"), nullptr) << c.line;
    // A line that ends in a backslash may take the next line as its continuation, so for those
    // rows the value after it is not checked.
    if (std::string(c.line).back() != '\\') {
      EXPECT_NE(tree.FindValue("HKEY_LOCAL_MACHINE\\K", "after"), nullptr) << c.line;
    }
    // A damaged value must be left out as a whole. For the bytes 1,2,300 the two good ones may not
    // be stored on their own.
    EXPECT_EQ(tree.FindValue("HKEY_LOCAL_MACHINE\\K", "a"), nullptr) << c.line;
  }
}

TEST(SettingsTreeFormat, ValuesUnderAnUnreadableSectionBelongNowhere) {
  // Headers that name no usable key: unclosed, empty, separators only, the delete form with a
  // leading minus, and a name with a control character.
  const char* headers[] = {"[HKEY_LOCAL_MACHINE\\K", "[]", "[\\\\]", "[-HKEY_LOCAL_MACHINE\\K]", "[A\\B\x01]"};
  for (const char* header : headers) {
    const std::string text = std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Good]\n\"x\"=\"1\"\n") + header +
                             "\n\"y\"=\"2\"\n[HKEY_LOCAL_MACHINE\\Later]\n\"z\"=\"3\"\n";
    size_t skipped = 0;
    const SettingsTree tree = SettingsTree::Parse(text, &skipped);
    EXPECT_EQ(skipped, 2u) << header;  // the header and its value
    std::vector<NamedSettingsValue> values;
    ASSERT_TRUE(tree.ListValues("HKEY_LOCAL_MACHINE\\Good", values)) << header;
    // Good was the last readable section before the bad header. Finding only x there shows that y
    // did not slip into it.
    EXPECT_EQ(values.size(), 1u) << header;
    EXPECT_NE(tree.FindValue("HKEY_LOCAL_MACHINE\\Later", "z"), nullptr) << header;
  }
  // Values before any section.
  size_t skipped = 0;
  SettingsTree::Parse("\"orphan\"=\"1\"\nREGEDIT4\n", &skipped);
  // Counts the value without a section and the format line, which comes too late here to be taken
  // as one.
  EXPECT_EQ(skipped, 2u);
}

TEST(SettingsTreeFormat, MangledFilesNeverCrashAndReadBackStable) {
  const std::string fixture = FixtureText();
  // Punctuation of the format plus the letters of its type words, so an insert often gives a line
  // that is nearly valid.
  const std::string alphabet = "[]\\\"@=:,-;\n\r hexdword(1)0f";
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text = fixture;
    // Each round starts again from the intact fixture and takes one to eight random changes, which
    // may pile up.
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may be the end of the text, where insert and substr are still allowed; the
      // cases that change existing bytes check for it first. Adding one also keeps the divisor
      // above zero once the text is empty.
      const size_t at = random() % (text.size() + 1);
      switch (random() % 4) {
        case 0:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + random() % 12);
          break;
        case 2:
          if (at < text.size()) text[at] = static_cast<char>(random() % 256);
          break;
        default:
          text = text.substr(0, at);  // a file cut short
          break;
      }
    }
    // Damage may cost lines, but whatever was read must be written in a form that reads back
    // completely. The second pass therefore has to give the same text and skip nothing.
    const std::string once = SettingsTree::Parse(text).Serialize();
    size_t skipped = 99;
    ASSERT_EQ(SettingsTree::Parse(once, &skipped).Serialize(), once) << text;
    ASSERT_EQ(skipped, 0u) << text;
  }
}

// --- The tree ------------------------------------------------------------

TEST(SettingsTreeEdit, NamesKeepTheirFirstSpellingAndPlace) {
  SettingsTree tree;
  ASSERT_TRUE(tree.SetValue("HKEY_LOCAL_MACHINE\\Soft\\App", "First", SettingsValue::Dword(1)));
  ASSERT_TRUE(tree.SetValue("HKEY_LOCAL_MACHINE\\Soft\\App", "Second", SettingsValue::Dword(2)));
  // Same key and value in another case. This must replace the first value in its place, type
  // included, and not add a third.
  ASSERT_TRUE(tree.SetValue("hkey_local_machine\\SOFT\\app", "FIRST", SettingsValue::String("one")));
  std::vector<NamedSettingsValue> values;
  ASSERT_TRUE(tree.ListValues("HKEY_LOCAL_MACHINE\\Soft\\App", values));
  // ASSERT, because the lines below index both elements.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "First");
  EXPECT_EQ(values[0].value, SettingsValue::String("one"));
  EXPECT_EQ(values[1].name, "Second");
  EXPECT_NE(tree.Serialize().find("[HKEY_LOCAL_MACHINE\\Soft\\App]"), std::string::npos);

  // Leading, trailing and doubled separators name the same key.
  EXPECT_NE(tree.FindValue("\\HKEY_LOCAL_MACHINE\\\\Soft\\App\\", "second"), nullptr);
}

TEST(SettingsTreeEdit, SubkeysListInNameOrderAndDeleteWithTheirSubtree) {
  SettingsTree tree;
  const std::string base = "HKEY_LOCAL_MACHINE\\Base";
  // The last name uses another spelling of Alpha and goes two levels deeper. It has to extend the
  // existing key, so the list below shows three subkeys and not four.
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA\\Inner\\Deep"}) ASSERT_TRUE(tree.CreateKey(base + "\\" + name));
  ASSERT_TRUE(tree.SetValue(base + "\\Alpha\\Inner", "v", SettingsValue::Dword(1)));
  std::vector<std::string> names;
  ASSERT_TRUE(tree.ListSubkeys(base, names));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

  EXPECT_TRUE(tree.DeleteKey(base + "\\alpha"));
  EXPECT_FALSE(tree.HasKey(base + "\\Alpha\\Inner\\Deep"));
  // The first call removed the key, so a second one has nothing to delete and says so.
  EXPECT_FALSE(tree.DeleteKey(base + "\\alpha"));
  names.clear();
  ASSERT_TRUE(tree.ListSubkeys(base, names));
  EXPECT_EQ(names, (std::vector<std::string>{"beta", "gamma"}));

  EXPECT_TRUE(tree.SetValue(base, "x", SettingsValue::Dword(1)));
  // The other spelling deletes the value; the next call shows that it is gone.
  EXPECT_TRUE(tree.DeleteValue(base, "X"));
  EXPECT_FALSE(tree.DeleteValue(base, "x"));
  EXPECT_FALSE(tree.DeleteValue(base + "\\missing", "x"));
  EXPECT_FALSE(tree.ListSubkeys(base + "\\missing", names));
}

TEST(SettingsTreeEdit, NamesTheFileCannotHoldAreRefused) {
  SettingsTree tree;
  EXPECT_FALSE(tree.SetValue("HKEY_LOCAL_MACHINE\\K", "line\nbreak", SettingsValue::Dword(1)));
  EXPECT_FALSE(tree.SetValue("HKEY_LOCAL_MACHINE\\K\x01", "x", SettingsValue::Dword(1)));
  EXPECT_FALSE(tree.SetValue("", "x", SettingsValue::Dword(1)));
  // Separators alone leave no name once the empty parts are dropped.
  EXPECT_FALSE(tree.CreateKey("\\\\"));
  // In the text a header with a leading minus is the delete form, which the reader skips, so such
  // a key could not be read back.
  EXPECT_FALSE(tree.CreateKey("-HKEY_LOCAL_MACHINE\\K"));
  // A refused call may not leave part of its path behind, not even a parent whose own name is
  // valid.
  EXPECT_TRUE(tree.Empty());
}

// --- The file --------------------------------------------------------------

TEST(SettingsStoreFile, MissingFileReadsEmptyAndWriteCreatesFolders) {
  TempFolder temp;
  const SettingsStore store(temp.Path() + "/a/b/registry.reg");
  SettingsTree tree;
  std::string error;
  // A file that does not exist yet is a normal state and not an error.
  ASSERT_TRUE(store.Read(tree, &error)) << error;
  EXPECT_TRUE(tree.Empty());
  EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/a"));  // a read leaves nothing behind

  // A refused change writes nothing.
  EXPECT_FALSE(store.Update([](SettingsTree& t) { return t.DeleteValue(kServer, "x"); }));
  // DeleteValue found nothing and returned false, which makes Update give up before it creates a
  // file or folder.
  EXPECT_FALSE(std::filesystem::exists(store.Path()));

  ASSERT_TRUE(store.SetValue(kServer, "QueryPort", SettingsValue::Dword(8080)));
  // 8080 is 1f90 in hexadecimal, padded to eight digits.
  EXPECT_EQ(ReadFile(store.Path()),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server]\n\"QueryPort\"=dword:00001f90\n");
  uint32_t port = 0;
  EXPECT_TRUE(store.GetDword(kServer, "queryport", port));
  EXPECT_EQ(port, 8080u);
  std::string text;
  EXPECT_FALSE(store.GetString(kServer, "QueryPort", text));  // not a string
  EXPECT_FALSE(std::filesystem::exists(store.Path() + ".tmp"));
}

TEST(SettingsStoreFile, WriteKeepsModeAndSymbolicLink) {
  TempFolder temp;
  const std::string real = temp.Path() + "/real.reg";
  const std::string link = temp.Path() + "/link.reg";
  WriteFile(real, "REGEDIT4\n");
  // A mode that gives nobody but the owner access, so a replacement made with wider default rights
  // would be noticed below.
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real.reg", link.c_str()), 0);

  const SettingsStore store(link);
  SettingsTree tree;
  ASSERT_TRUE(store.Read(tree));
  EXPECT_FALSE(std::filesystem::exists(real + ".lock"));  // readers never create the lock
  ASSERT_TRUE(store.SetValue(kServer, "DBRoot", SettingsValue::String("/srv")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The change made through the link has to arrive in the file it points to.
  EXPECT_NE(ReadFile(real).find("\"DBRoot\"=\"/srv\""), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SettingsStoreFile, UnreadableOrUnwritablePathsFailWithAReason) {
  TempFolder temp;
  std::string error;
  SettingsTree tree;
  std::filesystem::create_directory(temp.Path() + "/folder");
  EXPECT_FALSE(SettingsStore(temp.Path() + "/folder").Read(tree, &error));
  EXPECT_FALSE(error.empty());

  WriteFile(temp.Path() + "/file", "x");
  error.clear();
  // A regular file stands where the store needs a folder, so the folder cannot be made and the
  // update fails.
  EXPECT_FALSE(SettingsStore(temp.Path() + "/file/registry.reg")
                   .Update([](SettingsTree& t) { return t.CreateKey("HKEY_LOCAL_MACHINE\\K"); }, &error));
  EXPECT_FALSE(error.empty());

  error.clear();
  // An empty path is refused with a message that names the variable which sets the path.
  EXPECT_FALSE(SettingsStore("").Read(tree, &error));
  EXPECT_NE(error.find("VORN_REGISTRY"), std::string::npos);
}

TEST(SettingsStoreFile, PathComesFromTheEnvironment) {
  // Remembers a variable and restores it in the destructor, so the environment is put back also
  // when a check fails. Whether the variable was set is kept apart from its value, since an empty
  // variable and an unset one are different states.
  struct SavedEnv {
    std::string name;
    bool had;
    std::string value;
    // Members are initialised in the order they are declared, so had is ready when value uses it.
    // The test on had matters, because a string may not be built from the null pointer getenv
    // gives for an unset name.
    explicit SavedEnv(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
    ~SavedEnv() { had ? ::setenv(name.c_str(), value.c_str(), 1) : ::unsetenv(name.c_str()); }
  };
  // These must come before the first setenv below, or they would save the test's own values.
  SavedEnv registry("VORN_REGISTRY"), config("XDG_CONFIG_HOME"), home("HOME");

  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/vorn/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(SettingsStore::DefaultPath(), "/home/someone/.config/vorn/registry.reg");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("VORN_REGISTRY");
  // Without VORN_REGISTRY the result is the default path, and with no XDG_CONFIG_HOME that is
  // built from HOME.
  EXPECT_EQ(SettingsStore::FromEnvironment().Path(), "/home/someone/.config/vorn/registry.reg");
  ::setenv("VORN_REGISTRY", "/tmp/x.reg", 1);
  EXPECT_EQ(SettingsStore::FromEnvironment().Path(), "/tmp/x.reg");
}

// --- Writers at once ---------------------------------------------------------

constexpr int kWriters = 4;
// Must stay at or below 1000: a value is writer * 1000 + i, so larger counts would make the
// numbers of two writers overlap.
constexpr int kValuesEach = 40;

// Writes one writer's values, each with its own update of the file, through a store object of its
// own as a separate program would have. It reports failure by its result and not by a test macro,
// because it also runs in forked children, whose failed checks would not reach the parent's test
// report.
bool WriteMyValues(const std::string& path, int writer) {
  const SettingsStore store(path);
  for (int i = 0; i < kValuesEach; ++i) {
    const std::string name = "W" + std::to_string(writer) + "_" + std::to_string(i);
    if (!store.SetValue(kServer, name, SettingsValue::Dword(static_cast<uint32_t>(writer * 1000 + i)))) return false;
  }
  return true;
}

// Reads the file once all writers are done. A failed ASSERT leaves only this function and not the
// calling test, which is enough as both callers end with it.
void ExpectEveryValue(const std::string& path) {
  SettingsTree tree;
  ASSERT_TRUE(SettingsStore(path).Read(tree));
  std::vector<NamedSettingsValue> values;
  ASSERT_TRUE(tree.ListValues(kServer, values));
  // 4 writers x 40 values plus the one named Before, 161 in all. The count also catches entries
  // that no writer made.
  EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kValuesEach + 1));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::string name = "W" + std::to_string(writer) + "_" + std::to_string(i);
      const SettingsValue* value = tree.FindValue(kServer, name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(*value, SettingsValue::Dword(static_cast<uint32_t>(writer * 1000 + i))) << name;
    }
  }
  EXPECT_NE(tree.FindValue(kServer, "Before"), nullptr);
}

TEST(SettingsStoreConcurrency, ProcessesWritingAtOnceLoseNothing) {
  TempFolder temp;
  const std::string path = temp.Path() + "/registry.reg";
  // Written first, so the writers start from an existing file and have to preserve a value that
  // none of them wrote.
  ASSERT_TRUE(SettingsStore(path).SetValue(kServer, "Before", SettingsValue::String("kept")));
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit, so it neither runs on into the rest of the test nor executes
    // destructors and exit handlers that belong to the parent. Its exit status carries the result.
    if (pid == 0) ::_exit(WriteMyValues(path, writer) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status means something only after a normal end, so WIFEXITED is asked first. A
    // child killed by a signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectEveryValue(path);
}

TEST(SettingsStoreConcurrency, ThreadsWritingAtOnceLoseNothing) {
  TempFolder temp;
  const std::string path = temp.Path() + "/registry.reg";
  ASSERT_TRUE(SettingsStore(path).SetValue(kServer, "Before", SettingsValue::String("kept")));
  std::vector<std::thread> threads;
  // Ints and not bools: a vector of bool packs several elements into one byte, and threads writing
  // different elements would then race. Here each thread writes only its own element.
  std::vector<int> ok(kWriters, 0);
  for (int writer = 0; writer < kWriters; ++writer) {
    // The writer number is copied because the loop goes on changing it; everything else is shared
    // by reference and outlives the threads.
    threads.emplace_back([&, writer] { ok[writer] = WriteMyValues(path, writer) ? 1 : 0; });
  }
  // Joining also makes the threads' writes to the result vector visible before it is compared.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(kWriters, 1));
  ExpectEveryValue(path);
}

}  // namespace
