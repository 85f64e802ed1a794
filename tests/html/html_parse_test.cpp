#include "html/html_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/tagged_output.h"
#include "support/text/sections.h"

using vorn::html::VORN_TAG_IGNORE_CASE;
using vorn::html::VORN_TAG_IGNORE_CLOSE;
using vorn::html::VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES;
using vorn::html::VORN_TAG_IGNORE_EOF_CLOSE;
using vorn::html::VornHTMLSection;
using vorn::html::VornParseHTMLFile;
using vorn::html::VornTag;

namespace {

const std::vector<std::string> kEndImmediately = {"?", "!doctype", "br", "hr", "img", "meta", "li", "area", "input"};

// The HTML parser as the handler sets it up, recording its hooks.
class Recorder : public VornParseHTMLFile {
 public:
  explicit Recorder(std::uint32_t options = 0xF) {
    SetOptions(options);
    EndTagImmediately().Assign(kEndImmediately);
  }
  void OnSection(VornSection* section) override {
    events.push_back("text:" + section->GetRawContents() + (GetNewParagraph() ? "" : "") +
                     " @p" + std::to_string(section->GetParagraphPosition()));
    if (IsWriting())
      GetOutput()->Write(section, 1);
    else
      delete section;
  }
  void OnTag(VornTag& tag) override {
    events.push_back("tag:" + tag.GetName() + " " + GetTagPath());
    VornParseHTMLFile::OnTag(tag);
  }
  int OnEndTag(const std::string& name) override {
    events.push_back("end:" + name);
    return VornParseHTMLFile::OnEndTag(name);
  }
  void OnRawText(const std::string& text) override {
    events.push_back("raw:" + text);
    VornParseHTMLFile::OnRawText(text);
  }
  void Notify(const char* message) override { messages.push_back(message); }

  // Parses with an output and gives what was written.
  std::string Echo(const std::string& text, int* result = nullptr) {
    SetOutput(CreateOutput());
    const int r = Parse(text.c_str());
    if (result) *result = r;
    return GetOutput()->GetOutputBuffer();
  }

  std::vector<std::string> events;
  std::vector<std::string> messages;
};

TEST(VornParseHTMLFile, EchoGivesTheDocumentBack) {
  const std::string document =
      "<!DOCTYPE html>\n<html><head><title>A &amp; B</title>"
      "<meta charset=\"utf-8\"/></head>\n<body class=\"x\">\n"
      "<!-- a > b -->\n<h1>Heading</h1>\n<p>Some <b>bold</b> text,<br>more&nbsp;text.</p>\n"
      "<ul><li>one</li><li>two</ul>\n<img src=a.gif alt='x y'/>\n"
      "<p/><a href=\"x.html\" target=_top>link</a>\n</body></html>\n";
  Recorder parser;
  int result = 0;
  const std::string echoed = parser.Echo(document, &result);
  EXPECT_EQ(result, 1);
  // Only the case of the folded names changes.
  EXPECT_EQ(echoed, std::string("<!doctype html>") + document.substr(15));
  EXPECT_TRUE(parser.messages.empty());
  EXPECT_EQ(parser.GetTagPath(), "");
}

TEST(VornParseHTMLFile, WhiteSpaceAroundMarkupIsKept) {
  Recorder parser;
  EXPECT_EQ(parser.Echo("  \n<p>\n  x  </p>\n\n<b >y</b  >  \n"), "  \n<p>\n  x  </p>\n\n<b>y</b>  \n");
  // White space inside a start tag stays out of the text that follows.
  EXPECT_EQ(parser.Echo("<a  href=x >link</a> <i\n>z</i>"), "<a href=x>link</a> <i>z</i>");
}

TEST(VornParseHTMLFile, ImmediateTagsStayOutOfThePath) {
  Recorder parser;
  EXPECT_EQ(parser.Echo("<p>a<br>b<img src=x>c</br>d<p/>e</p>"), "<p>a<br>b<img src=x>c</br>d<p/>e</p>");
  EXPECT_EQ(parser.events,
            (std::vector<std::string>{"tag:p ", "text:a @p1", "tag:br <p>", "end:br", "text:b @p2",
                                      "tag:img <p>", "end:img", "text:c @p3", "text:d @p3",
                                      // "<p/>" ends the open paragraph first (not echoed).
                                      "end:p", "tag:p ", "end:p", "text:e @p4", "end:p"}));
}

TEST(VornParseHTMLFile, ParagraphSetsDecideBreaks) {
  Recorder parser;
  parser.NonBreaking().Assign({"td", "b"});
  parser.NewlineBreaking().Assign({"pre"});
  parser.Parse("<table><tr><td>a</td><td>b</td></tr></table><b>c</b> d<pre>e\nf\ng</pre>");
  EXPECT_EQ(parser.events,
            (std::vector<std::string>{"tag:table ", "tag:tr <table>", "tag:td <table><tr>", "text:a @p1",
                                      "end:td", "tag:td <table><tr>", "text:b @p1", "end:td", "end:tr",
                                      "end:table", "tag:b ", "text:c @p2", "end:b", "text:d @p2",
                                      "tag:pre ", "text:e\nf\ng @p3", "end:pre"}));
  // In "pre" each new line starts a paragraph: three paragraphs in one section.
  EXPECT_EQ(parser.GetParagraphNumber(), 5);
}

TEST(VornParseHTMLFile, EndTagForms) {
  struct Case {
    const char* text;
    std::uint32_t options;
    int result;
    const char* message;
  } cases[] = {
      {"<b>x</b  >", 0, 1, nullptr},
      {"<b>x</ b>", 0, 1, nullptr},
      {"<b>x</b x>", 0, 0, "End tag </b not finished; next word is x.\n"},
      {"<b>x</b x>", VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES, 1, nullptr},
      {"<b>x</b", 0, 0, "End tag </b not finished; next word is .\n"},
      {"<b>x</i>", 0, 0, nullptr},
      {"<b>x</i></b>", VORN_TAG_IGNORE_CLOSE, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Recorder parser(c.options);
    EXPECT_EQ(parser.Parse(c.text), c.result);
    if (c.message) {
      EXPECT_EQ(parser.messages, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(parser.messages.empty());
    }
  }
}

// The four failure messages of the tokenizer, and what follows each.
TEST(VornParseHTMLFile, FailureMessages) {
  {
    Recorder parser;
    EXPECT_EQ(parser.Parse("<p>a<!-- never closed</p>"), 0);
    EXPECT_EQ(parser.messages, std::vector<std::string>{"Error whilst reading comment\n"});
  }
  {
    Recorder parser;
    EXPECT_EQ(parser.Echo("<p>a<b \"c>>x</p> <i"), "<p>a>x</p> ");
    EXPECT_EQ(parser.messages, (std::vector<std::string>{"Error in tag near '\"c>>x</p> <i'.\n",
                                                         "End of file inside tag; probably incomplete file.\n"}));
  }
  {
    Recorder parser(VORN_TAG_IGNORE_CASE | VORN_TAG_IGNORE_CLOSE | VORN_TAG_IGNORE_EOF_CLOSE);
    EXPECT_EQ(parser.Parse("<b>x</b y>"), 0);
    EXPECT_EQ(parser.messages, std::vector<std::string>{"End tag </b not finished; next word is y.\n"});
  }
  {
    Recorder parser(VORN_TAG_IGNORE_CASE);
    EXPECT_EQ(parser.Parse("<html><body>x"), 0);
    EXPECT_EQ(parser.messages,
              std::vector<std::string>{"File '' ended with the following tags unclosed:\n<html><body>\n"});
  }
}

TEST(VornParseHTMLFile, LongContextIsCutInTheMessage) {
  Recorder parser;
  parser.Parse(("<b \"" + std::string(100, 'z') + ">").c_str());
  ASSERT_EQ(parser.messages.size(), 1u);
  EXPECT_EQ(parser.messages[0], "Error in tag near '\"" + std::string(36, 'z') + "...'.\n");
}

TEST(VornParseHTMLFile, CommentIsEchoedWhole) {
  Recorder parser;
  EXPECT_EQ(parser.Echo("a<!-- a > b -->b<!---->"), "a<!-- a > b -->b<!---->");
  // Every tag and comment ends a text run.
  EXPECT_EQ(parser.events, (std::vector<std::string>{"text:a @p0", "text:b @p0"}));
}

TEST(VornParseHTMLFile, CaseIsFoldedOnlyUnderTheOption) {
  Recorder folded;
  EXPECT_EQ(folded.Echo("<P CLASS=X>a</P>"), "<p class=X>a</p>");
  Recorder kept(VORN_TAG_IGNORE_CLOSE | VORN_TAG_IGNORE_EOF_CLOSE);
  EXPECT_EQ(kept.Echo("<P CLASS=X>a</P><BR><Q>"), "<P CLASS=X>a</P><BR><Q>");
  // "BR" is a void element in any case; "Q" stays as written.
  EXPECT_EQ(kept.GetTagPath(), "<Q>");
}

TEST(VornParseHTMLFile, OtherInputsAreRefusedAndEmptyDocumentsPass) {
  Recorder parser;
  VornInput plain;
  plain.SetString("<p>x</p>");
  EXPECT_EQ(parser.Parse(&plain), 0);
  EXPECT_EQ(parser.Parse(""), 1);
  EXPECT_EQ(parser.Parse("   \n"), 1);
  EXPECT_TRUE(parser.events.empty());
}

TEST(VornParseHTMLFile, StopEndsTheParseAfterTheCurrentPiece) {
  class Stopper : public Recorder {
   public:
    void OnTag(VornTag& tag) override {
      Recorder::OnTag(tag);
      if (tag.GetName() == "stop") StopParsing("test\n");
    }
  } parser;
  EXPECT_EQ(parser.Parse("<a>x<stop>y</a>"), 1);
  EXPECT_EQ(parser.events, (std::vector<std::string>{"tag:a ", "text:x @p1", "tag:stop <a>"}));
}

TEST(VornParseHTMLFile, SectionsAreHTMLSectionsCarryingTheLinkFlag) {
  class Linker : public Recorder {
   public:
    void OnSection(VornSection* section) override {
      auto* html = dynamic_cast<VornHTMLSection*>(section);
      ASSERT_NE(html, nullptr);
      links.push_back(html->IsInLink());
      delete section;
    }
    void OnTag(VornTag& tag) override {
      Recorder::OnTag(tag);
      if (tag.GetName() == "a") SetInLink(1);
    }
    std::vector<int> links;
  } parser;
  parser.Parse("x<a>y</a>");
  EXPECT_EQ(parser.links, (std::vector<int>{0, 1}));
}

// Where each text run stands: HTML's implied ends keep the path what the
// document means, and the echo stays the document.
TEST(VornParseHTMLFile, StartTagsCloseWhatTheyEndByImplication) {
  class PathOfText : public VornParseHTMLFile {
   public:
    explicit PathOfText(std::uint32_t options) { SetOptions(options); }
    void OnSection(VornSection* section) override {
      texts.push_back(section->GetRawContents() + "@" + GetTagPath());
      if (IsWriting())
        GetOutput()->Write(section, 1);
      else
        delete section;
    }
    std::vector<std::string> texts;
  };
  struct Case {
    const char* document;
    std::vector<std::string> texts;
  } cases[] = {
      {"<ul><li>a<li>b</ul>c", {"a@<ul><li>", "b@<ul><li>", "c@"}},
      {"<p>a<p>b<div>c</div>d", {"a@<p>", "b@<p>", "c@<div>", "d@"}},
      {"<table><tr><td>a<td>b<tr><th>c</table>d",
       {"a@<table><tr><td>", "b@<table><tr><td>", "c@<table><tr><th>", "d@"}},
      {"<table><thead><tr><td>a<tbody><tr><td>b</table>", {"a@<table><thead><tr><td>", "b@<table><tbody><tr><td>"}},
      {"<dl><dt>a<dd>b<dt>c</dl>", {"a@<dl><dt>", "b@<dl><dd>", "c@<dl><dt>"}},
      {"<select><option>a<option>b<optgroup><option>c</select>",
       {"a@<select><option>", "b@<select><option>", "c@<select><optgroup><option>"}},
      {"<h1>a<h2>b</h2>", {"a@<h1>", "b@<h2>"}},
      {"<p>a<h2>b", {"a@<p>", "b@<h2>"}},
      {"<html><head><title>t</title><body>b", {"t@<html><head><title>", "b@<html><body>"}},
      // A title holds text only, markup included.
      {"<title><title>t", {"<title>t@<title>"}},
      {"<a href=1>x <a href=2>y", {"x @<a>", "y@<a>"}},
      {"<table><table>x", {"x@<table>"}},
      // What nests stays nested: lists in items, tables in cells,
      // paragraphs in cells.
      {"<ul><li>a<ul><li>b</ul>c</ul>", {"a@<ul><li>", "b@<ul><li><ul><li>", "c@<ul><li>"}},
      {"<td>a<table><tr><td>b", {"a@<td>", "b@<td><table><tr><td>"}},
      {"<p>a<table><tr><td><p>b<div>c", {"a@<p>", "b@<table><tr><td><p>", "c@<table><tr><td><div>"}},
      {"<li>a<blockquote><li>b", {"a@<li>", "b@<li><blockquote><li>"}},
      // Names in any case.
      {"<UL><LI>a<Li>b", {"a@<ul><li>", "b@<ul><li>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    PathOfText parser(0xF);
    parser.SetOutput(parser.CreateOutput());
    EXPECT_EQ(parser.Parse(c.document), 1);
    EXPECT_EQ(parser.texts, c.texts);
    std::string echoed = parser.GetOutput()->GetOutputBuffer();
    std::string document = c.document;
    PathOfText::ToLower(echoed);
    PathOfText::ToLower(document);
    EXPECT_EQ(echoed, document);
  }

  // End tags must match exactly: start tags close nothing by implication
  // (an end tag may still name what was open).
  PathOfText strict(VORN_TAG_IGNORE_CASE | VORN_TAG_IGNORE_EOF_CLOSE);
  EXPECT_EQ(strict.Parse("<p>a<p>b<div>c</div></p></p>"), 1);
  EXPECT_EQ(strict.texts, (std::vector<std::string>{"a@<p>", "b@<p><p>", "c@<p><p><div>"}));
  // But a list's end ends its items, and void elements never stay open.
  strict.texts.clear();
  EXPECT_EQ(strict.Parse("<ul><li>a<br>b<li>c</ul></br>"), 1);
  EXPECT_EQ(strict.texts, (std::vector<std::string>{"a@<ul><li>", "b@<ul><li>", "c@<ul><li><li>"}));
  EXPECT_EQ(strict.GetTagPath(), "");
}

// A script's or style sheet's content is one text run, read as browsers
// read it: what looks like markup or an entity in it is text, it ends only
// at its own end tag, and the echo gives it back byte for byte.
TEST(VornParseHTMLFile, ScriptAndStyleContentIsRawText) {
  struct Case {
    std::string document;
    std::vector<std::string> events;
    std::string path;  // open at the end
  } cases[] = {
      {"<p>a<script>if (a<b && c>d) x = \"<div>\";</script>b",
       {"tag:p ", "text:a @p1", "tag:script <p>", "raw:if (a<b && c>d) x = \"<div>\";", "end:script", "text:b @p2"},
       "<p>"},
      {"<script>s = '</div>'; t = \"<!--\"; u = \"&amp; &lt;b&gt;\";</script>x",
       {"tag:script ", "raw:s = '</div>'; t = \"<!--\"; u = \"&amp; &lt;b&gt;\";", "end:script", "text:x @p1"}, ""},
      {"<script>a</SCRIPT >x", {"tag:script ", "raw:a", "end:script", "text:x @p1"}, ""},
      {"<script>a</script/>x", {"tag:script ", "raw:a", "end:script", "text:x @p1"}, ""},
      {"<script>a</script\ttype=x>x", {"tag:script ", "raw:a", "end:script", "text:x @p1"}, ""},
      // Only its own name, whole, ends it.
      {"<script>a</scripts></style></ script>b</script>", {"tag:script ", "raw:a</scripts></style></ script>b",
                                                          "end:script"}, ""},
      // A script within a script is text; the first end tag ends it.
      {"<script><script>a</script>b</script>",
       {"tag:script ", "raw:<script>a", "end:script", "text:b @p1", "end:script"}, ""},
      // Unclosed: the rest of the document (the end is forgiven by the
      // options here), also when it ends in "</script" alone.
      {"<p><script>x = 1; <p>text</p>", {"tag:p ", "tag:script <p>", "raw:x = 1; <p>text</p>"}, "<p><script>"},
      {"<script>a</script", {"tag:script ", "raw:a</script"}, "<script>"},
      {"<script>", {"tag:script "}, "<script>"},
      // A start tag not finished is no script.
      {"<script", {}, ""},
      {"<script/>b", {"tag:script ", "end:script", "text:b @p1"}, ""},
      {"<STYLE type=\"text/css\">p > a:after { content: \"</p>\" }</Style>x",
       {"tag:style ", "raw:p > a:after { content: \"</p>\" }", "end:style", "text:x @p1"}, ""},
      {"<style><script>a</script></style>", {"tag:style ", "raw:<script>a</script>", "end:style"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    Recorder parser;
    int result = 0;
    const std::string echoed = parser.Echo(c.document, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(parser.events, c.events);
    EXPECT_EQ(parser.GetTagPath(), c.path);
    // The content comes back as it was (end tags are written in their own
    // form).
    for (const std::string& event : c.events) {
      if (event.rfind("raw:", 0) == 0) {
        EXPECT_NE(echoed.find(event.substr(4)), std::string::npos) << echoed;
      }
    }
  }

  // Strict options: the end tag must still close the element it names.
  Recorder strict(VORN_TAG_IGNORE_CASE);
  EXPECT_EQ(strict.Echo("<p><script>a<b</script/></p>"), "<p><script>a<b</script></p>");
  EXPECT_TRUE(strict.messages.empty());
  Recorder unclosed(VORN_TAG_IGNORE_CASE);
  EXPECT_EQ(unclosed.Parse("<script>a"), 0);
  EXPECT_EQ(unclosed.messages,
            std::vector<std::string>{"File '' ended with the following tags unclosed:\n<script>\n"});
}

// Content longer than a piece is handed on in pieces; an end tag that a
// piece's edge cuts is still found.
TEST(VornParseHTMLFile, RawTextComesInPieces) {
  struct Case {
    std::string content;
    std::vector<std::string> raw;
  } cases[] = {
      {"0123456789", {"raw:01234567", "raw:89"}},
      {"01234567", {"raw:01234567"}},
      {"012345", {"raw:012345"}},
      {"0123456</scrip", {"raw:0123456<", "raw:/scrip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Recorder parser;
    parser.SetMaxSectionText(8);
    const std::string document = "<script>" + c.content + "</script>";
    EXPECT_EQ(parser.Echo(document), document);
    std::vector<std::string> raw;
    for (const std::string& event : parser.events)
      if (event.rfind("raw:", 0) == 0) raw.push_back(event);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(parser.GetTagPath(), "");
  }
}

// Inside a script the parser is in another state than after any other
// start tag with the same path: a resumed parse must know it.
TEST(VornParseHTMLFile, RawTextIsPartOfTheResumeState) {
  class StateAt : public Recorder {
   public:
    void OnTag(VornTag& tag) override {
      Recorder::OnTag(tag);
      states.emplace_back();
    }
    void OnRawText(const std::string& text) override {
      AppendResumeState(states.back());
      Recorder::OnRawText(text);
    }
    void OnSection(VornSection* section) override {
      AppendResumeState(states.back());
      Recorder::OnSection(section);
    }
    std::vector<std::string> states;
  };
  StateAt parser;
  parser.Parse("<script>a</script><x-script>b</x-script>");
  ASSERT_EQ(parser.states.size(), 2u);
  std::string script = parser.states[0];
  std::string other = parser.states[1];
  EXPECT_NE(script, other);
  script.replace(script.find("<script>"), 8, "");
  other.replace(other.find("<x-script>"), 10, "");
  EXPECT_EQ(script, other + "script");
}

}  // namespace
