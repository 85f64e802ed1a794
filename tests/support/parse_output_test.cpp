// The parser's output: document order behind held sections, ownership of
// queued sections, field buffers and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "doc_handler_test_util.h"
#include "support/handler/parse_output.h"
#include "support/text/sections.h"

namespace {

// Checks that VornOutput prints strings and sections in the order they were written, even when a
// locked section makes everything behind it wait. Releasing the lock lets the output print on, and
// field buffers gather their own text until WriteField inserts it. The sections are made with new
// and handed over through Write, so this counter of living instances shows whether each was
// deleted. The fixture expects it to be back at zero after a test.
int g_liveSections = 0;

// Counts its instances; marks its whole text as one hit "[...]".
class CountedSection : public VornSection {
 public:
  CountedSection(VornOutput* output, const char* text) : VornSection(output, text) { ++g_liveSections; }
  ~CountedSection() override { --g_liveSections; }
  // The brackets make marking visible in the printed text, and the raised count makes it visible
  // in GetHighlightCount.
  void MarkContents() override {
    MarkedContents() = "[" + GetRawContents() + "]";
    SetMarked(1);
    SetInitialHighlightCount(GetCurrentHighlightCount() + 1);
  }
};

class ParseOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { g_liveSections = 0; }
  // This runs after the locals of the test body are gone, so sections still owned by an output or
  // buffer must have been deleted along with it.
  void TearDown() override { EXPECT_EQ(g_liveSections, 0); }
};

TEST_F(ParseOutputTest, StringsAndSectionsPrintAtOnceWhenNothingWaits) {
  VornOutput out;
  out.Write(std::string("a "));
  out.Write(std::string());
  out.Write(new CountedSection(&out, "b"), 1);
  out.Write(std::string(" c"));
  EXPECT_EQ(g_liveSections, 0);  // printed and deleted
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_STREQ(out.GetOutputBuffer(), "a [b] c");
  EXPECT_EQ(out.GetHighlightCount(), 1);
}

TEST_F(ParseOutputTest, AHeldSectionHoldsWhatFollowsUntilItIsLetGo) {
  VornOutput out;
  out.Write(std::string("before "));
  auto* held = new CountedSection(&out, "hit");
  // The lock has to come before Write; an unlocked section would be printed and deleted at once,
  // and the pointer would dangle.
  held->Lock();
  out.Write(held, 1);
  out.Write(std::string(" after"));
  auto* next = new CountedSection(&out, "next");
  out.Write(next, 1);
  EXPECT_EQ(out.GetText(), "before ");
  EXPECT_EQ(out.TryPrintAll(), 0);
  EXPECT_EQ(out.GetText(), "before ");
  // Printing happens inside this call, so neither held nor next may be used after it.
  held->UnLock();  // the output prints on, in order
  EXPECT_EQ(out.GetText(), "before [hit] after[next]");
  EXPECT_EQ(out.GetHighlightCount(), 2);
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(ParseOutputTest, AnEmptySectionPrintsNothing) {
  VornOutput out;
  // Neither brackets nor a highlight may appear, though MarkContents would produce both for an
  // empty text.
  out.Write(new CountedSection(&out, ""), 1);
  EXPECT_STREQ(out.GetOutputBuffer(), "");
  EXPECT_EQ(out.GetHighlightCount(), 0);
}

TEST_F(ParseOutputTest, ADroppedHeldSectionGoesToItsHolder) {
  VornSection* held = nullptr;
  {
    VornOutput out;
    held = new CountedSection(&out, "x");
    held->Lock();
    out.Write(held, 1);
    out.ResetOutput();
    EXPECT_TRUE(out.IsEmpty());
    // The queue is empty but the section lives on, because its holder still has a lock and a
    // pointer to it.
    EXPECT_EQ(g_liveSections, 1);
    // The first lock was never released, so this makes two, and two UnLock calls are needed at the
    // end.
    held->Lock();
    out.Write(held, 1);
  }
  // The output is gone; the holder's last UnLock deletes the section.
  EXPECT_EQ(g_liveSections, 1);
  // The dying output must clear this pointer, or the later UnLock would reach for an output that
  // no longer exists.
  EXPECT_EQ(held->GetOutput(), nullptr);
  held->UnLock();
  held->UnLock();
}

TEST_F(ParseOutputTest, ACollectingBufferQueuesSections) {
  VornBufferedOutput buffer;
  buffer.WriteString("t ");
  buffer.WriteSection(new CountedSection(nullptr, "s"), 1);
  // Text arrives at once, but the section waits although nothing locks it. Unlike VornOutput, this
  // buffer prints its queue only when asked, here by TryPrintAll.
  EXPECT_EQ(buffer.GetText(), "t ");
  EXPECT_FALSE(buffer.IsEmpty());
  EXPECT_EQ(buffer.TryPrintAll(), 1);
  EXPECT_EQ(buffer.GetText(), "t [s]");
}

// An output that prints delayed anchors, as a handler's does.
class AnchorOutput : public VornOutput {
 public:
  // Only the anchor marker is handled here; other kinds must go on to the base, or strings and
  // sections would no longer print.
  int TryPrintThing(InternalItem& item) override {
    if (item.kind == kDelayedAnchor) return PrintString("#");
    return VornOutput::TryPrintThing(item);
  }
};

TEST_F(ParseOutputTest, DelayedAnchorsWaitBehindHeldItems) {
  VornOutput plain;
  EXPECT_EQ(plain.InsertDelayedAnchor(), 0);  // nothing pending: write it yourself
  AnchorOutput out;
  auto* held = new CountedSection(&out, "h");
  held->Lock();
  out.Write(held, 1);
  // The locked section is still queued, so the anchor is accepted and takes its place between it
  // and the full stop.
  EXPECT_EQ(out.InsertDelayedAnchor(), 1);
  out.Write(std::string("."));
  held->UnLock();
  EXPECT_EQ(out.GetText(), "[h]#.");

  // The base output cannot print an anchor marker: it stays queued.
  VornBufferedOutput buffer;
  EXPECT_EQ(buffer.InsertDelayedAnchor(), 1);
  EXPECT_EQ(buffer.TryPrintAll(), 0);
}

TEST_F(ParseOutputTest, FieldBuffersAreInsertedInOrder) {
  VornOutput out;
  EXPECT_EQ(out.GetFieldContents(3), nullptr);
  EXPECT_TRUE(out.IsFieldEmpty(3));
  // From here on, Write goes to field 3, until -1 selects the main output again.
  ASSERT_EQ(out.SetCurrentField(3), 1);
  out.Write(std::string("title "));
  out.Write(new CountedSection(&out, "words"), 1);
  EXPECT_STREQ(out.GetFieldContents(3), "title [words]");
  // Written after the contents were read, so WriteField has to bring over this section as well as
  // the text already returned.
  out.Write(new CountedSection(&out, "more"), 1);
  ASSERT_EQ(out.SetCurrentField(-1), 1);
  out.Write(std::string("<main>"));
  EXPECT_EQ(out.WriteField(3, 1), 1);
  EXPECT_EQ(out.GetText(), "<main>title [words][more]");
  // One highlight each for words and more: the counts move to the main output together with the
  // text.
  EXPECT_EQ(out.GetHighlightCount(), 2);
  EXPECT_TRUE(out.IsFieldEmpty(3));
  // Nothing was ever written to field 9, so there is nothing to insert and the result is 0.
  EXPECT_EQ(out.WriteField(9, 1), 0);
}

TEST_F(ParseOutputTest, InsertingWithoutMoveCopiesStrings) {
  VornBufferedOutput field;
  field.WriteString("x");
  auto* section = new CountedSection(nullptr, "s");
  field.WriteSection(section, 1);
  VornOutput out;
  // With 0 the text is copied and not moved, so x ends up in both places.
  field.InsertTo(&out, 0);
  EXPECT_EQ(out.GetText(), "x[s]");
  // The field keeps its text and its own section.
  EXPECT_FALSE(field.IsEmpty());
  // No second section was made for the output. The one instance belongs to the field and goes when
  // the field leaves scope.
  EXPECT_EQ(g_liveSections, 1);
}

TEST_F(ParseOutputTest, FieldNumbersAreBounded) {
  VornOutput out;
  // Fields run from 0 to 127, with -1 for the main output; the numbers just outside, 128 and -2,
  // are refused.
  EXPECT_EQ(out.SetCurrentField(0), 1);
  EXPECT_EQ(out.SetCurrentField(127), 1);
  EXPECT_EQ(out.SetCurrentField(128), 0);
  EXPECT_EQ(out.SetCurrentField(-2), 0);
  EXPECT_EQ(out.GetCurrentBuffer(), out.GetBuffer(127));  // unchanged by a refusal
  out.ResetOutput();
  // A reset also drops the chosen field, so later writes go to the main output.
  EXPECT_EQ(out.GetCurrentBuffer(), &out);
}

TEST_F(ParseOutputTest, OutputToAFile) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vorn-output-XXXXXX";
  // mkstemp creates the file and replaces the six X characters in place, so it needs the string's
  // writable buffer.
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The old text is longer than the 10 characters written below, so a file that was not truncated
  // would show its old tail in the last comparison.
  doc_handler_test::WriteFile(path, "old contents that are longer");
  {
    VornOutput out;
    // A path with no file behind it is refused when the second argument is 0.
    EXPECT_EQ(out.SetOutputToFile(path + ".missing", 0), 0);
    ASSERT_EQ(out.SetOutputToFile(path, 0), 1);
    EXPECT_EQ(out.GetFileName(), path);
    out.Write(std::string("new "));
    out.Write(new CountedSection(&out, "text"), 1);
    EXPECT_EQ(out.Close(), 1);
    EXPECT_EQ(out.GetFileName(), "");
    // After Close, writing gathers in memory again; this word must not turn up in the file.
    out.Write(std::string("memory"));
    EXPECT_STREQ(out.GetOutputBuffer(), "memory");
  }
  EXPECT_EQ(doc_handler_test::ReadFile(path), "new [text]");
  std::remove(path.c_str());
}

}  // namespace
