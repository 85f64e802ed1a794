// Answers that a client could make grow without bound: the extract under a
// title (list types 2 and 3) is cut in bytes, and document answers are built
// a few at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/document_extract.h"
#include "server/document_turns.h"

namespace {

using vorn::tarvind::DocumentExtract;
using vorn::tarvind::DocumentTurns;

TEST(AnswerBounds, AnExtractIsCutInBytesAtACharacterAndEscapedAfterTheCut) {
  const std::string e = "\xC3\xA9";  // one character, two bytes
  const struct {
    const char* name;
    std::string text;
    size_t limit;
    std::string extract;
  } cases[] = {
      {"short", "brown fox", 16, "brown fox"},
      {"exactly the limit", "0123456789", 10, "0123456789"},
      {"one word of hyphens", "word" + std::string(16 << 20, '-'), 8, "word---- ..."},
      {"never inside a character", "ab" + e + e, 3, "ab ..."},
      {"a whole character fits", "ab" + e + e, 4, "ab" + e + " ..."},
      {"escaped after the cut", "a<b&c" + std::string(100, 'd'), 5, "a&lt;b&amp;c ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DocumentExtract::BoundedHTML(c.text, c.limit), c.extract);
  }
  // The default bound.
  const std::string long_word(1 << 20, 'x');
  EXPECT_LE(DocumentExtract::BoundedHTML(long_word).size(), DocumentExtract::kMaxExtractBytes + 4);
}

TEST(AnswerBounds, DocumentAnswersAreBuiltAFewAtATime) {
  DocumentTurns turns(2);
  {
    DocumentTurns::Turn first(turns, std::chrono::milliseconds(0));
    DocumentTurns::Turn second(turns, std::chrono::milliseconds(0));
    EXPECT_TRUE(first.Held());
    EXPECT_TRUE(second.Held());
    EXPECT_EQ(turns.Free(), 0);
    DocumentTurns::Turn third(turns, std::chrono::milliseconds(0));
    EXPECT_FALSE(third.Held());  // none free: refused once its wait is over
  }
  EXPECT_EQ(turns.Free(), 2);  // every turn came back, the refused one took none
  DocumentTurns::Turn again(turns, std::chrono::milliseconds(0));
  EXPECT_TRUE(again.Held());
  EXPECT_EQ(DocumentTurns::Shared().Free(), DocumentTurns::kConcurrentDocuments);
}

}  // namespace
