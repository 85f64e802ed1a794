// How typed texts meet the index under both shipped packs: a word copied
// from a page is cut and mapped exactly as the indexer cut and mapped the
// page, and stored keys read back as words or expressions.
#include "support/text/index_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/text/sections.h"

namespace {

const std::string kShipped = std::string(VORN_SOURCE_DIR) + "/data/languages";

// The result may be null: a fatal gtest assertion cannot stand in a function that returns a value,
// so each caller asserts the pack itself before using it.
VornLangPackPtr Shipped(const std::string& file) {
  VornLangPackPtr pack = VornLangPack::LoadFromFile(file, kShipped + "/" + file);
  EXPECT_TRUE(pack) << file;
  return pack;
}

struct PackCase {
  const char* text;
  std::vector<std::string> defaultWords;  // default.lng
  std::vector<std::string> utf8Words;     // utf8.lng
};

// With default.lng, bytes outside ASCII stay inside a word but are cut from its ends, so
// "sécurité" loses its last letter and "Москва", made of nothing else, gives no word. With
// utf8.lng these letters are kept whole. Underscores are treated alike by both packs: kept in
// "x86_64", cut from "__init__".
const std::vector<PackCase> kCases = {
    {"sécurité", {"sécurit"}, {"sécurité"}},
    {"__init__", {"init"}, {"init"}},
    {"Ünïcode", {"nïcode"}, {"Ünïcode"}},  // only ASCII capitals fold
    {"Straße", {"straße"}, {"straße"}},
    {"x86_64", {"x86_64"}, {"x86_64"}},
    {"2024.", {"2024"}, {"2024"}},
    {"25.1.\xC2\xA0Routine", {"25.1", "routine"}, {"25.1", "routine"}},
    {"vacuum\xC2\xA0", {"vacuum"}, {"vacuum"}},
    {"Москва", {}, {"Москва"}},
    {"Ελλάδα;", {}, {"Ελλάδα"}},
    {"العربية", {}, {"العربية"}},
    {"東京", {}, {"東京"}},
    {"voilà", {"voil"}, {"voilà"}},
    {"---", {}, {}},
};

}  // namespace

TEST(IndexForm, WordsAreCutAndMappedByThePack) {
  const VornLangPackPtr def = Shipped("default.lng");
  const VornLangPackPtr utf8 = Shipped("utf8.lng");
  ASSERT_TRUE(def && utf8);
  for (const PackCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IndexWordsOf(c.text, *def), c.defaultWords);
    EXPECT_EQ(IndexWordsOf(c.text, *utf8), c.utf8Words);
  }
}

// Every word of a page, copied on its own, gives words that the page's
// index holds: the cutter sees the same bytes in both.
TEST(IndexForm, AWordCopiedFromAPageIsAWordOfThePage) {
  const std::string page =
      "La sécurité d'abord: «Москва» __init__ (x86_64) 25.1.\xC2\xA0Routine, Ελλάδα; "
      "Straße—Ünïcode voilà 東京。";
  for (const char* file : {"default.lng", "utf8.lng"}) {
    SCOPED_TRACE(file);
    const VornLangPackPtr pack = Shipped(file);
    ASSERT_TRUE(pack);
    const std::vector<std::string> indexed = IndexWordsOf(page, *pack);
    std::size_t start = 0;
    while (start < page.size()) {
      // Pieces end at ASCII blanks only, so the no-break space in "25.1.\xC2\xA0Routine," stays
      // inside one piece, which gives two words. For the last piece end is the page size; start
      // then passes it and the loop stops.
      std::size_t end = page.find(' ', start);
      if (end == std::string::npos) end = page.size();
      const std::string copied = page.substr(start, end - start);
      for (const std::string& word : IndexWordsOf(copied, *pack)) {
        EXPECT_NE(std::find(indexed.begin(), indexed.end(), word), indexed.end()) << copied << " -> " << word;
      }
      start = end + 1;
    }
  }
}

TEST(IndexForm, ExpressionsAsTheIndexerStoresThem) {
  const VornLangPackPtr utf8 = Shipped("utf8.lng");
  ASSERT_TRUE(utf8);
  int words = 0;
  // The two blanks become one \xA0, the byte that joins the words of a stored expression.
  EXPECT_EQ(IndexExpressionOf("Foreign  Key", *utf8, &words), "foreign\xA0key");
  EXPECT_EQ(words, 2);
  // The lone \xA0 at the end keeps this one-word expression apart from the plain word key
  // "vacuum".
  EXPECT_EQ(IndexExpressionOf("VACUUM\xC2\xA0", *utf8, &words), "vacuum\xA0");
  EXPECT_EQ(words, 1);
  EXPECT_EQ(IndexExpressionOf("25.1.\xC2\xA0Routine", *utf8), "25.1.\xA0routine");
  VornSection section(nullptr, "Foreign  Key", utf8);
  // The section gets the same text and pack, so a difference between a typed expression and one
  // built from a section would show here.
  EXPECT_EQ(IndexExpressionOf("Foreign  Key", *utf8), section.MakeExpression());
}

TEST(IndexForm, MarkersOfStoredKeys) {
  const VornLangPackPtr utf8 = Shipped("utf8.lng");
  // The same rules with the text said to be single-byte.
  const std::string path = testing::TempDir() + "/latin1.lng";
  {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[Flags]\n'a'-'z'=A\n[Text]\nEncoding=iso-8859-1\n", file);
    // The file has to be closed before the load below, as its text may sit in the stdio buffer
    // until then.
    std::fclose(file);
  }
  const VornLangPackPtr latin1 = VornLangPack::LoadFromFile("Latin-1", path);
  ASSERT_TRUE(utf8 && latin1);
  ASSERT_FALSE(latin1->IsUtf8());
  ASSERT_TRUE(utf8->IsUtf8());

  struct KeyCase {
    const char* key;
    bool utf8Expression;
    const char* utf8Text;
    bool latin1Expression;
    const char* latin1Text;
  };
  // In UTF-8 the byte \xA0 is a marker only where it does not complete a character; in single-byte
  // text it is one everywhere. An inner marker reads as a blank and a final one is dropped. In
  // "voil\xC3\xA0\xA0" the first \xA0 completes the letter in UTF-8 and the second is the dropped
  // marker, while Latin-1 turns the first into a blank and drops the second.
  const KeyCase cases[] = {
      {"vacuum", false, "vacuum", false, "vacuum"},
      {"vacuum\xA0", true, "vacuum", true, "vacuum"},
      {"foreign\xA0key", true, "foreign key", true, "foreign key"},
      {"voil\xC3\xA0", false, "voil\xC3\xA0", true, "voil\xC3"},
      {"voil\xC3\xA0\xA0", true, "voil\xC3\xA0", true, "voil\xC3 "},
      {"\xD0\xA0\xD0\xBE\xA0x", true, "\xD0\xA0\xD0\xBE x", true, "\xD0 \xD0\xBE x"},
      {"a\xC2\xA0", true, "a\xC2", true, "a\xC2"},  // a stray byte, then the marker
      {"\xE3\x81\xA0", false, "\xE3\x81\xA0", true, "\xE3\x81"},
      {"\xE3\xA0", true, "\xE3", true, "\xE3"},  // a cut character
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(IsExpressionKey(c.key, *utf8), c.utf8Expression);
    EXPECT_EQ(ExpressionKeyText(c.key, *utf8), c.utf8Text);
    EXPECT_EQ(IsExpressionKey(c.key, *latin1), c.latin1Expression);
    EXPECT_EQ(ExpressionKeyText(c.key, *latin1), c.latin1Text);
  }
}
