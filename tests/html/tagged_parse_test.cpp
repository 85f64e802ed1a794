/*
 * Checks how one tag or comment is read from text, and how the path of open elements grows and
 * shrinks as end tags arrive. PathParser feeds names in through Open and records what comes back
 * through OnEndTag and Notify, so a test can compare the returned 0 or 1, the path text and the
 * order of the recorded ends. Read covers the reading half and needs no parser object. A parser
 * keeps its path, its records and endResult between calls, so later checks in a test build on the
 * earlier ones.
 */
#include "html/tagged_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/text/sections.h"

using vorn::html::VORN_TAG_AUTO_CLOSE;
using vorn::html::VORN_TAG_IGNORE_CASE;
using vorn::html::VORN_TAG_IGNORE_CLOSE;
using vorn::html::VORN_TAG_IGNORE_EOF_CLOSE;
using vorn::html::VornParseTaggedFile;
using vorn::html::VornTag;
using vorn::html::VornTaggedComment;
using vorn::html::VornTaggedInput;

namespace {

// A tagged parser that records what the base hands to its hooks.
class PathParser : public VornParseTaggedFile {
 public:
  // The hook receives ownership of the section, so it has to be deleted here even though no test
  // looks at it.
  void OnSection(VornSection* section) override { delete section; }
  int ParseInput(VornInput*) override { return 1; }
  // The name is recorded before endResult is returned, so a refused end still appears in ended.
  int OnEndTag(const std::string& name) override {
    ended.push_back(name);
    return endResult;
  }
  void Notify(const char* message) override { messages.push_back(message); }
  // Just li and p may lose their end tag here; the CloseTag tests choose their element names by
  // this rule.
  bool IsEndOptional(std::string_view name) const override { return name == "li" || name == "p"; }

  // Opens the names from the outermost inwards, one OnTag call each, without closing anything in
  // between.
  void Open(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      VornTag tag(name);
      OnTag(tag);
    }
  }

  std::vector<std::string> ended;
  std::vector<std::string> messages;
  // What OnEndTag answers: 1 accepts the end, 0 refuses it. Tests switch it midway to refuse from
  // that point on.
  int endResult = 1;
};

// The text starts after the "<", which the caller of ParseTag has already consumed. A malformed
// tag gives null; rest, if asked for, receives whatever the parse left unread.
std::unique_ptr<VornTag> Read(const char* text, std::uint32_t options, std::string* rest = nullptr) {
  VornTaggedInput input;
  input.SetString(text);
  std::unique_ptr<VornTag> tag = VornParseTaggedFile::ParseTag(input, options);
  if (rest) *rest = input.GetUpTo('\0', 0);
  return tag;
}

TEST(VornTaggedInput, BreaksKnowAboutTagsAndValues) {
  VornTaggedInput input;
  input.SetString("a=b/c>d");
  EXPECT_EQ(input.CutWord(), "a");
  EXPECT_EQ(input.CutWord(), "=");
  // With the value flag set, "/" stays inside the word, so an unquoted path is one value, while
  // ">" still ends it. The flag is held by the input until it is set back.
  input.SetReadingValue(1);
  EXPECT_EQ(input.CutWord(), "b/c");
  input.SetReadingValue(0);
  EXPECT_EQ(input.CutWord(), ">");
  EXPECT_EQ(input.CutWord(), "d");
}

TEST(ParseTag, ReadsNameAttributesAndSelfClosing) {
  std::unique_ptr<VornTag> tag = Read("IMG SRC=a.gif ALT='x y'/>tail", VORN_TAG_IGNORE_CASE);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->GetName(), "img");
  EXPECT_EQ(tag->GetAttribute("src"), "a.gif");
  // FindAttribute gives the value with its quotes and GetAttribute without them. The quotes have
  // to be stored for ToString to write the tag back as it was.
  EXPECT_EQ(*tag->FindAttribute("alt"), "'x y'");
  EXPECT_EQ(tag->GetAttribute("alt"), "x y");
  EXPECT_TRUE(tag->IsSelfClosed());
  EXPECT_EQ(tag->ToString(), "<img src=a.gif alt='x y'/>");

  std::string rest;
  // A "/" inside an unquoted value belongs to the value and does not make the tag self-closing.
  // The rest begins after ">", so the parse consumes that character too.
  tag = Read("a href=x/y>after", 0, &rest);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->GetAttribute("href"), "x/y");
  EXPECT_FALSE(tag->IsSelfClosed());
  EXPECT_EQ(rest, "after");

  tag = Read("A HREF=\"Q\" Checked>", 0);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->ToString(), "<A HREF=\"Q\" Checked>");

  tag = Read("br / clear=all>", 0);  // an attribute after "/" clears it
  ASSERT_TRUE(tag);
  EXPECT_FALSE(tag->IsSelfClosed());

  tag = Read("p  class = \"x y\"  >", 0);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->ToString(), "<p class=\"x y\">");

  tag = Read("td width=>", 0);  // "=" without a value still ends at ">"
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->ToString(), "<td width>");
}

TEST(ParseTag, MalformedTagsGiveNull) {
  // "<b>" fails because of its second "<". In the quoted cases the open quote swallows everything
  // up to the end of the text, ">" included.
  for (const char* text : {"", "   ", "<b>", ">", "a href=\"x>", "a href=", "a title='open"}) {
    EXPECT_FALSE(Read(text, 0)) << text;
  }
}

TEST(ReadComment, NeedsItsEnd) {
  VornTaggedInput input;
  // The input starts after "<!--"; ToString puts that opening back. The single ">" is plain text,
  // as just "-->" ends a comment.
  input.SetString(" a > b -->rest");
  std::unique_ptr<VornTaggedComment> comment = VornParseTaggedFile::ReadComment(input);
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->ToString(), "<!-- a > b -->");
  EXPECT_EQ(input.GetUpTo('\0', 0), "rest");

  input.SetString(" last -->");  // ends the document: still a comment
  comment = VornParseTaggedFile::ReadComment(input);
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->GetText(), " last ");
  EXPECT_TRUE(input.AtEOF());

  // The blank in "-- >" keeps it from being an end, so the whole input is consumed and the result
  // is null.
  input.SetString(" never closed -- >");
  EXPECT_FALSE(VornParseTaggedFile::ReadComment(input));
  EXPECT_TRUE(input.AtEOF());
}

TEST(CloseTag, InnerElementsFollowTheOptions) {
  // Closing body while b is open inside it. b has no optional end, so the options decide: auto
  // close alone changes nothing, ignore close takes body out and leaves b open, and both together
  // end b first, then body.
  struct Case {
    std::uint32_t options;
    int result;
    const char* path;
    std::vector<std::string> ended;
  } cases[] = {
      {0, 0, "<html><body><b>", {}},
      {VORN_TAG_AUTO_CLOSE, 0, "<html><body><b>", {}},
      {VORN_TAG_IGNORE_CLOSE, 1, "<html><b>", {"body"}},
      {VORN_TAG_IGNORE_CLOSE | VORN_TAG_AUTO_CLOSE, 1, "<html>", {"b", "body"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    PathParser parser;
    parser.SetOptions(c.options);
    parser.Open({"html", "body", "b"});
    EXPECT_EQ(parser.CloseTag("body"), c.result);
    EXPECT_EQ(parser.GetTagPath(), c.path);
    EXPECT_EQ(parser.ended, c.ended);
  }
}

TEST(CloseTag, InnermostElementAndElementsNotOpen) {
  PathParser parser;
  parser.Open({"html", "p"});
  EXPECT_EQ(parser.CloseTag("b"), 0);
  EXPECT_TRUE(parser.ended.empty());
  EXPECT_EQ(parser.CloseTag("p"), 1);
  EXPECT_EQ(parser.GetTagPath(), "<html>");

  // With this option an end tag without an open element returns 1 and still reaches OnEndTag,
  // which is why "p" is recorded twice although it was opened once.
  parser.SetOptions(VORN_TAG_IGNORE_CLOSE);
  EXPECT_EQ(parser.CloseTag("p"), 1);
  EXPECT_EQ(parser.GetTagPath(), "<html>");
  EXPECT_EQ(parser.ended, (std::vector<std::string>{"p", "p"}));

  parser.endResult = 0;  // a refusing OnEndTag decides the result
  // The refusal sets the result, but the element leaves the path all the same.
  EXPECT_EQ(parser.CloseTag("html"), 0);
  EXPECT_EQ(parser.GetTagPath(), "");
}

TEST(CloseTag, IgnoreCaseFoldsTheNameAndTheLastOccurrenceCloses) {
  PathParser parser;
  parser.SetOptions(VORN_TAG_IGNORE_CASE);
  parser.Open({"DIV", "div", "B"});
  EXPECT_EQ(parser.GetTagPath(), "<div><div><b>");
  EXPECT_EQ(parser.CloseTag("B"), 1);
  // "Div" is folded to "div" and matches the inner of the two, so the outer one remains.
  EXPECT_EQ(parser.CloseTag("Div"), 1);
  EXPECT_EQ(parser.GetTagPath(), "<div>");
  EXPECT_EQ(parser.ended, (std::vector<std::string>{"b", "div"}));
}

TEST(CloseInnerTags, StopsAtARefusal) {
  PathParser parser;
  parser.Open({"a", "b", "c"});
  // The argument fits a position in the path, not a count: "<a>" is 3 characters long and is what
  // remains, although three elements were open.
  EXPECT_EQ(parser.CloseInnerTags(3), 1);
  EXPECT_EQ(parser.GetTagPath(), "<a>");
  EXPECT_EQ(parser.ended, (std::vector<std::string>{"c", "b"}));
  parser.Open({"x", "y"});
  parser.endResult = 0;
  // Position 0 asks for everything to close. y is refused and still removed, and x and a are not
  // tried.
  EXPECT_EQ(parser.CloseInnerTags(0), 0);
  EXPECT_EQ(parser.GetTagPath(), "<a><x>");
}

TEST(CloseTag, InnerElementsWithOptionalEndsCloseWithTheirParent) {
  // Each case closes ul. With ignore close alone and b innermost, li drops out of the path without
  // an OnEndTag call, so ended holds just "ul" while b stays open.
  struct Case {
    std::uint32_t options;
    std::vector<const char*> open;
    int result;
    const char* path;
    std::vector<std::string> ended;
  } cases[] = {
      // Only optional ends inside: closed as implied, whatever the options.
      {0, {"body", "ul", "li", "p"}, 1, "<body>", {"p", "li", "ul"}},
      {VORN_TAG_IGNORE_CLOSE, {"body", "ul", "li"}, 1, "<body>", {"li", "ul"}},
      // Another element inside: the options decide, and an element whose
      // end is optional does not outlive its parent.
      {0, {"body", "ul", "li", "b"}, 0, "<body><ul><li><b>", {}},
      {VORN_TAG_IGNORE_CLOSE, {"body", "ul", "li", "b"}, 1, "<body><b>", {"ul"}},
      {VORN_TAG_IGNORE_CLOSE | VORN_TAG_AUTO_CLOSE, {"body", "ul", "li", "b"}, 1, "<body>", {"b", "li", "ul"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParser parser;
    parser.SetOptions(c.options);
    for (const char* name : c.open) parser.Open({name});
    EXPECT_EQ(parser.CloseTag("ul"), c.result);
    EXPECT_EQ(parser.GetTagPath(), c.path);
    EXPECT_EQ(parser.ended, c.ended);
    // The implied state must not outlast the call, or later ends would be taken as implied too.
    EXPECT_FALSE(parser.IsClosingImplied());
  }
}

// Past kMaxOpenTags elements (or kMaxPathLength characters) the path stops
// growing; what is opened deeper is counted and closed first.
TEST(OpenTagPath, IsBounded) {
  PathParser parser;
  const int deep = VornParseTaggedFile::kMaxOpenTags + 44;
  for (int i = 0; i < deep; ++i) parser.Open({"div"});
  EXPECT_EQ(parser.GetOpenCount(), VornParseTaggedFile::kMaxOpenTags);
  EXPECT_EQ(parser.GetDeeperCount(), 44u);
  // "<div>" has 5 characters, so the path holds the first kMaxOpenTags elements and nothing of the
  // 44 deeper ones.
  EXPECT_EQ(parser.GetTagPath().size(), 5u * VornParseTaggedFile::kMaxOpenTags);
  // Any end tag closes a deeper element first.
  EXPECT_EQ(parser.CloseTag("span"), 1);
  EXPECT_EQ(parser.GetDeeperCount(), 43u);
  // Starts at 1 because the "span" end has already used up one of the elements.
  for (int i = 1; i < deep; ++i) EXPECT_EQ(parser.CloseTag("div"), 1);
  EXPECT_EQ(parser.GetTagPath(), "");
  EXPECT_EQ(parser.GetDeeperCount(), 0u);
  EXPECT_EQ(parser.OnEnd(), 1);

  PathParser longNames;
  const std::string name(1000, 'n');
  for (int i = 0; i < 6; ++i) longNames.Open({name.c_str()});
  EXPECT_EQ(longNames.GetOpenCount(), 4);  // 4 x 1002 characters fit in 4096
  EXPECT_EQ(longNames.GetDeeperCount(), 2u);
  longNames.Open({"b"});  // inside the deeper ones, though it would fit
  EXPECT_EQ(longNames.GetDeeperCount(), 3u);
  EXPECT_EQ(longNames.OnEnd(), 0);  // left open: reported
}

TEST(CloseImplied, ClosesFromAnElementInwardsAndForgetsWhatLiesDeeper) {
  PathParser parser;
  parser.Open({"a", "b", "c"});
  // The argument is an index counted from the outermost element: 1 is b, and c inside it ends
  // first.
  EXPECT_EQ(parser.CloseImplied(1), 1);
  EXPECT_EQ(parser.GetTagPath(), "<a>");
  EXPECT_EQ(parser.ended, (std::vector<std::string>{"c", "b"}));
  // One element is still open, so kMaxOpenTags + 3 more leave 4 beyond the limit.
  for (int i = 0; i < VornParseTaggedFile::kMaxOpenTags + 3; ++i) parser.Open({"x"});
  EXPECT_EQ(parser.GetDeeperCount(), 4u);
  parser.endResult = 0;
  // The deeper count is dropped without any hook call. Then the innermost listed element is
  // refused but removed, which leaves kMaxOpenTags - 1.
  EXPECT_EQ(parser.CloseImplied(0), 0);  // stops at the first refusal
  EXPECT_EQ(parser.GetDeeperCount(), 0u);
  EXPECT_EQ(parser.GetOpenCount(), VornParseTaggedFile::kMaxOpenTags - 1);
  EXPECT_FALSE(parser.IsClosingImplied());
}

TEST(TaggedOnEnd, ReportsTheTagsLeftOpen) {
  PathParser parser;
  EXPECT_EQ(parser.OnEnd(), 1);
  EXPECT_TRUE(parser.messages.empty());

  parser.Open({"html", "body"});
  EXPECT_EQ(parser.OnEnd(), 0);
  ASSERT_EQ(parser.messages.size(), 1u);
  EXPECT_EQ(parser.messages[0], "File '' ended with the following tags unclosed:\n<html><body>\n");

  // 60 characters of path: the message shows "..." and the last 50.
  PathParser deep;
  // The option turns the result into 1 but does not silence the message.
  deep.SetOptions(VORN_TAG_IGNORE_EOF_CLOSE);
  deep.Open({"html", "body", "table", "tbody", "tr", "td", "div", "span", "em", "strong", "b"});
  const std::string path = deep.GetTagPath();
  ASSERT_EQ(path.size(), 60u);
  EXPECT_EQ(deep.OnEnd(), 1);
  ASSERT_EQ(deep.messages.size(), 1u);
  // The cut goes by characters, not by tags: the first 10 are "<html><bod", so the shown part
  // starts with "y><table>".
  EXPECT_EQ(deep.messages[0],
            "File '' ended with the following tags unclosed:\n..." + path.substr(10) + "\n");
}

}  // namespace
