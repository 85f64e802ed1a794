// The plug-in as its callers see it: loaded by file, two entry points.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/html_test_util.h"
#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_library.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"

namespace {

using html_test::HTMLProjectTest;
using html_test::RecordingSink;
using html_test::WordMarker;
using html_test::WriteFile;

// Loads the plug-in library anew for each test, beside the project files that the base fixture
// sets up. A failed load is fatal in SetUp, so gtest skips the test body and the tests may use
// library_ unchecked.
class SorvelPluginTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    ASSERT_TRUE(library_.LoadFile(std::string(VORN_BIN_DIR) + "/libSorvel.so")) << library_.GetError();
  }
  // The markers set here come back around the hit in the output that WrapperStaysWhileAParserIsOut
  // expects.
  std::string TypeOptions() const override { return "Highlight Start=<EM>\nHighlight End=</EM>\n"; }

  VornHandlerLibrary library_;
};

TEST_F(SorvelPluginTest, OneWrapperPerTypeAndPathAsPassed) {
  vorn_test::TestProject(folder_, "Two", "two")
      .DocumentTypeWithTemplate("", "html.ftd", "")
      .DocumentTypeWithTemplate("", "html.ftd", "")
      .FileName("INIFile", "web.ini")
      .Write();
  // The same path and type give the same pointer again, while another type gives a wrapper of its
  // own.
  VornTHWrapper* a = library_.GetWrapper(Path("two.cfg"), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(library_.GetWrapper(Path("two.cfg"), 0), a);
  VornTHWrapper* b = library_.GetWrapper(Path("two.cfg"), 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  // This names the same file, but the path is compared as passed, so the "/./" is enough for a
  // separate wrapper.
  VornTHWrapper* c = library_.GetWrapper(folder_ + "/./two.cfg", 0);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(a->GetProperties().GetSize(), 14);
  // Each GetWrapper is paired with one release, so a, handed out twice, is listed twice.
  for (VornTHWrapper* w : {a, a, b, c}) library_.ReleaseWrapper(w);
}

TEST_F(SorvelPluginTest, DocumentTypeWithoutFTDHasNoWrapper) {
  EXPECT_EQ(library_.GetWrapper(Cfg(), 5), nullptr);
  EXPECT_EQ(library_.GetWrapper(Path("missing.cfg"), 0), nullptr);
}

TEST_F(SorvelPluginTest, WrapperStaysWhileAParserIsOut) {
  VornTHWrapper* wrapper = library_.GetWrapper(Cfg(), 0);
  ASSERT_NE(wrapper, nullptr);
  VornParseFile* parser = wrapper->GetHighlightParser();
  ASSERT_NE(parser, nullptr);
  // The wrapper is released once here and once at the end, though fetched only once: this release
  // finds a parser still out and must leave the wrapper alive.
  library_.ReleaseWrapper(wrapper);
  EXPECT_FALSE(wrapper->NoMoreOwners());
  // Still usable: the parser names its wrapper.
  WordMarker marker({"word"});
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  request.SetForView(1);
  parser->SetHighlightWrapper(&request);
  EXPECT_EQ(parser->Parse("<p>a word</p>"), 1);
  EXPECT_EQ(std::string(parser->GetOutput()->GetOutputBuffer()), "<p>a <A NAME=\"HLN1\"/><EM>word</EM></p>");
  // The parser has to go back before the last release, since the wrapper takes it back itself and
  // must not be touched after that release.
  EXPECT_EQ(wrapper->FreeHighlightParser(parser), 1);
  library_.ReleaseWrapper(wrapper);  // now it goes
}

TEST_F(SorvelPluginTest, IndexParserFeedsTheSink) {
  VornTHWrapper* wrapper = library_.GetWrapper(Cfg(), 0);
  ASSERT_NE(wrapper, nullptr);
  VornParseFile* parser = wrapper->GetIndexingParser();
  RecordingSink sink;
  parser->SetIndexingWrapper(sink.Sink());
  // The page has a title and no body, so exactly one title call is expected, while the stored
  // bytes are still the whole page.
  WriteFile(Path("doc.html"), "<html><head><title>Hello</title></head></html>");
  EXPECT_EQ(parser->ParseFile(Path("doc.html")), 1);
  EXPECT_EQ(sink.Calls("title"), std::vector<std::string>{"title Hello"});
  EXPECT_EQ(sink.Bytes(), "<html><head><title>Hello</title></head></html>");
  EXPECT_EQ(wrapper->FreeIndexingParser(parser), 1);
  library_.ReleaseWrapper(wrapper);
}

}  // namespace
