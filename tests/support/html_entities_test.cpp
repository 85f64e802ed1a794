/*
 * Checks how CVornEntity turns characters into entities and back. TranslateEntity writes one
 * reference with its "&" and ";", and IsEntity takes the bare name between them, giving an empty
 * string where the text's encoding has no meaning for it. The whole-text calls translate or decode
 * in place and are checked against each other by round trips. Further tests run the lookups from
 * several threads, repeat them for UTF-8 text, and ask whether a name is a reference at all.
 */
#include "support/text/html_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Codes above 127 become the single byte of that value even where char is signed: Char(233) is the
// byte 0xE9, not a UTF-8 pair.
std::string Char(int code) { return std::string(1, static_cast<char>(code)); }

}  // namespace

TEST(HtmlEntities, TranslateOneCharacter) {
  const CVornEntity e;
  // A blank takes the name nbsp, so code 160 has to be written as a number; sharing the name would
  // make both read back as a blank. Characters without a name, such as 7 and 'a', get the decimal
  // form.
  const std::pair<int, const char*> cases[] = {
      {'<', "&lt;"},      {'>', "&gt;"},       {'&', "&amp;"},     {'"', "&quot;"},
      {'\'', "&apos;"},   {' ', "&nbsp;"},     {233, "&eacute;"},  {161, "&iexcl;"},
      {255, "&yuml;"},    {198, "&AElig;"},    {7, "&#7;"},        {'a', "&#97;"},
      {160, "&#160;"},    {128, "&#128;"},     {0, "&#0;"},
  };
  for (const auto& [code, entity] : cases) EXPECT_EQ(e.TranslateEntity(static_cast<char>(code)), entity) << code;
}

TEST(HtmlEntities, EveryLatin1NameReadsBack) {
  const CVornEntity e;
  // The range starts at 161 because 160 is written as a number. IsEntity wants the bare name:
  // "&eacute;" has 8 characters, so the substr takes 6 from position 1.
  for (int code = 161; code <= 255; ++code) {
    const std::string entity = e.TranslateEntity(static_cast<char>(code));
    ASSERT_EQ(entity.front(), '&');
    ASSERT_NE(entity[1], '#') << "no name for " << code;
    EXPECT_EQ(e.IsEntity(entity.substr(1, entity.size() - 2)), Char(code)) << entity;
  }
}

TEST(HtmlEntities, IsEntity) {
  const CVornEntity e;
  const std::pair<const char*, std::string> cases[] = {
      {"amp", "&"},
      {"lt", "<"},
      {"nbsp", " "},
      {"apos", "'"},
      {"eacute", Char(233)},
      {"Eacute", Char(201)},
      {"iexcl", Char(161)},
      {"#65", "A"},
      {"#x41", "A"},
      {"#x4a", "J"},
      {"#x4A", "J"},
      {"#0000000065", "A"},
      {"#255", Char(255)},
      {"#128", Char(128)},
      // Above 255: never cut to the low byte (#321 is not "A").
      {"#321", ""},
      {"#8364", ""},
      {"#x10FFFF", ""},
      {"#99999999999999999999999", ""},
      // ...but typographic punctuation reads as its plain equivalent.
      {"#8217", "'"},
      {"#x201C", "\""},
      {"#8212", "-"},
      {"#x2003", " "},
      // Not entities.
      {"#0", ""},
      {"#x0", ""},
      {"#", ""},
      {"#x", ""},
      {"#X41", ""},
      {"#12a", ""},
      {"#-5", ""},
      {"EACUTE", ""},
      {"AMP", ""},
      {"euro", ""},
      {"", ""},
  };
  for (const auto& [name, meaning] : cases) EXPECT_EQ(e.IsEntity(name), meaning) << name;
}

TEST(HtmlEntities, TranslateAllEntities) {
  CVornEntity e;
  std::string text = "a<b & \"c\" 'd'>";
  e.TranslateAllEntities(text);
  EXPECT_EQ(text, "a&lt;b&nbsp;&amp;&nbsp;&quot;c&quot;&nbsp;&apos;d&apos;&gt;");
  // Each character is listed once and not in the order of the text: the blank occurs three times,
  // and "<" comes first in the text but not here.
  EXPECT_EQ(e.GetFoundCharacters(), "' \"&<>");

  std::string plain = "plain";
  e.TranslateAllEntities(plain);
  EXPECT_EQ(plain, "plain");
  // The list describes the latest call alone, so a text with nothing to translate empties it.
  EXPECT_EQ(e.GetFoundCharacters(), "");

  // Latin-1 characters are not basic: left alone.
  std::string accented = "caf" + Char(233);
  e.TranslateAllEntities(accented);
  EXPECT_EQ(accented, "caf" + Char(233));
}

TEST(HtmlEntities, TranslateAllEscEntitiesWritesNumericReferencesOnce) {
  CVornEntity e;
  std::string text = "say \"&\"";
  e.TranslateAllEscEntities(text);
  EXPECT_EQ(text, "say&#32;&#34;&#38;&#34;");
  // An existing entity's "&" is translated like any other.
  std::string entity = "&amp;";
  e.TranslateAllEscEntities(entity);
  EXPECT_EQ(entity, "&#38;amp;");
}

TEST(HtmlEntities, DecodeAllEntitiesUndoesTranslation) {
  CVornEntity e;
  const std::string original = "x < y && \"z\" > 'w' caf" + Char(233);
  std::string text = original;
  e.TranslateAllEntities(text);
  e.DecodeAllEntities(text);
  EXPECT_EQ(text, original);
  text = original;
  e.TranslateAllEscEntities(text);
  e.DecodeAllEntities(text);
  EXPECT_EQ(text, original);

  // Only a reference closed by ";" and with a one-byte meaning is replaced. &copy; becomes byte
  // 169, both euro forms stay as written for want of such a byte, and "&T", "&;" and the unclosed
  // "&amp" are plain text.
  std::string mixed = "&copy; 2024 &euro;5 &#8364; AT&T &; &amp &#x41;&#66;";
  e.DecodeAllEntities(mixed);
  EXPECT_EQ(mixed, Char(169) + " 2024 &euro;5 &#8364; AT&T &; &amp AB");
}

TEST(HtmlEntities, TablesServeManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // One slot per thread, sized before the threads start, so they write without a lock and the
  // vector never moves under them.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      CVornEntity e;  // constructing never disturbs other readers
      for (int i = 0; i < 2000; ++i) {
        const char c = static_cast<char>((i + t) % 256);
        const std::string entity = e.TranslateEntity(c);
        // Code 0 is left out because it is written as "&#0;", which IsEntity reads as nothing.
        if (c != 0 && e.IsEntity(entity.substr(1, entity.size() - 2)) != std::string(1, c))
          ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(HtmlEntities, InUtf8TextEntitiesStandForUtf8Characters) {
  const CVornEntity e;
  // #1046 is 16 * 64 + 22, so its bytes are 0xC0 + 16 = 0xD0 and 0x80 + 22 = 0x96. A surrogate
  // (#xD800) and a code past 0x10FFFF, which is 1114111, give nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"eacute", "\xC3\xA9"},        {"Eacute", "\xC3\x89"},     {"nbsp", " "},
      {"amp", "&"},                  {"#233", "\xC3\xA9"},       {"#xE9", "\xC3\xA9"},
      {"#160", "\xC2\xA0"},          {"#65", "A"},               {"#1046", "\xD0\x96"},
      {"#8217", "\xE2\x80\x99"},     {"#x1F600", "\xF0\x9F\x98\x80"},
      {"#xD800", ""},                {"#1114112", ""},           {"#0", ""},
      {"unknown", ""},               {"#", ""},
      // The HTML 4 names above 255.
      {"rsquo", "\xE2\x80\x99"},     {"mdash", "\xE2\x80\x94"},  {"euro", "\xE2\x82\xAC"},
      {"OElig", "\xC5\x92"},          {"alpha", "\xCE\xB1"},       {"diams", "\xE2\x99\xA6"},
      {"thetasym", "\xCF\x91"},       {"RSQUO", ""},
      // 128 to 159 as browsers show them (Windows-1252); the five codes it
      // leaves free stay themselves.
      {"#146", "\xE2\x80\x99"},      {"#x80", "\xE2\x82\xAC"},   {"#159", "\xC5\xB8"},
      {"#129", "\xC2\x81"},           {"#160", "\xC2\xA0"},
  };
  for (const auto& [name, character] : cases) {
    EXPECT_EQ(e.IsEntity(name, true), character) << name;
  }
  // Single-byte text keeps the one-byte meanings; a name above 255 gives
  // its plain equivalent, or nothing.
  EXPECT_EQ(e.IsEntity("eacute", false), Char(233));
  EXPECT_EQ(e.IsEntity("#8217", false), "'");
  EXPECT_EQ(e.IsEntity("rsquo", false), "'");
  EXPECT_EQ(e.IsEntity("mdash", false), "-");
  EXPECT_EQ(e.IsEntity("#146", false), Char(146));
  EXPECT_EQ(e.IsEntity("#1046", false), "");
  EXPECT_EQ(e.IsEntity("oelig", false), "");
}

// A reference is recognised whether or not a text can hold its character;
// anything else after "&" is text.
TEST(HtmlEntities, IsReference) {
  const CVornEntity e;
  // #0 and #xD800 have the form of a reference although IsEntity gives an empty string for them,
  // so an empty meaning alone does not tell a reference from plain text.
  for (const char* name : {"amp", "nbsp", "eacute", "rsquo", "euro", "#0", "#65", "#x41", "#99999999999", "#xD800"})
    EXPECT_TRUE(e.IsReference(name)) << name;
  for (const char* name : {"", "#", "#x", "#X41", "#12a", "unknown", "Rsquo", "rsquo "})
    EXPECT_FALSE(e.IsReference(name)) << name;
}
