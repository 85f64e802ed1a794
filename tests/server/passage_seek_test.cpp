// Passages parsed from a resume point near the first hit (PassageSeek) are
// byte for byte the passages of a parse from the start: over hand-made
// pages with unclosed elements, scripts, comments, entities, multi-byte
// characters at the passage's edge, a hit in the title, at byte 0 and at
// the very end, for queries that hit early, late, nowhere and in places no
// passage shows; asked again and again, so that the later parses resume.
#include "server/pages/passage_seek.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "html/html_test_util.h"
#include "search/query/work_slice.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/text/sections.h"
#include "support/text/words.h"

namespace passage_seek {
namespace {

using vorn::html::VornHTMLWrapper;
using vorn::tarvind::PassageMaps;
using vorn::tarvind::PassageSeek;

// Marks the words whose index form is in the set, as a word query does;
// names them unless told not to.
class IndexFormMarker : public VornHitMarker {
 public:
  explicit IndexFormMarker(std::set<std::string> words, bool named = true) : words_(std::move(words)), named_(named) {}
  void MarkSection(VornSection* section, const CVornFieldList&) override {
    std::string index;
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      index = word->GetStriptWord();
      section->GetLangPack().ToIndex(index);
      if (words_.count(index)) word->Mark();
    }
    section->MarkJoinedWords([this](const std::string& text) { return words_.count(text) > 0; });
  }
  void ResetMarking() override {}
  bool GetMarkableWords(std::vector<std::string>& words) const override {
    if (!named_) return false;
    words.insert(words.end(), words_.begin(), words_.end());
    return true;
  }

 private:
  std::set<std::string> words_;
  bool named_;
};

// Filler paragraphs in many shapes; paragraph i holds the words of marks[i].
std::string Body(int paragraphs, const std::vector<std::pair<int, std::string>>& marks) {
  static const char* const kShapes[] = {
      "<p>plain words of paragraph %d run on and on here\n",
      "<ul><li>item %d one<li>item two <b>bold never closed<li>three</ul>\n",
      "<table><tr><td>cell %d<td>caf&eacute; &amp; &#233;t&#xE9; &lt;tag&gt;</table>\n",
      "<!-- a comment zephyr %d quasar --><div class=\"x\" data-y='z > w'>in div</div>\n",
      "<script>var zephyr = %d; if (a < b) { quasar(); }</script><noscript>no</noscript>\n",
      "<p>na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E text %d "
      "\xC3\xA9l\xC3\xA8ve \xD0\xBC\xD0\xB8\xD1\x80</p>\n",
      "<pre>line %d\n  second line\n\nthird</pre><img alt=\"zephyr picture\" src=x.png>\n",
      "<h2>Heading %d</h2><a href=\"p.html#x\">a link with words</a> after the link\n",
      "<blockquote><p>quoted %d <i>italic <u>under</i> still</blockquote>\n",
  };
  std::string out;
  for (int i = 0; i < paragraphs; ++i) {
    char text[512];
    std::snprintf(text, sizeof text, kShapes[i % (sizeof kShapes / sizeof kShapes[0])], i);
    out += text;
    for (const auto& [at, words] : marks) {
      if (at == i) out += "<p>" + words + " closes it</p>\n";
    }
  }
  return out;
}

// Blocks of words, each followed by a script whose text holds markup and
// the words "nebula" and "glyph" (no hit: a script is no text of the page);
// block `hit` holds a real "nebula". The script's start tag comes more than
// a stretch of words after the block's: resume points fall right after it,
// where the parser reads the script.
std::string ScriptBody(int blocks, int hit) {
  std::string out;
  for (int i = 0; i < blocks; ++i) {
    out += "<div>";
    for (int w = 0; w < PassageSeek::kPointWords + 2; ++w) out += "w" + std::to_string(i) + "x" + std::to_string(w) + " ";
    if (i == hit) out += "nebula here ";
    out += i % 2 ? "<script>if (a<b && c>d) { s = \"</div><p>nebula glyph\"; } // <!-- &amp;\n</script>"
                 : "<STYLE>p > b { content: \"</p>nebula\" }</Style >";
    out += " after " + std::to_string(i) + "</div>\n";
  }
  return out;
}

// Blocks of words written across inline tags, as coloured code is
// ("<span>w1</span><span>.</span><span>x2</span>"), each with a text area
// holding a "<script>"; block `hit` holds "neb<b>ula</b>" and
// "gl<i>y</i>ph". Resume points fall at the spans that start words.
std::string SpanBody(int blocks, int hit) {
  std::string out;
  for (int i = 0; i < blocks; ++i) {
    out += "<div>";
    for (int w = 0; w < PassageSeek::kPointWords + 2; ++w) {
      out += "<span class=\"n\">w" + std::to_string(i) + "</span><span class=\"o\">.</span><span>x" +
             std::to_string(w) + "</span> ";
    }
    if (i == hit) out += "neb<b>ula</b> gl<i>y</i>ph ";
    out += "<textarea>t" + std::to_string(i) + " <script></textarea></div>\n";
  }
  return out;
}

std::string Page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title><meta name=\"x\" content=\"zephyr\"></head><body>\n" + body +
         "</body></html>\n";
}

class PassageSeekTest : public html_test::HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    if (HasFatalFailure()) return;
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
    PassageMaps::Shared().Clear();
  }
  void TearDown() override {
    PassageMaps::Shared().Clear();
    wrapper_.reset();
    HTMLProjectTest::TearDown();
  }

  struct Result {
    std::string passage;  // the words, then where the marks are
    std::uint64_t work = 0;
  };

  // The passage of the page: through `seek` when given, else the parse from
  // the start (windowed or not).
  Result Passage(const std::string& page, VornHitMarker& marker, PassageSeek* seek, int32_t textNo,
                 bool windowed = true, int words = 45) {
    VornHighlightWrapper request;
    request.SetType(VornHighlightWrapper::kFirstHitPassage);
    request.SetWordsNumber(words);
    request.SetSearch(&marker);
    request.SetWindowed(windowed ? 1 : 0);
    VornParseFile* parser = wrapper_->GetHighlightParser();
    parser->SetHighlightWrapper(&request);
    std::unique_ptr<VornInput> input(parser->CreateInput());
    input->SetString(page);
    if (seek != nullptr) {
      seek->Parse(&kDatabase, textNo, 0, *parser, *input, request);
    } else {
      parser->Parse(input.get());
    }
    parser->SetHighlightWrapper(nullptr);
    wrapper_->FreeHighlightParser(parser);
    Result result;
    result.passage = request.GetContents() + "\n";
    VornSection& section = request.GetSection();
    int i = 0;
    for (VornWord* word = section.GetFirstWord(); word != nullptr; word = section.GetNextWord(word), ++i) {
      if (word->IsMarked()) result.passage += std::to_string(i) + ' ';
    }
    result.work = request.GetWork();
    return result;
  }

  static inline const int kDatabase = 0;
  std::unique_ptr<VornHTMLWrapper> wrapper_;
};

TEST_F(PassageSeekTest, ResumedPassagesAreThePassagesOfTheWholeParse) {
  const std::string filler = Body(400, {});
  const std::vector<std::string> pages = {
      // Hits early, in the middle, late, twice far apart.
      Page("A guide", Body(400, {{3, "nebula early"}, {390, "nebula late"}})),
      Page("A guide", Body(400, {{200, "glyph in the middle"}, {201, "quasar then"}})),
      Page("A guide", Body(400, {{398, "last nebula and glyph"}})),
      // A hit at byte 0, without any element around it.
      "zephyr opens the page " + filler + "</body>",
      // The very last word, no end tags after it.
      "<html><body>" + filler + "<p>and at last zephyr",
      // Only in the title.
      Page("zephyr nebula title", filler),
      // Only where no passage shows: a comment, an attribute, a meta value.
      Page("A guide", Body(300, {})) + "<!-- glyph -->",
      // Multi-byte words right at the passage's edge before the hit.
      Page("Edge", Body(300, {{250, "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9D\x84\x9E " +
                                        std::string(22, 'x') + " nebula"}})),
      // Deeper than the path holds: no points in there.
      Page("Deep", std::string(300, ' ') + [] {
        std::string deep;
        for (int i = 0; i < 300; ++i) deep += "<div>d" + std::to_string(i) + " ";
        return deep + "nebula deep";
      }()),
      // A malformed tag and an unfinished end tag far before the hit.
      Page("Bad", Body(100, {}) + "<p <b>odd</b> <a href=\"unclosed>text</a>" + Body(200, {{150, "glyph"}})),
      Page("Bad end", Body(100, {}) + "</p x> then " + Body(100, {{90, "nebula"}})),
      // Scripts of markup-like text and of the query's words.
      Page("Scripts", ScriptBody(60, 50) + Body(40, {{30, "glyph after scripts"}})),
  };
  const std::vector<std::set<std::string>> queries = {
      {"nebula"}, {"glyph"}, {"quasar"}, {"zephyr"}, {"glyph", "nebula"}, {"absent"}, {"xxxxxxxxxxxxxxxxxxxxxx"},
  };

  std::uint64_t resumed = 0;
  std::uint64_t seekWork = 0;
  std::uint64_t wholeWork = 0;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t q = 0; q < queries.size(); ++q) {
      IndexFormMarker marker(queries[q]);
      PassageSeek seeking(&marker);
      for (std::size_t p = 0; p < pages.size(); ++p) {
        const int32_t textNo = static_cast<int32_t>(p + 1);
        const Result whole = Passage(pages[p], marker, nullptr, textNo);
        const Result sought = Passage(pages[p], marker, &seeking, textNo);
        EXPECT_EQ(sought.passage, whole.passage) << "page " << p << " query " << q << " round " << round;
        // Where a hit lies deep in the page, the resumed parse handles a
        // small part of it.
        const bool hit = whole.passage.back() != '\n';
        if (round > 0 && hit && whole.work > 10000) {
          seekWork += sought.work;
          wholeWork += whole.work;
        }
      }
      resumed += seeking.GetResumed();
    }
  }
  EXPECT_GT(resumed, 20u);
  EXPECT_GT(wholeWork, 0u);
  EXPECT_LT(seekWork * 5, wholeWork);
}

// Passages of other sizes: the point goes back more than half of them.
TEST_F(PassageSeekTest, PassageSizesAndUnnamedMarks) {
  const std::string page = Page("Sizes", Body(500, {{120, "nebula one"}, {480, "glyph two"}}));
  for (const int words : {1, 2, 7, 45, 120, 400}) {
    PassageMaps::Shared().Clear();
    for (const char* word : {"glyph", "nebula", "glyph"}) {
      IndexFormMarker marker({word});
      PassageSeek seeking(&marker);
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Passage(page, marker, &seeking, 1, true, words).passage,
                  Passage(page, marker, nullptr, 1, true, words).passage)
            << words << " words, " << word;
      }
    }
  }
  // A marker that cannot name its words is never resumed.
  IndexFormMarker unnamed({"glyph"}, false);
  PassageSeek seeking(&unnamed);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Passage(page, unnamed, &seeking, 1).passage, Passage(page, unnamed, nullptr, 1).passage);
  }
  EXPECT_EQ(seeking.GetResumed(), 0u);
}

// A map belongs to the text it was made of: another text under the same
// number (a rebuilt textbase) is parsed from the start and mapped anew.
TEST_F(PassageSeekTest, AnotherTextUnderTheSameNumber) {
  const std::string first = Page("One", Body(400, {{380, "glyph here"}}));
  const std::string second = Page("Two", Body(402, {{20, "intro"}, {390, "glyph there"}}));
  IndexFormMarker marker({"glyph"});
  PassageSeek seeking(&marker);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Passage(first, marker, &seeking, 7).passage, Passage(first, marker, nullptr, 7).passage);
  }
  EXPECT_EQ(seeking.GetResumed(), 1u);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Passage(second, marker, &seeking, 7).passage, Passage(second, marker, nullptr, 7).passage);
  }
  EXPECT_EQ(seeking.GetResumed(), 2u);
  EXPECT_EQ(seeking.GetFallbacks(), 0u);
}

// Resume points right after a script's or style sheet's start tag: the
// resumed parse reads on as raw text, as the parse that made the point did.
// Every tag ends a section, but no resume point falls inside a word written
// across inline tags: a parse resumed at any point gives the words, hits
// and passage of the whole parse. The map knows such a word where it
// begins, so the search for it goes through the map as well.
TEST_F(PassageSeekTest, WordsAcrossInlineTagsResumeWhole) {
  const std::string page = Page("Joined", SpanBody(40, 30) + Body(20, {{10, "quasar after spans"}}));
  struct Case {
    const char* word;
    bool deep;  // past the first stretches: parses resume once the page is mapped
  };
  const Case cases[] = {{"neb", true},    {"ula", true},    {"quasar", true}, {"x5", false},
                        {"t35", true},    {"nebula", true}, {"glyph", true},  {"w33.x5", true}};
  for (const auto& [word, deep] : cases) {
    IndexFormMarker marker({word});
    PassageSeek seeking(&marker);
    for (int round = 0; round < 3; ++round) {
      const Result whole = Passage(page, marker, nullptr, 1);
      ASSERT_FALSE(whole.passage.empty()) << word;
      EXPECT_NE(whole.passage.back(), '\n') << word << ": " << whole.passage;
      EXPECT_EQ(Passage(page, marker, &seeking, 1).passage, whole.passage) << word << " " << round;
    }
    if (deep) {
      EXPECT_GE(seeking.GetResumed(), 2u) << word;
    }
    EXPECT_EQ(seeking.GetFallbacks(), 0u) << word;
  }
  const auto map = PassageMaps::Shared().Find(&kDatabase, 1, 0);
  ASSERT_NE(map, nullptr);
  int atWordStarts = 0;
  for (const auto& point : map->points) {
    const std::string before = page.substr(0, point.offset);
    for (const char* inside : {"<span class=\"o\">", "<span>", "neb<b>", "gl<i>"}) {
      EXPECT_FALSE(before.ends_with(inside)) << point.offset << " " << page.substr(point.offset, 20);
    }
    if (before.ends_with("<span class=\"n\">")) ++atWordStarts;
  }
  EXPECT_GT(atWordStarts, 20);
}

// A passage whose first hit is a word across inline tags shows it whole,
// its sections joined without a blank and marked, at any passage size (at
// the word bound the word's parts stay); resumed or not, windowed or not.
TEST_F(PassageSeekTest, AHitAcrossInlineTagsShowsWhole) {
  const std::string page = Page("Joined", SpanBody(40, 30) + Body(20, {{10, "quasar after spans"}}));
  struct Case {
    const char* word;
    const char* shown;  // the hit in the passage's text
    int parts;          // its real words there
  };
  const Case cases[] = {{"nebula", "nebula", 1}, {"glyph", "glyph", 1}, {"w33.x5", "w33.x5", 2}};
  for (const Case& c : cases) {
    for (const int words : {1, 2, 3, 45}) {
      SCOPED_TRACE(std::string(c.word) + " in " + std::to_string(words) + " words");
      IndexFormMarker marker({c.word});
      PassageSeek seeking(&marker);
      const Result whole = Passage(page, marker, nullptr, 1, true, words);
      const Result plain = Passage(page, marker, nullptr, 1, false, words);
      EXPECT_EQ(plain.passage, whole.passage);
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Passage(page, marker, &seeking, 1, true, words).passage, whole.passage) << round;
      }
      const std::size_t text = whole.passage.find('\n');
      ASSERT_NE(text, std::string::npos);
      EXPECT_NE(whole.passage.substr(0, text).find(c.shown), std::string::npos) << whole.passage;
      // The marked words are the hit's parts, one after the other.
      std::string marks = whole.passage.substr(text + 1);
      int count = 0;
      for (char ch : marks) count += ch == ' ';
      EXPECT_EQ(count, c.parts) << whole.passage;
      // The hit stands half a passage in.
      EXPECT_EQ(marks.substr(0, marks.find(' ')), std::to_string(words / 2)) << whole.passage;
    }
  }
}

// Marks as IndexFormMarker does, and holds every section until the run
// ends, as a proximity's records do: the sections wait in order.
class HoldingMarker : public IndexFormMarker {
 public:
  using IndexFormMarker::IndexFormMarker;
  void MarkSection(VornSection* section, const CVornFieldList& fields) override {
    IndexFormMarker::MarkSection(section, fields);
    section->Lock();
    held_.push_back(section);
  }
  void ResetMarking() override {
    for (VornSection* section : held_) section->UnLock();
    held_.clear();
  }

 private:
  std::vector<VornSection*> held_;
};

// Sections held by the query wait behind the hit until its word's last
// section has come: the passage is the one of sections never held.
TEST_F(PassageSeekTest, AHitAcrossInlineTagsBehindHeldSections) {
  const std::string page = Page("Joined", SpanBody(12, 8) + Body(10, {{5, "quasar after spans"}}));
  for (const char* word : {"nebula", "w8.x5", "quasar", "absent"}) {
    for (const int words : {1, 45}) {
      IndexFormMarker plain({word});
      HoldingMarker holding({word});
      const Result free = Passage(page, plain, nullptr, 1, true, words);
      EXPECT_EQ(Passage(page, holding, nullptr, 1, true, words).passage, free.passage) << word << " " << words;
    }
  }
}

// A hostile page of hits across tags one after the other, each beginning
// in the section where the one before ends ("ab<b>cd ab</b>cd ab<i>cd
// ..."): the passage follows them only within its words, and its parse
// stops there, not at the page's end.
TEST_F(PassageSeekTest, HitsAcrossTagsOneAfterTheOtherStopAtTheWordBound) {
  std::string chain;
  for (int i = 0; i < 4000; ++i) chain += i % 2 ? "ab<i>cd " : "ab<b>cd ";
  const std::string page = Page("Chain", "<p>" + Body(3, {}) + " start " + chain + "end</p>");
  IndexFormMarker marker({"abcd"});
  HoldingMarker holding({"abcd"});
  for (const int words : {1, 2, 45}) {
    SCOPED_TRACE(words);
    const Result free = Passage(page, marker, nullptr, 1, true, words);
    EXPECT_EQ(Passage(page, holding, nullptr, 1, true, words).passage, free.passage);
    EXPECT_EQ(Passage(page, marker, nullptr, 1, false, words).passage, free.passage);
    EXPECT_NE(free.passage.find("abcd"), std::string::npos) << free.passage;
    EXPECT_LT(free.work, 2000u) << free.passage;
  }
}

TEST_F(PassageSeekTest, PointsInsideScriptsResumeAsRawText) {
  const std::string page = Page("Scripts", ScriptBody(80, 70));
  IndexFormMarker marker({"nebula"});
  PassageSeek seeking(&marker);
  for (int round = 0; round < 3; ++round) {
    const Result whole = Passage(page, marker, nullptr, 1);
    EXPECT_EQ(Passage(page, marker, &seeking, 1).passage, whole.passage) << round;
    EXPECT_NE(whole.passage.find("w70x"), std::string::npos) << whole.passage;
    EXPECT_EQ(whole.passage.find("glyph"), std::string::npos) << whole.passage;
  }
  EXPECT_EQ(seeking.GetResumed(), 2u);
  EXPECT_EQ(seeking.GetFallbacks(), 0u);
  const auto map = PassageMaps::Shared().Find(&kDatabase, 1, 0);
  ASSERT_NE(map, nullptr);
  int inScripts = 0;
  for (const auto& point : map->points) {
    const std::string before = page.substr(0, point.offset);
    if (before.ends_with("<script>") || before.ends_with("<STYLE>")) ++inScripts;
  }
  EXPECT_GT(inScripts, 20);
}

}  // namespace
}  // namespace passage_seek

namespace passage_seek {
namespace {

// A passage's cost in a quick request's work slice is the bytes its parse
// reads before the hit: a hit deep in an unmapped page uses the slice up
// as the parse reads (a slice that stops the work ends the parse there);
// once the page is mapped, the same passage costs the bytes from the
// resume point to the hit's stretch; a hit near the start costs little.
TEST_F(PassageSeekTest, APassageCountsTheBytesBeforeItsHitAgainstTheSlice) {
  const std::string page = Page("Deep", Body(1200, {{3, "quasar early"}, {1190, "glyph deep"}}));
  ASSERT_GT(page.size(), 80u * 1024);
  constexpr uint64_t kSliceBytes = 16 * 1024;
  struct Case {
    const char* name;
    const char* word;
    bool mapFirst;  // the page is mapped by a parse without a slice first
    bool usedUp;
  };
  const Case cases[] = {
      {"early hit", "quasar", false, false},
      {"deep hit, no map", "glyph", false, true},
      {"deep hit, mapped", "glyph", true, false},
  };
  int32_t textNo = 20;
  for (const Case& c : cases) {
    PassageMaps::Shared().Clear();
    IndexFormMarker marker({c.word});
    PassageSeek seeking(&marker);
    const Result whole = Passage(page, marker, nullptr, textNo);
    if (c.mapFirst) {
      EXPECT_EQ(Passage(page, marker, &seeking, textNo).passage, whole.passage) << c.name;
    }
    int asked = 0;
    vorn::search::WorkSlice slice(std::chrono::hours(1), kSliceBytes, [&] { return ++asked, false; });
    Result sliced;
    {
      const vorn::search::WorkSliceScope scope(slice);
      sliced = Passage(page, marker, &seeking, textNo);
    }
    EXPECT_EQ(slice.IsUsedUp(), c.usedUp) << c.name;
    EXPECT_EQ(asked, c.usedUp ? 1 : 0) << c.name;
    if (!c.usedUp) {
      EXPECT_EQ(sliced.passage, whole.passage) << c.name;
    }
    // The parse a stopped slice cut short left a map that serves the next
    // passage whole.
    EXPECT_EQ(Passage(page, marker, &seeking, textNo).passage, whole.passage) << c.name;
    ++textNo;
  }
  // A slice of no time stops a parse at its first section.
  IndexFormMarker marker({"glyph"});
  PassageSeek seeking(&marker);
  vorn::search::WorkSlice slice(std::chrono::nanoseconds(0), kSliceBytes, [] { return false; });
  {
    const vorn::search::WorkSliceScope scope(slice);
    Passage(page, marker, &seeking, 99);
  }
  EXPECT_TRUE(slice.Stopped());
}

}  // namespace
}  // namespace passage_seek
