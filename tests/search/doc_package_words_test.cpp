// Words of real manuals that generators write against tags: each finds its
// page. Sphinx (the Python and Django manuals) writes every heading and API
// definition as "...Lock<a class="headerlink" href="#...">¶</a>", the word
// right before the link's tag; cppreference writes member lists as
// "<span class="t-lines"><span>path::begin</span><span>path::end</span></span>",
// each span a line of its own. Names written across spans (threading.Lock,
// models.ForeignKey) find the page that documents them. The pages are
// indexed through the indexer plug-in and the HTML handler, and searched
// through the search library.
//
// The manuals come from Debian's packages as scripts/fetch-doc-package.sh
// unpacks them into build/docpkg; a package not there is skipped with the
// reason (this test does not fetch).
#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/query/query_hits.h"
#include "search/query_textbase_util.h"
#include "support/project/field_layout.h"
#include "support/text/html_entities.h"

namespace vorn::search::test::doc_package_words {
namespace {

using namespace vorn::query_test;
namespace fs = std::filesystem;

bool IsAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The word a reader copies from the text that ends right before `at` (tags
// before it passed over): the last blank-separated run, entities decoded,
// punctuation at its edges taken off. Empty when there is none, or when the
// word holds a character a query would take as an operator.
std::string WordBefore(const std::string& html, std::size_t at) {
  while (at > 0 && html[at - 1] == '>') {
    const std::size_t open = html.rfind('<', at - 1);
    if (open == std::string::npos) return {};
    at = open;
  }
  const std::size_t tag = html.rfind('>', at == 0 ? 0 : at - 1);
  std::string text = html.substr(tag == std::string::npos ? 0 : tag + 1, at - (tag == std::string::npos ? 0 : tag + 1));
  static const CVornEntity entities;
  entities.DecodeAllEntities(text);
  std::size_t end = text.size();
  while (end > 0 && !IsAsciiAlnum(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsBlank(static_cast<unsigned char>(text[begin - 1]))) --begin;
  while (begin < end && !IsAsciiAlnum(static_cast<unsigned char>(text[begin]))) ++begin;
  const std::string word = text.substr(begin, end - begin);
  for (const char c : word) {
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != ':' && c != '-') return {};
  }
  if (word.size() > 61) return {};
  return word;
}

struct Package {
  const char* name;
  const char* pages;  // below build/docpkg/<name>
  // Names and the page (below `pages`) each must find.
  std::vector<std::pair<std::string, std::string>> names;
};

class DocPackageWordsTest : public TextbaseSuiteTest<1> {
 protected:
  // Indexes the package's pages (below `folder`, subfolders too); false,
  // with the reason, when the package is not unpacked.
  bool Index(const Package& package, std::string& reason) {
    m_folder = std::string(VORN_SOURCE_DIR) + "/build/docpkg/" + package.name + "/" + package.pages;
    if (!fs::is_directory(m_folder)) {
      reason = m_folder + " is missing (scripts/fetch-doc-package.sh " + package.name + ")";
      return false;
    }
    UseTestRegistry();
    s_dir = MakeTempFolder("doc-package-words");
    const std::string cfg = vorn_test::TestProject(s_dir, "DocPackageWords")
                                .IndexFolder(s_dir + "/index")
                                .CountDocumentTypes()
                                .DocumentType("HTML Files", "HTML", "")
                                .FieldTemplate("html.ftd")
                                .IndexerFiles()
                                .FileName("INIFile", "html.ini")
                                .FileName("IDXFile", "html.idx")
                                .TempFolder(s_dir + "/tmp")
                                .Documents("HTML Files", "*.html", {"D," + m_folder + ",S"})
                                .Write();
    CVornFileINI ini;
    AddGeneralSearchField(ini);
    AddSearchField(ini, "Title", {"*<title>"}, 0, 1, 0);
    AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_PROXIMITY | FIELDRULE_WILDCARD, 2, 0);
    ini.AddTitleItem(new VornTitleItem(1, 0));
    EXPECT_TRUE(ini.Save(s_dir + "/html.ini") && ini.SaveFTD(0, s_dir + "/html.ftd", 1));
    EXPECT_EQ(RunIndexer(cfg), 1) << ReadFile(s_dir + "/proj.log");
    s_db = query_test::OpenDatabase(cfg, 1).release();
    if (s_db == nullptr) {
      reason = "the textbase does not open";
      return false;
    }
    TextbaseSuiteTest::SetUp();
    for (uint32_t text = 1; text <= s_db->GetHighestTextNumber(); ++text) {
      std::string path;
      if (s_db->GetDocumentFileName(text, path)) m_paths[text] = path;
    }
    return true;
  }
  void SetUp() override {}
  void TearDown() override {
    TextbaseSuiteTest::TearDown();
    TearDownTestSuite();
  }

  std::set<uint32_t> Search(const std::string& word) {
    auto found = m_cache.find(word);
    if (found != m_cache.end()) return found->second;
    std::set<uint32_t> texts;
    if (auto tree = m_parser.Parse(word, 0, 1)) {
      tree->PrepareTerms();
      CVornResultList list(1);
      tree->GetResultList(list, CVornSearch::kKeepCached);
      for (uint32_t text : vorn::query_test::Texts(list)) texts.insert(text);
    }
    return m_cache[word] = texts;
  }

  // Every word the pattern's first group finds on a page finds that page;
  // the number of words tried. Misses are reported, at most 20 by name.
  std::size_t ExpectEveryWordFindsItsPage(const std::regex& pattern, bool before) {
    std::size_t tried = 0;
    std::vector<std::string> misses;
    for (const auto& [text, path] : m_paths) {
      const std::string html = ReadFile(path);
      std::set<std::string> words;
      for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::string word =
            before ? WordBefore(html, static_cast<std::size_t>(it->position(0))) : std::string((*it)[1]);
        if (!word.empty()) words.insert(word);
      }
      for (const std::string& word : words) {
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // (Query operators.)
        if (lower == "and" || lower == "or" || lower == "not" || lower == "near") continue;
        ++tried;
        if (!Search(word).count(text)) misses.push_back(word + " (" + fs::path(path).filename().string() + ")");
      }
    }
    std::string named;
    for (std::size_t i = 0; i < misses.size() && i < 20; ++i) named += "  " + misses[i] + "\n";
    EXPECT_TRUE(misses.empty()) << misses.size() << " of " << tried << " words miss their page:\n" << named;
    RecordProperty("words", static_cast<int>(tried));
    RecordProperty("pages", static_cast<int>(m_paths.size()));
    return tried;
  }

  CVornParseSearch m_parser;
  std::string m_folder;
  std::map<uint32_t, std::string> m_paths;
  std::map<std::string, std::set<uint32_t>> m_cache;
};

TEST_F(DocPackageWordsTest, SphinxHeadingAndDefinitionWordsFindTheirPages) {
  const Package packages[] = {
      {"python3.11-doc",
       "usr/share/doc/python3.11/html",
       {{"threading.Lock", "library/threading.html"},
        {"typing.Optional", "library/typing.html"},
        {"failfast", "library/unittest.html"},
        {"bpo-20188", "whatsnew/3.5.html"}}},
      {"python-django-doc",
       "usr/share/doc/python-django-doc/html",
       {{"MTV", "glossary.html"},
        {"models.ForeignKey", "ref/models/fields.html"},
        {"failfast", "topics/testing/overview.html"}}},
  };
  for (const Package& package : packages) {
    SCOPED_TRACE(package.name);
    std::string reason;
    if (!Index(package, reason)) {
      std::printf("Skipped %s: %s\n", package.name, reason.c_str());
      continue;
    }
    const std::size_t tried = ExpectEveryWordFindsItsPage(std::regex("<a class=\"headerlink\""), true);
    EXPECT_GT(tried, 1000u);
    // Names written across spans, as readers copy them, find the page
    // that documents them.
    for (const auto& [name, page] : package.names) {
      bool found = false;
      for (uint32_t text : Search(name)) found = found || m_paths[text].ends_with("/" + page);
      EXPECT_TRUE(found) << name << " does not find " << page;
    }
    TearDown();
    m_paths.clear();
    m_cache.clear();
  }
}

TEST_F(DocPackageWordsTest, EachLineOfACppreferenceMemberListFindsItsPage) {
  std::string reason;
  if (!Index({"cppreference-doc-en-html", "usr/share/cppreference/doc/html/en/cpp/filesystem", {}}, reason)) {
    GTEST_SKIP() << reason;
  }
  // The lines of "t-lines" spans, one word each.
  const std::size_t tried = ExpectEveryWordFindsItsPage(std::regex("<span>([A-Za-z_][A-Za-z0-9_:]*)</span></span>"), false);
  EXPECT_GT(tried, 100u);
  const std::set<uint32_t> end = Search("path::end");
  std::set<uint32_t> written;
  for (const auto& [text, path] : m_paths) {
    if (ReadFile(path).find("<span>path::end</span>") != std::string::npos) written.insert(text);
  }
  EXPECT_FALSE(written.empty());
  for (uint32_t text : written) EXPECT_TRUE(end.count(text)) << m_paths[text];
}

}  // namespace
}  // namespace vorn::search::test::doc_package_words
