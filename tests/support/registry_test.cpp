/*
 * Checks the registry functions against a text store in REGEDIT4 form, looking at return codes,
 * output arguments and, after writes, the exact file text. The fixture gives each test its own
 * store; WriteStore seeds it, the calls under test read or change it, and StoreText fetches the
 * raw result. The functions report 1 for success and 0 for failure, so many cases also check what
 * a failed call leaves in the caller's variable. One test forks a second process to check that a
 * reader never meets a partly written list.
 */
#include "support/util/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings_test.h"
#include "common/temp_folder.h"

namespace {

using vorn_test::ReadFile;

// Every test gets its own store file, named through VORN_REGISTRY as the
// programs find it.
class RegistryTest : public vorn_test::ScratchSettingsTest {
 protected:
  RegistryTest() : ScratchSettingsTest("registry") {}
  // Replaces the whole store. The temporary stream closes at the end of the statement, so the text
  // is in the file before the next registry call opens it.
  void WriteStore(const std::string& text) { std::ofstream(store_, std::ios::binary) << text; }
  std::string StoreText() const { return ReadFile(store_); }
};

// Seed for the reading tests. Some values exist for their size: "Ten" has ten characters to probe
// the length limit, "Block" has the four bytes a number needs and "Short" has too few. "Plain" is
// a key without values or subkeys.
const char kMachine[] =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Divezov Uzoro\\HTML]\n"
    "\"Path\"=\"/opt/vorn/libSorvel.so\"\n"
    "\"Filters\"=\"*.htm;*.html\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Languages\\English]\n"
    "\"Path\"=\"/usr/share/vorn/english.lng\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log]\n"
    "\"Level\"=dword:00000003\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server]\n"
    "\"QueryPort\"=dword:00001f90\n"
    "\"DBRoot\"=\"/srv/vorn\"\n"
    "\"Ten\"=\"0123456789\"\n"
    "\"Block\"=hex:01,02,03,04\n"
    "\"Short\"=hex:01,02\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server\\Users]\n"
    "\"admin\"=dword:12345678\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Plain]\n";

TEST_F(RegistryTest, ReadsTextValues) {
  WriteStore(kMachine);
  struct Case {
    std::function<int(std::string&)> call;
    int result;
    std::string text;  // expected text; "(unchanged)" when the call must not touch it
  };
  using R = CVornRegistry;
  // The limit counts characters without the terminator: the ten digits of "Ten" pass with 10,
  // while 9 gives 0 rather than a shortened text. The second case shows that key and value names
  // match in any letter case.
  const Case cases[] = {
      {[](std::string& t) { return GetVornValue(R::ORVEX_SERVER, R::DBROOT, t, 260); }, 1, "/srv/vorn"},
      {[](std::string& t) { return GetVornValue("orvex SERVER", "dbroot", t, 260); }, 1, "/srv/vorn"},
      {[](std::string& t) { return GetVornValue(R::ORVEX_SERVER, "Ten", t, 10); }, 1, "0123456789"},
      {[](std::string& t) { return GetVornValue(R::ORVEX_SERVER, "Ten", t, 9); }, 0, "(unchanged)"},
      {[](std::string& t) { return GetVornValue(R::ORVEX_SERVER, "Missing", t, 260); }, 0, "(unchanged)"},
      {[](std::string& t) { return GetVornValue("No Such Key", R::DBROOT, t, 260); }, 0, "(unchanged)"},
      // The type is not checked: a DWORD reads as its bytes up to the first zero.
      {[](std::string& t) { return GetVornValue(R::ORVEX_SERVER, R::QUERY_PORT, t, 260); }, 1, "\x90\x1f"},
      {[](std::string& t) { return GetTalkingHeadPath("HTML", t); }, 1, "/opt/vorn/libSorvel.so"},
      {[](std::string& t) { return GetTalkingHeadFilter("html", t); }, 1, "*.htm;*.html"},
      {[](std::string& t) { return GetTalkingHeadPath("PDF", t); }, 0, "(unchanged)"},
      {[](std::string& t) { return GetLanguagePath("English", t); }, 1, "/usr/share/vorn/english.lng"},
      {[](std::string& t) { return GetLanguagePath("Klingon", t); }, 0, "(unchanged)"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Set afresh for each case, so that a failing call that writes to its output shows up as a
    // changed marker.
    std::string text = "(unchanged)";
    EXPECT_EQ(cases[i].call(text), cases[i].result) << "case " << i;
    EXPECT_EQ(text, cases[i].text) << "case " << i;
  }
}

TEST_F(RegistryTest, ReadsNumbersAndBytes) {
  WriteStore(kMachine);
  using R = CVornRegistry;
  struct NumberCase {
    std::string key, name;
    int result;
    uint32_t number;
  };
  // QueryPort is stored as hexadecimal 1f90, which is 8080. A binary value counts as a number when
  // it has four bytes: 01,02,03,04 is read lowest byte first, while the two bytes of "Short" give
  // 0.
  const NumberCase numbers[] = {
      {R::ORVEX_SERVER, R::QUERY_PORT, 1, 8080},
      {R::ORVEX_SERVER_USERS, "ADMIN", 1, 0x12345678},
      {R::LOG_KEY, R::DEFSPYLEVEL, 1, 3},
      {R::ORVEX_SERVER, "Block", 1, 0x04030201},  // 4 binary bytes, little-endian
      {R::ORVEX_SERVER, "Short", 0, 77},
      {R::ORVEX_SERVER, R::DBROOT, 0, 77},         // text is no number
      {R::ORVEX_SERVER, R::ADMIN_PORT, 0, 77},
  };
  for (const NumberCase& c : numbers) {
    // 77 is not among the stored numbers, so finding it afterwards proves that a failed read left
    // the variable alone.
    uint32_t number = 77;
    EXPECT_EQ(GetVornValue(c.key, c.name, number), c.result) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }

  unsigned char buffer[16] = {};
  // The size goes in as the buffer's capacity and comes back as the number of bytes stored, here
  // 16 in and 4 out. It must be set again before the next call.
  uint32_t size = sizeof buffer;
  EXPECT_EQ(GetVornValue(R::ORVEX_SERVER, "Block", buffer, size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[3], 4);
  size = sizeof buffer;
  EXPECT_EQ(GetVornValue(R::ORVEX_SERVER, R::DBROOT, buffer, size), 1);
  EXPECT_EQ(size, 10u);  // text with its terminator
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "/srv/vorn");
  // Three bytes cannot hold the four of "Block". The call fails and leaves the size at 3; it does
  // not report the size needed.
  size = 3;
  EXPECT_EQ(GetVornValue(R::ORVEX_SERVER, "Block", buffer, size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(GetVornValue(R::ORVEX_SERVER, "Block", nullptr, size), 0);
}

TEST_F(RegistryTest, WritesLandInTheStoreAsExpected) {
  using R = CVornRegistry;
  // Nothing is seeded here, so the text compared at the end comes from these calls alone,
  // including the keys they create on the way.
  EXPECT_EQ(SetVornValue(R::ORVEX_SERVER, R::DBROOT, "/srv/vorn"), 1);
  EXPECT_EQ(SetVornValue(R::ORVEX_SERVER, R::QUERY_PORT, 8080u), 1);
  // The explicit length of 14 keeps the zero byte and "cut" inside the string; without it the
  // literal would already end at the zero. The stored text stops there, and the value keeps its
  // first spelling, DBRoot, although this call says "dbroot".
  EXPECT_EQ(SetVornValue(R::ORVEX_SERVER, "dbroot", std::string("/srv/other\0cut", 14)), 1);
  const unsigned char bytes[] = {0xde, 0xad};
  EXPECT_EQ(SetVornValue(R::REFRESH_RATE, "Blob", bytes, 2), 1);
  EXPECT_EQ(SetVornValue(R::LOG_KEY, R::LOG_LEVEL, 0u), 1);
  // The store holds one value per line, so a line break in a name would split its entry. The call
  // is refused and leaves no trace in the text below.
  EXPECT_EQ(SetVornValue(R::ORVEX_SERVER, "bad\nname", "x"), 0);
  // Keys appear in sorted order, not in the order of writing: the Refresh Rate key was written
  // after Orvex Server but comes first. Parent keys that were never written themselves get no
  // section of their own.
  EXPECT_EQ(StoreText(),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Brennick\\Refresh Rate]\n"
            "\"Blob\"=hex:de,ad\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log]\n"
            "\"Level\"=dword:00000000\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server]\n"
            "\"DBRoot\"=\"/srv/other\"\n"
            "\"QueryPort\"=dword:00001f90\n");
}

TEST_F(RegistryTest, KeysDeletesAndEnumeration) {
  WriteStore(kMachine);
  using R = CVornRegistry;
  EXPECT_FALSE(GetVornKey("Nowhere", kVornKeyRead));
  const VornKeyHandle plain = GetVornKey("plain", kVornKeyRead);
  ASSERT_TRUE(plain);
  // The path repeats the caller's spelling, "plain", although the store has "Plain".
  EXPECT_EQ(plain.StorePath(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\plain");
  EXPECT_EQ(plain.Access(), kVornKeyRead);
  // Creating the deeper key also brings "Sub" into being, which the enumeration further down
  // relies on.
  EXPECT_TRUE(CreateVornKey("Plain\\Sub\\Deeper", kVornKeyWrite));
  EXPECT_TRUE(GetVornKey("Plain\\Sub\\Deeper", kVornKeyRead));
  EXPECT_TRUE(GetVornKey("", kVornKeyRead));  // the root itself

  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(EnumKeys(R::ORVEX_SERVER_USERS, names), 1);  // no subkeys
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_EQ(EnumKeys("Nowhere", names), 0);
  ASSERT_TRUE(CreateVornKey("Plain\\alpha", kVornKeyWrite));
  names.clear();
  EXPECT_EQ(EnumKeys("Plain", names), 1);
  // Only direct subkeys are listed, so "Deeper" is absent. The order ignores letter case; by byte
  // value "Sub" would come before "alpha".
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Sub"}));

  std::vector<std::string> texts;
  // The two lengths lie on either side of the limit for enumerated texts: 255 characters are still
  // delivered, 300 are skipped without turning the result into 0.
  ASSERT_EQ(SetVornValue("Plain", "Long", std::string(300, 'x')), 1);
  ASSERT_EQ(SetVornValue("Plain", "Fits", std::string(255, 'y')), 1);
  EXPECT_EQ(EnumValues(R::TALKING_HEADS + "\\HTML", texts), 1);
  EXPECT_EQ(EnumValues("Plain", texts), 1);  // the 300-character text is left out
  EXPECT_EQ(texts, (std::vector<std::string>{"/opt/vorn/libSorvel.so", "*.htm;*.html", std::string(255, 'y')}));
  EXPECT_EQ(EnumValues("Nowhere", texts), 0);

  EXPECT_EQ(DeleteVornValue(R::ORVEX_SERVER, "ten"), 1);
  // The value went with the call above, which found it under another letter case, so a second
  // delete has nothing to remove and gives 0.
  EXPECT_EQ(DeleteVornValue(R::ORVEX_SERVER, "Ten"), 0);
  EXPECT_EQ(DeleteVornValue("Nowhere", "Ten"), 0);

  EXPECT_EQ(DeleteVornKey("Plain", ""), 0);  // would name the key itself
  EXPECT_EQ(DeleteVornKey("Plain", "\\"), 0);
  EXPECT_EQ(DeleteVornKey("Plain", "SUB"), 1);  // with its subkeys
  EXPECT_FALSE(GetVornKey("Plain\\Sub\\Deeper", kVornKeyRead));
  EXPECT_TRUE(GetVornKey("Plain", kVornKeyRead));
  EXPECT_EQ(DeleteVornKey("Plain", "Sub"), 0);
  EXPECT_EQ(DeleteVornKey("Nowhere", "Sub"), 0);
}

TEST_F(RegistryTest, UnusableStoreGivesZeroNotAnException) {
  // A plain file stands where the store's path needs a folder, so the store can be neither opened
  // nor created, whatever rights the test runs with.
  std::ofstream(folder_ + "/file") << "x";
  ::setenv("VORN_REGISTRY", (folder_ + "/file/registry.reg").c_str(), 1);
  std::string text = "same";
  std::vector<std::string> list;
  EXPECT_EQ(SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::DBROOT, "/x"), 0);
  EXPECT_EQ(WriteListOfDBNames({"a"}), 0);
  EXPECT_FALSE(CreateVornKey("K", kVornKeyWrite));
  EXPECT_EQ(GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::DBROOT, text, 260), 0);
  EXPECT_EQ(GetListOfDBNames(list), 0);
  EXPECT_EQ(text, "same");
}

// --- The start-up list ----------------------------------------------------

const char kListKey[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server\\Databases]\n";

TEST_F(RegistryTest, StartupListReadsByNumber) {
  std::vector<std::string> names = {"old"};
  EXPECT_EQ(GetListOfDBNames(names), 0);  // no key
  EXPECT_EQ(names, std::vector<std::string>{"old"});

  WriteStore(std::string("REGEDIT4\n") + kListKey);
  names.clear();
  EXPECT_EQ(GetListOfDBNames(names), 1);  // an empty key
  EXPECT_TRUE(names.empty());

  // The entries stand in the file as 2, 1, 3 and one name is in lower case. The list must still
  // come out by number, with letter case ignored.
  WriteStore(std::string("REGEDIT4\n") + kListKey + "\"Name2\"=\"/b.cfg\"\n\"name1\"=\"*/a.cfg\"\n\"Name3\"=\"/c.cfg\"\n");
  EXPECT_EQ(GetListOfDBNames(names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"*/a.cfg", "/b.cfg", "/c.cfg"}));

  // A result of 0 does not mean an empty list here: the two entries before the gap are delivered
  // and only /d.cfg is missed. With the key absent, as above, the vector stays as it was.
  WriteStore(std::string("REGEDIT4\n") + kListKey + "\"Name1\"=\"/a.cfg\"\n\"Name2\"=\"/b.cfg\"\n\"Name4\"=\"/d.cfg\"\n");
  names.clear();
  EXPECT_EQ(GetListOfDBNames(names), 0);  // the gap at 3 ends the list
  EXPECT_EQ(names, (std::vector<std::string>{"/a.cfg", "/b.cfg"}));
}

TEST_F(RegistryTest, StartupListRewriteLeavesNoStaleEntries) {
  // The seed has a gap at 3 with entries behind it. A rewrite that removed old names only up to
  // the first gap would leave Name4 and Name5 in the store.
  WriteStore(std::string("REGEDIT4\n") + kListKey +
             "\"Name1\"=\"/a.cfg\"\n\"Name2\"=\"/b.cfg\"\n\"Name4\"=\"/d.cfg\"\n\"Name5\"=\"/e.cfg\"\n");
  EXPECT_EQ(WriteListOfDBNames({"*/x.cfg", "/y.cfg"}), 1);
  EXPECT_EQ(StoreText(), std::string("REGEDIT4\n\n") + kListKey + "\"Name1\"=\"*/x.cfg\"\n\"Name2\"=\"/y.cfg\"\n");
  std::vector<std::string> names;
  EXPECT_EQ(GetListOfDBNames(names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"*/x.cfg", "/y.cfg"}));

  // The old calling order (delete, then write) still works.
  EXPECT_EQ(DeleteListOfDBNames(), 1);
  // Deleting the list removes its entries but keeps the key, so the section line remains.
  EXPECT_EQ(StoreText(), std::string("REGEDIT4\n\n") + kListKey);
  EXPECT_EQ(WriteListOfDBNames({"/z.cfg"}), 1);
  names.clear();
  EXPECT_EQ(GetListOfDBNames(names), 1);
  EXPECT_EQ(names, std::vector<std::string>{"/z.cfg"});

  // An empty list is a valid one: the key stays, and reading gives 1 with no names. Only a missing
  // key, as after the file is removed below, makes the delete give 0.
  EXPECT_EQ(WriteListOfDBNames({}), 1);
  names.clear();
  EXPECT_EQ(GetListOfDBNames(names), 1);
  EXPECT_TRUE(names.empty());

  std::filesystem::remove(store_);
  EXPECT_EQ(DeleteListOfDBNames(), 0);  // no key
}

// A child process keeps switching between two lists while the parent reads. They differ in length
// and in every entry, so a mixture or a shortened list equals neither.
TEST_F(RegistryTest, StartupListIsNeverSeenHalfWritten) {
  const std::vector<std::string> first = {"*/a.cfg", "/b.cfg", "/c.cfg"};
  const std::vector<std::string> second = {"/v.cfg", "/w.cfg", "*/x.cfg", "/y.cfg", "/z.cfg"};
  // The list must exist before the fork; otherwise an early read could find no key and be counted
  // as bad.
  ASSERT_EQ(WriteListOfDBNames(first), 1);
  ASSERT_EQ(SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::DBROOT, "/srv"), 1);

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int round = 0; round < 150; ++round) {
      // The child reports failure through its exit code, since test expectations recorded in it
      // would not reach the parent. _exit also skips the exit handlers and buffered output
      // inherited from the parent.
      if (WriteListOfDBNames(round % 2 == 0 ? second : first) != 1) ::_exit(1);
    }
    ::_exit(0);
  }
  // Bad reads are counted rather than asserted on the spot, so the loop always runs to its end and
  // the child is waited for.
  int bad_reads = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names;
    if (GetListOfDBNames(names) != 1 || (names != first && names != second)) ++bad_reads;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bad_reads, 0);
  // The list rewrites share the store with this value, which must survive all 150 of them.
  std::string root;
  EXPECT_EQ(GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::DBROOT, root, 260), 1);
  EXPECT_EQ(root, "/srv");
}

TEST_F(RegistryTest, DbRootComesFromTheProgramsOwnSettings) {
  std::string root = "unchanged";
  // The settings key contains the running program's own name, without its folder, so the test
  // builds the path at run time instead of fixing it in the seed.
  const std::string own = std::string("HKEY_CURRENT_USER\\SOFTWARE\\VORN\\") + program_invocation_short_name +
                          "\\Orvex Server\\Databases";
  WriteStore("REGEDIT4\n[" + own + "]\n\"DBRoot\"=\"/home/me/db\"\n");
  EXPECT_EQ(GetDBRoot(root), 0);  // the machine key is missing
  EXPECT_EQ(root, "unchanged");
  // The root is still read from the user's key. The machine's Databases key is added empty, and
  // its mere presence turns the result from 0 to 1.
  WriteStore(std::string("REGEDIT4\n") + kListKey + "[" + own + "]\n\"DBRoot\"=\"/home/me/db\"\n");
  EXPECT_EQ(GetDBRoot(root), 1);
  EXPECT_EQ(root, "/home/me/db");
}

}  // namespace
