#pragma once
// Helpers of the indexer tests: one settings store for the whole test
// process (the shared log is made once per process, so its folder and level
// must be set before anything logs), the plain-text handler registered for
// the format "PlainText" and the HTML handler for "HTML", and a scratch
// project per test:
//
//   <dir>/proj.cfg   IndexName = the test's name, IndexFolder <dir>/index,
//                    TempFolder <dir>/tmp, one document type "Text"
//                    (PlainText, text.ftd), options per test
//   <dir>/proj.ini   0 "All Fields", 1 Title, 2 Body (proximity), 3 Year
//                    (numeric, sort), 4 Date (date), 5 Author (sort,
//                    dictionary), 6 Skip (not indexed); searchable fields
//                    carry EXPRESSIONS and INDEX=0, "All Fields" EXPRESSIONS
//   <dir>/text.ftd   field n takes the paragraphs under "[name]"
//   <dir>/proj.idx   every *.txt under <dir>/docs
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "common/test_project.h"
#include "format/little_endian.h"
#include "index/textbase/word_tree.h"
#include "interfaces/indexer.h"
#include "support/project/textbase_install.h"
#include "platform/dynamic_library.h"
#include "support/util/registry.h"

namespace indexer_test {

inline void WriteFile(const std::string& path, const std::string& text) {
  vorn_test::WriteFileMakingFolders(path, text);
}

using vorn_test::MakeTempFolder;
using vorn_test::ReadFile;

// The process's settings store and log folder (made on first call, removed
// when the process ends).
inline const std::string& SharedLogFolder() {
  static std::string registry_folder;
  static const std::string folder = [] {
    const std::string dir = MakeTempFolder("indexer-registry");
    registry_folder = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(registry_folder, ignored);
    });
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    std::filesystem::create_directories(dir + "/log");
    SetVornValue("Orvex Info\\Log", "LogFilePath", dir + "/log");
    SetVornValue("Orvex Info\\Log", "Level", uint32_t{1});
    SetVornValue("Divezov Uzoro\\PlainText", "Path", std::string(VORN_BIN_DIR) + "/libvorn_plaintext_handler.so");
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
    return dir + "/log";
  }();
  return folder;
}

// DoIndexing of the plug-in, loaded once per process.
inline VornDoIndexingFn PluginDoIndexing() {
  static vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libindex.so");
  return library.Function<int(const char*, uint32_t*)>("DoIndexing");
}

struct ProjectOptions {
  bool encrypted = false;
  bool replaceLater = false;
  bool dynamic = false;
  bool writeIdx = true;
  std::string tempFolder = "tmp";     // relative to the project folder; "" for none
  std::string indexFolder = "index";  // relative to the project folder; "" for none
};

// Every textbase file of a root with its bytes.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot TakeSnapshot(const std::string& root) {
  Snapshot files;
  for (const std::string& rel : vorn::project::ListTextbaseFiles(root)) files[rel] = ReadFile(root + "/" + rel);
  return files;
}

class IndexerProject : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedLogFolder();
    m_dir = MakeTempFolder("indexer");
    ASSERT_FALSE(m_dir.empty());
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : m_name) {
      if (c == '/') c = '_';
    }
    std::filesystem::remove(SharedLogPath());
    WriteProject();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // The project of the options, without its index request.
  vorn_test::TestProject Project(const ProjectOptions& options = {}) const {
    return vorn_test::TestProject(m_dir, m_name)
        .IndexFolder(options.indexFolder.empty() ? "" : Path(options.indexFolder))
        .Dynamic(options.dynamic)
        .CountDocumentTypes()
        .DocumentType("Text", "PlainText")
        .FieldTemplate("text.ftd")
        .IndexerFiles()
        .FileName("FINFile", "proj.fin")
        .TempFolder(options.tempFolder.empty() ? "" : Path(options.tempFolder))
        .Set("Schedule", "Encrypted", options.encrypted ? "1" : "0")
        .Set("Schedule", "ReplaceLater", options.replaceLater ? "1" : "0")
        .FieldsKey("MaxAltSortKeySize", "8")
        .Field(0, "All Fields", "EXPRESSIONS")
        .Field(1, "Title", "EXPRESSIONS", {"<text><title>"}, "INDEX=0\n")
        .Field(2, "Body", "PROXIMITY,EXPRESSIONS,WILDCARD", {"<text><body>"}, "INDEX=0\n")
        .Field(3, "Year", "NUMFIELD,EXPRESSIONS,AltSort", {"<text><year>"})
        .Field(4, "Date", "DATE,EXPRESSIONS", {"<text><date>"})
        .Field(5, "Author", "EXPRESSIONS,AltSort,DICTIONARY", {"<text><author>"}, "INDEX=0\n")
        .Field(6, "Skip", "EXPRESSIONS,NOINDEX", {"<text><skip>"})
        .Title(1, 60);
  }
  void WriteProject(const ProjectOptions& options = {}) {
    vorn_test::TestProject project = Project(options);
    if (options.writeIdx) {
      project.Documents("Text", "*.txt", {"D," + Path("docs") + ",S"});
    } else {
      std::filesystem::remove(Path("proj.idx"));
    }
    project.Write();
  }

  // A document "<title>, <body>, <year>, <date>, <author>" in plain-text form.
  void WriteDoc(const std::string& name, const std::string& title, const std::string& body,
                const std::string& year = "", const std::string& date = "", const std::string& author = "") {
    std::string text = "[title]\n" + title + "\n\n[body]\n" + body + "\n";
    if (!year.empty()) text += "\n[year]\n" + year + "\n";
    if (!date.empty()) text += "\n[date]\n" + date + "\n";
    if (!author.empty()) text += "\n[author]\n" + author + "\n";
    WriteFile(Path("docs/" + name), text);
  }

  // Three small documents.
  void WriteStandardDocs() {
    WriteDoc("a.txt", "Alpha report", "The quick brown fox jumps.\n\nThe fox sleeps.", "1999", "2024-12-05", "Smith");
    WriteDoc("b.txt", "Beta notes", "A lazy dog and a brown cat.", "42", "5 Dec 2024", "Jones");
    WriteDoc("c.txt", "Gamma", "Nothing about animals here.", "42", "", "Adams");
  }

  int RunPlugin(uint32_t* last_update = nullptr) {
    VornDoIndexingFn run = PluginDoIndexing();
    EXPECT_NE(run, nullptr);
    return run ? run(Cfg().c_str(), last_update) : -1;
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  std::string Cfg() const { return Path("proj.cfg"); }
  std::string IndexFolder() const { return Path("index"); }
  std::string IndexFile(const std::string& rel) const { return IndexFolder() + "/" + rel; }
  std::string ProjectLog() const { return ReadFile(Path("proj.log")); }
  std::string SharedLogPath() const { return SharedLogFolder() + "/" + m_name + ".txt"; }
  std::string SharedLog() const { return ReadFile(SharedLogPath()); }
  std::string ConfigText() const { return ReadFile(Cfg()); }

  std::string m_dir;
  std::string m_name;
};

// ---- Reading a textbase the way the search library does -----------------------

inline uint32_t U32(const std::string& bytes, size_t at) {
  return at + 4 <= bytes.size() ? vorn::format::GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at) : 0;
}
inline uint16_t U16(const std::string& bytes, size_t at) {
  return at + 2 <= bytes.size() ? vorn::format::GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + at) : 0;
}

// The code of a word, found through TABLES, WORDS and TREENOS as the search
// library finds it (section 0 first: words of the `table_fields` table
// fields; then section 1); 0 when absent.
inline uint32_t FindWordCode(const std::string& root, const std::string& word, unsigned table_fields) {
  const std::string tables = ReadFile(root + "/INDEX/TABLES.TBX");
  const std::string words = ReadFile(root + "/INDEX/WORDS.TBX");
  const std::string treenos = ReadFile(root + "/INDEX/TREENOS.TBX");
  if (tables.size() < 2 || word.empty() || word.size() > 61) return 0;
  const unsigned lo = static_cast<uint8_t>(tables[0]);
  const unsigned hi = static_cast<uint8_t>(tables[1]);
  const size_t row_entries = hi - lo + 2;
  auto row = [&](unsigned index) { return 2 + 4 * row_entries * index; };
  for (unsigned section = 0; section < 2; ++section) {
    if (section == 0 && word.size() > 20) continue;
    const unsigned index = (section == 0 ? 0 : 20) + static_cast<unsigned>(word.size()) - 1;
    const uint32_t start = U32(tables, row(index));
    if (start == 0xFFFFFFFFu) continue;
    uint32_t end = static_cast<uint32_t>(words.size());
    for (unsigned next = index + 1; next < 81; ++next) {
      if (const uint32_t s = U32(tables, row(next)); s != 0xFFFFFFFFu) {
        end = s;
        break;
      }
    }
    const uint32_t numbers = U32(tables, row(index) + 4 * (row_entries - 1));
    const size_t per_block = section == 0 ? 16376 / (8 * word.size() + table_fields) : 2048 / word.size();
    for (size_t i = 0;; ++i) {
      const size_t at = start + (i / per_block) * 2048 + (i % per_block) * word.size();
      if (at + word.size() > end || words[at] == '\0') break;
      if (words.compare(at, word.size(), word) == 0) {
        return vorn::textbase::WordBucket(word) << 23 | U16(treenos, numbers + 2 * i);
      }
    }
  }
  return 0;
}

}  // namespace indexer_test
