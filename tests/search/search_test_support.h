#pragma once
// Helpers of the search library's tests: a host that hands out databases by
// number, and a builder that writes a small project (configuration, field
// definitions, textbase) from known documents with the textbase writers, so
// that every expectation comes from the inputs, not from the readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search/readers/database.h"
#include "search/readers/search_host.h"

namespace vorn::search::test {

// A temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Installs itself as the search host for its lifetime.
class TestHost : public CVornSearchHost {
 public:
  TestHost();
  ~TestHost() override;
  CVornDatabase* GetDatabase(int16_t number) override;
  int16_t GetCurrentDatabase() override { return m_current; }
  std::string NewTempFileName() override { return m_tempName; }

  // Keeps a database under a number (and gives it the number).
  void Add(int16_t number, CVornDatabase* db);
  void Remove(int16_t number);
  int16_t m_current = VORN_NO_DATABASE;
  std::string m_tempName;  // empty: the library names its files

 private:
  std::map<int16_t, CVornDatabase*> m_databases;
};

// Field flags of the test projects.
inline constexpr uint32_t kGeneral = 0x10000;
inline constexpr uint32_t kWildcardField = 0x2;
inline constexpr uint32_t kProximity = 0x4;
inline constexpr uint32_t kDictionary = 0x80;
inline constexpr uint32_t kIndexed = 0x100;

struct TestField {
  int number;
  std::string name;
  uint32_t rules;
};

// One item of a document's marker stream.
struct TestItem {
  enum Kind { Word, Sentence, Paragraph } kind = Word;
  std::string word;
  unsigned field = 0;
  bool noPosition = false;
};

struct TestDocument {
  std::string text;   // stored text
  std::string title;  // title line
  std::vector<TestItem> items;
  std::map<unsigned, std::string> sortKeys;  // sort field -> key
  std::string path;
  int fileType = 0;
};

struct TestProjectOptions {
  std::string name = "manual";
  bool scramble = false;
  // Documents are given these text numbers (ascending; empty = 1, 2, ...).
  std::vector<uint32_t> textNumbers;
};

// Writes the project into `folder`: "<name>.cfg", "<name>.ini" and the
// textbase under "<folder>/tbx".
class TestProject {
 public:
  TestProject(const std::string& folder, std::vector<TestField> fields, std::vector<TestDocument> documents,
              TestProjectOptions options = {});

  const std::string& CfgPath() const { return m_cfgPath; }
  const std::string& Root() const { return m_root; }
  const std::vector<TestDocument>& Documents() const { return m_documents; }
  const std::vector<uint32_t>& TextNumbers() const { return m_textNumbers; }
  // The code the indexer gave a word (bucket << 23 | number), 0 if none.
  uint32_t CodeOf(const std::string& word) const;
  // From the inputs: the texts of a word in a field (126: all fields in which
  // it takes a position), its positions in a text.
  std::vector<uint32_t> TextsOf(const std::string& word, unsigned field) const;
  std::vector<uint16_t> PositionsOf(const std::string& word, uint32_t text) const;
  // Every distinct (word, field) pair indexed.
  std::set<std::pair<std::string, unsigned>> IndexedPairs() const;

 private:
  void Build();
  std::vector<TestField> m_fields;
  std::vector<TestDocument> m_documents;
  TestProjectOptions m_options;
  std::vector<uint32_t> m_textNumbers;
  std::string m_folder, m_root, m_cfgPath;
  std::map<std::string, uint32_t> m_codes;
  // (word, field) -> texts; (word, text) -> positions
  std::map<std::pair<std::string, unsigned>, std::vector<uint32_t>> m_lists;
  std::map<std::pair<std::string, uint32_t>, std::vector<uint16_t>> m_positions;
};

// An opened database of a project, with its post-open steps run.
std::unique_ptr<CVornDatabase> OpenDatabase(const std::string& cfgPath);

// A word item / a break.
inline TestItem W(std::string word, unsigned field, bool noPosition = false) {
  return TestItem{TestItem::Word, std::move(word), field, noPosition};
}
inline TestItem Sentence() { return TestItem{TestItem::Sentence, {}, 0, false}; }
inline TestItem Paragraph() { return TestItem{TestItem::Paragraph, {}, 0, false}; }

// What the shared log holds for a project (empty when the process's log
// writes nowhere).
std::string LoggedFor(const std::string& project);

// Reads a whole file.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace vorn::search::test
