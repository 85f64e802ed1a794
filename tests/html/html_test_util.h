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
    WriteFile(Path("web.cfg"), "[General Definitions]\nIndexName=Web\nIndexFolder=" + folder_ +
                                   "\nIndexDynamic=" + (DynamicIndex() ? "1" : "0") +
                                   "\n\n[FileType1]\nName=HTML\nFTD=html.ftd\nFormat=HTML\n" + TypeOptions() +
                                   "\n[File Names]\nINIFile=web.ini\n");
    WriteFile(Path("web.ini"),
              "[FIELD0]\nNAME=General\n"
              "[FIELD1]\nNAME=Title\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD2]\nNAME=Body\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD3]\nNAME=Heading\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD4]\nNAME=Link\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD5]\nNAME=Alt\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD6]\nNAME=Tags\nFIELDRULES=TAG\n"
              "[FIELD7]\nNAME=Attrs\nFIELDRULES=ATTRIBUTE\n"
              "[Titles]\nMax. Length=60\nItems=1\n"
              "[Title Item 1]\nField=1\nMax. Length=0\n");
    WriteFile(Path("html.ftd"),
              "[Field1]\nTag Number=1\nTag Path 1=*<title>\n"
              "[Field2]\nTag Number=1\nTag Path 1=*<body>*\n"
              "[Field3]\nTag Number=1\nTag Path 1=*<h1>\n"
              "[Field4]\nAttribute Number=1\nAttribute Path 1=*<a>\nAttribute Name 1=href\n"
              "[Field5]\nAttribute Number=1\nAttribute Path 1=*<img>\nAttribute Name 1=alt\n");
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
