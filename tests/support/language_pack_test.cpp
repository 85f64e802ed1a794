#include "support/text/language_pack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/settings_test.h"
#include "support/util/registry.h"

namespace {

const std::string kFixtures = std::string(VORN_SOURCE_DIR) + "/tests/support/fixtures/languages";
const std::string kShipped = std::string(VORN_SOURCE_DIR) + "/data/languages";

// A temporary folder for pack files and a settings store of its own, named
// through VORN_REGISTRY as the programs find it. Shared packs are dropped
// before and after each test so no test sees another's.
class LangPackTest : public vorn_test::ScratchSettingsTest {
 protected:
  LangPackTest() : ScratchSettingsTest("langpack") {}
  void SetUp() override {
    ScratchSettingsTest::SetUp();
    if (HasFatalFailure()) return;
    VornLangPack::ReleaseAll();
  }
  void TearDown() override {
    VornLangPack::ReleaseAll();
    ScratchSettingsTest::TearDown();
  }

  std::string WritePack(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Register(const std::string& language, const std::string& path) {
    ASSERT_TRUE(SetVornValue(CVornRegistry::LANGUAGES + "\\" + language, CVornRegistry::PATH, path));
  }

};

TEST_F(LangPackTest, FixtureFileParsesEverySection) {
  auto pack = VornLangPack::LoadFromFile("German", kFixtures + "/german.lng");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->GetName(), "German");
  EXPECT_FALSE(pack->IsBuiltIn());

  // Flags: letters, digits, a later line clearing one byte, a bad line.
  EXPECT_EQ(pack->GetFlags('q'), VornLangPack::kLetter);
  EXPECT_EQ(pack->GetFlags('7'), VornLangPack::kDigit);
  EXPECT_NE(pack->IsAlnum(214), 0);
  EXPECT_EQ(pack->IsAlnum(215), 0);  // "215=" leaves nothing
  EXPECT_EQ(pack->IsAlnum(3), 0);    // "0-5=A" is bad: byte 0 cannot be named
  EXPECT_EQ(pack->IsAlnum('_'), 0);  // a pack starts with no letters at all
  EXPECT_EQ(pack->WordClass('a'), 0);
  EXPECT_EQ(pack->WordClass('_'), 1);
  EXPECT_EQ(pack->WordClass('\t'), 2);
  EXPECT_EQ(pack->WordClass(0), 3);

  // Index: capitals fold, one byte maps to a plain capital, a bad line of
  // unequal ranges changes nothing.
  EXPECT_EQ(pack->ToIndex('Q'), 'q');
  EXPECT_EQ(pack->ToIndex(196), 'A');
  EXPECT_EQ(pack->ToIndex('3'), '3');
  std::string word = "Stra\xC4" "E";
  EXPECT_EQ(pack->ToIndex(word), "straAe");

  // Sort: lines apply in order, each to what the earlier ones left.
  EXPECT_EQ(pack->GetSortOrder('z'), 'z' + 1000);
  EXPECT_EQ(pack->GetSortOrder('e'), pack->GetSortOrder('d'));
  EXPECT_EQ(pack->GetSortOrder('a'), 300 - ('a' + 1000));
  EXPECT_EQ(pack->GetSortOrder('c'), 300 - ('c' + 1000));
  EXPECT_EQ(pack->GetSortOrder('x'), 'x' + 1000);  // "'x'=" is bad
  EXPECT_EQ(pack->GetSortOrder('A'), 'A');

  // Query Language: And and Or given, Not keeps its default; the unknown
  // section in between is skipped.
  EXPECT_EQ(pack->GetAndWord(), "UND");
  EXPECT_EQ(pack->GetOrWord(), "ODER");
  EXPECT_EQ(pack->GetNotWord(), "NOT");
}

TEST_F(LangPackTest, MissingFileIsNoPack) {
  EXPECT_EQ(VornLangPack::LoadFromFile("X", folder_ + "/absent.lng"), nullptr);
}

// Each case: one section with its lines, then a check of the result.
struct LineCase {
  const char* name;
  const char* text;
  std::function<void(const VornLangPack&)> check;
};

TEST_F(LangPackTest, LineRules) {
  const std::vector<LineCase> cases = {
      {"quoted range folds capitals", "[Index]\n'A'-'Z'='a'-'z'\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.ToIndex('M'), 'm'); }},
      {"ranges of unequal length are bad", "[Index]\n'A'-'Z'='a'-'y'\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.ToIndex('A'), 'A');
         EXPECT_EQ(p.ToIndex('Z'), 'Z');
       }},
      {"backward first range is bad", "[Index]\n'Z'-'A'='z'-'a'\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.ToIndex('M'), 'M'); }},
      {"something after the second range is bad", "[Index]\n'A'='b' x\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.ToIndex('A'), 'A'); }},
      {"decimal bytes", "[Index]\n192-193=65-66\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.ToIndex(192), 65);
         EXPECT_EQ(p.ToIndex(193), 66);
       }},
      {"256 is no byte", "[Flags]\n250-256=A\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.IsAlnum(250), 0); }},
      {"A and D add up, other letters add nothing", "[Flags]\n'x'=AD\n'y'=Dxyz\n'z'=a\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetFlags('x'), 7);
         EXPECT_EQ(p.GetFlags('y'), VornLangPack::kDigit);
         EXPECT_EQ(p.GetFlags('z'), 0);
       }},
      {"flags replace what a byte had", "[Flags]\n'a'-'z'=AD\n'm'=A\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetFlags('m'), VornLangPack::kLetter);
         EXPECT_EQ(p.GetFlags('n'), 7);
       }},
      {"quoted apostrophe and equals sign", "[Flags]\n'''=A\n'='=A\n",
       [](const VornLangPack& p) {
         EXPECT_NE(p.IsAlnum('\''), 0);
         EXPECT_NE(p.IsAlnum('='), 0);
       }},
      {"sort operators", "[Sort]\n'a'=10\n'b'+=5\n'c'-=5\n'd'~=1000\n'e'-'f'=-7\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetSortOrder('a'), 10);
         EXPECT_EQ(p.GetSortOrder('b'), 'b' + 5);
         EXPECT_EQ(p.GetSortOrder('c'), 'c' - 5);
         EXPECT_EQ(p.GetSortOrder('d'), 1000 - 'd');
         EXPECT_EQ(p.GetSortOrder('f'), -7);
       }},
      {"sort value beyond 16 bits is bad", "[Sort]\n'a'=40000\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.GetSortOrder('a'), 'a'); }},
      {"CRLF line ends", "[Flags]\r\n'a'-'c'=A\r\n[Query Language]\r\nAnd=ET\r\n",
       [](const VornLangPack& p) {
         EXPECT_NE(p.IsAlnum('b'), 0);
         EXPECT_EQ(p.GetAndWord(), "ET");
       }},
      {"Or before And: And keeps its default", "[Query Language]\nOr=OU\nAnd=ET\nNot=NON\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetAndWord(), "AND");
         EXPECT_EQ(p.GetOrWord(), "OU");
         EXPECT_EQ(p.GetNotWord(), "NOT");
       }},
      {"Not first: And and Or keep theirs", "[Query Language]\nNot=NON\nAnd=ET\nOr=OU\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetAndWord(), "AND");
         EXPECT_EQ(p.GetOrWord(), "OR");
         EXPECT_EQ(p.GetNotWord(), "NON");
       }},
      {"a section title ends the query words", "[Query Language]\nAnd=ET\n[Flags]\n'a'=A\n",
       [](const VornLangPack& p) {
         EXPECT_EQ(p.GetAndWord(), "ET");
         EXPECT_EQ(p.GetOrWord(), "OR");
         EXPECT_NE(p.IsAlnum('a'), 0);
       }},
      {"garbage and an empty file section", "[Flags]\n\x01\x02\xff\n[Index]\n",
       [](const VornLangPack& p) { EXPECT_EQ(p.ToIndex('A'), 'A'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pack = VornLangPack::LoadFromFile("T", WritePack("case.lng", c.text));
    ASSERT_TRUE(pack);
    c.check(*pack);
  }
}

// Random bytes, section titles and over-long lines: the load reads what it
// can and never fails or reads out of bounds.
TEST_F(LangPackTest, CorruptFilesLoad) {
  const char* pieces[] = {"[Flags]\n", "[Sort]\n", "[Index]\n", "[Query Language]\n", "'", "-", "=", "+=",
                          "~=", "255", "0", "65536", "'a'", "\n", "\r\n", "A", "D", "And=", ";", " ", "\t"};
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int file = 0; file < 50; ++file) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
      if (next() % 4 == 0)
        text += static_cast<char>(next() >> 16);
      else
        text += pieces[(next() >> 16) % (sizeof(pieces) / sizeof(pieces[0]))];
    }
    if (file % 10 == 0) text += "[Flags]\n'a'-'z'=A" + std::string(5000, 'A') + "\n";
    auto pack = VornLangPack::LoadFromFile("T", WritePack("corrupt.lng", text));
    ASSERT_TRUE(pack);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(pack->WordClass(static_cast<unsigned char>(c)) == 0,
                                            pack->IsAlnum(static_cast<unsigned char>(c)) != 0 && c != 0);
  }
}

TEST_F(LangPackTest, CompareBySortTable) {
  auto pack = VornLangPack::LoadFromFile("German", kFixtures + "/german.lng");
  ASSERT_TRUE(pack);
  EXPECT_LT(pack->Compare("ab", "abc"), 0);
  EXPECT_EQ(pack->Compare("abc", "ab"), 1);
  EXPECT_EQ(pack->Compare("", ""), 0);
  EXPECT_EQ(pack->Compare("d", "e"), 0);  // equal sort values
  // a and b were turned round by '~': the result is the difference.
  EXPECT_EQ(pack->Compare("a", "b"), pack->GetSortOrder('a') - pack->GetSortOrder('b'));
  EXPECT_GT(pack->Compare("a", "b"), 0);
  const unsigned char x[] = "xa", y[] = "xb";
  EXPECT_GT(pack->Compare(x, y), 0);
}

TEST_F(LangPackTest, BuiltInPackUsesFixedAsciiRules) {
  auto pack = VornLangPack::GetDefault();
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->IsBuiltIn());
  EXPECT_EQ(pack->GetName(), "Default");
  EXPECT_NE(pack->IsAlnum('z'), 0);
  EXPECT_NE(pack->IsAlnum('5'), 0);
  EXPECT_EQ(pack->IsAlnum(0xE9), 0);  // no locale makes Latin-1 a letter
  EXPECT_EQ(pack->ToIndex(0xC9), 0xC9);
  std::string text = "MiXeD 42";
  EXPECT_EQ(pack->ToIndex(text), "mixed 42");
  // Unsigned byte order, -1/0/1.
  EXPECT_EQ(pack->Compare("a", "\xE9"), -1);
  EXPECT_EQ(pack->Compare("b", "a"), 1);
  EXPECT_EQ(pack->Compare("ab", "abc"), -1);
  EXPECT_EQ(pack->Compare("B", "a"), -1);
}

TEST_F(LangPackTest, QueryWordsAndCaseBlindEquality) {
  auto pack = VornLangPack::GetDefault();
  EXPECT_EQ(pack->GetAndWord(), "AND");
  EXPECT_EQ(pack->GetOrWord(), "OR");
  EXPECT_EQ(pack->GetNotWord(), "NOT");
  EXPECT_TRUE(pack->IsAndWord("and"));
  EXPECT_TRUE(pack->IsOrWord("Or"));
  EXPECT_TRUE(pack->IsNotWord("NOT"));
  EXPECT_FALSE(pack->IsOrWord("ORDER"));
  EXPECT_FALSE(pack->IsAndWord("AN"));
  EXPECT_TRUE(pack->IsSpecialWord("not"));
  EXPECT_FALSE(pack->IsSpecialWord("nor"));
  EXPECT_EQ(pack->CompareNoCase("Hello", "hELLO"), 1);
  EXPECT_EQ(pack->CompareNoCase("abc", "abcd"), 0);  // a prefix is not equal

  auto german = VornLangPack::LoadFromFile("German", kFixtures + "/german.lng");
  ASSERT_TRUE(german);
  EXPECT_TRUE(german->IsAndWord("und"));
  EXPECT_FALSE(german->IsAndWord("and"));
  EXPECT_TRUE(german->IsNotWord("not"));
  // Equal through the index table: 196 indexes as 'A', which is not 'a'.
  EXPECT_EQ(german->CompareNoCase("\xC4", "A"), 0);
  EXPECT_EQ(german->CompareNoCase("x\xC4", "xA"), 0);
  EXPECT_EQ(german->CompareNoCase("QX", "qx"), 1);
}

TEST_F(LangPackTest, ShippedPacksParse) {
  auto def = VornLangPack::LoadFromFile("Default", kShipped + "/default.lng");
  auto utf8 = VornLangPack::LoadFromFile("UTF-8", kShipped + "/utf8.lng");
  ASSERT_TRUE(def);
  ASSERT_TRUE(utf8);
  auto builtIn = VornLangPack::GetDefault();
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto b = static_cast<unsigned char>(c);
    EXPECT_EQ(def->GetFlags(b), builtIn->GetFlags(b));
    EXPECT_EQ(def->ToIndex(b), builtIn->ToIndex(b));
    EXPECT_EQ(utf8->ToIndex(b), builtIn->ToIndex(b));
    EXPECT_EQ(utf8->IsAlnum(b) != 0, builtIn->IsAlnum(b) != 0 || c >= 0x80);
  }
}

TEST_F(LangPackTest, EncodingDecidesWhatANoBreakSpaceIs) {
  auto utf8 = VornLangPack::LoadFromFile("UTF-8", kShipped + "/utf8.lng");
  auto latin1 = VornLangPack::LoadFromFile(
      "Latin-1", WritePack("latin1.lng", "[Flags]\n'a'-'z'=A\n192-255=A\n[Text]\nEncoding=ISO-8859-1\n"));
  auto odd = VornLangPack::LoadFromFile("Odd", WritePack("odd.lng", "[Text]\nEncoding=EBCDIC\n"));
  ASSERT_TRUE(utf8 && latin1 && odd);
  EXPECT_TRUE(VornLangPack::GetDefault()->IsUtf8());
  EXPECT_TRUE(utf8->IsUtf8());
  EXPECT_FALSE(latin1->IsUtf8());
  EXPECT_TRUE(odd->IsUtf8());  // an unknown name changes nothing

  // UTF-8: the pair C2 A0 is white space, each byte alone a letter.
  const char* text = "a\xC2\xA0\xC3\xA0\xC2\xC2";
  const int expected[] = {0, 2, 2, 0, 0, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(utf8->WordClassAt(text, text + i), expected[i]) << i;
  EXPECT_EQ(utf8->WordClassAt(text + 2, text + 2), 0);  // A0 first in its text
  // ISO-8859-1: the byte A0 is white space, C2 a letter.
  EXPECT_EQ(latin1->WordClassAt(text, text + 1), 0);
  EXPECT_EQ(latin1->WordClassAt(text, text + 2), 2);
  EXPECT_EQ(latin1->WordClass(0xA0), 2);
  // A pack that makes A0 a letter keeps it one.
  auto letter = VornLangPack::LoadFromFile(
      "A0", WritePack("a0.lng", "[Flags]\n128-255=A\n[Text]\nEncoding=iso-8859-1\n"));
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->WordClass(0xA0), 0);
}

TEST_F(LangPackTest, GetThroughTheSettingsStore) {
  VornLangPack::LoadStatus status;
  status.m_status = 99;
  EXPECT_EQ(VornLangPack::Get("Klingon", &status), nullptr);
  EXPECT_EQ(status.m_status, VornLangPack::LoadStatus::kNotRegistered);

  const std::string path = kFixtures + "/german.lng";
  Register("German", path);
  auto first = VornLangPack::Get("German", &status);
  ASSERT_TRUE(first);
  EXPECT_EQ(status.m_status, VornLangPack::LoadStatus::kAvailable);
  EXPECT_EQ(status.m_path, path);
  EXPECT_EQ(first->GetAndWord(), "UND");
  EXPECT_EQ(VornLangPack::Get("German").get(), first.get());  // shared

  Register("Gone", folder_ + "/absent.lng");
  EXPECT_EQ(VornLangPack::Get("Gone", &status), nullptr);
  EXPECT_EQ(status.m_status, VornLangPack::LoadStatus::kCannotOpen);
  EXPECT_EQ(status.m_path, folder_ + "/absent.lng");

  EXPECT_EQ(VornLangPack::Get("").get(), VornLangPack::GetDefault().get());
}

TEST_F(LangPackTest, EmptyPathGivesBuiltInRulesUnderTheLanguageName) {
  Register("Plain", "");
  VornLangPack::LoadStatus status;
  auto pack = VornLangPack::Get("Plain", &status);
  ASSERT_TRUE(pack);
  EXPECT_EQ(status.m_status, VornLangPack::LoadStatus::kAvailable);
  EXPECT_TRUE(pack->IsBuiltIn());
  EXPECT_EQ(pack->GetName(), "Plain");
  EXPECT_EQ(pack->ToIndex('Q'), 'q');
  // The shared default pack keeps its own name.
  EXPECT_EQ(VornLangPack::GetDefault()->GetName(), "Default");
}

TEST_F(LangPackTest, ReleaseEndsOnlyTheSharedReference) {
  Register("German", kFixtures + "/german.lng");
  auto held = VornLangPack::Get("German");
  ASSERT_TRUE(held);
  VornLangPack::Release(held.get());
  // The holder's pack is intact; the next Get reads the file again.
  EXPECT_EQ(held->GetAndWord(), "UND");
  EXPECT_EQ(held->ToIndex('Q'), 'q');
  auto again = VornLangPack::Get("German");
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), held.get());

  auto oldDefault = VornLangPack::GetDefault();
  VornLangPack::ReleaseAll();
  EXPECT_EQ(oldDefault->GetName(), "Default");
  EXPECT_EQ(again->GetOrWord(), "ODER");
  EXPECT_NE(VornLangPack::GetDefault().get(), oldDefault.get());
}

// Threads loading, reading and releasing the same language at once: no
// reader may see a pack freed under it (AddressSanitizer checks the rest).
TEST_F(LangPackTest, ConcurrentGetAndRelease) {
  Register("German", kFixtures + "/german.lng");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        auto pack = VornLangPack::Get("German");
        if (!pack || pack->GetAndWord() != "UND" || pack->ToIndex('Q') != 'q') ++failures;
        if ((i + t) % 3 == 0) VornLangPack::Release("German");
        if (i % 50 == 0) VornLangPack::ReleaseAll();
        if (!pack || pack->GetOrWord() != "ODER") ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// The set-up step registers the shipped packs where Get finds them.
TEST_F(LangPackTest, RegisterScriptMakesThePacksAvailable) {
  const std::string command = "bash '" + std::string(VORN_SOURCE_DIR) + "/scripts/register-languages.sh' '" +
                              std::string(VORN_BIN_DIR) + "/..' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  VornLangPack::LoadStatus status;
  auto utf8 = VornLangPack::Get("UTF-8", &status);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(status.m_path, kShipped + "/utf8.lng");
  EXPECT_NE(utf8->IsAlnum(0xC3), 0);
  auto english = VornLangPack::Get("English");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->IsAlnum(0xC3), 0);
  EXPECT_EQ(english->ToIndex('E'), 'e');
}

}  // namespace
