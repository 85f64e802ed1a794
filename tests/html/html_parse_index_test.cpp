#include "html/html_parse_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/project/doc_dictionary.h"

using vorn::html::CVornHTMLParseIndex;
using vorn::html::VORN_TAG_IGNORE_CLOSE;
using vorn::html::VORN_TAG_IGNORE_EOF_CLOSE;
using vorn::html::VornHTMLWrapper;

namespace {

using html_test::HTMLProjectTest;
using html_test::RecordingSink;
using Calls = std::vector<std::string>;

class HTMLIndexTest : public HTMLProjectTest {
 protected:
  // A wrapper of the project and an index parser of it with a recording
  // sink; parses text.
  Calls Index(const std::string& text, int* result = nullptr) {
    if (!wrapper_) {
      wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
      wrapper_->Initialize();
    }
    VornParseFile* parser = wrapper_->GetIndexingParser();
    parser->SetIndexingWrapper(sink_.Sink());
    const int r = parser->Parse(text.c_str());
    if (result) *result = r;
    wrapper_->FreeIndexingParser(parser);
    return sink_.Calls();
  }

  std::unique_ptr<VornHTMLWrapper> wrapper_;
  RecordingSink sink_;
};

const char* const kDocument =
    "<html><head><title>Guide &amp; Notes</title></head>\n"
    "<body><h1>Big heading</h1>\n"
    "<p>First para. <a href=\"/docs/x.html\" target=main>the link</a></p>\n"
    "<img src=\"pic.gif\" alt=\"Nice Picture\"/>\n"
    "<noframes>hidden words</noframes>\n"
    "</body></html>\n";

// Text by tag path, attribute values by path and name, the tag and
// attribute fields, nothing from "<noframes>", the title and the stored
// text.
TEST_F(HTMLIndexTest, RecordedCallsOfADocument) {
  int result = 0;
  EXPECT_EQ(Index(kDocument, &result),
            (Calls{"text 1", "store 1", "start 1",
                   "word html|6|40000|0", "word head|6|40000|0", "word title|6|40000|0",
                   "para", "word guide|1|100|0", "word notes|1|100|0", "word guide_&_notes|1|80000100|1",
                   "word body|6|40000|0", "word h1|6|40000|0",
                   "para", "word big|2|100|0", "word big|3|100|1", "word heading|2|100|0",
                   "word heading|3|100|1", "word big_heading|2|80000100|1", "word big_heading|3|80000100|1",
                   "word p|6|40000|0",
                   "para", "word first|2|100|0", "word para|2|100|0", "word first_para.|2|80000100|1",
                   // href: its value cut into words, between two paragraph breaks
                   "para", "word docs/x.html|4|100|0", "word /docs/x.html_|4|80000100|1", "para",
                   "word href|7|20000|0", "word a|6|40000|0",
                   "para", "word the|2|100|0", "word link|2|100|0", "word the_link|2|80000100|1",
                   "para", "word nice|5|100|0", "word picture|5|100|0", "word nice_picture|5|80000100|1", "para",
                   "word alt|7|20000|0", "word img|6|40000|0",
                   "word noframes|6|40000|0",
                   "title Guide & Notes", "bytes"}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sink_.Bytes(), kDocument);
}

class HTMLLinkIndexTest : public HTMLIndexTest {
 protected:
  std::string TypeOptions() const override {
    return "Link Tags Size=2\nLink Tags Item 0=a&href\nLink Tags Item 1=IMG&ALT\n";
  }
};

// A link tag's value is one word; entries compare as written, so "IMG&ALT"
// matches nothing once names are lower-cased.
TEST_F(HTMLLinkIndexTest, LinkValuesAreWholeWords) {
  Index("<body><a HREF=\"/Docs/X.html\">x</a><img alt=\"Two Words\"></body>");
  EXPECT_EQ(sink_.Calls("word"),
            (Calls{"word body|6|40000|0", "word /Docs/X.html|4|100|0", "word href|7|20000|0",
                   "word a|6|40000|0", "word x|2|100|0", "word x_|2|80000100|1", "word two|5|100|0",
                   "word words|5|100|0", "word two_words|5|80000100|1", "word alt|7|20000|0",
                   "word img|6|40000|0"}));
}

class HTMLDynamicIndexTest : public HTMLIndexTest {
 protected:
  bool DynamicIndex() const override { return true; }
};

TEST_F(HTMLDynamicIndexTest, TextsAreNotStored) {
  Index("<title>T</title>");
  EXPECT_EQ(sink_.Calls(),
            (Calls{"text 1", "start 1", "word title|6|40000|0", "para", "word t|1|100|0", "word t_|1|80000100|1",
                   "title T"}));
}

class HTMLStrictIndexTest : public HTMLIndexTest {
 protected:
  std::string TypeOptions() const override { return "Normal HTML Options=NO\nIgnore EOF Close=NO\n"; }
};

// A document left with open tags fails and gets no end: no title, no text.
TEST_F(HTMLStrictIndexTest, UnclosedDocumentFailsWithoutItsEnd) {
  int result = 1;
  Index("<html><body>word", &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sink_.Calls("title").empty());
  EXPECT_TRUE(sink_.Calls("bytes").empty());
  EXPECT_EQ(sink_.Calls("msg"),
            (Calls{"msg 1: File '' ended with the following tags unclosed:\n<html><body>\n"}));
}

TEST_F(HTMLIndexTest, NoFramesIsRecognisedOnlyInItsCase) {
  Index("<NOFRAMES>seen</NOFRAMES>");
  EXPECT_EQ(sink_.Calls("word"), (Calls{"word noframes|6|40000|0"}));
  sink_.Clear();
  // Without lower-casing the path holds "<NOFRAMES>": its text is indexed.
  auto parser = std::make_unique<CVornHTMLParseIndex>(wrapper_.get(), 0);
  parser->SetOptions(VORN_TAG_IGNORE_CLOSE | VORN_TAG_IGNORE_EOF_CLOSE);
  parser->SetIndexingWrapper(sink_.Sink());
  parser->Parse("<NOFRAMES>seen</NOFRAMES>");
  EXPECT_EQ(sink_.Calls("word"), (Calls{"word NOFRAMES|6|40000|0", "word seen|125|4|0"}));
}

// Each file is one document: the dictionary records its path, its type and
// the number 0 within the file.
TEST_F(HTMLIndexTest, DictionaryRecordsEachFile) {
  CVornFileDict dictionary(Path("web.dic"));
  sink_.Sink()->m_dictionary = &dictionary;
  wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
  wrapper_->Initialize();
  VornParseFile* parser = wrapper_->GetIndexingParser();
  parser->SetIndexingWrapper(sink_.Sink());
  html_test::WriteFile(Path("a.html"), "<p>a</p>");
  html_test::WriteFile(Path("b.html"), "<p>b</p>");
  EXPECT_EQ(parser->ParseFile(Path("a.html")), 1);
  EXPECT_EQ(parser->ParseFile(Path("b.html")), 1);
  wrapper_->FreeIndexingParser(parser);
  dictionary.Close();
  std::string path;
  short number = -1;
  ASSERT_TRUE(dictionary.GetFileName(2, path, &number));
  EXPECT_EQ(path, Path("b.html"));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(dictionary.GetFileType(2), 0);
}

// Without a handler every word goes to the virtual field and nothing is
// stored or written.
TEST(HTMLIndexWithoutHandler, WordsGoToTheVirtualField) {
  RecordingSink sink;
  CVornHTMLParseIndex parser(nullptr, 0);
  parser.SetIndexingWrapper(sink.Sink());
  EXPECT_EQ(parser.Parse("<p class=x>Hello world</p>"), 1);
  EXPECT_EQ(sink.Calls("word"), (Calls{"word hello|125|4|0", "word world|125|4|0"}));
}

}  // namespace
