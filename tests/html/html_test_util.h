#pragma once
// Helpers of the HTML handler tests: a scratch project for HTML documents
// with its own settings store, a sink that records every index call, and a
// hit marker that marks chosen words.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/recording_sink.h"
#include "common/settings_test.h"
#include "common/temp_folder.h"
#include "common/test_project.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "interfaces/indexing_wrapper.h"
#include "support/text/sections.h"

namespace html_test {

using vorn_test::ReadFile;
using vorn_test::WriteFile;

// A scratch folder with a settings store (VORN_REGISTRY) and a project:
//   web.cfg   document type 0 "HTML" (html.ftd) with the keys of
//             TypeOptions(); texts stored unless DynamicIndex()
//   web.ini   1 Title, 2 Body, 3 Heading, 4 Link, 5 Alt (all EXPRESSIONS),
//             6 Tags (TAG), 7 Attrs (ATTRIBUTE); the title is field 1
//   html.ftd  Title *<title>; Body *<body>*; Heading *<h1>; Link: href of
//             *<a>; Alt: alt of *<img>
class HTMLProjectTest : public vorn_test::ScratchSettingsTest {
 protected:
  HTMLProjectTest() : ScratchSettingsTest("vornhtml") {}
  void SetUp() override {
    ScratchSettingsTest::SetUp();
    if (HasFatalFailure()) return;
    WriteProject();
  }

  virtual std::string TypeOptions() const { return ""; }
  virtual bool DynamicIndex() const { return false; }

  void WriteProject() {
    vorn_test::TestProject(folder_, "Web", "web")
        .IndexFolder(folder_)
        .Dynamic(DynamicIndex())
        .DocumentType("HTML", "HTML", TypeOptions())
        .FieldTemplate("html.ftd")
        .Field(0, "General")
        .Field(1, "Title", "EXPRESSIONS", {"*<title>"})
        .Field(2, "Body", "EXPRESSIONS", {"*<body>*"})
        .Field(3, "Heading", "EXPRESSIONS", {"*<h1>"})
        .AttributeField(4, "Link", "EXPRESSIONS", "*<a>", "href")
        .AttributeField(5, "Alt", "EXPRESSIONS", "*<img>", "alt")
        .Field(6, "Tags", "TAG")
        .Field(7, "Attrs", "ATTRIBUTE")
        .Title(1, 60)
        .Write();
  }

  std::string Cfg() const { return Path("web.cfg"); }
};

// The project above with an initialised handler of its document type 0.
class HTMLWrapperTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    if (HasFatalFailure()) return;
    wrapper_ = std::make_unique<vorn::html::VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
  }
  void TearDown() override {
    wrapper_.reset();
    HTMLProjectTest::TearDown();
  }

  std::unique_ptr<vorn::html::VornHTMLWrapper> wrapper_;
};

// A sink that records each call as one line (see vorn_test::RecordingSink):
// words without their text number, every entry answered with 1000.
using vorn_test::RecordingSink;

// Marks every real word whose text (stripped, lower-cased) is one of the
// given words.
class WordMarker : public VornHitMarker {
 public:
  explicit WordMarker(std::set<std::string> words) : words_(std::move(words)) {}
  void MarkSection(VornSection* section, const CVornFieldList&) override {
    for (VornWord* word = section->GetFirstWord(); word; word = section->GetNextWord(word)) {
      std::string text = word->GetStriptWord();
      for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (words_.count(text)) word->Mark();
    }
    // Words the page shows across inline tags, as the query tree marks them.
    section->MarkJoinedWords([this](const std::string& text) { return words_.count(text) > 0; });
  }
  void ResetMarking() override { ++resets_; }
  int Resets() const { return resets_; }

 private:
  std::set<std::string> words_;
  int resets_ = 0;
};

// Where the hit anchors of a highlighted page stand. An anchor is
// <A NAME="HLN<n>"/>, or <SPAN ID="HLN<n>"> ... </SPAN> around the run (the
// form inside a link); it is at its hit when the highlight start follows it
// at once (and, for the SPAN, its end follows the highlight end).
struct HitAnchors {
  int anchors = 0;
  int spans = 0;        // of them in the SPAN form
  int misplaced = 0;    // not followed by the highlight start, or numbered out of order
  int inLink = 0;       // an A element while a link of the page is open
  int unanchored = 0;   // highlight starts without an anchor right before them
  std::vector<std::string> hits;  // the text of each anchored run, in order
  std::string fault;    // the first fault, with the text around it

  bool AllAtTheirHits() const { return misplaced == 0 && inLink == 0 && unanchored == 0; }
};

inline HitAnchors FindHitAnchors(const std::string& page, const std::string& start, const std::string& end) {
  HitAnchors found;
  std::string lower = page;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto fault = [&](std::size_t at, const char* what) {
    if (!found.fault.empty()) return;
    const std::size_t from = at > 120 ? at - 120 : 0;
    found.fault = std::string(what) + ": ..." + page.substr(from, 240) + "...";
  };
  std::set<std::size_t> anchorEnds;
  bool linkOpen = false;
  for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    static const std::string kSpanOpen = "<SPAN ID=\"HLN", kAOpen = "<A NAME=\"HLN";
    const bool spanForm = page.compare(at, kSpanOpen.size(), kSpanOpen) == 0;
    const bool aForm = page.compare(at, kAOpen.size(), kAOpen) == 0;
    if (spanForm || aForm) {
      const std::size_t digits = at + (spanForm ? kSpanOpen : kAOpen).size();
      std::size_t after = digits;
      while (after < page.size() && page[after] >= '0' && page[after] <= '9') ++after;
      const std::string close = spanForm ? "\">" : "\"/>";
      if (after == digits || page.compare(after, close.size(), close) != 0) continue;  // not ours
      const std::size_t anchorEnd = after + close.size();
      ++found.anchors;
      if (spanForm) ++found.spans;
      if (std::stoi(page.substr(digits, after - digits)) != found.anchors) {
        ++found.misplaced;
        fault(at, "numbered out of order");
      } else if (page.compare(anchorEnd, start.size(), start) != 0) {
        ++found.misplaced;
        fault(at, "not at its hit");
      } else {
        const std::size_t word = anchorEnd + start.size();
        const std::size_t stop = page.find(end, word);
        found.hits.push_back(page.substr(word, stop == std::string::npos ? std::string::npos : stop - word));
        if (spanForm && (stop == std::string::npos || page.compare(stop + end.size(), 7, "</SPAN>") != 0)) {
          ++found.misplaced;
          fault(at, "a SPAN that does not end with its run");
        }
      }
      if (aForm && linkOpen) {
        ++found.inLink;
        fault(at, "an A element inside a link");
      }
      anchorEnds.insert(anchorEnd);
      continue;
    }
    if (lower.compare(at, 2, "<a") == 0 && at + 2 < lower.size() && (lower[at + 2] == '>' || std::isspace(static_cast<unsigned char>(lower[at + 2]))))
      linkOpen = true;
    else if (lower.compare(at, 3, "</a") == 0)
      linkOpen = false;
  }
  // A run that goes on across the page's tags inside one word ("eps<b>ilon")
  // ends before them and starts again after them, without a new anchor.
  auto continuesRun = [&](std::size_t at) {
    const std::size_t previous = at == 0 ? std::string::npos : page.rfind(end, at - 1);
    if (previous == std::string::npos) return false;
    for (std::size_t i = previous + end.size(); i < at;) {
      if (page[i] != '<') return false;
      const std::size_t close = page.find('>', i);
      if (close == std::string::npos || close >= at) return false;
      i = close + 1;
    }
    return true;
  };
  for (std::size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + start.size())) {
    if (anchorEnds.count(at) == 0 && !continuesRun(at)) {
      ++found.unanchored;
      fault(at, "a hit without its anchor");
    }
  }
  return found;
}

}  // namespace html_test
