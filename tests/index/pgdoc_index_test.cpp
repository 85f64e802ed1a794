// DoIndexing over a real documentation set, the PostgreSQL manual, through
// the HTML handler plug-in: a complete textbase, and the same bytes when
// the same input is indexed again.
//
// The folder comes from VORN_PGDOC_DIR, else from the cache that
// scripts/fetch-pgdoc.sh fills (fetching it when missing); without either
// the test is skipped with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/pgdoc.h"
#include "format/file_table.h"
#include "index/textbase/text_list.h"
#include "index/textbase/textbase_files.h"
#include "indexer_test_util.h"
#include "support/project/field_layout.h"
#include "support/text/language_pack.h"

namespace {

using indexer_test::IndexerProject;
using indexer_test::ReadFile;
using indexer_test::U32;
namespace fs = std::filesystem;

class PostgreSQLManualIndexTest : public IndexerProject {
 protected:
  void SetUp() override {
    IndexerProject::SetUp();
    std::string reason;
    m_manual = vorn_test::FindPgdoc(reason);
    if (m_manual.empty()) GTEST_SKIP() << "Skipped: " << reason;
    // The standard HTML layout: "All Fields", Title and Body, each with
    // EXPRESSIONS, Title and Body routed to the general field.
    vorn_test::TestProject(m_dir, m_name)
        .IndexFolder(IndexFolder())
        .CountDocumentTypes()
        .DocumentType("HTML Files", "HTML")
        .FieldTemplate("html.ftd")
        .IndexerFiles()
        .FileName("INIFile", "html.ini")
        .FileName("IDXFile", "html.idx")
        .TempFolder(Path("tmp"))
        .Documents("HTML Files", "*.html", {"D," + m_manual})
        .Write();
    ASSERT_TRUE(WriteStandardFieldFiles(Path("html.ini"), Path("html.ftd")));
    for (const auto& entry : fs::directory_iterator(m_manual)) {
      if (entry.path().extension() == ".html") ++m_pages;
    }
  }

  std::string m_manual;
  uint32_t m_pages = 0;
};

TEST_F(PostgreSQLManualIndexTest, IndexesEveryPageAndAgainToTheSameBytes) {
  ASSERT_EQ(RunPlugin(), 1) << SharedLog();
  const std::string textno = ReadFile(IndexFile("PRELOAD/TEXTNO.TBX"));
  EXPECT_GT(m_pages, 1000u);
  EXPECT_EQ(U32(textno, 4), m_pages);
  EXPECT_EQ(ProjectLog().find("Error parsing file"), std::string::npos);
  // The manual fits the word store whole.
  const std::string log = ProjectLog();
  const size_t full = log.find("Overflow");
  EXPECT_EQ(full, std::string::npos) << log.substr(full == std::string::npos ? 0 : full, 600);

  // A word of nearly every page, found as the search library finds it.
  std::string word = "postgresql";
  VornLangPack::GetDefault()->ToIndex(word);
  const uint32_t code = indexer_test::FindWordCode(IndexFolder(), word, 0);
  ASSERT_NE(code, 0u);
  vorn::textbase::TextbaseFiles files;
  files.SetRoot(IndexFolder());
  vorn::textbase::TextListScanner scanner(files, vorn::format::FileCode(vorn::format::kRowWordText));
  ASSERT_TRUE(scanner.Open());
  vorn::textbase::TextListRecord record;
  uint32_t texts = 0;
  while (scanner.Next(record)) {
    if (record.key == vorn::textbase::WithField(code, 0)) texts += record.count;
  }
  EXPECT_GT(texts, m_pages / 2);

  const indexer_test::Snapshot first = indexer_test::TakeSnapshot(IndexFolder());
  ASSERT_EQ(RunPlugin(), 1) << SharedLog();
  EXPECT_TRUE(indexer_test::TakeSnapshot(IndexFolder()) == first);
}

}  // namespace
