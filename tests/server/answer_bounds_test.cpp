// Answers that a client could make grow without bound: the extract under a
// title (list types 2 and 3) is cut in bytes, and document answers are built
// a few at a time and a bounded number of bytes at a time.
#include <gtest/gtest.h>

#include <string>

#include "server/pages/document_extract.h"
#include "server/query_port/document_turns.h"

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

TEST(AnswerBounds, DocumentAnswersAreBoundedInNumberAndInBytes) {
  // Three turns, large documents (over 2 bytes) up to 10 bytes together.
  DocumentTurns turns(3, 10, 2);
  // Three start before their sizes are known; no fourth turn.
  ASSERT_TRUE(turns.CanStartUnknown());
  for (int i = 0; i < 3; ++i) turns.Start(0);
  EXPECT_FALSE(turns.CanStartUnknown());
  EXPECT_FALSE(turns.CanStart(1));
  // The first one's 6 bytes fit; the second's 6 do not beside them, 4 do.
  EXPECT_TRUE(turns.Resize(0, 6));
  EXPECT_FALSE(turns.Resize(0, 6));
  EXPECT_EQ(turns.BytesHeld(), 6u);
  EXPECT_TRUE(turns.Resize(0, 4));
  EXPECT_EQ(turns.BytesHeld(), 10u);
  // Two large ones take every large turn: the third turn is left to small
  // documents, which never wait for bytes.
  EXPECT_FALSE(turns.Resize(0, 3));
  EXPECT_TRUE(turns.Resize(0, 1));
  EXPECT_EQ(turns.BytesHeld(), 11u);
  turns.End(4);
  // A turn is free: a small document may start, a large one only if it fits.
  EXPECT_TRUE(turns.CanStartUnknown());
  EXPECT_TRUE(turns.CanStart(2));
  EXPECT_TRUE(turns.CanStart(4));
  EXPECT_FALSE(turns.CanStart(5));
  turns.End(6);
  turns.End(1);
  EXPECT_EQ(turns.Running(), 0);
  EXPECT_EQ(turns.BytesHeld(), 0u);

  // A document larger than the bound is built alone among the large ones:
  // it may start when no large one is held, and holds every other large
  // one back, but not the small ones.
  EXPECT_TRUE(turns.CanStart(100));
  turns.Start(0);
  EXPECT_TRUE(turns.Resize(0, 100));
  EXPECT_FALSE(turns.CanStart(3));
  EXPECT_TRUE(turns.CanStart(1));
  EXPECT_TRUE(turns.CanStartUnknown());
  // Growing while another large one is held is refused; shrinking never is.
  turns.Start(0);
  EXPECT_FALSE(turns.Resize(0, 3));
  EXPECT_TRUE(turns.Resize(100, 5));
  EXPECT_FALSE(turns.Resize(0, 8));
  EXPECT_TRUE(turns.Resize(0, 5));
  EXPECT_FALSE(turns.Resize(5, 6));
  turns.End(5);
  turns.End(5);
  EXPECT_EQ(turns.BytesHeld(), 0u);

  // With one turn, it is every document's.
  DocumentTurns one(1, 10, 2);
  EXPECT_EQ(one.LargeTurns(), 1);
  EXPECT_TRUE(one.CanStart(8));
}

}  // namespace
