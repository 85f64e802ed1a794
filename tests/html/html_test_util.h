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

#include "common/settings_env.h"
#include "common/temp_folder.h"
#include "support/highlight_wrapper.h"
#include "support/indexing_wrapper.h"
#include "support/sections.h"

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
class HTMLProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("vornhtml");
    ASSERT_FALSE(scratch_->Folder().empty());
    folder_ = scratch_->Folder();
    WriteProject();
  }
  void TearDown() override { scratch_.reset(); }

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

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Cfg() const { return Path("web.cfg"); }

  std::optional<vorn_test::ScratchSettings> scratch_;
  std::string folder_;
};

// A sink that records each call as one line:
//   "text N", "store N", "start N", "para", "sent",
//   "word W|field|flags(hex)|repeat", "title T", "bytes", "entry E",
//   "sort K", "msg L: M". The byte 0xA0 shows as '_', 0x13 as '^'.
class RecordingSink {
 public:
  RecordingSink() {
    sink_.m_context = this;
    sink_.m_message = [](void* c, const char* text, uint32_t level) {
      Self(c)->Add("msg " + std::to_string(level) + ": " + text);
    };
    sink_.m_newTextNumber = [](void* c, uint16_t) -> uint32_t {
      const uint32_t n = ++Self(c)->nextText_;
      Self(c)->Add("text " + std::to_string(n));
      return n;
    };
    sink_.m_textStart = [](void* c, uint32_t n) { Self(c)->Add("store " + std::to_string(n)); };
    sink_.m_fullListTextStart = [](void* c, uint32_t n) { Self(c)->Add("start " + std::to_string(n)); };
    sink_.m_word = [](void* c, const char* word, int field, uint32_t flags, uint32_t, int repeat) {
      std::ostringstream line;
      line << "word " << Show(word) << '|' << field << '|' << std::hex << flags << std::dec << '|' << repeat;
      Self(c)->Add(line.str());
    };
    sink_.m_title = [](void* c, const char* title, int length, uint32_t) {
      Self(c)->Add("title " + std::string(title, static_cast<std::size_t>(length)));
    };
    sink_.m_textBytes = [](void* c, const char* bytes, uint32_t length) {
      Self(c)->bytes_.assign(bytes, length);
      Self(c)->Add("bytes");
    };
    sink_.m_entry = [](void* c, const char* entry) -> uint32_t {
      Self(c)->Add(std::string("entry ") + entry);
      return 1000;
    };
    sink_.m_paragraphBreak = [](void* c) { Self(c)->Add("para"); };
    sink_.m_sentenceBreak = [](void* c) { Self(c)->Add("sent"); };
    sink_.m_sortKey = [](void* c, uint32_t, const char* keys) { Self(c)->Add("sort " + Show(keys)); };
  }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  VornIndexingWrapper* Sink() { return &sink_; }
  const std::vector<std::string>& Calls() const { return calls_; }
  // The calls of one kind ("word", "msg", ...).
  std::vector<std::string> Calls(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& call : calls_)
      if (call.compare(0, kind.size() + 1, kind + " ") == 0 || call == kind) found.push_back(call);
    return found;
  }
  const std::string& Bytes() const { return bytes_; }
  void Clear() { calls_.clear(); }

  static std::string Show(const char* text) {
    std::string shown;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
      if (*p == '\xA0')
        shown += '_';
      else if (*p == '\x13')
        shown += '^';
      else
        shown += *p;
    }
    return shown;
  }

 private:
  static RecordingSink* Self(void* context) { return static_cast<RecordingSink*>(context); }
  void Add(std::string call) { calls_.push_back(std::move(call)); }

  VornIndexingWrapper sink_;
  std::vector<std::string> calls_;
  std::string bytes_;
  uint32_t nextText_ = 0;
};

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
