// The handler base made in-process: what it reads from the project, its
// parser lists and filters, and the handler library's map of objects.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "doc_handler_test_util.h"
#include "pieces_parser.h"
#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_map.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

namespace {

using doc_handler_test::PiecesParser;
using doc_handler_test::ProjectTest;

// Atomic because the threaded test creates and destroys handlers on several threads at once.
std::atomic<int> g_liveHandlers{0};

class TestHandler : public VornTHWrapper {
 public:
  // When the base constructor raises, neither this body nor the destructor runs, so a refused
  // handler leaves the count balanced.
  TestHandler(const std::string& cfg, int type) : VornTHWrapper(cfg, type) { ++g_liveHandlers; }
  ~TestHandler() override { --g_liveHandlers; }
  void Initialize() override {
    VornTHWrapper::Initialize();
    ++initialized_;
  }
  VornParseFile* GetIndexingParser() override { return Register(&TestHandler::AddParserToIndexingList); }
  VornParseFile* GetHighlightParser() override { return Register(&TestHandler::AddParserToHighlightList); }
  VornParseFile* GetFieldsParser() override { return Register(&TestHandler::AddParserToFieldsList); }
  int initialized_ = 0;

 private:
  // The member pointer picks the list the new parser joins. It must later be given back through
  // the Free call of that same list.
  VornParseFile* Register(void (TestHandler::*add)(VornParseFile*)) {
    auto* parser = new PiecesParser(this);
    (this->*add)(parser);
    return parser;
  }
};

class DocHandlerTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    g_liveHandlers = 0;
  }
  void TearDown() override {
    // Handlers local to a test body are gone by now, so a count other than 0 means that a map kept
    // or lost one.
    EXPECT_EQ(g_liveHandlers, 0);
    ProjectTest::TearDown();
  }
};

TEST_F(DocHandlerTest, TheDocumentTypesFieldRulesAreRead) {
  TestHandler handler(Cfg(), 0);
  ASSERT_NE(handler.GetINI(), nullptr);
  EXPECT_EQ(handler.GetINI()->GetCurrentFTD(), 0);
  EXPECT_EQ(handler.GetINI()->CheckFields("<text><title>").IsSet(1), 1);
  CVornFieldList both = handler.GetINI()->CheckFields("<text><both>");
  EXPECT_EQ(both.GetCount(), 2);
  EXPECT_EQ(handler.GetCFG()->GetIndexName(), "Proj");
  EXPECT_EQ(handler.GetDocumentType(), 0);
  EXPECT_EQ(handler.GetLangPack().get(), VornLangPack::GetDefault().get());

  INIWorker worker;
  handler.SetFileTypeSection(worker);
  EXPECT_EQ(worker.GetFilename(), Cfg());
  // Type numbers count from 0 but section names from 1, so type 0 reads "FileType1".
  EXPECT_EQ(worker.GetSection(), "FileType1");
}

TEST_F(DocHandlerTest, AnFtdNamedByAnAbsolutePathIsReadFromThere) {
  std::filesystem::create_directory(Path("elsewhere"));
  std::filesystem::rename(Path("text.ftd"), Path("elsewhere/text.ftd"));
  std::string cfg = doc_handler_test::ReadFile(Cfg());
  // 12 is the length of "FTD=text.ftd". The file has left the project folder, so only the absolute
  // path can find it.
  cfg.replace(cfg.find("FTD=text.ftd"), 12, "FTD=" + Path("elsewhere/text.ftd"));
  doc_handler_test::WriteFile(Cfg(), cfg);
  TestHandler handler(Cfg(), 0);
  EXPECT_EQ(handler.GetINI()->CheckFields("<text><body>").IsSet(2), 1);
}

// The constructor itself raises, so a caller never holds a handler without field rules.
TEST_F(DocHandlerTest, ADocumentTypeWithoutFtdRaises) {
  EXPECT_THROW(TestHandler(Cfg(), 1), VornINIException);  // no "FTD"
  EXPECT_THROW(TestHandler(Cfg(), 2), VornINIException);  // empty "FTD"
  EXPECT_THROW(TestHandler(Cfg(), 5), VornINIException);  // no section
  EXPECT_THROW(TestHandler(Cfg(), -1), VornINIException);
  EXPECT_THROW(TestHandler(Path("none.cfg"), 0), VornINIException);
}

TEST_F(DocHandlerTest, FiltersAreSplitLowerCasedAndKept) {
  TestHandler handler(Cfg(), 0);
  const auto& filters = handler.GetFiltersArray("*.HTM, *.html;*.shtml");
  EXPECT_EQ(filters, (std::vector<std::string>{"*.htm", "*.html", "*.shtml"}));
  // Comparing addresses rather than contents shows that the split list is stored and handed out
  // again, not rebuilt.
  EXPECT_EQ(&handler.GetFiltersArray("*.HTM, *.html;*.shtml"), &filters);
  EXPECT_NE(&handler.GetFiltersArray("*.htm, *.html;*.shtml"), &filters);  // the string is the key
  EXPECT_TRUE(handler.GetFiltersArray(" ,; ").empty());
  EXPECT_TRUE(handler.GetFiltersArray(nullptr).empty());
}

TEST_F(DocHandlerTest, ParsersAreGivenBackToTheirOwnList) {
  TestHandler handler(Cfg(), 0);
  TestHandler other(Cfg(), 0);
  // 1 means that no indexing or highlight parser is out.
  EXPECT_EQ(handler.NoMoreOwners(), 1);
  VornParseFile* index = handler.GetIndexingParser();
  VornParseFile* highlight = handler.GetHighlightParser();
  VornParseFile* fields = handler.GetFieldsParser();
  EXPECT_EQ(handler.NoMoreOwners(), 0);
  EXPECT_EQ(handler.FreeHighlightParser(index), 0);   // not on that list
  EXPECT_EQ(other.FreeIndexingParser(index), 0);      // another handler's
  EXPECT_EQ(handler.FreeIndexingParser(nullptr), 0);
  EXPECT_EQ(handler.FreeIndexingParser(index), 1);
  EXPECT_EQ(handler.FreeIndexingParser(index), 0);    // already given back
  // The indexing parser is back, but the highlight parser still holds the handler.
  EXPECT_EQ(handler.NoMoreOwners(), 0);
  EXPECT_EQ(handler.FreeHighlightParser(highlight), 1);
  EXPECT_EQ(handler.NoMoreOwners(), 1);               // fields do not count
  EXPECT_EQ(handler.FreeFieldsParser(fields), 1);
}

TEST_F(DocHandlerTest, TheBaseViewTakesAndFreesWhatItIsGiven) {
  TestHandler handler(Cfg(), 0);
  // The test keeps no pointer to the parser or the input, so the call has to take them over even
  // though it returns null.
  EXPECT_EQ(handler.GetView(new PiecesParser(&handler), new VornInput(), 0, nullptr), nullptr);
  EXPECT_EQ(handler.ReplaceViewContents(nullptr, new PiecesParser(&handler), nullptr, 0, nullptr), 0);
  EXPECT_EQ(handler.GetViewParser(nullptr), nullptr);
  EXPECT_EQ(handler.GetExportParser("pdf", nullptr), nullptr);
  VornTHWrapper::ExportFormats formats;
  handler.ListFileExportFormats(formats);
  EXPECT_TRUE(formats.empty());
  EXPECT_EQ(handler.OnPropertyChange(VornProperty()), HOLDER_ACCEPTED);
  handler.GetProperties().Add(new VornProperty("x", 1, 0u, 0u, 0));
  // Initialize empties the property list, so the property added above is gone.
  handler.Initialize();
  EXPECT_EQ(handler.GetProperties().GetSize(), 0);
}

// ---- The handler library's map -------------------------------------------

VornTHWrapper* MakeFailing(const std::string&, int) { throw std::runtime_error("no"); }
// Fails without raising; Get has to treat a null result like an exception and store nothing.
VornTHWrapper* MakeNothing(const std::string&, int) { return nullptr; }

TEST_F(DocHandlerTest, TheMapCountsGetsAndKeepsObjectsWithParsersOut) {
  VornWrapperMap map;
  // The first Get builds the object and runs Initialize once. The second finds the same file and
  // type, returns the same object and raises its count to 2.
  VornTHWrapper* a = map.Get<TestHandler>(Cfg().c_str(), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<TestHandler*>(a)->initialized_, 1);
  EXPECT_EQ(map.Get<TestHandler>(Cfg().c_str(), 0), a);
  EXPECT_EQ(g_liveHandlers, 1);
  map.Release(a);
  EXPECT_EQ(g_liveHandlers, 1);  // one Get still holds it

  VornParseFile* parser = a->GetIndexingParser();
  map.Release(a);
  EXPECT_EQ(g_liveHandlers, 1);  // its parser is out
  // If the count dropped to -1 here, a later Get would only bring it back to 0 while a caller held
  // the object.
  map.Release(a);                // the count stays at 0
  EXPECT_EQ(g_liveHandlers, 1);
  a->FreeIndexingParser(parser);
  // The count is 0 and no parser is out, so nothing keeps the handler any more.
  map.Release(a);
  EXPECT_EQ(g_liveHandlers, 0);
  EXPECT_EQ(map.Size(), 0u);

  map.Release(nullptr);
  int notAHandler = 0;
  // The pointer may only be compared with the stored ones; using it as a handler would read beyond
  // a single int.
  map.Release(reinterpret_cast<VornTHWrapper*>(&notAHandler));  // unknown: ignored
}

TEST_F(DocHandlerTest, NothingLeavesTheMapButNull) {
  VornWrapperMap map;
  EXPECT_EQ(map.Get<TestHandler>(nullptr, 0), nullptr);
  EXPECT_EQ(map.Get<TestHandler>(Cfg().c_str(), 1), nullptr);  // raises inside
  EXPECT_EQ(map.Get(Cfg().c_str(), 0, &MakeFailing), nullptr);
  EXPECT_EQ(map.Get(Cfg().c_str(), 0, &MakeNothing), nullptr);
  // Failed creations leave no entry behind, so a later Get for the same key starts afresh.
  EXPECT_EQ(map.Size(), 0u);
}

TEST_F(DocHandlerTest, TheMapDeletesWhatIsLeftWhenItGoes) {
  {
    VornWrapperMap map;
    map.Get<TestHandler>(Cfg().c_str(), 0);
    map.Get<TestHandler>((Cfg() + "x").c_str(), 0);  // no such file: refused
    EXPECT_EQ(g_liveHandlers, 1);
  }
  // The handler was never released; the map's destructor deletes it although its count is still 1.
  EXPECT_EQ(g_liveHandlers, 0);
}

TEST_F(DocHandlerTest, ThreadsShareHandlersAndTheirParserLists) {
  VornWrapperMap map;
  std::vector<std::thread> threads;
  // Four threads make 50 rounds each on one key, so a Get can meet another thread's last Release,
  // and the handler may be deleted and built again many times.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        VornTHWrapper* handler = map.Get<TestHandler>(Cfg().c_str(), 0);
        if (handler == nullptr) continue;
        VornParseFile* parser = handler->GetHighlightParser();
        parser->Parse("a b|c");
        // The parser goes back before Release. In the other order, the last Release would find a
        // parser out and keep the handler, and the handler could be gone by the time the parser
        // was returned.
        handler->FreeHighlightParser(parser);
        map.Release(handler);
      }
    });
  }
  // The threads use the map by reference, so they must all end before its size is read and before
  // it is destroyed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(map.Size(), 0u);
}

}  // namespace
