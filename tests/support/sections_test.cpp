/*
 * Cuts sample texts into items with VornSection and checks the items, the sentence and paragraph
 * ends, the numbering, the marks, and what remains after cutting, joining and copying. Walking the
 * items or words parses a section on first use, so settings that steer the parse go in before the
 * first walk. Several edit tests pass their result to ExpectConsistent, which compares positions
 * and numbers with the contents. In the expected lists an item's type is 0 for a plain word, 1 for
 * punctuation, 2 for white space and 3 for a compound such as "e-mail".
 */
#include "support/text/sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// VORN_SOURCE_DIR must expand to a string, and the language files under that tree must be readable
// when the tests run.
const std::string kShipped = std::string(VORN_SOURCE_DIR) + "/data/languages";

// The static local loads the pack on the first call and returns the same pointer after that, so
// the UTF-8 cases share one pack.
VornLangPackPtr Utf8Pack() {
  static VornLangPackPtr pack = VornLangPack::LoadFromFile("UTF-8", kShipped + "/utf8.lng");
  return pack;
}

// "type:text" of every item, in order.
std::vector<std::string> Items(VornSection& section) {
  // GetFirstItem parses a section that is still unparsed, so a test that wants to see the unparsed
  // state has to ask IsParsed before calling this.
  std::vector<std::string> out;
  for (VornWord* item = section.GetFirstItem(); item; item = section.GetNextItem(item))
    out.push_back(std::to_string(item->GetType()) + ":" + item->GetText());
  return out;
}

// Follows the chain of words, so punctuation and white space drop out and a compound comes back as
// one text: "gamma e-mail" gives "gamma" and "e-mail".
std::vector<std::string> Words(VornSection& section) {
  std::vector<std::string> out;
  for (VornWord* word = section.GetFirstWord(); word; word = section.GetNextWord(word))
    out.push_back(word->GetText());
  return out;
}

// Every item lies inside the contents, in order, numbered by its place,
// with the text the contents hold there.
void ExpectConsistent(VornSection& section) {
  const std::string& contents = section.GetRawContents();
  // Grows by the length of each item, so an item must begin exactly where the one before it
  // stopped; a gap or an overlap fails at the next item.
  int expectedStart = 0;
  int words = 0;
  for (int i = 0; i < section.GetItemCount(); ++i) {
    const VornWord* item = section.GetItemAt(i);
    SCOPED_TRACE("item " + std::to_string(i) + " '" + item->GetText() + "'");
    EXPECT_EQ(item->GetItemNumber(), i);
    EXPECT_EQ(item->GetStart(), expectedStart);
    EXPECT_GT(item->GetLength(), 0);
    // The end is inclusive: an item at 5 with length 2 ends at 6.
    EXPECT_EQ(item->GetEnd(), item->GetStart() + item->GetLength() - 1);
    // An ASSERT, because substr throws std::out_of_range for a start past the end of the contents.
    // It leaves only this helper; the calling test goes on.
    ASSERT_LE(item->GetStart() + item->GetLength(), static_cast<int>(contents.size()));
    EXPECT_EQ(contents.substr(item->GetStart(), item->GetLength()), item->GetText());
    // Parts hold positions in the section's contents, not offsets within their word, so they can
    // be compared with the item's own range directly.
    for (const VornWord* part : item->GetParts()) {
      EXPECT_GE(part->GetStart(), item->GetStart());
      EXPECT_LE(part->GetEnd(), item->GetEnd());
    }
    if (item->IsRealWord()) {
      EXPECT_EQ(section.GetWordAt(words), item);
      ++words;
    }
    // Checked after the count was raised, so a word has its own index and other items have that of
    // the word before them. The five items of "Hello, world." give 0, 0, 0, 1, 1; an item ahead of
    // the first word gives -1.
    EXPECT_EQ(item->GetWordNumber(), words - 1);
    expectedStart += item->GetLength();
  }
  EXPECT_EQ(words, section.GetWordCount());
}

// An end is stored as the number of words before it, not as a byte position: "Hi! Ok? Yes" has
// sentence ends {1, 2}, and "... start" has one at 0. Two breaks at the same place give two
// entries, so the full stop and the newline of "end.\nNext" give {1, 1}.
struct CutCase {
  const char* text;
  bool utf8;
  bool breakOnNewLine;
  std::vector<std::string> items;
  std::vector<int> sentenceEnds;
  std::vector<int> paragraphEnds;
};

TEST(SectionCutting, Table) {
  const std::vector<CutCase> cases = {
      {"Hello, world.", false, true, {"0:Hello", "1:,", "2: ", "0:world", "1:."}, {2}, {}},
      {"e-mail me", false, true, {"3:e-mail", "2: ", "0:me"}, {}, {}},
      {"3.14 is pi", false, true, {"3:3.14", "2: ", "0:is", "2: ", "0:pi"}, {}, {}},
      {"U.S.A.", false, true, {"3:U.S.A."}, {1}, {}},
      {"end.)", false, true, {"0:end", "1:.)"}, {1}, {}},
      {"(word).", false, true, {"3:(word)."}, {1}, {}},
      {"Hi! Ok? Yes", false, true, {"0:Hi", "1:!", "2: ", "0:Ok", "1:?", "2: ", "0:Yes"}, {1, 2}, {}},
      {"a\nb", false, true, {"0:a", "2:\n", "0:b"}, {1}, {1}},
      {"a\nb", false, false, {"0:a", "2:\n", "0:b"}, {}, {}},
      {"a\r\n\r\nb", false, true, {"0:a", "2:\r\n\r\n", "0:b"}, {1}, {1}},
      {"end.\nNext", false, true, {"0:end", "1:.", "2:\n", "0:Next"}, {1, 1}, {1}},
      {"  lead -- trail  ", false, true, {"2:  ", "0:lead", "2: ", "1:--", "2: ", "0:trail", "2:  "}, {}, {}},
      {"... start", false, true, {"1:...", "2: ", "0:start"}, {0}, {}},
      {"", false, true, {}, {}, {}},
      // UTF-8: with the default pack the multi-byte letters are not word
      // characters, so "café" falls apart; the UTF-8 pack keeps words whole.
      {"caf\xC3\xA9 na\xC3\xAFve", false, true,
       {"0:caf", "1:\xC3\xA9", "2: ", "3:na\xC3\xAFve"}, {}, {}},
      {"caf\xC3\xA9 na\xC3\xAFve", true, true, {"0:caf\xC3\xA9", "2: ", "0:na\xC3\xAFve"}, {}, {}},
      {"\xD0\x9C\xD0\xB8\xD1\x80, \xE4\xB8\x96\xE7\x95\x8C.", true, true,
       {"0:\xD0\x9C\xD0\xB8\xD1\x80", "1:,", "2: ", "0:\xE4\xB8\x96\xE7\x95\x8C", "1:."}, {2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    VornSection section(nullptr, c.text, c.utf8 ? Utf8Pack() : nullptr);
    // Has to be set before Items triggers the parse. The items of "a\nb" are the same either way,
    // but only with 1 does the newline add a sentence end and a paragraph end, both at 1.
    section.SetBreakOnNewLine(c.breakOnNewLine ? 1 : 0);
    EXPECT_EQ(Items(section), c.items);
    EXPECT_EQ(section.GetSentenceEnds(), c.sentenceEnds);
    EXPECT_EQ(section.GetParagraphEnds(), c.paragraphEnds);
    ExpectConsistent(section);
  }
}

TEST(SectionCutting, CompoundWordsKeepTheirParts) {
  VornSection section(nullptr, "(word). e-mail U.S.A.");
  ASSERT_NE(section.GetFirstWord(), nullptr);  // parses
  const auto& words = section.GetWords();
  ASSERT_EQ(words.size(), 3u);
  // Stripping works on the edges only: "U.S.A." loses its last dot and keeps the two inside.
  EXPECT_EQ(words[0]->GetStriptWord(), "word");
  EXPECT_EQ(words[1]->GetStriptWord(), "e-mail");
  EXPECT_EQ(words[2]->GetStriptWord(), "U.S.A");
  const VornWord* email = words[1];
  // The punctuation between the words is a part too, so "e-mail" has three, and GetNextWord of a
  // compound stops at "-" on its way to "mail".
  ASSERT_EQ(email->GetWordsNumber(), 3);
  EXPECT_EQ(email->GetFirstWord()->GetText(), "e");
  EXPECT_EQ(email->GetNextWord(email->GetFirstWord())->GetText(), "-");
  EXPECT_EQ(email->GetLastWord()->GetText(), "mail");
  EXPECT_EQ(email->GetNextWord(email->GetLastWord()), nullptr);
  // Counted from the start of the whole text: "(word)." takes 0 to 6, the blank 7, "e" 8 and "-"
  // 9, which puts "mail" at 10.
  EXPECT_EQ(email->GetLastWord()->GetStart(), 10);

  EXPECT_FALSE(email->IsMarked());
  // One marked part out of three makes the compound marked but not wholly marked. The section then
  // reports the compound's index among its words, which is 1.
  email->GetLastWord()->Mark();
  EXPECT_TRUE(email->IsMarked());
  EXPECT_FALSE(email->IsWholeMarked());
  EXPECT_EQ(section.GetFirstMarked(), 1);
}

// Brackets, '=', ',' and ';' inside a word cut it into pieces; other
// punctuation and punctuation at the word's edges do not.
TEST(SectionCutting, PiecesOfAWord) {
  struct Case {
    const char* text;
    // An empty list means that the callback is not called at all: a word that nothing cuts is not
    // reported as a single piece. Cutting characters side by side leave no empty piece between
    // them, as in "x=(y)".
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"models.ForeignKey(Author,", {"models.ForeignKey", "Author"}},
      {"on_delete=models.CASCADE)", {"on_delete", "models.CASCADE"}},
      {"syslogd(8)", {"syslogd", "8"}},
      {"f(a,b)[i];", {"f", "a", "b", "i"}},
      {"x=(y)", {"x", "y"}},
      {"e-mail", {}},
      {"std::set::erase()", {}},
      {"(word).", {}},
      {"a.b", {}},
      {"1,000", {"1", "000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VornSection section(nullptr, c.text);
    ASSERT_NE(section.GetFirstWord(), nullptr);
    // The whole text has to parse as a single word; otherwise the check below would look at only
    // the first part of it.
    ASSERT_EQ(section.GetWords().size(), 1u);
    const VornWord& word = *section.GetWords()[0];
    std::vector<std::string> pieces;
    // Both indexes point into GetParts, are inclusive and land on real words, so punctuation at
    // the edge of a piece is left out: "Author," gives "Author".
    ForEachWordPiece(word, [&](int first, int last) {
      EXPECT_TRUE(word.GetParts()[static_cast<std::size_t>(first)]->IsRealWord());
      EXPECT_TRUE(word.GetParts()[static_cast<std::size_t>(last)]->IsRealWord());
      // AppendWordPiece adds to the string it is given, so each piece first gets an empty one of
      // its own.
      pieces.emplace_back();
      AppendWordPiece(word, first, last, pieces.back());
    });
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(SectionCutting, ReparseGivesTheSameItems) {
  VornSection section(nullptr, "One two. Three\nfour");
  const auto first = Items(section);
  // A second parse has to replace the lists built by the first; if it appended, the items would
  // double and the ends would run on past {2, 3}.
  section.ParseContents();
  EXPECT_EQ(Items(section), first);
  EXPECT_EQ(section.GetSentenceEnds(), (std::vector<int>{2, 3}));
  EXPECT_EQ(section.GetParagraphEnds(), (std::vector<int>{3}));
}

TEST(SectionNumbers, WordSentenceAndParagraphNumbers) {
  VornSection section(nullptr, "One two. Three\nFour five");
  // The six positions place the section inside a longer text. They are the values its first word
  // takes, and the words after it count on from there until a sentence or paragraph end restarts
  // the inner counters.
  section.SetWordPosition(10);
  section.SetSentencePosition(4);
  section.SetParagraphPosition(2);
  section.SetWordInSentencePosition(3);
  section.SetWordInParagraphPosition(7);
  section.SetSentenceInParagraphPosition(1);
  section.ParseContents();
  ASSERT_EQ(section.GetWordCount(), 5);
  // Sentence ends at 2 ('.') and 3 (newline), a paragraph end at 3.
  struct Expect {
    int number, sentence, paragraph, inSentence, inParagraph, sentenceInParagraph;
    bool startsSentence, startsParagraph;
  };
  // "Three" has index 2 and lies behind the end at 2: number 10 + 2 = 12, sentence 4 + 1 = 5,
  // place in the sentence back to 0, place in the paragraph still 7 + 2 = 9. "Four" lies behind
  // both sentence ends and the paragraph end: sentence 4 + 2 = 6, paragraph 2 + 1 = 3, and the
  // three inner counters are 0.
  const Expect expected[] = {
      {10, 4, 2, 3, 7, 1, false, false},  // One: continues the open sentence
      {11, 4, 2, 4, 8, 1, false, false},  // two
      {12, 5, 2, 0, 9, 2, true, false},   // Three
      {13, 6, 3, 0, 0, 0, true, true},    // Four
      {14, 6, 3, 1, 1, 0, false, false},  // five
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const VornWord* w = section.GetWordAt(i);
    EXPECT_EQ(section.GetWordNumber(w), expected[i].number);
    EXPECT_EQ(section.GetWordSentence(w), expected[i].sentence);
    EXPECT_EQ(section.GetWordParagraph(w), expected[i].paragraph);
    EXPECT_EQ(section.GetWordInSentence(w), expected[i].inSentence);
    EXPECT_EQ(section.GetWordInParagraph(w), expected[i].inParagraph);
    EXPECT_EQ(section.GetSentenceInParagraph(w), expected[i].sentenceInParagraph);
    EXPECT_EQ(section.IsWordStartingSentence(w), expected[i].startsSentence);
    EXPECT_EQ(section.IsWordStartingParagraph(w), expected[i].startsParagraph);
  }
  // The last word has index 4, hence 10 + 4 = 14. The counts for the last sentence and paragraph
  // cover the words behind the last end: 5 - 3 = 2.
  EXPECT_EQ(section.GetLastWordNumber(), 14);
  EXPECT_EQ(section.GetLastSentenceNumber(), 6);
  EXPECT_EQ(section.GetLastParagraphNumber(), 3);
  EXPECT_EQ(section.GetWordsInLastSentence(), 2);
  EXPECT_EQ(section.GetWordsInLastParagraph(), 2);
  EXPECT_FALSE(section.IsLastWordBreaksSentence());

  // Its sentence end at 2 equals the word count, so no word is left in an open sentence. Without a
  // newline the paragraph stays open.
  VornSection closed(nullptr, "Done here.");
  EXPECT_FALSE(closed.IsEmpty());
  EXPECT_TRUE(closed.IsLastWordBreaksSentence());
  EXPECT_FALSE(closed.IsLastWordBreaksParagraph());
  EXPECT_EQ(closed.GetWordsInLastSentence(), 0);
  // Its first word counts as starting a sentence: the section closed one.
  EXPECT_TRUE(closed.IsWordStartingSentence(closed.GetWordAt(0)));
}

// The word count covers real words only and can be lower than the number of pieces: ". word" has
// two pieces and one word.
struct ExpressionCase {
  const char* name;
  std::string text;
  bool utf8;
  std::string expression;
  int words;
};

std::string Repeat(const std::string& piece, int times, const std::string& between) {
  std::string out;
  // The separator goes between two pieces and not at either end; zero times gives an empty string.
  for (int i = 0; i < times; ++i) out += (i ? between : "") + piece;
  return out;
}

TEST(SectionExpression, Bytes) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += (i > 1 ? " w" : "w") + std::to_string(i);
  std::string sixteen = "w1";
  // The hex escape stops at 'w', which is no hex digit. In the table below "a\xA0" "b" is written
  // as two literals because 'b' would otherwise be read as part of the escape.
  for (int i = 2; i <= 16; ++i) sixteen += "\xA0w" + std::to_string(i);
  const std::string longWord(300, 'x');
  const std::string word20(20, 'y');

  // The limit is 255 bytes. Twelve words of 20 bytes with 11 separators take 251; a thirteenth
  // would bring that to 272 and is left out whole. A single word that is too long is cut instead,
  // to 254 bytes plus the closing 0xA0.
  const std::vector<ExpressionCase> cases = {
      {"one word ends with one 0xA0", "Hello", false, "hello\xA0", 1},
      {"blanks become 0xA0", "Hello, World.", false, "hello,\xA0world.", 2},
      {"runs of white space give one blank", "a \n\t b", false, "a\xA0" "b", 2},
      {"20 words give 16", twenty, false, sixteen, 16},
      {"a long word is cut to fit the 0xA0", longWord, false, std::string(254, 'x') + "\xA0", 1},
      {"stops before reaching 255", Repeat(word20, 16, " "), false,
       Repeat(word20, 12, "\xA0"), 12},
      {"leading punctuation is a piece", ". word", false, ".\xA0word", 1},
      {"UTF-8 0xA0 inside a word is no blank", "Voil\xC3\xA0", true, "voil\xC3\xA0\xA0", 1},
      {"UTF-8 two words", "Caf\xC3\xA9 Noir", true, "caf\xC3\xA9\xA0noir", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In UTF-8 the letter à is the bytes C3 A0. That A0 must stay part of the letter, and the
    // closing 0xA0 of a one-word expression comes on top, so the result ends in two of them.
    VornSection section(nullptr, c.text, c.utf8 ? Utf8Pack() : nullptr);
    // No case expects -1, so a count that was never written shows up.
    int words = -1;
    const std::string expression = section.MakeExpression(&words);
    EXPECT_EQ(expression, c.expression);
    EXPECT_EQ(words, c.words);
    EXPECT_LE(expression.size(), 255u);
  }
}

TEST(SectionText, MakeWordFromContentsAndTextContents) {
  VornSection section(nullptr, "The  quick,\nbrown fox.");
  // The two calls on the unparsed section have to come first: the MakeWordFromContents calls below
  // leave it parsed, and GetTextContents then cuts differently.
  EXPECT_EQ(section.GetTextContents(9), "The  quic");  // unparsed: plain cut
  EXPECT_EQ(section.GetTextContents(-1), "The  quick,\nbrown fox.");
  int words = 0;
  // The first limit counts words, the second bytes, and -1 switches a limit off. Each run of white
  // space, the newline included, shrinks to one blank.
  EXPECT_EQ(section.MakeWordFromContents(-1, -1, &words), "The quick, brown fox.");
  EXPECT_EQ(words, 4);
  EXPECT_EQ(section.MakeWordFromContents(2, -1, &words), "The quick");
  EXPECT_EQ(words, 2);
  // "The quick," takes 10 of the 11 bytes and "brown" no longer fits. The word limit of 2 above
  // stops at the word itself and leaves the comma out.
  EXPECT_EQ(section.MakeWordFromContents(-1, 11, &words), "The quick,");
  EXPECT_EQ(words, 2);
  EXPECT_EQ(section.MakeWordFromContents(-1, 2, &words), "Th");  // first piece cut
  EXPECT_EQ(words, 1);
  EXPECT_EQ(section.MakeWordFromContents(0, -1, &words), "");
  EXPECT_EQ(section.GetTextContents(16), "The quick,");  // parsed: by words
  // Takes the first and last word index, both inclusive, and returns the raw text between them,
  // newline included. Indexes out of range are pulled in to the first and last word, so the final
  // '.' behind "fox" is not part of the result; a reversed range gives an empty text.
  EXPECT_EQ(section.GetPartMarkContents(1, 2), "quick,\nbrown");
  EXPECT_EQ(section.GetPartMarkContents(-5, 99), "The  quick,\nbrown fox");
  EXPECT_EQ(section.GetPartMarkContents(3, 1), "");

  // The word count is optional: a null pointer is accepted.
  VornSection empty(nullptr, "");
  EXPECT_EQ(empty.MakeWordFromContents(-1, -1, nullptr), "");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetPartMarkContents(0, 0), "");
}

struct EditCase {
  const char* name;
  const char* text;
  bool cutStart;
  int n;
  std::string contents;
  std::vector<std::string> words;
  std::vector<int> sentenceEnds;
  std::vector<int> paragraphEnds;
};

TEST(SectionEditing, CutStartAndCutEnd) {
  const char* text = "One two. Three four.\nFive";  // sentence ends 2, 4, 4; paragraph end 4
  // A cut at the start lowers each end by the number of words removed: {2, 4, 4} less 1 is {1, 3,
  // 3}. Of the ends that fall below zero only the last stays, so cutting 3 leaves one -1. A cut at
  // the end drops the ends beyond the remaining words: with three words left, 2 stays and both 4s
  // go.
  const std::vector<EditCase> cases = {
      {"start 2", text, true, 2, "Three four.\nFive", {"Three", "four", "Five"}, {0, 2, 2}, {2}},
      {"start 1 keeps the open sentence", text, true, 1, "two. Three four.\nFive",
       {"two", "Three", "four", "Five"}, {1, 3, 3}, {3}},
      {"start 3 keeps one end before", text, true, 3, "four.\nFive", {"four", "Five"}, {-1, 1, 1}, {1}},
      {"start beyond the words", text, true, 99, "", {}, {-1}, {-1}},
      {"start 0", text, true, 0, text, {"One", "two", "Three", "four", "Five"}, {2, 4, 4}, {4}},
      {"start negative", text, true, -3, text, {"One", "two", "Three", "four", "Five"}, {2, 4, 4}, {4}},
      {"end 1", text, false, 1, "One two. Three four.", {"One", "two", "Three", "four"}, {2, 4, 4}, {4}},
      {"end 2", text, false, 2, "One two. Three", {"One", "two", "Three"}, {2}, {}},
      {"end 4", text, false, 4, "One", {"One"}, {}, {}},
      {"end beyond the words", text, false, 99, "", {}, {}, {}},
      {"end trims a long blank run", "a   b", false, 1, "a  ", {"a"}, {}, {}},
      {"end right after punctuation", "(a)(b)", false, 1, "", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VornSection section(nullptr, c.text);
    // Parsed up front, so that the cut has to adjust lists that already exist.
    section.ParseContents();
    if (c.cutStart)
      section.CutStart(c.n);
    else
      section.CutEnd(c.n);
    EXPECT_EQ(section.GetRawContents(), c.contents);
    EXPECT_EQ(Words(section), c.words);
    EXPECT_EQ(section.GetSentenceEnds(), c.sentenceEnds);
    EXPECT_EQ(section.GetParagraphEnds(), c.paragraphEnds);
    ExpectConsistent(section);
  }
}

TEST(SectionEditing, CutStartKeepsSentenceNumbersRight) {
  VornSection section(nullptr, "A b. C d. E");
  section.SetSentencePosition(10);
  section.ParseContents();
  // The ends 2 and 4 become -1 and 1. The -1 records that a sentence closed one word before "d",
  // which gives "d" sentence 10 + 1 = 11 and place 0 - (-1) = 1 in it. "E" lies behind both ends
  // and gets 12.
  section.CutStart(3);  // d. E
  ASSERT_EQ(Words(section), (std::vector<std::string>{"d", "E"}));
  EXPECT_EQ(section.GetWordSentence(section.GetWordAt(0)), 11);
  EXPECT_EQ(section.GetWordInSentence(section.GetWordAt(0)), 1);
  EXPECT_FALSE(section.IsWordStartingSentence(section.GetWordAt(0)));
  EXPECT_EQ(section.GetWordSentence(section.GetWordAt(1)), 12);
  EXPECT_TRUE(section.IsWordStartingSentence(section.GetWordAt(1)));
}

TEST(SectionEditing, CutEndMovesTheRunningCounters) {
  VornSection section(nullptr, "One two. Three four five");
  section.SetWordInSentencePosition(4);
  section.ParseContents();
  EXPECT_EQ(section.GetWordsInLastSentence(), 3);
  section.CutEnd(3);  // "One two."
  EXPECT_EQ(section.GetRawContents(), "One two.");
  EXPECT_EQ(section.GetWordsInLastSentence(), 0);
  EXPECT_TRUE(section.IsLastWordBreaksSentence());
  // With the only sentence end gone, "One" belongs to the sentence that was already open before
  // the section: 4 words carried in plus 1 makes 5.
  section.CutEnd(1);  // "One"
  EXPECT_EQ(section.GetWordsInLastSentence(), 5);
}

TEST(SectionEditing, CutDropsTheMarkedText) {
  VornSection section(nullptr, "one two three");
  section.ParseContents();
  // The marking describes the text as it was before the cut, so afterwards the section must no
  // longer count as marked and GetContents must return the shortened text.
  section.MarkContents();
  ASSERT_TRUE(section.IsMarked());
  section.CutEnd(1);
  EXPECT_FALSE(section.IsMarked());
  EXPECT_EQ(section.GetContents(), "one two");
}

struct AddCase {
  const char* name;
  const char* first;
  const char* second;
  bool secondParsed;
  int addSpace;
  std::string contents;
  std::vector<std::string> items;  // empty: the result stays unparsed
  std::vector<int> sentenceEnds;
};

TEST(SectionEditing, AddSection) {
  // The other section's ends move up by the words in front of it: "Two." ends at 1 and lands at 2
  // behind "One.". When the touching items have the same type they merge, so "end" and "ing" make
  // one word and the end stays at 1. A first section without words loses its text altogether,
  // "..." included.
  const std::vector<AddCase> cases = {
      {"blank between words", "Hello", "world.", true, 1, "Hello world.",
       {"0:Hello", "2: ", "0:world", "1:."}, {2}},
      {"no blank: same types join", "Hel", "lo there", true, 0, "Hello there",
       {"0:Hello", "2: ", "0:there"}, {}},
      {"no blank: different types stay apart", "word", ".", true, 0, "word.", {"0:word", "1:."}, {1}},
      {"white space on one side: no extra blank", "a ", "b", true, 1, "a b", {"0:a", "2: ", "0:b"}, {}},
      {"white space on both sides joins", "a ", " b", true, 1, "a  b", {"0:a", "2:  ", "0:b"}, {}},
      {"ends move by the words before", "One.", "Two. Three", true, 1, "One. Two. Three",
       {"0:One", "1:.", "2: ", "0:Two", "1:.", "2: ", "0:Three"}, {1, 2}},
      {"joined word keeps the ends in place", "end", "ing. More", true, 0, "ending. More",
       {"0:ending", "1:.", "2: ", "0:More"}, {1}},
      {"this without words becomes the other", "...", "new text", true, 1, "new text",
       {"0:new", "2: ", "0:text"}, {}},
      {"unparsed other: plain text", "Hello", "world", false, 1, "Hello world", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VornSection section(nullptr, c.first);
    section.ParseContents();
    VornSection other(nullptr, c.second);
    if (c.secondParsed) other.ParseContents();
    section.AddSection(&other, c.addSpace);
    EXPECT_EQ(section.GetRawContents(), c.contents);
    if (c.items.empty()) {
      // Asked before any walk over the items, because the walk itself would parse the section.
      EXPECT_FALSE(section.IsParsed());
      continue;
    }
    EXPECT_TRUE(section.IsParsed());
    std::vector<std::string> items;
    for (int i = 0; i < section.GetItemCount(); ++i)
      items.push_back(std::to_string(section.GetItemAt(i)->GetType()) + ":" + section.GetItemAt(i)->GetText());
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(section.GetSentenceEnds(), c.sentenceEnds);
    ExpectConsistent(section);
  }
}

TEST(SectionEditing, AddSectionKeepsMarksAndCopiesWords) {
  VornSection section(nullptr, "alpha beta");
  section.ParseContents();
  auto other = std::make_unique<VornSection>(nullptr, "gamma e-mail");
  other->ParseContents();
  // Marks only the part "e". The two words of the first section come before it, so the compound
  // turns up as marked word 2 + 1 = 3 after joining.
  other->GetWordAt(1)->GetFirstWord()->Mark();
  section.AddSection(other.get(), 1);
  other.reset();  // the copies must not point into the other section
  ASSERT_EQ(Words(section), (std::vector<std::string>{"alpha", "beta", "gamma", "e-mail"}));
  EXPECT_EQ(section.GetFirstMarked(), 3);
  const VornWord* email = section.GetWordAt(3);
  // The parts have to move along with their compound: 10 bytes of "alpha beta", the added blank
  // and 6 bytes of "gamma " put "e" at 17.
  EXPECT_EQ(email->GetFirstWord()->GetStart(), 17);
  EXPECT_TRUE(email->GetFirstWord()->IsWholeMarked());
  EXPECT_EQ(section.GetWordNumber(email), 3);
  ExpectConsistent(section);

  // Source and target are one object here, so copying must not run along the list it is extending;
  // the text has to double exactly once.
  section.AddSection(&section, 1);  // itself
  EXPECT_EQ(section.GetRawContents(), "alpha beta gamma e-mail alpha beta gamma e-mail");
  ExpectConsistent(section);
}

TEST(SectionCopy, CopiesAreIndependent) {
  VornSection original(nullptr, "copy these words.");
  original.SetWordPosition(5);
  original.ParseContents();
  original.GetWordAt(1)->Mark();
  original.MarkContents();

  VornSection copy(original);
  EXPECT_EQ(Items(copy), Items(original));
  EXPECT_EQ(copy.GetWordPosition(), 5);
  EXPECT_TRUE(copy.IsMarked());
  EXPECT_EQ(copy.GetFirstMarked(), 1);
  // The copy owns words of its own at other addresses, which is why the mark set on its first word
  // below does not reach the original.
  EXPECT_NE(copy.GetWordAt(1), original.GetWordAt(1));
  copy.GetWordAt(0)->Mark();
  EXPECT_FALSE(original.GetWordAt(0)->IsMarked());

  VornSection assigned(nullptr, "other");
  // The target already holds a text, which the assignment has to replace together with its ends.
  assigned = original;
  EXPECT_EQ(assigned.GetSentenceEnds(), original.GetSentenceEnds());
  ExpectConsistent(assigned);

  VornSection unparsed(nullptr, "not yet");
  // Copying through a pointer must not parse the new section as a side effect.
  VornSection fromPointer(&unparsed);
  EXPECT_FALSE(fromPointer.IsParsed());
  EXPECT_EQ(fromPointer.GetRawContents(), "not yet");
}

TEST(SectionMarks, MarkAllWords) {
  VornSection section(nullptr, "a, b");
  EXPECT_EQ(section.GetFirstMarked(), -1);
  section.MarkAllWords();
  EXPECT_EQ(section.GetFirstMarked(), 0);
  // The loop runs over items, not words: the comma and the blank are marked as well.
  for (int i = 0; i < section.GetItemCount(); ++i) EXPECT_TRUE(section.GetItemAt(i)->IsWholeMarked());
}

// A section that reports its end.
class WatchedSection : public VornSection {
 public:
  WatchedSection(VornOutput* output, const char* text, bool* deleted)
      : VornSection(output, text), m_deleted(deleted) {}
  ~WatchedSection() override { *m_deleted = true; }

 private:
  // Points to a flag of the test, which must outlive the section because the destructor writes to
  // it.
  bool* m_deleted;
};

// The resume callback captures nothing, so it hands the output back to the test through this
// variable.
VornOutput* g_resumedOutput = nullptr;

TEST(SectionLocking, LastUnlockFreesOrResumesTheOutput) {
  bool deleted = false;
  auto* section = new WatchedSection(nullptr, "held", &deleted);
  // Locks are counted: after two of them the first UnLock must leave the section alive. It is made
  // with new because the last UnLock deletes it, and the test must not touch it after that.
  section->Lock();
  section->Lock();
  EXPECT_TRUE(section->IsLocked());
  section->UnLock();
  EXPECT_FALSE(deleted);
  section->UnLock();  // no output: the section deletes itself
  EXPECT_TRUE(deleted);

  // With an output the section stays and the output is told.
  VornSection::SetOutputResume([](VornOutput* output) { g_resumedOutput = output; });
  // Serves only as a non-null address to compare; no VornOutput lives there, so nothing may
  // dereference it.
  auto* fakeOutput = reinterpret_cast<VornOutput*>(&deleted);
  deleted = false;
  {
    // Lives on the stack, so an UnLock that deleted it would be an error; the flag must still be
    // false before the block ends.
    WatchedSection kept(fakeOutput, "queued", &deleted);
    kept.Lock();
    kept.UnLock();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(g_resumedOutput, fakeOutput);
  }
  // The callback is shared by all sections, so it is taken out again before other tests run.
  VornSection::SetOutputResume(nullptr);
}

}  // namespace
