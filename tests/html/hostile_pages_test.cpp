// Pages made to hurt: tags left open as valid HTML leaves them, deep
// nesting, one long paragraph, a tag of repeated attributes, one long line.
// Each must cost work in proportion to its size (the parsers count their
// steps: no clock is read here) and yield text in proportion to its size;
// and cutting long text into pieces must not change what is indexed or
// shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "html/html_parse.h"
#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"

using vorn::html::VornParseHTMLFile;
using vorn::html::VornParseTaggedFile;
using vorn::html::VornTaggedInput;

namespace {

using html_test::HTMLProjectTest;
using html_test::RecordingSink;
using html_test::WordMarker;

std::string UnclosedTags(int blocks) {
  std::string page = "<html><head><title>unclosed</title></head><body>";
  for (int i = 0; i < blocks; ++i)
    page += "<p>para " + std::to_string(i) +
            " text <ul><li>item a<li>item b</ul><table><tr><td>c1<td>c2<tr><td>c3</table><br><img src=x>";
  return page + "</body></html>";
}

std::string Nested(const std::string& tag, int depth, bool closed) {
  std::string page = "<html><head><title>t</title></head><body>";
  for (int i = 0; i < depth; ++i) page += "<" + tag + ">";
  for (int i = 0; i < depth / 8; ++i) page += " text body";
  if (closed)
    for (int i = 0; i < depth; ++i) page += "</" + tag + ">";
  return page + "</body></html>";
}

std::string NestedTitles(int depth) {
  std::string page = "<html><head>";
  for (int i = 0; i < depth; ++i) page += "<title>";
  return page + "t</head><body>text</body></html>";
}

// One endless word across inline tags, then a hit.
std::string WordAcrossTags(int runs) {
  std::string page = "<html><head><title>fw</title></head><body><p>";
  for (int i = 0; i < runs; ++i) page += "<b>te</b><i>xt</i>";
  return page + " search</p></body></html>";
}

std::string OneParagraph(int words) {
  std::string page = "<html><head><title>fw</title></head><body><p>";
  for (int i = 0; i < words; ++i) page += (i == 100 ? std::string("search") : "w" + std::to_string(i)) + " ";
  return page + "</p></body></html>";
}

// Unterminated quoted values swallow the markup after them: one tag of
// thousands of attributes, a name given again and again, then a long value.
std::string RepeatedAttributes(int repeats) {
  std::string page = "href=\"";
  for (int i = 0; i < repeats; ++i) page += "<base href=\"";
  page += std::string(static_cast<std::size_t>(repeats) * 20, 'x') + "\"";
  for (int i = 0; i < repeats; ++i) page += " a=b";
  return page + " a=\xC2\xA0words <code class=\"filename\">/etc/x</code>";
}

std::string OneLongLine(int words) {
  const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "search", "zeta", "eta", "theta"};
  std::string page = "<html><head><title>big single line</title></head><body>";
  std::uint32_t state = 5;
  for (int i = 0; i < words; ++i) {
    state = state * 1103515245u + 12345u;
    page += std::string(kWords[(state >> 8) % 8]) + std::to_string((state >> 12) % 100000) + " ";
  }
  return page + "</body></html>";
}

// Script text made of what would be markup elsewhere, closed or not; a
// script start tag given again and again, finished or not.
std::string MarkupInScript(int statements, bool closed) {
  std::string page = "<html><head><title>s</title><script>";
  for (int i = 0; i < statements; ++i)
    page += "if (a<b) s = \"<p>text</div><!--<" + std::to_string(i) + "\"; </scrip <x>\n";
  return page + (closed ? "</script></head><body>text search</body></html>" : "");
}

std::string ScriptStartTags(int count) {
  std::string page = "<p>text ";
  for (int i = 0; i < count; ++i) page += i % 3 ? "<script>" : "<script";
  return page;
}

std::uint64_t WorkOf(VornParseFile* parser) {
  const auto* tagged = dynamic_cast<const VornParseTaggedFile*>(parser);
  return tagged != nullptr ? tagged->GetWork() : 0;
}

class HostilePagesTest : public html_test::HTMLWrapperTest {
 protected:

  struct Indexed {
    int result = 0;
    std::uint64_t work = 0;
    std::vector<std::string> calls;
    std::string stored;
  };
  Indexed Index(const std::string& page, std::size_t maxSection = VornParseHTMLFile::kMaxSectionText) {
    VornParseFile* parser = wrapper_->GetIndexingParser();
    dynamic_cast<VornParseHTMLFile&>(*parser).SetMaxSectionText(maxSection);
    RecordingSink sink;
    parser->SetIndexingWrapper(sink.Sink());
    Indexed indexed;
    indexed.result = parser->Parse(page.c_str());
    indexed.work = WorkOf(parser);
    indexed.calls = sink.Calls();
    indexed.stored = sink.Bytes();
    wrapper_->FreeIndexingParser(parser);
    return indexed;
  }

  struct Shown {
    int result = 0;
    std::uint64_t work = 0;
    std::uint64_t collectionWork = 0;
    std::string output;
    std::string extract;
    int extractWords = 0;
  };
  Shown Show(const std::string& page, VornHighlightWrapper::HighlightType type, int words,
             std::size_t maxSection = VornParseHTMLFile::kMaxSectionText) {
    VornParseFile* parser = wrapper_->GetHighlightParser();
    dynamic_cast<VornParseHTMLFile&>(*parser).SetMaxSectionText(maxSection);
    WordMarker marker({"search", "text"});
    VornHighlightWrapper request;
    request.SetURL("http://host/page.html");
    request.SetSearch(&marker);
    request.SetType(type);
    request.SetWordsNumber(words);
    parser->SetHighlightWrapper(&request);
    Shown shown;
    shown.result = parser->Parse(page.c_str());
    shown.work = WorkOf(parser);
    shown.collectionWork = request.GetWork();
    shown.output = parser->GetOutput()->GetOutputBuffer();
    shown.extract = request.GetContents();
    shown.extractWords = request.GetSection().GetWordCount();
    parser->SetHighlightWrapper(nullptr);
    wrapper_->FreeHighlightParser(parser);
    return shown;
  }
};

// Every page at two sizes, the second four times the first: indexing and
// each kind of display cost at most a fixed number of steps per byte, and
// nothing yields more than a small multiple of the page.
TEST_F(HostilePagesTest, WorkAndTextAreBoundedByTheSizeOfThePage) {
  struct Page {
    const char* name;
    std::function<std::string(int)> make;
    int size;  // the smaller size; the larger is four times it
  } pages[] = {
      {"unclosed tags", UnclosedTags, 1000},
      {"nested div", [](int n) { return Nested("div", n, true); }, 2000},
      {"nested span, unclosed", [](int n) { return Nested("span", n, false); }, 2000},
      {"nested b", [](int n) { return Nested("b", n, true); }, 2000},
      {"nested table", [](int n) { return Nested("table", n, true); }, 2000},
      {"nested h2", [](int n) { return Nested("h2", n, true); }, 2000},
      {"nested a", [](int n) { return Nested("a", n, true); }, 2000},
      {"nested li", [](int n) { return Nested("li", n, false); }, 2000},
      {"nested title", NestedTitles, 4000},
      {"one paragraph", OneParagraph, 5000},
      {"repeated attributes", RepeatedAttributes, 500},
      {"one long line", OneLongLine, 20000},
      {"markup in a script", [](int n) { return MarkupInScript(n, true); }, 2000},
      {"markup in an unclosed script", [](int n) { return MarkupInScript(n, false); }, 2000},
      {"script start tags", ScriptStartTags, 4000},
      {"one word across tags", WordAcrossTags, 4000},
  };
  // Steps per byte: a few for reading, matching each element's name
  // against the field rules, and handing text on.
  constexpr std::uint64_t kStepsPerByte = 20;
  for (const Page& page : pages) {
    for (const int scale : {1, 4}) {
      const std::string text = page.make(page.size * scale);
      SCOPED_TRACE(std::string(page.name) + " x" + std::to_string(scale) + ", " + std::to_string(text.size()) +
                   " bytes");
      const std::uint64_t bound = kStepsPerByte * text.size();

      const Indexed indexed = Index(text);
      EXPECT_LE(indexed.work, bound);
      EXPECT_LE(indexed.stored.size(), 2 * text.size() + 64);

      const Shown whole = Show(text, VornHighlightWrapper::kWholeDocument, 0);
      EXPECT_LE(whole.work, bound);
      // Hits of "text" and "search" are marked: a few dozen bytes each.
      EXPECT_LE(whole.output.size(), 8 * text.size() + 2048);

      const Shown first = Show(text, VornHighlightWrapper::kFirstWords, 200);
      EXPECT_LE(first.work, bound);
      EXPECT_LE(first.collectionWork, bound);
      EXPECT_LE(first.extractWords, 200);

      const Shown passage = Show(text, VornHighlightWrapper::kFirstHitPassage, 45);
      EXPECT_LE(passage.work, bound);
      EXPECT_LE(passage.collectionWork, bound);
      EXPECT_LE(passage.extractWords, 45);
    }
  }
}

// Pages found to hurt, as they were found: the text a page yields, and the
// first words of one, stay within their bounds.
TEST_F(HostilePagesTest, FoundPagesYieldTextInProportionToTheirSize) {
  const std::string folder = std::string(VORN_SOURCE_DIR) + "/tests/html/fixtures/";
  for (const char* name : {"unterminated-base-attributes.html", "one-paragraph-5000-words.html"}) {
    SCOPED_TRACE(name);
    std::ifstream in(folder + name, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(page.size(), 10000u);
    const std::uint64_t bound = 20 * page.size();
    const Indexed indexed = Index(page);
    EXPECT_LE(indexed.work, bound);
    EXPECT_LE(indexed.stored.size(), 2 * page.size() + 64);
    const Shown whole = Show(page, VornHighlightWrapper::kWholeDocument, 0);
    EXPECT_LE(whole.work, bound);
    EXPECT_LE(whole.output.size(), 8 * page.size() + 2048);
    const Shown first = Show(page, VornHighlightWrapper::kFirstWords, 200);
    EXPECT_LE(first.extractWords, 200);
    EXPECT_LE(first.extract.size(), 4096u);
  }
}

// The first words and the passage of one paragraph come from its start and
// from the first hit's neighbourhood: their cost does not grow with the
// paragraph.
TEST_F(HostilePagesTest, FirstWordsAndPassagesDoNotReadTheWholeParagraph) {
  const std::string small = OneParagraph(5000);
  const std::string large = OneParagraph(200000);
  for (const auto type : {VornHighlightWrapper::kFirstWords, VornHighlightWrapper::kFirstHitPassage}) {
    SCOPED_TRACE(type);
    const Shown a = Show(small, type, type == VornHighlightWrapper::kFirstWords ? 200 : 45);
    const Shown b = Show(large, type, type == VornHighlightWrapper::kFirstWords ? 200 : 45);
    EXPECT_EQ(a.extract, b.extract);
    EXPECT_LE(b.work, a.work + 2 * VornParseHTMLFile::kMaxSectionText);
    EXPECT_LE(b.collectionWork, a.collectionWork + VornParseHTMLFile::kMaxSectionText);
  }
  const Shown first = Show(large, VornHighlightWrapper::kFirstWords, 200);
  EXPECT_EQ(first.extractWords, 200);
  EXPECT_EQ(first.extract.substr(0, 9), "fw w0 w1 ");
  const Shown passage = Show(large, VornHighlightWrapper::kFirstHitPassage, 45);
  EXPECT_EQ(passage.extractWords, 45);
  EXPECT_EQ(passage.extract.substr(0, 8), "w78 w79 ");
  EXPECT_NE(passage.extract.find("w99 search w101"), std::string::npos);
}

// A long run of text is cut into pieces at white space; what the index sees
// is the same words, sentences, paragraphs, title and stored text (each
// piece only adds the expression of its first words).
TEST_F(HostilePagesTest, TextInPiecesIndexesAsOneRun) {
  std::string body;
  for (int i = 0; i < 30; ++i)
    body += "Alpha beta. Gamma delta!\n  Epsilon e-mail 3.14 U.S.A. zeta? AT&amp;T caf&eacute; \xC3\xA9t\xC3\xA9 ";
  // (A title is made of its sections' words: one that is cut into pieces
  // loses the blanks between them, so this one fits a piece.)
  const std::string page = "<html><head><title>A title</title></head><body><p>" + body +
                           "</p><pre>line one\nline two.\n\nline three</pre>" + body + "</body></html>";
  const auto withoutExpressions = [](const std::vector<std::string>& calls) {
    std::vector<std::string> kept;
    for (const std::string& call : calls)
      if (call.rfind("word ", 0) != 0 || call.substr(0, call.find('|')).find('_') == std::string::npos)
        kept.push_back(call);
    return kept;
  };
  const Indexed whole = Index(page);
  const Indexed pieces = Index(page, 12);
  EXPECT_EQ(whole.result, 1);
  EXPECT_EQ(pieces.result, 1);
  EXPECT_EQ(withoutExpressions(pieces.calls), withoutExpressions(whole.calls));
  EXPECT_GT(pieces.calls.size(), whole.calls.size());  // the pieces' own expressions
  EXPECT_EQ(pieces.stored, page);
  EXPECT_EQ(whole.stored, page);

  const Shown shownWhole = Show(page, VornHighlightWrapper::kWholeDocument, 0);
  const Shown shownPieces = Show(page, VornHighlightWrapper::kWholeDocument, 0, 12);
  EXPECT_EQ(shownPieces.output, shownWhole.output);
}

// A word longer than a piece is cut, but never inside a UTF-8 character or
// an entity; a piece never splits a run of white space.
TEST(TextPieces, CutAtWhiteSpaceOrBetweenCharacters) {
  struct Case {
    const char* text;
    std::size_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {"ab cd ef<x", 5, {"ab ", "cd ef"}},
      {"ab   cd", 4, {"ab", "   ", "cd"}},
      {"ab   cd", 5, {"ab   ", "cd"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
      {"ab\xC3\xA9\xC3\xA9", 3, {"ab", "\xC3\xA9", "\xC3\xA9"}},
      {"abcd&amp;efgh", 6, {"abcd", "&amp;e", "fgh"}},
      {"<b>", 3, {""}},
      {"xy<", 1, {"x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VornTaggedInput input;
    input.SetString(c.text);
    std::vector<std::string> pieces;
    do {
      pieces.push_back(input.GetTextPiece(c.max));
    } while (!input.AtEOF() && input.GetFirstChar() != '<');
    EXPECT_EQ(pieces, c.pieces);
  }
}

}  // namespace
