/*
 * Checks the text forms of tags, comments and hit anchors against exact strings. A tag keeps its
 * attributes in a list in the order they were read, with the quotes of their values, so that
 * ToString can write back what was read; lookups by value take the quotes off. Reading a name
 * again appends an entry, while setting it writes over those present. The anchor helpers work on a
 * format with a number in it: LinkAnchorFormat reshapes the format and leaves the number open, and
 * FormatAnchor puts the number in.
 */
#include "html/tag.h"

#include <gtest/gtest.h>

#include "html/html_format.h"

using vorn::html::EscapeHTML;
using vorn::html::FormatAnchor;
using vorn::html::LinkAnchor;
using vorn::html::LinkAnchorFormat;
using vorn::html::VornTag;
using vorn::html::VornTaggedComment;

namespace {

// GetAttribute gives the value without its quotes, FindAttribute a pointer to the value as stored,
// or null for a name that isn't there. An empty value is written as the bare name, so ismap gets
// no "=".
TEST(VornTag, ToStringWritesAttributesInReadOrderWithValuesAsStored) {
  VornTag tag("img");
  tag.AddReadAttribute("src", "a.gif");
  tag.AddReadAttribute("alt", "'x y'");
  tag.AddReadAttribute("ismap", "");
  tag.SetSelfClosed(1);
  EXPECT_EQ(tag.ToString(), "<img src=a.gif alt='x y' ismap/>");
  EXPECT_EQ(tag.GetAttribute("alt"), "x y");
  EXPECT_EQ(*tag.FindAttribute("alt"), "'x y'");
  EXPECT_EQ(tag.GetAttribute("ALT"), "");  // names compare exactly
  EXPECT_EQ(tag.FindAttribute("none"), nullptr);
}

TEST(VornTag, RepeatedReadNameKeepsEachValueAndLooksUpTheLast) {
  VornTag tag("a");
  tag.AddReadAttribute("href", "\"one\"");
  tag.AddReadAttribute("title", "t");
  tag.AddReadAttribute("href", "two");
  EXPECT_EQ(tag.ToString(), "<a href=\"one\" title=t href=two>");
  EXPECT_EQ(tag.GetAttribute("href"), "two");
  // The stale entry shows that GetAttributes empties its output lists before it fills them.
  std::vector<std::string> names, values{"stale"};
  EXPECT_EQ(tag.GetAttributes(names, values), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"href", "title", "href"}));
  EXPECT_EQ(values, (std::vector<std::string>{"one", "t", "two"}));
  // Setting a repeated name changes both of its entries and removes neither, so href still stands
  // twice.
  tag.SetAttribute("href", "x");
  EXPECT_EQ(tag.ToString(), "<a href=x title=t href=x>");
}

// A long value followed by the same name read again many times: the tag
// writes back what it read, not the long value once per repeat.
TEST(VornTag, RepeatedNamesDoNotMultiplyALongValue) {
  VornTag tag("base");
  // Counts the characters put in: 5 for "<base", then 13 for each repeat (a blank, href, "=" and
  // the 7 of the quoted value). The long value adds its own length and 6 more, and the closing ">"
  // is the 1 added in the comparison.
  std::size_t read = 5;
  for (int i = 0; i < 1000; ++i) {
    tag.AddReadAttribute("href", "\"<base\"");
    read += 13;
  }
  const std::string longValue = "\"" + std::string(20000, 'x') + "\"";
  tag.AddReadAttribute("href", longValue);
  read += longValue.size() + 6;
  EXPECT_EQ(tag.ToString().size(), read + 1);
  std::vector<std::string> names, values;
  tag.GetAttributes(names, values);
  std::size_t total = 0;
  for (const std::string& value : values) total += value.size();
  // Without quotes the short value has 5 characters and the long one 20000, which makes 25000.
  EXPECT_EQ(total, 1000 * 5 + 20000u);
}

TEST(VornTag, SetAttributeKeepsThePlaceOfAPresentName) {
  VornTag tag("a");
  tag.SetAttribute("href", "x");
  tag.SetAttribute("target", "side");
  tag.SetAttribute("href", "\"y\"");
  EXPECT_EQ(tag.ToString(), "<a href=\"y\" target=side>");
  EXPECT_EQ(tag.GetAttribute("href"), "y");
}

// The result is the number of entries replaced, and 0 means that the attribute was appended.
// Replaced entries keep their own spelling of the name.
TEST(VornTag, ReplaceAttributeNoCaseReplacesEverySpellingOrAppends) {
  VornTag tag("A");
  tag.AddReadAttribute("HREF", "x");
  tag.AddReadAttribute("TARGET", "side");
  tag.AddReadAttribute("Target", "other");
  EXPECT_EQ(tag.ReplaceAttributeNoCase("target", "_top"), 2);
  EXPECT_EQ(tag.ToString(), "<A HREF=x TARGET=_top Target=_top>");

  VornTag plain("a");
  plain.AddReadAttribute("href", "x");
  EXPECT_EQ(plain.ReplaceAttributeNoCase("target", "_top"), 0);
  EXPECT_EQ(plain.ToString(), "<a href=x target=_top>");
}

// The text is put between the marks unescaped, so its ">" stays as it is.
TEST(VornTaggedComment, ToStringWrapsTheText) {
  EXPECT_EQ(VornTaggedComment(" a > b ").ToString(), "<!-- a > b -->");
  EXPECT_EQ(VornTaggedComment("").ToString(), "<!---->");
}

// Only the first %d, %i or %u takes the number, and "%%" becomes a single "%". The sign counts
// towards the width: -42 in "%05d" gives "-0042", five characters in all.
TEST(FormatAnchor, FillsTheFirstIntegerConversionOnly) {
  struct Case {
    const char* format;
    int number;
    const char* expected;
  } cases[] = {
      {"<A NAME=\"HLN%d\"/>", 7, "<A NAME=\"HLN7\"/>"},
      {"<a name=h%03d>", 5, "<a name=h005>"},
      {"%i-%u", 3, "3-%u"},
      {"100%% %d", 2, "100% 2"},
      {"%s%n%d", 4, "%s%n4"},  // no printf: %s and %n are plain text
      {"no number", 9, "no number"},
      {"trailing %", 1, "trailing %"},
      {"%05d", -42, "-0042"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAnchor(c.format, c.number), c.expected) << c.format;
}

// The anchor inside a link: an A element naming its anchor becomes a SPAN
// with that name as its ID, around the run; anything else stays as it is.
TEST(LinkAnchorFormat, TurnsAnAnchorElementIntoASpan) {
  struct Case {
    const char* format;
    const char* open;
    const char* close;
  } cases[] = {
      {"<A NAME=\"HLN%d\"/>", "<SPAN ID=\"HLN%d\">", "</SPAN>"},
      {"<a name=h%03d>", "<span id=\"h%03d\">", "</span>"},
      {" <a class=hit name='x%d' id=\"y%d\"></A>\n", "<span id='x%d'>", "</span>"},
      {"<A ID=\"HLN%d\" >", "<SPAN ID=\"HLN%d\">", "</SPAN>"},
      {"<A\tNAME = \"HLN%d\" / >", "<A\tNAME = \"HLN%d\" / >", ""},  // "/ >" is no tag end
      {"<SPAN ID=\"HLN%d\"></SPAN>", "<SPAN ID=\"HLN%d\"></SPAN>", ""},
      {"<ABBR NAME=\"HLN%d\">", "<ABBR NAME=\"HLN%d\">", ""},
      {"<A HREF=\"#top\">", "<A HREF=\"#top\">", ""},  // names nothing
      {"<A NAME=\"\">", "<A NAME=\"\">", ""},
      {"<A NAME=\"HLN%d\"/>hit", "<A NAME=\"HLN%d\"/>hit", ""},  // more than the element
      {"<A NAME=\"HLN%d", "<A NAME=\"HLN%d", ""},                  // unended
      {"<A NAME=x\"%d>", "<A NAME=x\"%d>", ""},                    // a quote it cannot keep
      {"[%d]", "[%d]", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const LinkAnchor anchor = LinkAnchorFormat(c.format);
    EXPECT_EQ(anchor.open, c.open) << c.format;
    EXPECT_EQ(anchor.close, c.close) << c.format;
  }
}

// The "&" of an entity just written must not be escaped again: "<" gives "&lt;", not "&amp;lt;".
TEST(EscapeHTML, EscapesMarkupAndQuotes) {
  EXPECT_EQ(EscapeHTML("http://x/?a=1&b=\"<2>\"'"), "http://x/?a=1&amp;b=&quot;&lt;2&gt;&quot;&#39;");
  EXPECT_EQ(EscapeHTML("plain"), "plain");
}

}  // namespace
