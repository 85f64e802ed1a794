#pragma once
// Helpers of the document-handler tests: a scratch project with field
// definitions and a file-type definition for plain text, its own settings
// store, and a sink that records every call an index parser makes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/recording_sink.h"
#include "common/settings_test.h"
#include "common/temp_folder.h"
#include "common/test_project.h"
#include "interfaces/indexing_wrapper.h"

namespace doc_handler_test {

using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Field rules of the scratch project (see ProjectTest::WriteProject).
inline constexpr uint32_t kTitleFlags = 0x100;      // EXPRESSIONS
inline constexpr uint32_t kBodyFlags = 0x140;       // EXPRESSIONS,BREAKWORDS
inline constexpr uint32_t kYearFlags = 0x100008;    // NUMFIELD,AltSort
inline constexpr uint32_t kAuthorFlags = 0x100100;  // EXPRESSIONS,AltSort
inline constexpr uint32_t kKeywordsFlags = 0x800000;  // Entry
inline constexpr uint32_t kCodeFlags = 0x120;       // EXPRESSIONS,NOINDEX

// A scratch folder with a settings store (VORN_REGISTRY) and a project:
//   proj.cfg   file type 0 "Text" (text.ftd), 1 without "FTD", 2 with an
//              empty "FTD"; the document type section of type 0 takes
//              extra keys from TypeOptions()
//   proj.ini   fields 1 Title, 2 Body, 3 Year, 4 Author, 5 Keywords, 6 Code,
//              7 Secret; a title of field 1; MaxAltSortKeySize 8
//   text.ftd   field n takes the paragraphs under "[name]" (tag path
//              "<text><name>"); "[both]" feeds Title and Body
class ProjectTest : public vorn_test::ScratchSettingsTest {
 protected:
  ProjectTest() : ScratchSettingsTest("dochandler") {}
  void SetUp() override {
    ScratchSettingsTest::SetUp();
    if (HasFatalFailure()) return;
    WriteProject();
  }

  virtual std::string TypeOptions() const { return ""; }
  virtual bool DynamicIndex() const { return false; }

  void WriteProject() {
    vorn_test::TestProject(folder_, "Proj")
        .IndexFolder(folder_)
        .Dynamic(DynamicIndex())
        .DocumentType("Text", "PlainText", TypeOptions())
        .FieldTemplate("text.ftd")
        .DocumentTypeWithTemplate("NoFtd", vorn_test::TestProject::kNoTemplate, "PlainText")
        .DocumentTypeWithTemplate("EmptyFtd", "", "PlainText")
        .FieldsKey("MaxAltSortKeySize", "8")
        .Field(0, "General")
        .Field(1, "Title", "EXPRESSIONS", {"<text><title>", "<text><both>"})
        .Field(2, "Body", "EXPRESSIONS,BREAKWORDS", {"<text><body>", "<text><both>"})
        .Field(3, "Year", "NUMFIELD,AltSort", {"<text><year>"})
        .Field(4, "Author", "EXPRESSIONS,AltSort", {"<text><author>"})
        .Field(5, "Keywords", "Entry", {"<text><keywords>"})
        .Field(6, "Code", "EXPRESSIONS,NOINDEX", {"<text><code>"})
        .Field(7, "Secret", "NOTEXT", {"<text><secret>"})
        .Title(1, 40)
        .Write();
  }

  std::string Cfg() const { return Path("proj.cfg"); }
};

// A sink that records each call as one line (see vorn_test::RecordingSink),
// words with their text number ("word W|field|flags(hex)|text|repeat"),
// entries answered with 1000, 1001, ...
class RecordingSink : public vorn_test::RecordingSink {
 public:
  RecordingSink() : vorn_test::RecordingSink(WordText::kShown, Entries::kCounted) {}
};

}  // namespace doc_handler_test
