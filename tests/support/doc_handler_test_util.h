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

#include "common/settings_env.h"
#include "common/temp_folder.h"
#include "support/indexing_wrapper.h"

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
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("dochandler");
    ASSERT_FALSE(scratch_->Folder().empty());
    folder_ = scratch_->Folder();
    WriteProject();
  }
  void TearDown() override { scratch_.reset(); }

  virtual std::string TypeOptions() const { return ""; }
  virtual bool DynamicIndex() const { return false; }

  void WriteProject() {
    WriteFile(Path("proj.cfg"),
              "[General Definitions]\nIndexName=Proj\nIndexFolder=" + folder_ + "\nIndexDynamic=" +
                  (DynamicIndex() ? "1" : "0") +
                  "\n\n[FileType1]\nName=Text\nFTD=text.ftd\nFormat=PlainText\n" + TypeOptions() +
                  "\n[FileType2]\nName=NoFtd\nFormat=PlainText\n"
                  "\n[FileType3]\nName=EmptyFtd\nFTD=\nFormat=PlainText\n"
                  "\n[File Names]\nINIFile=proj.ini\n");
    WriteFile(Path("proj.ini"),
              "[General]\nMaxAltSortKeySize=8\n"
              "[FIELD0]\nNAME=General\n"
              "[FIELD1]\nNAME=Title\nFIELDRULES=EXPRESSIONS\n"
              "[FIELD2]\nNAME=Body\nFIELDRULES=EXPRESSIONS,BREAKWORDS\n"
              "[FIELD3]\nNAME=Year\nFIELDRULES=NUMFIELD,AltSort\n"
              "[FIELD4]\nNAME=Author\nFIELDRULES=EXPRESSIONS,AltSort\n"
              "[FIELD5]\nNAME=Keywords\nFIELDRULES=Entry\n"
              "[FIELD6]\nNAME=Code\nFIELDRULES=EXPRESSIONS,NOINDEX\n"
              "[FIELD7]\nNAME=Secret\nFIELDRULES=NOTEXT\n"
              "[Titles]\nMax. Length=40\nItems=1\n"
              "[Title Item 1]\nField=1\nMax. Length=0\n");
    WriteFile(Path("text.ftd"),
              "[Field1]\nTag Number=2\nTag Path 1=<text><title>\nTag Path 2=<text><both>\n"
              "[Field2]\nTag Number=2\nTag Path 1=<text><body>\nTag Path 2=<text><both>\n"
              "[Field3]\nTag Number=1\nTag Path 1=<text><year>\n"
              "[Field4]\nTag Number=1\nTag Path 1=<text><author>\n"
              "[Field5]\nTag Number=1\nTag Path 1=<text><keywords>\n"
              "[Field6]\nTag Number=1\nTag Path 1=<text><code>\n"
              "[Field7]\nTag Number=1\nTag Path 1=<text><secret>\n");
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Cfg() const { return Path("proj.cfg"); }

  std::optional<vorn_test::ScratchSettings> scratch_;
  std::string folder_;
};

// A sink that records each call as one line:
//   "text N" (new text number), "store N", "start N", "para", "sent",
//   "word W|field|flags(hex)|text|repeat", "title T", "bytes B",
//   "entry E" (answered with 1000, 1001, ...), "sort K", "msg L: M".
// In words and keys the bytes 0xA0 show as '_' and 0x13 as '^'.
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
    sink_.m_word = [](void* c, const char* word, int field, uint32_t flags, uint32_t text, int repeat) {
      std::ostringstream line;
      line << "word " << Show(word) << '|' << field << '|' << std::hex << flags << std::dec << '|' << text << '|'
           << repeat;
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
      return Self(c)->nextEntry_++;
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
    for (const std::string& call : calls_) {
      if (call.compare(0, kind.size() + 1, kind + " ") == 0 || call == kind) found.push_back(call);
    }
    return found;
  }
  const std::string& Bytes() const { return bytes_; }
  void Clear() { calls_.clear(); }

  static std::string Show(const char* text) {
    std::string shown;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
      if (*p == '\xA0') {
        shown += '_';
      } else if (*p == '\x13') {
        shown += '^';
      } else {
        shown += *p;
      }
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
  uint32_t nextEntry_ = 1000;
};

}  // namespace doc_handler_test
