// Every page of a real documentation set (the PostgreSQL manual) parses for
// indexing and for highlighting.
//
// The folder comes from VORN_PGDOC_DIR, else from the cache that
// scripts/fetch-pgdoc.sh fills (fetching it when missing); without either
// the test is skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/pgdoc.h"
#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"

using vorn::html::VornHTMLWrapper;

namespace {

using html_test::HTMLProjectTest;
using html_test::RecordingSink;
using html_test::WordMarker;

namespace fs = std::filesystem;

std::vector<std::string> Pages(const std::string& folder) {
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".html") pages.push_back(entry.path().string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string FromHtml(const std::string& text) {
  const std::size_t at = text.find("<html");
  return at == std::string::npos ? text : text.substr(at);
}

std::string Normalized(std::string text) {
  for (std::size_t at = 0; (at = text.find(" />", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

class PostgreSQLManualTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    std::string reason;
    folder_pages_ = vorn_test::FindPgdoc(reason);
    if (folder_pages_.empty()) GTEST_SKIP() << "Skipped: " << reason;
    pages_ = Pages(folder_pages_);
    ASSERT_GT(pages_.size(), 1000u);
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
  }
  void TearDown() override {
    wrapper_.reset();
    HTMLProjectTest::TearDown();
  }

  std::string folder_pages_;
  std::vector<std::string> pages_;
  std::unique_ptr<VornHTMLWrapper> wrapper_;
};

TEST_F(PostgreSQLManualTest, EveryPageIndexes) {
  VornParseFile* parser = wrapper_->GetIndexingParser();
  RecordingSink sink;
  parser->SetIndexingWrapper(sink.Sink());
  std::size_t words = 0;
  for (const std::string& page : pages_) {
    sink.Clear();
    ASSERT_EQ(parser->ParseFile(page), 1) << page;
    EXPECT_TRUE(sink.Calls("msg").empty()) << page << ": " << sink.Calls("msg").front();
    EXPECT_EQ(sink.Calls("title").size(), 1u) << page;
    words += sink.Calls("word").size();
    // The stored text is the page again from "<html" on, but for the
    // blank before "/>" (tags are written back in their own form).
    EXPECT_EQ(FromHtml(sink.Bytes()), Normalized(FromHtml(html_test::ReadFile(page)))) << page;
  }
  EXPECT_GT(words, 1000000u);
  wrapper_->FreeIndexingParser(parser);
}

TEST_F(PostgreSQLManualTest, EveryPageHighlights) {
  VornParseFile* parser = wrapper_->GetHighlightParser();
  WordMarker marker({"postgresql", "select", "table", "the"});
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  request.SetURL("http://localhost/docs/");
  parser->SetHighlightWrapper(&request);
  int highlights = 0;
  for (const std::string& page : pages_) {
    ASSERT_EQ(parser->ParseFile(page), 1) << page;
    const std::string out = parser->GetOutput()->GetOutputBuffer();
    EXPECT_NE(out.find("<FORM NAME=\"documentform\">"), std::string::npos) << page;
    highlights += request.GetHighlightNumber();
  }
  EXPECT_GT(highlights, 10000);
  wrapper_->FreeHighlightParser(parser);
}

// Every hit anchor of every page highlighted for "create" stands right
// before its hit, inside the link where the hit is in one (the list of
// commands has a link for nearly every hit).
TEST_F(PostgreSQLManualTest, EveryHitAnchorStandsAtItsHit) {
  VornParseFile* parser = wrapper_->GetHighlightParser();
  WordMarker marker({"create"});
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  request.SetURL("http://localhost/docs/");
  parser->SetHighlightWrapper(&request);
  int anchors = 0, spans = 0, pages = 0, wrong = 0;
  for (const std::string& page : pages_) {
    ASSERT_EQ(parser->ParseFile(page), 1) << page;
    const std::string out = parser->GetOutput()->GetOutputBuffer();
    const html_test::HitAnchors found = html_test::FindHitAnchors(out, "<FONT COLOR=\"RED\">", "</FONT>");
    if (found.anchors == 0) continue;
    ++pages;
    anchors += found.anchors;
    spans += found.spans;
    wrong += found.misplaced + found.inLink + found.unanchored;
    EXPECT_TRUE(found.AllAtTheirHits()) << page << ": " << found.fault;
    EXPECT_EQ(request.GetHighlightNumber(), found.anchors) << page;
    if (fs::path(page).filename() == "sql-commands.html") {
      EXPECT_GE(found.anchors, 44);
      EXPECT_GE(found.spans, 42);
    }
  }
  std::printf("create: %d anchors on %d pages, %d of them in links, %d not at their hit\n", anchors, pages, spans,
              wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(pages, 100);
  EXPECT_GT(spans, 500);
  wrapper_->FreeHighlightParser(parser);
}

}  // namespace
