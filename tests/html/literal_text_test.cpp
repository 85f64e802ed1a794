// What the tokenizer takes as text and as markup, as a browser does:
// - a "<" starts markup only before a letter, "/", "!" or "?"; any other
//   "<" is text of its section, and the echo writes it back as it was;
// - the content of a template and a title inside svg or math are echoed
//   but make no section;
// - the options a new project ships with name the inline elements as
//   "Paragraph Non-Breaking Tags", and a configuration that names none
//   keeps the empty default.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "html/html_elements.h"
#include "html/html_options.h"
#include "html/html_parse.h"
#include "html/tag.h"
#include "html/tagged_parse.h"
#include "support/project/html_type_options.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"
#include "support/text/sections.h"

namespace literal_text {
namespace {

using vorn::html::VornHTMLOptions;
using vorn::html::VornParseHTMLFile;
using Strings = std::vector<std::string>;

// The words of every section, and the echo.
class SectionRecorder : public VornParseHTMLFile {
 public:
  SectionRecorder() {
    SetOptions(0xF);
    EndTagImmediately().Assign(VornHTMLOptions::DefaultEndTagImmediately());
  }
  void OnSection(VornSection* section) override {
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word))
      words.push_back(word->GetStriptWord());
    if (IsWriting())
      GetOutput()->Write(section, 1);
    else
      delete section;
  }
  void Notify(const char* message) override { messages.push_back(message); }
  std::string Echo(const std::string& text) {
    SetOutput(CreateOutput());
    EXPECT_EQ(Parse(text.c_str()), 1) << text;
    return GetOutput()->GetOutputBuffer();
  }

  Strings words;
  Strings messages;
};

struct TextCase {
  const char* document;
  Strings words;
};

const TextCase kCases[] = {
    {"<p>if {$x<0} {error \"alphaone\"} elseif {$seq>5}</p>", {"if", "x<0", "error", "alphaone", "elseif", "seq>5"}},
    {"<p>a < bravotwo charlietwo > x</p>", {"a", "bravotwo", "charlietwo", "x"}},
    {"<p>3<4 limathree></p>", {"3<4", "limathree"}},
    {"<p><= bfive indiafive >=</p>", {"bfive", "indiafive"}},
    {"<p><< sixshift >></p>", {"sixshift"}},
    {"x <", {"x"}},  // at the very end
    {"<<", {}},
    {"1 </ 2 and 3 </> 0 </3", {"1", "2", "and", "3", "0", "3"}},  // no name: no end tag
    {"a <1> b <-> c <_x> d <.5", {"a", "1", "b", "c", "x", "d", "5"}},
    // Markup still starts where a browser starts it.
    {"x<<p>para</p>", {"x", "para"}},
    {"x</p>y <!-- c --> z <!doctype html> v", {"x", "y", "z", "v"}},
    {"<p>a < <p>b</p>", {"a", "b"}},
};

TEST(LiteralText, ALessThanThatStartsNoMarkupIsText) {
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.document);
    SectionRecorder parser;
    EXPECT_EQ(parser.Echo(c.document), c.document);  // the text comes back byte for byte
    EXPECT_EQ(parser.words, c.words);
    EXPECT_TRUE(parser.messages.empty()) << parser.messages.front();
  }
}

TEST(LiteralText, StartsMarkup) {
  for (const char* markup : {"<a", "<Z", "</b", "</ b>", "</\n\tB", "<!", "<!--", "<?", "<?xml"})
    EXPECT_TRUE(vorn::html::StartsMarkup(markup)) << markup;
  for (const char* text : {"<", "<<", "< a", "<=", "<1", "<-", "<>", "<\xC3\xA9", "a<b", "", "</", "</>", "</3",
                           "</ ", "</ >", "</\xC3\xA9"})
    EXPECT_FALSE(vorn::html::StartsMarkup(text)) << text;
  // The blanks before an end tag's name are looked at so far only.
  EXPECT_TRUE(vorn::html::StartsMarkup("</" + std::string(32, ' ') + "b>"));
  EXPECT_FALSE(vorn::html::StartsMarkup("</" + std::string(33, ' ') + "b>"));
}

// A text piece cut by its size limit judges a "<" at its last place by the
// character after it, which lies past the piece.
TEST(LiteralText, APieceEndsOnlyAtMarkup) {
  for (const std::size_t max : {std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{6}}) {
    SCOPED_TRACE(max);
    vorn::html::VornTaggedInput input;
    const std::string text = "ab <= c<b>";
    input.SetString(text.c_str());
    int pieces = 0;
    while (!input.AtEOF() && !input.AtMarkup() && ++pieces < 10) input.GetTextPiece(max);
    EXPECT_TRUE(input.AtMarkup());
    EXPECT_EQ(input.Rest(), "<b>");
  }
}

TEST(LiteralText, TemplatesAndTheTitlesOfDrawingsMakeNoSection) {
  const std::string document =
      "<html><head><title>Page</title></head><body><p>shown <template><p>hidden</p><title>th</title></template> "
      "<svg><title>drawing</title><text>label</text></svg><math><title>formula</title><mi>x</mi></math>"
      "<svg/>after <title>second</title></p></body></html>";
  SectionRecorder parser;
  const std::string echo = parser.Echo(document);
  EXPECT_EQ(parser.words, (Strings{"Page", "shown", "label", "x", "after", "second"}));
  EXPECT_NE(echo.find("<template><p>hidden</p><title>th</title></template>"), std::string::npos) << echo;
  EXPECT_NE(echo.find("<svg><title>drawing</title><text>label</text></svg>"), std::string::npos) << echo;
  EXPECT_NE(echo.find("<math><title>formula</title><mi>x</mi></math>"), std::string::npos) << echo;
}

// The shipped list is HTML's inline elements, as the handler knows them.
TEST(ShippedHtmlOptions, NonBreakingTagsAreTheInlineElements) {
  Strings shipped = ShippedNonBreakingTags();
  Strings inlineNames;
  for (const std::string_view name : vorn::html::NamesOf(vorn::html::kInline)) inlineNames.emplace_back(name);
  std::sort(shipped.begin(), shipped.end());
  std::sort(inlineNames.begin(), inlineNames.end());
  EXPECT_EQ(shipped, inlineNames);
  EXPECT_STREQ(VornHTMLOptions::Key(vorn::html::kNonBreakingTagsOption), kNonBreakingTagsKey);
}

// Written into a configuration's document type, read back by the handler's
// options; a configuration that names none reads the empty default, and
// one that names its own list keeps it when the shipped options are
// written again.
TEST(ShippedHtmlOptions, WrittenUnlessTheTypeNamesItsOwn) {
  vorn_test::TempFolder dir("shipped-options");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.Path() + "/p.cfg";
  CVornFileCFG cfg;
  cfg.Create("P", dir.Path() + "/index", 0);
  auto* idx = new CVornFileIDX;
  idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", "*.html"));
  cfg.SetIDX(idx, 1);
  ASSERT_TRUE(cfg.SaveAs(path));

  const auto read = [&] {
    INIWorker section;
    cfg.SetFileTypeSection(0, section);
    VornPropertyArray options;
    VornHTMLOptions::Read(options, section);
    return VornHTMLOptions::List(options, vorn::html::kNonBreakingTagsOption);
  };
  EXPECT_EQ(read(), Strings{});

  ASSERT_TRUE(WriteShippedHtmlOptions(cfg, 0));
  EXPECT_EQ(read(), ShippedNonBreakingTags());
  // The configuration's own keys are still there.
  CVornFileCFG again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.GetIndexName(), "P");

  INIWorker section;
  cfg.SetFileTypeSection(0, section);
  ASSERT_TRUE(section.PutStringArray(kNonBreakingTagsKey, Strings{"td"}));
  ASSERT_TRUE(WriteShippedHtmlOptions(cfg, 0));
  EXPECT_EQ(read(), Strings{"td"});
  ASSERT_TRUE(section.PutStringArray(kNonBreakingTagsKey, Strings{}));
  ASSERT_TRUE(WriteShippedHtmlOptions(cfg, 0));
  EXPECT_EQ(read(), Strings{});  // an empty list is a list of its own
}

}  // namespace
}  // namespace literal_text
