#pragma once
// Helpers of the answer-page tests: a small project of HTML pages indexed
// by the real indexer and HTML handler plug-ins, opened as the server opens
// it and kept under a database number by a search host, and the searches
// and contexts the page classes are built from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "platform/dynamic_library.h"
#include "search/readers/database.h"
#include "search/query/query_node.h"
#include "search/query/query_parser.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"
#include "server/pages/answer_context.h"
#include "server/pages/document_page.h"
#include "server/pages/result_page.h"
#include "server_test_util.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/html_type_options.h"
#include "support/project/index_request.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"

namespace pages_test {

using server_test::ReadFile;
using server_test::WriteFile;

inline constexpr int16_t kSlot = 7;
inline constexpr int kAllFields = 0, kTitleField = 1, kBodyField = 2, kHeadingField = 3;

// The field-definition file's time, fixed so that saved result lists (which
// carry it) have the same bytes in every run.
inline constexpr std::time_t kFieldDefinitionTime = 1700000000;

// Keeps the open databases of a test by number.
class PagesHost : public vorn::search::CVornSearchHost {
 public:
  vorn::search::CVornDatabase* GetDatabase(int16_t number) override {
    const auto found = m_databases.find(number);
    return found != m_databases.end() ? found->second : nullptr;
  }
  std::map<int16_t, vorn::search::CVornDatabase*> m_databases;
};

struct PageDoc {
  std::string file;
  std::string title;    // HTML
  std::string heading;  // HTML; the second title column
  std::string body;     // HTML
};

// The documents of the pages project. Text numbers follow the file names:
// a.html is text 1, and so on.
inline const std::vector<PageDoc>& PageDocs() {
  static const std::vector<PageDoc> docs = {
      {"a.html", "Alpha report", "Intro", "The quick brown fox jumps over the lazy dog. The fox sleeps in the den."},
      {"b.html", "Beta &amp; notes", "Cats", "A lazy cat and a brown cow &amp; a tiny &lt;mouse&gt;."},
      {"c.html", "Gamma", "Nothing", "Nothing about animals here. Colour and color differ."},
      {"d.html", "Delta", "Chase", "The dog chased the brown fox. Then the fox ran away from the dog."},
      {"e.html", "Epsilon", "More", "Brown bears and brown leaves in a brown autumn."},
      {"f.html", "", "", "A page without a title about the fox."},
  };
  return docs;
}

// The project: "All Fields" (0), Title (1, dictionary), Body (2), Heading
// (3); all searchable and open to wildcards; the title is Title + "@" +
// Heading. The documents are PageDocs() unless given; the language is the
// project's (the default pack when empty).
class PagesProject {
 public:
  // shippedOptions: the HTML options a new project ships with
  // (support/project/html_type_options.h).
  explicit PagesProject(const std::string& folder, std::vector<PageDoc> docs = PageDocs(),
                        std::string language = "", bool shippedOptions = false)
      : m_folder(folder), m_docs(std::move(docs)), m_language(std::move(language)),
        m_shippedOptions(shippedOptions) {
    Build();
  }

  vorn::search::CVornDatabase* Database() const { return m_db.get(); }
  const std::string& CfgPath() const { return m_cfgPath; }
  const std::string& Folder() const { return m_folder; }

 private:
  void Build() {
    const std::string& folder = m_folder;
    server_test::TestRegistryFolder();
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
    SetVornValue("Divezov Uzoro\\HTML", "Filters", std::string("*.html"));

    std::filesystem::create_directories(folder + "/docs");
    CVornFileINI ini;
    AddGeneralSearchField(ini, "All Fields", FIELDRULE_WILDCARD);
    AddSearchField(ini, "Title", {"*<title>"}, FIELDRULE_WILDCARD | FIELDRULE_DICTIONARY, kTitleField, 0);
    AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_WILDCARD, kBodyField, 0);
    AddSearchField(ini, "Heading", {"*<h1>"}, FIELDRULE_WILDCARD, kHeadingField, 0);
    ini.AddTitleItem(new VornTitleItem(kTitleField, 0));
    ini.AddTitleItem(new VornTitleItem(kHeadingField, 40));
    EXPECT_TRUE(ini.Save(folder + "/Pages.ini"));
    EXPECT_TRUE(ini.SaveFTD(0, folder + "/html.ftd", 1));

    auto* idx = new CVornFileIDX;
    idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", "*.html"));
    idx->AddIDXitem(CVornFileIDXitem(folder + "/docs", CVornFileIDXitem::IDX_FOLDER, 1, ""));
    EXPECT_TRUE(idx->Save(folder + "/Pages.idx"));

    CVornFileCFG cfg;
    cfg.Create("Pages", folder + "/index", 0);
    cfg.SetTempFolder(folder + "/work");
    cfg.SetIDX(idx, 1);
    if (!m_language.empty()) cfg.SetLanguage(m_language);
    m_cfgPath = folder + "/Pages.cfg";
    EXPECT_TRUE(cfg.SaveAs(m_cfgPath));
    if (m_shippedOptions) {
      EXPECT_TRUE(WriteShippedHtmlOptions(cfg, 0));
    }

    for (const PageDoc& doc : m_docs) {
      WriteFile(folder + "/docs/" + doc.file, "<html><head><title>" + doc.title + "</title></head><body><h1>" +
                                                  doc.heading + "</h1><p>" + doc.body + "</p></body></html>\n");
    }
    static vorn::platform::DynamicLibrary library(std::string(VORN_BIN_DIR) + "/libindex.so");
    auto* run = library.Function<int(const char*, uint32_t*)>("DoIndexing");
    ASSERT_NE(run, nullptr);
    uint32_t lastUpdate = 0;
    ASSERT_EQ(run(m_cfgPath.c_str(), &lastUpdate), 1) << ReadFile(folder + "/Pages.log");

    // Saved lists carry the field definitions' time: fix it.
    const utimbuf times{kFieldDefinitionTime, kFieldDefinitionTime};
    ASSERT_EQ(::utime((folder + "/Pages.ini").c_str(), &times), 0);
    m_db = std::make_unique<vorn::search::CVornDatabase>(m_cfgPath, 1);
    ASSERT_FALSE(m_db->IsFailed()) << ReadFile(folder + "/Pages.log");
    m_db->SetDatabaseNumber(kSlot);
    m_db->OpenTreeNosFile();
    m_db->OpenHeaderFile();
    m_db->OpenDocumentList();
    m_db->LoadTalkingHeads();
  }

  std::string m_folder;
  std::vector<PageDoc> m_docs;
  std::string m_language;
  bool m_shippedOptions = false;
  std::string m_cfgPath;
  std::unique_ptr<vorn::search::CVornDatabase> m_db;
};

// A pages project of a test's own documents, in a folder of its own, kept
// under kSlot by a search host while it lives; the folder goes with it.
class OwnPagesProject {
 public:
  OwnPagesProject(const std::string& name, std::vector<PageDoc> docs, std::string language,
                  bool shippedOptions = false)
      : m_dir(server_test::MakeTempFolder(name)),
        m_project(std::make_unique<PagesProject>(m_dir, std::move(docs), std::move(language), shippedOptions)) {
    m_host.m_databases[kSlot] = m_project->Database();
    vorn::search::SetVornSearchHost(&m_host);
  }
  ~OwnPagesProject() {
    vorn::search::SetVornSearchHost(nullptr);
    m_project.reset();
    std::filesystem::remove_all(m_dir);
  }
  OwnPagesProject(const OwnPagesProject&) = delete;
  OwnPagesProject& operator=(const OwnPagesProject&) = delete;

  vorn::search::CVornDatabase* Database() const { return m_project->Database(); }

 private:
  std::string m_dir;
  std::unique_ptr<PagesProject> m_project;
  PagesHost m_host;
};

// A suite over one pages project, built once for the suite in a folder of its
// own; each test finds its database under kSlot through the search host.
class PagesProjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = server_test::MakeTempFolder("pages-project");
    s_project = std::make_unique<PagesProject>(s_dir);
  }
  static void TearDownTestSuite() {
    s_project.reset();
    std::filesystem::remove_all(s_dir);
  }
  void SetUp() override {
    ASSERT_NE(s_project->Database(), nullptr);
    m_host.m_databases[kSlot] = s_project->Database();
    vorn::search::SetVornSearchHost(&m_host);
  }
  void TearDown() override { vorn::search::SetVornSearchHost(nullptr); }

  static vorn::search::CVornDatabase* Db() { return s_project->Database(); }

  static inline std::string s_dir;
  static inline std::unique_ptr<PagesProject> s_project;
  PagesHost m_host;
};

// A suite whose tests each index the suite's own documents (OwnPagesProject,
// under the shipped UTF-8 pack) and search them.
class OwnPagesTest : public ::testing::Test {
 protected:
  OwnPagesTest(std::string name, std::vector<PageDoc> docs, bool shippedOptions = false)
      : m_name(std::move(name)), m_docs(std::move(docs)), m_shippedOptions(shippedOptions) {}
  void SetUp() override {
    server_test::TestRegistryFolder();
    vorn_test::RegisterCompatLanguage();
    m_project = std::make_unique<OwnPagesProject>(m_name, m_docs, "UTF-8", m_shippedOptions);
    ASSERT_NE(m_project->Database(), nullptr);
  }
  void TearDown() override { m_project.reset(); }

  vorn::search::CVornDatabase* Db() const { return m_project->Database(); }
  // The titles of the documents a query finds, sorted.
  std::vector<std::string> Titles(const std::string& query) const;

 private:
  std::string m_name;
  std::vector<PageDoc> m_docs;
  bool m_shippedOptions = false;
  std::unique_ptr<OwnPagesProject> m_project;
};

// A query tree and its result list.
struct Found {
  std::unique_ptr<vorn::search::CVornSearch> tree;
  vorn::search::CVornResultList list{kSlot};
};

inline Found Search(const std::string& text, int field = kAllFields) {
  Found found;
  found.tree = vorn::search::CVornParseSearch().Parse(text, field, kSlot);
  EXPECT_NE(found.tree, nullptr) << text;
  if (found.tree) {
    found.tree->PrepareTerms();
    found.tree->GetResultList(found.list, vorn::search::CVornSearch::kKeepCached);
  }
  return found;
}

inline vorn::tarvind::AnswerContext Context(vorn::search::CVornDatabase* db, const Found& found, int listType = 1,
                                            int titleCount = 10, int pageNo = 0) {
  vorn::tarvind::AnswerContext context;
  context.database = db;
  context.tree = found.tree.get();
  context.list = found.list;
  context.indexName = "Pages";
  context.resNo = 12;
  context.pageNo = pageNo;
  context.listType = listType;
  context.titleCount = titleCount;
  context.gatewayURL = "/cgi-bin/Gallun.exe";
  context.frameURL = "/cgi-bin/OrvexGetFrame.exe";
  return context;
}

// The titles of the documents a query found (the header up to its "@"), in
// the order of the list.
inline std::vector<std::string> TitlesOf(vorn::search::CVornDatabase* db, const Found& found) {
  std::vector<std::string> titles;
  for (int i = 0; i < found.list.GetCount(); ++i) {
    std::string title;
    db->GetHeaderString(title, static_cast<uint32_t>(found.list.GetAt(i)));
    titles.push_back(title.substr(0, title.find('@')));
  }
  return titles;
}

inline std::vector<std::string> OwnPagesTest::Titles(const std::string& query) const {
  std::vector<std::string> titles = TitlesOf(Db(), Search(query));
  std::sort(titles.begin(), titles.end());
  return titles;
}

// The shown document of the page with this title among a query's finds
// (empty, and a failure, when the query does not find it).
inline std::string ShownDocument(vorn::search::CVornDatabase* db, const std::string& query,
                                 const std::string& title) {
  const Found found = Search(query);
  const std::vector<std::string> titles = TitlesOf(db, found);
  const auto at = std::find(titles.begin(), titles.end(), title);
  EXPECT_NE(at, titles.end()) << query;
  if (at == titles.end()) return std::string();
  vorn::tarvind::AnswerContext context = Context(db, found, 3, 50, 0);
  context.position = static_cast<int>(at - titles.begin());
  std::string page;
  EXPECT_TRUE(vorn::tarvind::BuildDocumentPage(context, page));
  return page;
}

// The result page of a query: passages (list type 3) or first words (2) in
// a list, or the title columns in a table (1).
inline std::string ResultPageOf(vorn::search::CVornDatabase* db, const std::string& query, int listType = 3,
                                int field = kAllFields,
                                const char* items = "<ORVEX_RESULT_LIST_ITEMS type=ol brcount=0>") {
  const Found found = Search(query, field);
  vorn::tarvind::CHTMLMultiResultView view(Context(db, found, listType, 50, 0));
  view.SetTemplateText(items);
  std::string page;
  EXPECT_TRUE(view.BuildPage(page));
  return page;
}

// The passage under the title of one page a query finds, as the list of
// ResultPageOf shows it (from after the title's link to the next item);
// empty, and a failure, when the query does not find the page.
inline std::string PassageOf(vorn::search::CVornDatabase* db, const std::string& query, const std::string& title) {
  const std::string page = ResultPageOf(db, query);
  const std::size_t link = page.find(">" + title + "</A>");
  EXPECT_NE(link, std::string::npos) << query << " does not find " << title << ":\n" << page;
  if (link == std::string::npos) return {};
  const std::size_t start = link + title.size() + 5;
  const std::size_t end = page.find("<LI>", start);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The shipped templates.
inline std::string ShippedTemplate(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/data/templates/" + name; }

}  // namespace pages_test
