// Broken and hostile HTML: every parse ends with a result, never a crash
// (run under AddressSanitizer to see the memory side).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"

using vorn::html::VornHTMLWrapper;

namespace {

using html_test::HTMLProjectTest;
using html_test::RecordingSink;
using html_test::WordMarker;

// Well formed, with quoted, single-quoted and bare attribute values, named and numeric references,
// a comment and a self-closed tag, so that a small edit can break many different constructs.
const char* const kBase =
    "<!DOCTYPE html><html><head><title>T &amp; U</title><!-- c --></head>"
    "<body><h1 class=\"x\">Head</h1><p>Text <a href='l.html' target=x>link &lt;here&gt;</a>"
    "<img src=a.gif alt=\"A B\"/><br>tail&#233;&nbsp;end.</p><noframes>n</noframes></body></html>";

// Mostly markup that ends too early. Among the references, 99999999999 does not fit 32 bits and
// 0x110000 is one past the last Unicode code point.
const char* const kHostile[] = {
    "<", "</", "<!--", "<!-- x", "<!---->", "<a href='", "<a href=\"x", "<a =>", "<a b=>", "< >", "</>",
    "<<<<>>>>", "<a/ / / />", "<p", "</p", "</p x", "&", "&;", "&#;", "&#x;", "&#99999999999;", "&#x110000;",
    "&amp", "a&b&c&d;", "<br/><br/></br></br>", "<a><a><a></a>", "</b></b></b>", "<?xml ?>", "<!DOCTYPE",
    "<title>no end", "<a href=x>unclosed link", "<frameset><frameset>", "text<", "<p>\r\n\t</p>",
};

// A few thousand deterministic mutations of kBase: cuts, inserted markup
// bytes, replaced bytes.
std::vector<std::string> Mutations() {
  std::vector<std::string> out;
  const std::string base = kBase;
  const char bytes[] = {'<', '>', '"', '\'', '/', '=', '&', ';', '!', '-', ' ', '\n', '\xA0', '\xFF', 'x'};
  // A fixed seed gives the same documents on each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  // Unsigned arithmetic wraps without undefined behaviour. The shift drops the low bits, which
  // repeat quickly in such a generator; the lowest would simply alternate and spoil the choice by
  // % 2.
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
  // Runs from the empty string up to and including the whole text.
  for (std::size_t cut = 0; cut <= base.size(); ++cut) out.push_back(base.substr(0, cut));
  for (int i = 0; i < 2000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // May equal the size, which is a valid place to insert but not to replace; the test below
      // then falls through to the insert.
      const std::size_t at = next() % (text.size() + 1);
      const char c = bytes[next() % sizeof bytes];
      if (next() % 2 && at < text.size())
        text[at] = c;
      else
        text.insert(at, 1, c);
    }
    out.push_back(std::move(text));
  }
  return out;
}

class CorruptHTMLTest : public HTMLProjectTest {
 protected:
  std::string TypeOptions() const override {
    return "Normal HTML Options=NO\nIgnore Tag Close=NO\nIgnore EOF Close=NO\n"
           "Link Tags Size=1\nLink Tags Item 0=a&href\n";
  }
};

TEST_F(CorruptHTMLTest, EveryParseEndsWithAResult) {
  std::vector<std::string> documents = Mutations();
  for (const char* hostile : kHostile) {
    // Alone, after a complete document and before one, so the fragment meets the parser both at
    // the end of input and with text following.
    documents.push_back(hostile);
    documents.push_back(std::string(kBase) + hostile);
    documents.push_back(std::string(hostile) + kBase);
  }
  documents.push_back("<" + std::string(100000, 'a') + ">" + std::string(100000, '&'));

  for (int strict = 0; strict < 2; ++strict) {
    VornHTMLWrapper wrapper(Cfg(), 0);
    wrapper.Initialize();
    // The first round changes the option through a property, the second keeps the NO from
    // TypeOptions. It is set before the parsers are fetched.
    if (!strict) wrapper.OnPropertyChange(VornProperty("Normal HTML Options", 1, 3u, 0u, 0));
    VornParseFile* index = wrapper.GetIndexingParser();
    VornParseFile* highlight = wrapper.GetHighlightParser();
    RecordingSink sink;
    index->SetIndexingWrapper(sink.Sink());
    WordMarker marker({"text", "link", "a", "b"});
    VornHighlightWrapper request;
    request.SetSearch(&marker);
    highlight->SetHighlightWrapper(&request);
    // The same two parsers take the whole list, so state left by one broken document would meet
    // the next.
    for (const std::string& document : documents) {
      sink.Clear();
      const int indexed = index->Parse(document.c_str());
      // Either result will do, as the input may be beyond parsing; the document is printed on
      // failure.
      EXPECT_TRUE(indexed == 0 || indexed == 1) << document;
      const int shown = highlight->Parse(document.c_str());
      EXPECT_TRUE(shown == 0 || shown == 1) << document;
      EXPECT_NE(highlight->GetOutput()->GetOutputBuffer(), nullptr);
    }
    wrapper.FreeIndexingParser(index);
    wrapper.FreeHighlightParser(highlight);
  }
}

TEST_F(CorruptHTMLTest, TextStopsAtANulByte) {
  // The explicit length keeps the embedded NUL: 11 bytes before it, the NUL, 9 after it and the
  // literal's own terminator make 22.
  html_test::WriteFile(Path("nul.html"), std::string("<p>seen</p>\0<p>unseen", 22));
  VornHTMLWrapper wrapper(Cfg(), 0);
  wrapper.Initialize();
  VornParseFile* index = wrapper.GetIndexingParser();
  RecordingSink sink;
  index->SetIndexingWrapper(sink.Sink());
  // The early stop still counts as success.
  EXPECT_EQ(index->ParseFile(Path("nul.html")), 1);
  EXPECT_EQ(sink.Bytes(), "<p>seen</p>");
  wrapper.FreeIndexingParser(index);
}

}  // namespace
