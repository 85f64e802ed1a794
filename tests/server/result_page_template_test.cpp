// What the page templates are read with: the checked formats of template
// attributes, tag attributes, pieces, and the escaping of texts for the
// places pages put them.
#include <gtest/gtest.h>

#include <string>

#include "server/pages/page_text.h"
#include "server/pages/template_format.h"

namespace {

using namespace vorn::tarvind;

// Each letter of kinds stands for one value handed over, d for a number and s for a text. Values
// left over are fine, as with "" and "d", but a conversion without a value of its kind is not, as
// the second one of "%d %d" with a single "d".
TEST(TemplateFormatTest, FormatsFitOnlyTheValuesTheyAreGiven) {
  struct Case {
    const char* format;
    const char* kinds;
    bool fits;
  } cases[] = {
      {"plain", "", true},          {"100%% wide", "", true},    {"%d", "d", true},
      {"%i and %u", "dd", true},    {"%ld", "d", true},          {"%03d|%-5s|%5s", "dss", true},
      {"%d", "dss", true},          {"", "d", true},             {"%s", "d", false},
      {"%d", "s", false},           {"%d %d", "d", false},       {"%x", "d", false},
      {"%n", "d", false},           {"%p", "s", false},          {"%.3s", "s", false},
      {"%*d", "d", false},          {"%ls", "s", false},         {"100%", "", false},
      {"%1000d", "d", false},       {"%", "d", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFits(c.format, c.kinds), c.fits) << c.format << " / " << c.kinds;
}

TEST(TemplateFormatTest, FillingNeverReadsPastItsValues) {
  EXPECT_EQ(FillFormat("f%03d_%s_%s", {7, "b*", "bears"}), "f007_b*_bears");
  // The sign counts towards the width: -7 under %04d becomes -007, four characters in all.
  EXPECT_EQ(FillFormat("[%5s|%-5s|%-4d|%04d]", {"ab", "cd", 12, -7}), "[   ab|cd   |12  |-007]");
  // The length modifier decides how many bits of -1 are shown: 32 for %u, 64 for %lu.
  EXPECT_EQ(FillFormat("%u %lu", {-1, -1}), "4294967295 18446744073709551615");
  EXPECT_EQ(FillFormat("100%% %d%%", {5}), "100% 5%");
  // What does not fit is written as it stands.
  EXPECT_EQ(FillFormat("%d %d %s", {1}), "1 %d %s");
  EXPECT_EQ(FillFormat("%s", {3}), "%s");
  EXPECT_EQ(FillFormat("%d", {"text"}), "%d");
  // Two values are at hand, so it is the conversions themselves that are refused here, not a lack
  // of values.
  EXPECT_EQ(FillFormat("%n%x%", {1, 2}), "%n%x%");
  EXPECT_EQ(FillFormat("%s", {"%d %s"}), "%d %s");  // values are never formats
}

TEST(TemplateFormatTest, TagAttributes) {
  const auto attributes =
      ReadTagAttributes("<TAG a=1 B = \"x > y\" c='q \"r\"' flag d=\"unclosed>");
  // Stops the test here if the count differs, since the lines below index up to 4.
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_EQ(attributes[0].name, "a");
  EXPECT_EQ(attributes[0].value, "1");
  EXPECT_EQ(attributes[0].quote, 0);
  EXPECT_EQ(attributes[1].value, "x > y");
  // A space stands between the equals sign and the quote of B, while c has its quote directly
  // after the sign.
  EXPECT_FALSE(attributes[1].quoteAfterEquals);
  EXPECT_EQ(attributes[2].value, "q \"r\"");
  EXPECT_EQ(attributes[2].quote, '\'');
  EXPECT_TRUE(attributes[2].quoteAfterEquals);
  EXPECT_EQ(attributes[3].name, "flag");
  EXPECT_FALSE(attributes[3].hasValue);
  // Without a closing quote the value still ends before the tag's '>'.
  EXPECT_EQ(attributes[4].value, "unclosed");
  ASSERT_NE(FindAttribute(attributes, "b"), nullptr);
  EXPECT_EQ(FindAttribute(attributes, "b")->value, "x > y");
  EXPECT_EQ(FindAttribute(attributes, "e"), nullptr);
  // Stray quotes and signs are stepped over.
  EXPECT_EQ(ReadTagAttributes("<T = \"\" ' a=b>").size(), 2u);
  EXPECT_TRUE(ReadTagAttributes("<T>").empty());
  EXPECT_TRUE(ReadTagAttributes("").empty());

  // The result is the position after the closing '>', which is at 11; the quoted one at 7 is
  // passed over.
  EXPECT_EQ(FindTagEnd("x<T a=\">\" b>rest\n", 1), 12u);
  // With no '>' the tag ends before the line end, here at the '\r'.
  EXPECT_EQ(FindTagEnd("<T a=b\r\n", 0), 6u);
  EXPECT_EQ(FindTagEnd("<T a=\"b>\n", 0), 8u);
}

TEST(TemplateFormatTest, PiecesAreWrittenUpToATagAndTheRestWithoutTags) {
  TemplatePieces pieces;
  pieces.AddText("a");
  pieces.AddText("b");
  pieces.AddTag(1, "<ONE>");
  pieces.AddText("c");
  pieces.AddTag(2, "<TWO>");
  pieces.AddTag(3, "<THREE>");
  pieces.AddText("d");
  std::string out;
  // Tag 1 is not the one asked for, so it is written as text; writing stops before tag 2, which is
  // itself left out.
  pieces.WriteUpTo(2, out);
  EXPECT_EQ(out, "ab<ONE>c");
  pieces.WriteUpTo(1, out);  // already written: nothing
  EXPECT_EQ(out, "ab<ONE>c");
  // Goes on after tag 2 and appends to out: <THREE> is dropped and "d" written.
  pieces.WriteRest(out);
  EXPECT_EQ(out, "ab<ONE>cd");
}

TEST(PageTextTest, Escaping) {
  EXPECT_EQ(EscapeForHTML("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  // The slash of "</" gets a backslash so that the text cannot close the script element around it;
  // a lone '<' stays.
  EXPECT_EQ(EscapeForScript("it's \"q\" \\ </script> a<b\n"), "it\\'s \\\"q\\\" \\\\ <\\/script> a<b\\n");
  EXPECT_EQ(EscapeForScriptHTML("it's \\"), "it&#39;s \\\\");
  // Encoding goes byte by byte, so the two UTF-8 bytes of é give %C3%A9.
  EXPECT_EQ(PercentEncode("a b&c=d/é~-_."), "a%20b%26c%3Dd%2F%C3%A9~-_.");
}

}  // namespace
