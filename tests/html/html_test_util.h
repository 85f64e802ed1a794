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
#include <optional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/recording_sink.h"
#include "common/settings_test.h"
#include "common/temp_folder.h"
#include "common/test_project.h"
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
  }
  void ResetMarking() override { ++resets_; }
  int Resets() const { return resets_; }

 private:
  std::set<std::string> words_;
  int resets_ = 0;
};

}  // namespace html_test
