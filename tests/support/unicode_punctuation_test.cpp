// Punctuation and symbols past ASCII in UTF-8 text: the shipped UTF-8 pack
// makes every byte 0x80-0xFF a letter so that words of any script stay
// whole, and with "Punctuation=Unicode" a character that Unicode counts as
// punctuation or a symbol is still never part of a word: "Lock¶" (a
// Sphinx heading's link) is the word "Lock", "«Bonjour»" is "Bonjour".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "support/text/html_entities.h"
#include "support/text/index_form.h"
#include "support/text/language_pack.h"
#include "support/text/unicode_punctuation.h"

namespace {

using Words = std::vector<std::string>;

const std::string kShipped = std::string(VORN_SOURCE_DIR) + "/data/languages";

VornLangPackPtr Shipped(const char* file) {
  return VornLangPack::LoadFromFile(file, kShipped + "/" + file);
}

struct ScriptCase {
  const char* text;
  Words words;  // index forms under the shipped UTF-8 pack
};

// Scripts stay whole; the punctuation and symbols around and between
// their words do not join them.
const ScriptCase kScripts[] = {
    {"threading.Lock\xC2\xB6", {"threading.lock"}},                    // ¶ U+00B6
    {"\xC2\xA7 12 Abs.", {"12", "abs"}},                               // § U+00A7
    {"Fu\xC3\x9Fnote\xE2\x80\xA0 \xE2\x80\xA1Note", {"fußnote", "note"}},  // † ‡
    {"\xE2\x80\xA2 item", {"item"}},                                   // • U+2022
    {"\xC2\xA9" "2024 \xC3\x98rsted", {"2024", "Ørsted"}},             // ©; Ø a letter (only ASCII folds)
    {"\xC2\xAB" "Bonjour\xC2\xBB", {"bonjour"}},                       // « »
    {"\xE2\x80\x9Cquoted\xE2\x80\x9D", {"quoted"}},                    // “ ”
    {"wait\xE2\x80\xA6", {"wait"}},                                    // …
    {"word \xE2\x80\x94 word \xE2\x80\x93 x", {"word", "word", "x"}},  // — – alone are no words
    {"caf\xC3\xA9 na\xC3\xAFve", {"café", "naïve"}},
    {"\xD0\x92\xD0\xBE\xD0\xBB\xD0\xB3\xD0\xB0 \xE2\x80\x94 \xD1\x80\xD0\xB5\xD0\xBA\xD0\xB0",
     {"\xD0\x92\xD0\xBE\xD0\xBB\xD0\xB3\xD0\xB0", "\xD1\x80\xD0\xB5\xD0\xBA\xD0\xB0"}},  // Волга — река
    {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x82\xE5\xA4\xA7\xE9\x98\xAA\xE3\x80\x81",
     {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x82\xE5\xA4\xA7\xE9\x98\xAA"}},  // 東京。大阪、: 。 joins as "." does
    {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\xCD\xBE", {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"}},  // Ελλάδα;
    {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x8C", {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"}},  // Arabic comma
    {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80\xE0\xA5\xA4",
     {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80"}},  // हिन्दी। : signs stay, danda goes
    {"\xE2\x82\xAC" "5 \xC2\xA3" "3", {"5", "3"}},                     // € £
    {"\xF0\x9F\x98\x80smile", {"smile"}},                              // an emoji, four bytes
    {"x\xC2\xB2 \xC2\xBD", {"x²", "½"}},                               // numbers, not symbols
    {"l\xE2\x80\x99" "acc\xC3\xA8s", {"l’accès"}},                     // ’ between letters joins
    {"10\xC2\xB0" "C", {"10°c"}},                                      // as "." between letters
    {"\xB6" "abc \xC3", {"\xB6" "abc", "\xC3"}},                       // broken UTF-8: bytes as the flags say
};

TEST(UnicodePunctuation, ShippedUtf8PackCutsPunctuationAndSymbolsFromWords) {
  const VornLangPackPtr utf8 = Shipped("utf8.lng");
  ASSERT_TRUE(utf8);
  EXPECT_TRUE(utf8->IsUnicodePunctuation());
  for (const ScriptCase& c : kScripts) {
    EXPECT_EQ(IndexWordsOf(c.text, *utf8), c.words) << c.text;
  }
}

// The default pack's letters are ASCII: nothing past ASCII was ever part
// of a word's edge there; the compatibility textbase's copy of the UTF-8
// pack (every byte a letter, no Unicode rule) keeps the old cutting.
TEST(UnicodePunctuation, PacksWithoutTheRuleKeepTheirByteClasses) {
  const VornLangPackPtr def = Shipped("default.lng");
  ASSERT_TRUE(def);
  EXPECT_EQ(IndexWordsOf("threading.Lock\xC2\xB6 caf\xC3\xA9", *def), (Words{"threading.lock", "caf"}));
  const VornLangPackPtr compat = VornLangPack::LoadFromFile(
      "UTF-8", std::string(VORN_SOURCE_DIR) + "/tests/format/fixtures/compat/project/utf8.lng");
  ASSERT_TRUE(compat);
  EXPECT_FALSE(compat->IsUnicodePunctuation());
  EXPECT_EQ(IndexWordsOf("threading.Lock\xC2\xB6 \xE2\x80\x94", *compat),
            (Words{"threading.lock\xC2\xB6", "\xE2\x80\x94"}));
}

// Every byte of a punctuation character is "other", every byte of a letter
// a word character, wherever the cutter starts looking.
TEST(UnicodePunctuation, EveryByteOfACharacterHasItsClass) {
  const VornLangPackPtr utf8 = Shipped("utf8.lng");
  ASSERT_TRUE(utf8);
  const std::string text = "\xC2\xB6\xE2\x80\x94\xF0\x9F\x98\x80\xC3\xA9\xE6\x9D\xB1\xC2\xA0";
  const int expected[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 2};
  ASSERT_EQ(text.size(), std::size(expected));
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(utf8->WordClassAt(text.c_str(), text.c_str() + i), expected[i]) << i;
  // A character cut by the start of the text is no character.
  EXPECT_EQ(utf8->WordClassAt(text.c_str() + 1, text.c_str() + 1), 0);
}

TEST(UnicodePunctuation, TableEdges) {
  using vorn::support::IsUnicodePunctuation;
  for (char32_t c : {0xA1, 0xA7, 0xB6, 0xBB, 0xBF, 0xD7, 0xF7, 0x2010, 0x2027, 0x2030, 0x20AC, 0x3001, 0x3002,
                     0xFF01, 0x1F600, 0x2E3A}) {
    EXPECT_TRUE(IsUnicodePunctuation(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x80, 0xA0, 0xAA, 0xB2, 0xB5, 0xBA, 0xC0, 0xE9, 0x416, 0x3B1, 0x4E1C, 0x0967, 0x10FFFF}) {
    EXPECT_FALSE(IsUnicodePunctuation(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// The quick test by a character's block agrees with the table for every
// byte of every character.
TEST(UnicodePunctuation, QuickTestAgreesWithTheTableEverywhere) {
  int mismatches = 0;
  for (char32_t code = 0x80; code <= 0x10FFFF && mismatches < 10; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string text = "a" + vorn::support::Utf8Bytes(code) + "b";
    const bool expected = vorn::support::IsUnicodePunctuation(code);
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if (vorn::support::IsUtf8Punctuation(text.c_str(), text.c_str() + i) != expected) {
        ADD_FAILURE() << std::hex << static_cast<unsigned>(code) << " byte " << i;
        ++mismatches;
      }
    }
  }
}

// "Punctuation" in the "Text" section, in any case and beside "Encoding" in
// either order; another value changes nothing.
TEST(UnicodePunctuation, PackFileKey) {
  vorn_test::TempFolder dir("punctuation-packs");
  ASSERT_FALSE(dir.Path().empty());
  const auto pack = [&](const std::string& name, const std::string& text) {
    const std::string path = dir.Path() + "/" + name;
    std::ofstream(path) << "[Flags]\n'a'-'z'=A\n'A'-'Z'=A\n128-255=A\n[Text]\n" << text;
    return VornLangPack::LoadFromFile(name, path);
  };
  struct KeyCase {
    const char* text;
    bool unicode;
    bool utf8;
  };
  for (const KeyCase& c : {KeyCase{"", false, true}, KeyCase{"Punctuation=Unicode\n", true, true},
                           KeyCase{"Punctuation=unicode\nEncoding=ISO-8859-1\n", true, false},
                           KeyCase{"Encoding=ISO-8859-1\nPunctuation=UNICODE\n", true, false},
                           KeyCase{"Punctuation=Flags\n", false, true},
                           KeyCase{"Punctuation=Unicode\nPunctuation=Klingon\n", true, true}}) {
    const auto loaded = pack("p.lng", c.text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->IsUnicodePunctuation(), c.unicode) << c.text;
    EXPECT_EQ(loaded->IsUtf8(), c.utf8) << c.text;
  }
  // In single-byte text the rule has nothing to look at: 0xB6 is what the
  // flags say.
  const auto latin1 = pack("l.lng", "Encoding=ISO-8859-1\nPunctuation=Unicode\n");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(IndexWordsOf("Lock\xB6", *latin1), (Words{"Lock\xB6"}));
}

}  // namespace
