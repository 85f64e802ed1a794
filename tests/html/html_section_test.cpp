#include "html/html_section.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using vorn::html::VornHTMLSection;

namespace {

std::vector<std::string> Items(VornSection& section) {
  std::vector<std::string> out;
  for (VornWord* item = section.GetFirstItem(); item; item = section.GetNextItem(item))
    out.push_back(std::to_string(item->GetType()) + ":" + item->GetText());
  return out;
}

std::vector<std::string> Stript(VornSection& section) {
  std::vector<std::string> out;
  for (VornWord* word = section.GetFirstWord(); word; word = section.GetNextWord(word))
    out.push_back(word->GetStriptWord());
  return out;
}

// Items cover the source without gaps.
void ExpectCoversSource(VornSection& section) {
  int at = 0;
  for (VornWord* item = section.GetFirstItem(); item; item = section.GetNextItem(item)) {
    EXPECT_EQ(item->GetStart(), at) << item->GetText();
    at += item->GetLength();
  }
  EXPECT_EQ(at, section.GetContentsLength());
}

void MarkWords(VornSection& section, std::initializer_list<const char*> texts) {
  for (VornWord* word = section.GetFirstWord(); word; word = section.GetNextWord(word))
    for (const char* text : texts)
      if (word->GetStriptWord() == text) word->Mark();
}

// A pack of single-byte text: ASCII letters and digits and the Latin-1
// letters 192-255 make words.
VornLangPackPtr Latin1Pack() {
  const std::string path = testing::TempDir() + "/html-latin1.lng";
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fputs("[Flags]\n'a'-'z'=A\n'A'-'Z'=A\n'0'-'9'=D\n192-255=A\n[Text]\nEncoding=ISO-8859-1\n", file);
    std::fclose(file);
  }
  return VornLangPack::LoadFromFile("Latin-1", path);
}

TEST(VornHTMLSection, EntitiesAreCutAsTheCharactersTheyStandFor) {
  struct Case {
    const char* source;
    std::vector<std::string> words;
  } cases[] = {
      {"AT&amp;T rocks", {"AT&T", "rocks"}},
      {"a &lt; b", {"a", "b"}},  // "<" is punctuation, not a word
      {"Hello&nbsp;World", {"Hello", "World"}},
      {"&quot;quoted&quot;", {"quoted"}},
      {"x&gt;", {"x"}},
      {"caf&#233;s", {"caf\xC3\xA9s"}},  // text is UTF-8 unless the pack says not
      {"R&D; &unknown; done", {"R&D", "unknown", "done"}},
      {"a & b", {"a", "b"}},
      {"tail &amp", {"tail", "amp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    VornHTMLSection section(nullptr, c.source, VornLangPack::MakeBuiltIn("t"), 0);
    for (VornWord* w = section.GetFirstWord(); w; w = section.GetNextWord(w)) (void)w;
    ExpectCoversSource(section);
    EXPECT_EQ(Stript(section), c.words);
  }
}

// An entity makes the same word as its character written out, under the
// pack that cuts the page.
TEST(VornHTMLSection, EntitiesMakeTheWordsOfTheirCharacters) {
  const std::string shipped = std::string(VORN_SOURCE_DIR) + "/data/languages/";
  const VornLangPackPtr def = VornLangPack::LoadFromFile("Default", shipped + "default.lng");
  const VornLangPackPtr utf8 = VornLangPack::LoadFromFile("UTF-8", shipped + "utf8.lng");
  const VornLangPackPtr latin1 = Latin1Pack();
  ASSERT_TRUE(def && utf8 && latin1);
  struct Case {
    VornLangPackPtr pack;
    const char* source;
    std::vector<std::string> words;
  } cases[] = {
      {utf8, "s&eacute;curit&eacute; s\xC3\xA9" "curit\xC3\xA9", {"s\xC3\xA9" "curit\xC3\xA9", "s\xC3\xA9" "curit\xC3\xA9"}},
      {def, "s&eacute;curit&eacute; s\xC3\xA9" "curit\xC3\xA9", {"s\xC3\xA9" "curit", "s\xC3\xA9" "curit"}},
      {latin1, "s&eacute;curit&eacute; s\xE9" "curit\xE9", {"s\xE9" "curit\xE9", "s\xE9" "curit\xE9"}},
      {utf8, "&#1052;&#1086;&#1089;&#1082;&#1074;&#1072;", {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"}},
      {utf8, "25.1.&#160;Routine 25.1.\xC2\xA0Routine", {"25.1", "Routine", "25.1", "Routine"}},
      {def, "vacuum&#xA0;full", {"vacuum", "full"}},
      {latin1, "vacuum&#160;full vacuum\xA0" "full", {"vacuum", "full", "vacuum", "full"}},
      {utf8, "&lt;__init__&gt;", {"init"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack->GetName() + ": " + c.source);
    VornHTMLSection section(nullptr, c.source, c.pack, 0);
    ExpectCoversSource(section);
    EXPECT_EQ(Stript(section), c.words);
  }
}

// An entity inside a word, at its edge or alone is cut as the character it
// stands for written out, under the shipped packs (UTF-8 text whose letters
// are every non-ASCII byte, or ASCII only): the page that writes
// "l&rsquo;acc&egrave;s" has the words of the page that writes "l’accès".
TEST(VornHTMLSection, AnEntityCutsAsItsCharacterWrittenOut) {
  const std::string shipped = std::string(VORN_SOURCE_DIR) + "/data/languages/";
  const VornLangPackPtr def = VornLangPack::LoadFromFile("Default", shipped + "default.lng");
  const VornLangPackPtr utf8 = VornLangPack::LoadFromFile("UTF-8", shipped + "utf8.lng");
  ASSERT_TRUE(def && utf8);
  const std::pair<const char*, const char*> cases[] = {
      {"l&rsquo;acc&egrave;s", "l\u2019acc\u00E8s"},
      {"don&#8217;t won&#x2019;t", "don\u2019t won\u2019t"},
      {"can&#146;t", "can\u2019t"},  // what a browser shows for 146
      {"&laquo;Bonjour&raquo; &ldquo;quoted&rdquo;", "\u00ABBonjour\u00BB \u201Cquoted\u201D"},
      {"Layout &mdash; Guide", "Layout \u2014 Guide"},
      {"x&mdash;y &euro;5 &Omega;mega", "x\u2014y \u20AC5 \u03A9mega"},
      {"&OElig;uvre c&oelig;ur", "\u0152uvre c\u0153ur"},
      {"zw&zwj;j", "zw\u200Dj"},
  };
  for (const VornLangPackPtr& pack : {utf8, def}) {
    for (const auto& [source, written] : cases) {
      SCOPED_TRACE(pack->GetName() + ": " + source);
      VornHTMLSection entities(nullptr, source, pack, 0);
      VornHTMLSection characters(nullptr, written, pack, 0);
      ExpectCoversSource(entities);
      EXPECT_EQ(Stript(entities), Stript(characters));
      EXPECT_EQ(entities.MakeWordFromContents(-1, -1), characters.MakeWordFromContents(-1, -1));
    }
  }
  // Under the UTF-8 pack the quote belongs to the word; the mark of one
  // hit covers the whole source word.
  VornHTMLSection section(nullptr, "Il faut l&rsquo;acc&egrave;s ici.", utf8, 0);
  EXPECT_EQ(Stript(section), (std::vector<std::string>{"Il", "faut", "l\u2019acc\u00E8s", "ici"}));
  MarkWords(section, {"l\u2019acc\u00E8s"});
  section.MarkContents();
  EXPECT_EQ(section.GetContents(),
            "Il faut <A NAME=\"HLN1\"/><FONT COLOR=\"red\">l&rsquo;acc&egrave;s</FONT> ici.");
}

// A reference that the text cannot hold (single-byte text and a code past
// 255 without a plain equivalent), or that is no character at all ("&#0;",
// a surrogate, a code past 0x10FFFF), stays as written as one run of
// punctuation: neither its name nor its digits become a word or stick to
// the word beside it. Malformed references are text. Nothing reads past
// the contents.
TEST(VornHTMLSection, ReferencesWithoutACharacterStayPunctuation) {
  const VornLangPackPtr latin1 = Latin1Pack();
  const VornLangPackPtr utf8 =
      VornLangPack::LoadFromFile("UTF-8", std::string(VORN_SOURCE_DIR) + "/data/languages/utf8.lng");
  ASSERT_TRUE(latin1 && utf8);
  const std::string longName = "&" + std::string(5000, 'a') + ";";
  struct Case {
    VornLangPackPtr pack;
    std::string source;
    std::vector<std::string> words;
  } cases[] = {
      {latin1, "c&oelig;ur", {"c&oelig;ur"}},
      {latin1, "&OElig;uvre", {"uvre"}},
      {latin1, "&#1052;&#1086;&#x441;", {}},
      {latin1, "l&rsquo;acc&egrave;s", {"l'acc\xE8s"}},  // the plain equivalent
      {latin1, "na&iuml;ve", {"na\xEFve"}},
      {utf8, "zero&#0;one", {"zero&#0;one"}},
      {utf8, "&#0;one two&#99999999;", {"one", "two"}},
      {utf8, "&#xD800;x &#1114112;", {"x"}},
      {utf8, "&#99999999999999999999999999999;y", {"y"}},
      // Unterminated, unknown or too long: text as written.
      {utf8, "gamma &rsquo delta", {"gamma", "rsquo", "delta"}},
      {utf8, "tail&rsquo", {"tail&rsquo"}},
      {utf8, "&", {}},
      {utf8, "&#", {}},
      {utf8, "a&#;b", {"a&#;b"}},
      {utf8, "x" + longName + "y", {"x&" + std::string(5000, 'a') + ";y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack->GetName() + ": " + c.source.substr(0, 60));
    VornHTMLSection section(nullptr, c.source, c.pack, 0);
    ExpectCoversSource(section);
    EXPECT_EQ(Stript(section), c.words);
  }
}

// Escaped markup: "&lt;" and "&gt;" stand where the characters would be
// markup, which ends words, so escaped code gives its words instead of one
// compound. Other punctuation entities join words as their characters do.
TEST(VornHTMLSection, EscapedMarkupSeparatesItsWords) {
  struct Case {
    const char* source;
    std::vector<std::string> words;
  } cases[] = {
      {"&lt;script&gt;alert&lt;/script&gt;", {"script", "alert", "script"}},
      {"&lt;script&gt;alert('x')&lt;/script&gt;", {"script", "alert('x", "script"}},  // as "alert('x')" written
      {"&lt;b&gt;bold&lt;/b&gt; text", {"b", "bold", "b", "text"}},
      {"a&#60;b&#x3e;c", {"a", "b", "c"}},
      {"x-&gt;y", {"x", "y"}},
      {"if a&lt;&lt;2 then", {"if", "a", "2", "then"}},
      {"AT&amp;T", {"AT&T"}},
      {"don&#39;t", {"don't"}},
      {"x&quot;y&quot;z", {"x\"y\"z"}},
      {"e&#45;mail", {"e-mail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    VornHTMLSection section(nullptr, c.source, VornLangPack::MakeBuiltIn("t"), 0);
    ExpectCoversSource(section);
    EXPECT_EQ(Stript(section), c.words);
  }
}

TEST(VornHTMLSection, EntityRunKeepsItsSourceLength) {
  VornHTMLSection section(nullptr, "AT&amp;T", nullptr, 0);
  ASSERT_EQ(section.GetWordCount() + 0, 0);  // not parsed yet
  VornWord* word = section.GetFirstWord();
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->GetText(), "AT&T");
  EXPECT_EQ(word->GetStart(), 0);
  EXPECT_EQ(word->GetLength(), 8);
  EXPECT_EQ(Items(section), (std::vector<std::string>{"3:AT&T"}));
}

TEST(VornHTMLSection, MarkedContentsWrapRunsAndNumberAnchors) {
  VornHTMLSection section(nullptr, "one two three, four AT&amp;T five", nullptr, 0);
  section.GetFirstWord();
  MarkWords(section, {"two", "three", "four", "AT&T"});
  section.SetInitialHighlightCount(4);
  section.MarkContents();
  EXPECT_EQ(section.GetContents(),
            "one <A NAME=\"HLN5\"/><FONT COLOR=\"red\">two three</FONT>, "
            "<A NAME=\"HLN6\"/><FONT COLOR=\"red\">four AT&amp;T</FONT> five");
  EXPECT_EQ(section.GetCurrentHighlightCount(), 6);
  EXPECT_EQ(section.GetRawContents(), "one two three, four AT&amp;T five");
}

// Inside a link each run has its anchor too, as a SPAN around the run: an
// "A" element there would end the link.
TEST(VornHTMLSection, SectionInALinkAnchorsEachRunWithASpan) {
  VornHTMLSection section(nullptr, "alpha beta gamma delta", nullptr, 1);
  section.GetFirstWord();
  MarkWords(section, {"alpha", "gamma", "delta"});
  section.SetInitialHighlightCount(2);
  section.MarkContents();
  EXPECT_EQ(section.GetContents(),
            "<SPAN ID=\"HLN3\"><FONT COLOR=\"red\">alpha</FONT></SPAN> beta "
            "<SPAN ID=\"HLN4\"><FONT COLOR=\"red\">gamma delta</FONT></SPAN>");
  EXPECT_EQ(section.GetCurrentHighlightCount(), 4);
  EXPECT_EQ(section.GetPartMarkContents(1, 2),
            "beta <SPAN ID=\"HLN2\"><FONT COLOR=\"red\">gamma</FONT></SPAN>");
}

TEST(VornHTMLSection, PartlyMarkedCompoundIsWrappedPartByPart) {
  VornHTMLSection section(nullptr, "see e-mail-address now", nullptr, 0);
  VornWord* word = section.GetFirstWord();
  word = section.GetNextWord(word);
  ASSERT_EQ(word->GetType(), VornWord::Compound);
  word->GetParts()[0]->Mark();  // "e"
  word->GetParts()[4]->Mark();  // "address"
  section.MarkContents();
  EXPECT_EQ(section.GetContents(),
            "see <A NAME=\"HLN1\"/><FONT COLOR=\"red\">e</FONT>-mail-"
            "<A NAME=\"HLN2\"/><FONT COLOR=\"red\">address</FONT> now");
}

TEST(VornHTMLSection, WithoutHitsTheMarkedContentsAreTheSource) {
  VornHTMLSection section(nullptr, " a &lt;b&gt; ", nullptr, 0);
  section.MarkContents();
  EXPECT_EQ(section.GetContents(), " a &lt;b&gt; ");
  VornHTMLSection blank(nullptr, "\n  ", nullptr, 0);
  blank.MarkContents();
  EXPECT_EQ(blank.GetContents(), "\n  ");
}

TEST(VornHTMLSection, PartMarkContentsNumbersFromTheFirstWordAndKeepsTheSection) {
  VornHTMLSection section(nullptr, "w0 w1 w2 w3 w4", nullptr, 0);
  section.GetFirstWord();
  MarkWords(section, {"w2", "w4"});
  EXPECT_EQ(section.GetPartMarkContents(1, 3),
            "w1 <A NAME=\"HLN2\"/><FONT COLOR=\"red\">w2</FONT> w3");
  EXPECT_EQ(section.GetPartMarkContents(-5, 99),
            "w0 w1 <A NAME=\"HLN1\"/><FONT COLOR=\"red\">w2</FONT> w3 "
            "<A NAME=\"HLN2\"/><FONT COLOR=\"red\">w4</FONT>");
  EXPECT_EQ(section.GetPartMarkContents(3, 1), "");
  EXPECT_FALSE(section.IsMarked());
  EXPECT_EQ(section.GetCurrentHighlightCount(), 0);
}

TEST(VornHTMLSection, CopyOfAPlainSectionWritesItsCharactersAsHTML) {
  VornSection plain(nullptr, "AT&T <tag> \"q\" done", nullptr);
  plain.GetFirstWord();
  MarkWords(plain, {"done"});
  VornHTMLSection html(&plain);
  EXPECT_EQ(html.GetRawContents(), "AT&amp;T &lt;tag&gt; &quot;q&quot; done");
  ExpectCoversSource(html);
  EXPECT_EQ(Stript(html), Stript(plain));
  html.MarkContents();
  EXPECT_EQ(html.GetContents(),
            "AT&amp;T &lt;tag&gt; &quot;q&quot; <A NAME=\"HLN1\"/><FONT COLOR=\"red\">done</FONT>");
}

TEST(VornHTMLSection, CopyOfAnHTMLSectionKeepsItsSource) {
  VornHTMLSection source(nullptr, "AT&amp;T and caf&eacute;", nullptr, 0);
  source.GetFirstWord();
  VornHTMLSection copy(&source);
  EXPECT_EQ(copy.GetRawContents(), "AT&amp;T and caf\xC3\xA9");
  ExpectCoversSource(copy);
  EXPECT_EQ(Stript(copy), Stript(source));
}

}  // namespace
