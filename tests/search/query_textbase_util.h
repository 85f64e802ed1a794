#pragma once
// Helpers of the query tests that search real textbases: a process-wide
// settings store with the plain-text and HTML handlers registered, a
// textbase built through the indexer plug-in, a fixture host that keeps the
// open databases, and a hit marker that records which words a highlighting
// run marked.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "common/test_project.h"
#include "platform/dynamic_library.h"
#include "search/readers/database.h"
#include "search/query/query_node.h"
#include "search/query/query_parser.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"
#include "support/util/registry.h"
#include "support/text/sections.h"

namespace vorn::query_test {

inline void WriteFile(const std::string& path, const std::string& text) {
  vorn_test::WriteFileMakingFolders(path, text);
}

using vorn_test::MakeTempFolder;
using vorn_test::ReadFile;

// The settings store of the test process: made once; the handler bindings
// are written again on every call, as other tests of the process may have
// changed them.
inline const std::string& UseTestRegistry() {
  // Never destroyed: the exit handler below still reads it.
  static const std::string* const dir = [] {
    const auto* folder = new std::string(MakeTempFolder("query-registry"));
    std::filesystem::create_directories(*folder + "/log");
    // The store and the logs go with the test process.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return folder;
  }();
  const std::string store = *dir + "/registry.reg";
  if (const char* current = std::getenv("VORN_REGISTRY"); current == nullptr || store != current) {
    ::setenv("VORN_REGISTRY", store.c_str(), 1);
  }
  SetVornValue("Orvex Info\\Log", "LogFilePath", *dir + "/log");
  SetVornValue("Orvex Info\\Log", "Level", uint32_t{1});
  SetVornValue("Divezov Uzoro\\PlainText", "Path", std::string(VORN_BIN_DIR) + "/libvorn_plaintext_handler.so");
  SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
  return *dir;
}

// DoIndexing of the indexer plug-in: 1 on success.
inline int RunIndexer(const std::string& cfgPath) {
  static platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libindex.so");
  auto* run = library.Function<int(const char*, uint32_t*)>("DoIndexing");
  if (run == nullptr) return -1;
  uint32_t lastUpdate = 0;
  return run(cfgPath.c_str(), &lastUpdate);
}

// Keeps the open databases of a test by number.
class FixtureHost : public search::CVornSearchHost {
 public:
  search::CVornDatabase* GetDatabase(int16_t number) override {
    const auto found = m_databases.find(number);
    return found != m_databases.end() ? found->second : nullptr;
  }
  int ChooseExpansions(search::CVornSearchWildcard* node) override {
    ++m_chooseCalls;
    (void)node;
    return m_choose;
  }
  std::map<int16_t, search::CVornDatabase*> m_databases;
  int m_choose = 1;
  int m_chooseCalls = 0;
};

// Opens a textbase as the server does; null (with the reason in a failed
// expectation) when it cannot be opened.
inline std::unique_ptr<search::CVornDatabase> OpenDatabase(const std::string& cfgPath, int16_t number) {
  auto db = std::make_unique<search::CVornDatabase>(cfgPath, 1);
  if (db->IsFailed()) {
    ADD_FAILURE() << "cannot open the textbase of " << cfgPath;
    return nullptr;
  }
  db->SetDatabaseNumber(number);
  db->OpenTreeNosFile();
  db->OpenHeaderFile();
  db->OpenDocumentList();
  db->LoadTalkingHeads();
  return db;
}

// A project of plain-text documents (type "Text", "*.txt", in <dir>/docs
// and its subfolders) with its files in `dir`, its textbase in <dir>/index
// and its field template text.ftd: the caller adds the fields and writes it.
inline vorn_test::TestProject PlainTextProject(const std::string& dir, const std::string& indexName) {
  return vorn_test::TestProject(dir, indexName)
      .IndexFolder(dir + "/index")
      .CountDocumentTypes()
      .DocumentType("Text", "PlainText")
      .FieldTemplate("text.ftd")
      .IndexerFiles()
      .TempFolder(dir + "/tmp")
      .Documents("Text", "*.txt", {"D," + dir + "/docs,S"});
}

// A suite over one textbase: the suite's SetUpTestSuite opens it into s_db
// (its files in s_dir), and each test finds it under database number Slot
// through the fixture host. After the suite the textbase is closed and its
// folder removed.
template <int16_t Slot>
class TextbaseSuiteTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete s_db;
    s_db = nullptr;
    if (!s_dir.empty()) std::filesystem::remove_all(s_dir);
  }
  void SetUp() override {
    ASSERT_NE(s_db, nullptr);
    m_host.m_databases[Slot] = s_db;
    search::SetVornSearchHost(&m_host);
  }
  void TearDown() override { search::SetVornSearchHost(nullptr); }

  static inline std::string s_dir;
  static inline search::CVornDatabase* s_db = nullptr;
  FixtureHost m_host;
};

// The document name (file name without folder) of every text.
inline std::map<uint32_t, std::string> DocumentNames(search::CVornDatabase& db) {
  std::map<uint32_t, std::string> names;
  for (uint32_t text = 1; text <= db.GetHighestTextNumber(); ++text) {
    std::string path;
    if (db.GetDocumentFileName(text, path)) names[text] = std::filesystem::path(path).filename().string();
  }
  return names;
}

// The text number of the document named `name` (as DocumentNames gives it);
// 0 when none is.
inline uint32_t TextNamed(const std::map<uint32_t, std::string>& names, const std::string& name) {
  for (const auto& [text, doc] : names) {
    if (doc == name) return text;
  }
  return 0;
}

// The text numbers of a result list, in ascending order.
inline std::vector<uint32_t> Texts(const search::CVornResultList& list) {
  std::vector<uint32_t> texts;
  for (int32_t t = list.First(); t >= 0; t = list.Next(static_cast<uint32_t>(t))) texts.push_back(static_cast<uint32_t>(t));
  return texts;
}

// The documents of a list by name without extension (names as DocumentNames
// gives them), sorted and joined by blanks.
inline std::string JoinedNames(const search::CVornResultList& list, const std::map<uint32_t, std::string>& names) {
  std::vector<std::string> found;
  for (uint32_t text : Texts(list)) {
    const auto name = names.find(text);
    found.push_back(name != names.end() ? name->second.substr(0, name->second.find('.')) : "?");
  }
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const std::string& name : found) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// The documents a query for `field` finds in database `db`, as JoinedNames
// gives them; "error N" when it does not parse.
inline std::string SearchNames(search::CVornParseSearch& parser, const std::string& query, int field, int16_t db,
                               const std::map<uint32_t, std::string>& names) {
  auto tree = parser.Parse(query, field, db);
  if (!tree) return "error " + std::to_string(parser.GetError());
  tree->PrepareTerms();
  search::CVornResultList list(db);
  tree->GetResultList(list, search::CVornSearch::kKeepCached);
  return JoinedNames(list, names);
}

// Records the document word numbers of the words that a highlighting run
// marked: it holds every section it sees until the run ends, then reads the
// marks (a proximity node may mark an earlier section after a later one).
class MarkRecorder : public VornHitMarker {
 public:
  explicit MarkRecorder(VornHitMarker& query) : m_query(query) {}
  ~MarkRecorder() override { Release(); }

  void MarkSection(VornSection* section, const CVornFieldList& fields) override {
    section->Lock();
    m_sections.push_back(section);
    m_query.MarkSection(section, fields);
  }
  void ResetMarking() override {
    m_query.ResetMarking();
    for (VornSection* section : m_sections) {
      for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
        if (word->IsMarked()) m_marked.insert(section->GetWordNumber(word));
      }
    }
    Release();
  }
  const std::set<int>& Marked() const { return m_marked; }

 private:
  void Release() {
    std::vector<VornSection*> sections;
    sections.swap(m_sections);
    for (VornSection* section : sections) section->UnLock();
  }
  VornHitMarker& m_query;
  std::vector<VornSection*> m_sections;
  std::set<int> m_marked;
};

}  // namespace vorn::query_test
