// The parser base: reading files, running numbers across sections, the
// stop, and the write flag of field rules.
#include <gtest/gtest.h>

#include <string>

#include "doc_handler_test_util.h"
#include "pieces_parser.h"
#include "support/handler/doc_handler.h"
#include "support/project/field_defs.h"
#include "support/handler/highlight_wrapper.h"

namespace {

using doc_handler_test::PiecesParser;
using doc_handler_test::ProjectTest;
using doc_handler_test::RecordingSink;

TEST(ParseFileTest, WordNumbersRunAcrossTheSectionsOfAText) {
  PiecesParser parser;
  ASSERT_EQ(parser.Parse("one two|three|four five six"), 1);
  ASSERT_EQ(parser.seen_.size(), 3u);
  EXPECT_EQ(parser.seen_[0].word, 1);
  EXPECT_EQ(parser.seen_[1].word, 3);
  EXPECT_EQ(parser.seen_[2].word, 4);
  EXPECT_EQ(parser.GetLastWordNumber(), 6);
  // A new text starts again at 1.
  parser.seen_.clear();
  parser.Parse("again");
  EXPECT_EQ(parser.seen_[0].word, 1);
}

TEST(ParseFileTest, ANewUnitIsNotCountedTwice) {
  struct Case {
    const char* text;
    int sentence, paragraph, wordInSentence;  // of the last section
  } cases[] = {
      {"One two.|^Three", 1, 1, 0},   // the '.' already closed the sentence
      {"One two|^Three", 1, 1, 0},    // a new unit closes both
      {"One two.|three", 1, 0, 0},    // no new unit: the sentence just ended
      {"One two|three", 0, 0, 2},     // the same sentence goes on
      {"a. b.|^c", 2, 1, 0},
  };
  for (const Case& c : cases) {
    PiecesParser parser;
    parser.Parse(c.text);
    const auto& last = parser.seen_.back();
    EXPECT_EQ(last.sentence, c.sentence) << c.text;
    EXPECT_EQ(last.paragraph, c.paragraph) << c.text;
    EXPECT_EQ(last.wordInSentence, c.wordInSentence) << c.text;
  }
}

TEST(ParseFileTest, ASectionWithoutWordsLeavesTheNumbersAlone) {
  PiecesParser parser;
  parser.Parse("a|^ ,; |b");
  ASSERT_EQ(parser.seen_.size(), 3u);
  EXPECT_EQ(parser.seen_[1].words, 0);
  // The new unit waits for the section with words.
  EXPECT_EQ(parser.seen_[2].word, 2);
  EXPECT_EQ(parser.seen_[2].paragraph, 1);
  EXPECT_EQ(parser.GetNewParagraph(), 0);
}

TEST(ParseFileTest, NoSectionsWhileSectionMakingIsOff) {
  PiecesParser parser;
  parser.MakeSectionFromContents(0);
  EXPECT_EQ(parser.Parse("a|b"), 1);
  EXPECT_TRUE(parser.seen_.empty());
}

TEST(ParseFileTest, StoppingEndsTheParseAndTellsTheSink) {
  class StopAfterFirst : public PiecesParser {
   public:
    void OnSection(VornSection* section) override {
      PiecesParser::OnSection(section);
      StopParsing("seen one\n");
    }
  } parser;
  RecordingSink sink;
  parser.SetIndexingWrapper(sink.Sink());
  EXPECT_TRUE(parser.IsIndexing());
  EXPECT_EQ(parser.Parse("a|b|c"), 1);
  EXPECT_EQ(parser.seen_.size(), 1u);
  EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"msg 1: Stopping parsing because: seen one\n"}));
  // The flag is cleared at the next text start: it runs (and stops) again.
  parser.SetIndexingWrapper(nullptr);
  parser.seen_.clear();
  parser.Parse("x|y");
  ASSERT_EQ(parser.seen_.size(), 1u);
  EXPECT_EQ(parser.seen_[0].text, "x");
}

class ParseFileOnDiskTest : public ProjectTest {};

TEST_F(ParseFileOnDiskTest, FilesAreReadWholeOrNotAtAll) {
  PiecesParser parser;
  doc_handler_test::WriteFile(Path("empty.txt"), "");
  EXPECT_EQ(parser.ParseFile(Path("empty.txt")), 1);
  EXPECT_EQ(parser.starts_, 0);  // no hook for an empty file
  EXPECT_EQ(parser.ParseFile(Path("missing.txt")), 0);
  EXPECT_EQ(parser.ParseFile(folder_), 0);
  EXPECT_EQ(parser.starts_, 0);

  class NameCheck : public PiecesParser {
   public:
    void OnSection(VornSection* section) override {
      name_ = GetFilename();
      PiecesParser::OnSection(section);
    }
    std::string name_;
  } named;
  doc_handler_test::WriteFile(Path("doc.txt"), std::string("one|two\0three", 13));
  EXPECT_EQ(named.ParseFile(Path("doc.txt")), 1);
  EXPECT_EQ(named.name_, Path("doc.txt"));
  EXPECT_EQ(named.GetFilename(), "");
  // The text ends at a NUL byte.
  ASSERT_EQ(named.seen_.size(), 2u);
  EXPECT_EQ(named.seen_[1].text, "two");
}

// The handler base itself, made in-process.
class BareHandler : public VornTHWrapper {
 public:
  using VornTHWrapper::VornTHWrapper;
};

TEST_F(ParseFileOnDiskTest, TextOfNoTextFieldsIsNotWritten) {
  BareHandler handler(Cfg(), 0);
  PiecesParser parser(&handler);
  CVornFieldList fields;
  fields.Set(7);  // Secret: NOTEXT
  parser.SetFieldList(fields);
  EXPECT_FALSE(parser.IsWrite());
  fields.Set(1);  // and a field that is written
  parser.SetFieldList(fields);
  EXPECT_FALSE(parser.IsWrite());
  fields.Clear();
  fields.Set(1);
  parser.SetFieldList(fields);
  EXPECT_TRUE(parser.IsWrite());
  parser.SetFieldList(CVornFieldList());
  EXPECT_TRUE(parser.IsWrite());
  // A request of another type than 0 turns plain writing off.
  VornHighlightWrapper request;
  request.SetType(VornHighlightWrapper::kFirstHitPassage);
  parser.SetHighlightWrapper(&request);
  EXPECT_FALSE(parser.IsWrite());
  parser.SetHighlightWrapper(nullptr);
  EXPECT_TRUE(parser.IsWrite());
}

TEST_F(ParseFileOnDiskTest, SectionsTakeTheHandlersLanguagePackAtTheTextStart) {
  BareHandler handler(Cfg(), 0);
  PiecesParser parser(&handler);
  auto pack = VornLangPack::MakeBuiltIn("Other");
  handler.SetLangPack(pack);
  EXPECT_NE(parser.GetLangPack().get(), pack.get());
  parser.Parse("x");
  EXPECT_EQ(parser.GetLangPack().get(), pack.get());
  handler.SetLangPack(nullptr);
  EXPECT_EQ(handler.GetLangPack().get(), VornLangPack::GetDefault().get());
}

}  // namespace
