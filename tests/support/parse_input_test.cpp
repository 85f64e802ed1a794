// The parser's text cursor: word cutting, look-ahead, quoted strings, pushed
// text and message contexts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/handler/parse_input.h"

namespace {

// Checks how VornInput cuts a text into words, white space, quoted strings and delimited runs, and
// where each call leaves the cursor. The calls on one input share that cursor, so the steps of a
// test depend on their order, and SetString starts over with a new text. CutAll reads a whole text
// by calling CutWord and, when no word comes back, EatWhiteSpace.
std::vector<std::string> CutAll(VornInput& input) {
  std::vector<std::string> words;
  // The guard ends the loop after 100 rounds, so a cursor that stops advancing gives a failed
  // comparison and not a hang.
  for (int guard = 0; !input.AtEOF() && guard < 100; ++guard) {
    std::string word = input.CutWord();
    if (word.empty()) input.EatWhiteSpace();
    else words.push_back(word);
  }
  return words;
}

// White space parts words and vanishes, while characters such as ( , | and + part words and come
// back as words of their own. A hyphen or full stop does neither, so "e-mail." stays whole.
TEST(VornInputTest, CutWordSplitsAtBreakCharacters) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"a(b", {"a", "(", "b"}},
      {"one two", {"one", "two"}},
      {"  lead", {"lead"}},
      {"x,y|z", {"x", ",", "y", "|", "z"}},
      {"a+(b)*c?", {"a", "+", "(", "b", ")", "*", "c", "?"}},
      {"tab\there\r\nnext", {"tab", "here", "next"}},
      {"e-mail.", {"e-mail."}},
      {"", {}},
  };
  for (const Case& c : cases) {
    VornInput input;
    input.SetString(c.text);
    EXPECT_EQ(CutAll(input), c.words) << c.text;
  }
}

TEST(VornInputTest, AWordEatsTheWhiteSpaceAfterIt) {
  VornInput input;
  input.SetString("word  \t next");
  EXPECT_EQ(input.CutWord(), "word");
  // The cut white space is kept exactly, here two spaces, a tab and a space, so a caller can still
  // reproduce the original text.
  EXPECT_EQ(input.GetWhiteSpaceCut(), "  \t ");
  EXPECT_EQ(input.GetWhiteSpaceCut(), "");  // emptied by the call
  EXPECT_EQ(input.GetFirstChar(), 'n');
  // At white space a word is empty and nothing moves.
  input.SetString(" x");
  EXPECT_EQ(input.CutWord(), "");
  EXPECT_EQ(input.GetFirstChar(), ' ');
}

TEST(VornInputTest, GetFirstWordLooksAheadWithoutMoving) {
  VornInput input;
  input.SetString("!--comment -->");
  EXPECT_EQ(input.GetFirstWord(), "!--comment");
  EXPECT_EQ(input.GetFirstChar(), '!');
  input.SetString("(x");
  // CutWord would return the bracket as a word, but the look-ahead gives an empty string for a
  // break character.
  EXPECT_EQ(input.GetFirstWord(), "");
}

TEST(VornInputTest, GetUpToStopsOnOrPastTheDelimiter) {
  VornInput input;
  input.SetString("text<b>rest");
  // With 0 the cursor stays on the delimiter, which is why MoveOn(1) has to step over it below;
  // with 1 the delimiter is consumed but not returned.
  EXPECT_EQ(input.GetUpTo('<', 0), "text");
  EXPECT_EQ(input.GetFirstChar(), '<');
  input.MoveOn(1);
  EXPECT_EQ(input.GetUpTo('>', 1), "b");
  EXPECT_EQ(input.GetFirstChar(), 'r');
  // No delimiter left: the rest, and the cursor at the end.
  EXPECT_EQ(input.GetUpTo('<', 1), "rest");
  EXPECT_TRUE(input.AtEOF());

  input.SetString("a -- b --> c");
  // A string delimiter has to match as a whole, so the lone -- after the a does not end the run.
  EXPECT_EQ(input.GetUpTo(std::string("-->"), 1), "a -- b ");
  EXPECT_EQ(input.GetUpTo(std::string("-->"), 0), " c");
  EXPECT_TRUE(input.AtEOF());
}

TEST(VornInputTest, QuotedStringsKeepTheirQuotes) {
  VornInput input;
  std::string out;
  input.SetString("'x y' \"q\" word");
  // A second argument of 1 accepts quoted strings only; 0 takes a plain word as well.
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 1), 1);
  EXPECT_EQ(out, "'x y'");
  input.EatWhiteSpace();
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 0), 1);
  EXPECT_EQ(out, "\"q\"");
  input.EatWhiteSpace();
  // The refusal must leave the cursor where it is, or the next call could not read the same word.
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 1), 0);  // not quoted
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 0), 1);
  EXPECT_EQ(out, "word");

  // A quote that never closes: 0, and nothing moves.
  input.SetString("\"open to the end");
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 0), 0);
  EXPECT_EQ(input.GetFirstChar(), '"');
  // The other quote character does not close it.
  input.SetString("'mixed\"");
  EXPECT_EQ(input.GetQuotedStringOrWord(out, 0), 0);
}

TEST(VornInputTest, PushedTextIsReadFirstAndJoinsTheDocument) {
  VornInput input;
  input.SetString("main<tag>");
  input.MoveOn(2);
  input.AddExpandedString("XY");
  // After MoveOn(2) the document still holds in<tag>, 7 characters; the pushed XY is counted apart
  // from it.
  EXPECT_EQ(input.GetExpandedLengthLeft(), 2u);
  EXPECT_EQ(input.GetMainLengthLeft(), 7u);
  EXPECT_EQ(input.GetUpTo('<', 1), "XYin");
  EXPECT_EQ(input.GetExpandedLengthLeft(), 0u);
  // Pushed in front of what is left of earlier pushed text.
  input.SetString("z");
  input.AddExpandedString("b ");
  // This passes the b and leaves its space. With a pushed in front, the input reads "a z", and the
  // leftover space keeps the two words apart.
  input.MoveOn(1);
  input.AddExpandedString("a");
  EXPECT_EQ(input.CutWord(), "a");
  EXPECT_EQ(input.CutWord(), "z");
  EXPECT_TRUE(input.AtEOF());
}

TEST(VornInputTest, MoveOnNeverPassesTheEnd) {
  VornInput input;
  input.SetString("abc");
  input.MoveOn(-4);
  EXPECT_EQ(input.GetFirstChar(), 'a');
  input.MoveOn(10);
  EXPECT_TRUE(input.AtEOF());
  EXPECT_EQ(input.GetFirstChar(), '\0');
  // An empty word comes back both here and at white space, so a reading loop has to ask AtEOF to
  // know that the text is over.
  EXPECT_EQ(input.CutWord(), "");
}

TEST(VornInputTest, ContextsAreShortenedWithDots) {
  VornInput input;
  input.SetString("0123456789abcdef");
  // The dots count towards the limit: 10 leaves room for 7 of the 16 characters plus 3 dots.
  EXPECT_EQ(input.GetContext(10), "0123456...");
  EXPECT_EQ(input.GetContext(16), "0123456789abcdef");
  EXPECT_EQ(input.GetContext(2), "01");  // no room for dots
  EXPECT_EQ(input.GetContext(0), "");
  input.AddExpandedString("pushed");
  EXPECT_EQ(input.GetContext(40), "0123456789abcdef");  // document text only
}

TEST(VornInputTest, TheTextEndsAtItsFirstNul) {
  VornInput input;
  // The explicit length of 5 keeps the bytes behind the NUL in the string; without it the string
  // would already end at ab and the test would prove nothing.
  input.SetString(std::string("ab\0cd", 5));
  EXPECT_EQ(input.GetUpTo('x', 1), "ab");
  EXPECT_TRUE(input.AtEOF());
  input.SetString(static_cast<const char*>(nullptr));
  EXPECT_TRUE(input.AtEOF());
}

// Changes the lower-case flag, the set of characters that break words and the set that come back
// as words. The space is only in the first set, so it parts words and is dropped.
class LowerCaseInput : public VornInput {
 public:
  LowerCaseInput() { m_lowerCase = 1; }
  const char* GetBreakWordAt() const override { return " <>="; }
  const char* GetBreakIsWord() const override { return "<>="; }
};

TEST(VornInputTest, SubclassesChangeTheSetsAndTheCase) {
  LowerCaseInput input;
  input.SetString("<IMG SRC='A.GIF'>Text");
  EXPECT_EQ(input.CutWord(), "<");
  EXPECT_EQ(input.CutWord(), "img");
  EXPECT_EQ(input.CutWord(), "src");
  EXPECT_EQ(input.CutWord(), "=");
  std::string value;
  EXPECT_EQ(input.GetQuotedStringOrWord(value, 0), 1);
  // Lower-casing reaches quoted values and the text from GetUpTo, not just cut words.
  EXPECT_EQ(value, "'a.gif'");
  EXPECT_EQ(input.CutWord(), ">");
  EXPECT_EQ(input.GetUpTo('<', 0), "text");
}

}  // namespace
