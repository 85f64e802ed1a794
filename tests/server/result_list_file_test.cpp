// Stored result lists ("bmp<slot>.rst"): a list saved by one query and
// loaded by another under its own database number, a hand-made file that
// pins the layout of docs/formats/result-list.md byte for byte, damaged files
// that are refused cleanly, and numbers whose slot holds a newer list (or a
// list without a stamp) answered as expired.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fault_file_system.h"
#include "result_page_test_util.h"
#include "server/projects/project_manager.h"
#include "server/query_port/query.h"
#include "server/projects/server_database.h"
#include "server/loop/socket_io.h"

namespace {

using namespace pages_test;
using vorn::search::CVornDatabase;
using vorn::search::CVornResultList;
using vorn::search::CVornSearch;
using vorn::search::SetVornSearchHost;
using vorn::tarvind::CQuery;
using vorn::tarvind::QueryConnection;
using vorn::tarvind::QueryLease;
using vorn::tarvind::ServerDatabase;
using vorn::tarvind::VornDBManager;

constexpr int16_t kOtherSlot = 9;

// The texts of a list in its order.
std::vector<int32_t> Texts(const CVornResultList& list) {
  std::vector<int32_t> texts;
  for (int32_t i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetAt(i));
  return texts;
}

std::string SavedTree(const CVornSearch* tree) {
  std::ostringstream out;
  if (tree != nullptr) tree->Save(out);
  return out.str();
}

// The suite's project, opened twice: under kSlot and kOtherSlot, each time
// as the server opens it.
class ResultListFileTest : public PagesProjectTest {
 protected:
  void SetUp() override {
    ASSERT_NE(s_project->Database(), nullptr);
    m_projects.Init();
    ASSERT_FALSE(m_projects.GetTempFolder().empty());
    for (const int16_t slot : {kSlot, kOtherSlot}) {
      auto database = std::make_unique<CVornDatabase>(s_project->CfgPath(), 1);
      ASSERT_FALSE(database->IsFailed());
      m_host.m_databases[slot] = database.get();
      m_databases[slot] = std::make_shared<ServerDatabase>("Pages", std::move(database));
      m_databases[slot]->PostOpen(slot);
    }
    SetVornSearchHost(&m_host);
  }
  void TearDown() override {
    SetVornSearchHost(nullptr);
    for (const std::string& path : m_files) std::filesystem::remove(path);
  }

  // A query on the database of a slot.
  std::unique_ptr<CQuery> NewQuery(int16_t slot = kSlot) {
    m_databases[slot]->AddQuery();
    return std::make_unique<CQuery>(m_projects, QueryLease(m_databases[slot]), "Pages");
  }

  // A query that has read a type-1 request for `text` in `field` and run it.
  std::unique_ptr<CQuery> Searched(const std::string& text, int field) {
    auto query = NewQuery();
    std::vector<std::string> lines = {"0", "0", "1", "10", std::to_string(field)};
    for (int i = 0; i < field; ++i) lines.push_back("");
    lines.push_back(text);
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::string request;
    for (const std::string& line : lines) request += line + "\n";
    EXPECT_EQ(::write(ends[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ::close(ends[1]);
    QueryConnection in(ends[0]);
    EXPECT_EQ(query->ReadRequest(in), 1) << text;
    EXPECT_EQ(query->RunSearch(), 1);
    return query;
  }

  // The file of stored list n, removed after the test.
  std::string FileOf(const CQuery& query, int n) {
    m_files.push_back(query.GetResultListFileName(n));
    return m_files.back();
  }

  VornDBManager m_projects;
  std::map<int16_t, std::shared_ptr<ServerDatabase>> m_databases;
  std::vector<std::string> m_files;
};

TEST_F(ResultListFileTest, SavedListIsLoadedWithItsTreeUnderTheLoadingQuerysDatabase) {
  auto saved = Searched("brown NOT cow", kAllFields);
  ASSERT_EQ(Texts(saved->GetResultList()), (std::vector<int32_t>{1, 4, 5}));
  const std::string path = FileOf(*saved, 917);
  EXPECT_EQ(path, m_projects.GetTempFolder() + "/bmp917.rst");
  ASSERT_EQ(saved->SaveResultListFile(path, 917), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  auto loaded = NewQuery(kOtherSlot);
  ASSERT_EQ(loaded->LoadResultListByNumber(917), 1);
  EXPECT_TRUE(loaded->HasResultList());
  EXPECT_EQ(loaded->GetResNo(), 917);
  EXPECT_EQ(Texts(loaded->GetResultList()), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(loaded->GetResultList().GetDatabaseNumber(), kOtherSlot);
  ASSERT_NE(loaded->GetTree(), nullptr);
  EXPECT_EQ(loaded->GetTree()->GetDatabase(), kOtherSlot);
  EXPECT_EQ(SavedTree(loaded->GetTree()), SavedTree(saved->GetTree()));

  // Saving again over an older list replaces it whole.
  auto other = Searched("gamma", kTitleField);
  ASSERT_EQ(other->SaveResultListFile(path, 917), 1);
  auto again = NewQuery();
  ASSERT_EQ(again->LoadResultListByNumber(917), 1);
  EXPECT_EQ(Texts(again->GetResultList()), (std::vector<int32_t>{3}));

  // A number with no file: its list is gone.
  auto missing = NewQuery();
  EXPECT_EQ(missing->LoadResultListByNumber(918), 0);
  EXPECT_FALSE(missing->HasResultList());
  EXPECT_TRUE(missing->HasExpired());
  EXPECT_EQ(missing->GetResNo(), 0);
  // A number below 1 names no list: a request without one, not an expired
  // one.
  for (const int n : {0, -1, -1000}) {
    auto none = NewQuery();
    EXPECT_EQ(none->LoadResultListByNumber(n), 0);
    EXPECT_FALSE(none->HasExpired()) << n;
  }
}

// A slot taken by a newer list: the older number is expired, in memory and
// after the lists were written out and the server started again; the
// newer number finds its list, and a number of a later generation (never
// given out) finds nothing.
TEST_F(ResultListFileTest, AnOlderNumberOfASlotIsExpiredNeverTheNewerList) {
  auto older = Searched("brown NOT cow", kAllFields);
  auto newer = Searched("gamma", kTitleField);
  EXPECT_EQ(FileOf(*older, 1005), FileOf(*newer, 5));  // one slot, one file
  EXPECT_EQ(FileOf(*older, 5), m_projects.GetTempFolder() + "/bmp5.rst");
  ASSERT_EQ(older->SaveResultList(5), 1);
  ASSERT_EQ(newer->SaveResultList(1005), 1);
  const auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    auto loaded = NewQuery();
    ASSERT_EQ(loaded->LoadResultListByNumber(1005), 1);
    EXPECT_FALSE(loaded->HasExpired());
    EXPECT_EQ(loaded->GetResNo(), 1005);
    EXPECT_EQ(Texts(loaded->GetResultList()), (std::vector<int32_t>{3}));
    for (const int n : {5, 2005, 1006}) {
      auto expired = NewQuery();
      EXPECT_EQ(expired->LoadResultListByNumber(n), 0) << n;
      EXPECT_TRUE(expired->HasExpired()) << n;
      EXPECT_FALSE(expired->HasResultList()) << n;
      EXPECT_EQ(expired->GetResNo(), 0) << n;
    }
  };
  check("in memory");
  ASSERT_TRUE(m_projects.ResultLists().Flush());
  m_projects.ResultLists().Clear();
  check("from the file");
}

// A list saved for a search stays in memory: loaded by number without its
// file, which is written, the same bytes, once the store flushes.
TEST_F(ResultListFileTest, ASearchsListIsLoadedFromMemoryAndWrittenOnlyOnFlush) {
  auto saved = Searched("brown NOT cow", kAllFields);
  const std::string path = FileOf(*saved, 916);
  ASSERT_EQ(saved->SaveResultList(916), 1);
  EXPECT_FALSE(std::filesystem::exists(path));

  auto loaded = NewQuery(kOtherSlot);
  ASSERT_EQ(loaded->LoadResultListByNumber(916), 1);
  EXPECT_EQ(Texts(loaded->GetResultList()), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(loaded->GetResultList().GetDatabaseNumber(), kOtherSlot);
  ASSERT_NE(loaded->GetTree(), nullptr);
  EXPECT_EQ(SavedTree(loaded->GetTree()), SavedTree(saved->GetTree()));

  ASSERT_TRUE(m_projects.ResultLists().Flush());
  const std::string copy = path + ".copy";
  m_files.push_back(copy);
  std::filesystem::copy_file(path, copy);
  ASSERT_EQ(saved->SaveResultListFile(path, 916), 1);
  std::string flushed;
  std::string written;
  ASSERT_TRUE(vorn::platform::ReadFile(copy, flushed));
  ASSERT_TRUE(vorn::platform::ReadFile(path, written));
  EXPECT_EQ(flushed, written);
  m_projects.ResultLists().Clear();
}

// tests/server/fixtures/result-list-cow-1001.rst, written by hand from the
// layout: the word "cow" of field 2 found in text 2 of the textbase "Pages"
// (field definitions of time 1700000000), stamped with the number 1001.
// result-list-cow.rst is the same list as a server without stamps wrote it:
// it still loads, but no number finds it (its stamp is unknown).
TEST_F(ResultListFileTest, HandMadeFixturePinsTheLayout) {
  const std::string fixture =
      ReadFile(std::string(VORN_SOURCE_DIR) + "/tests/server/fixtures/result-list-cow-1001.rst");
  const std::string unstamped(
      "\x01\x02\x03"
      "cow"                           // tree: word node, field 2, "cow"
      "\x05\x00\x00\x00Pages"         // index name
      "\x34\x12\x00\x00"              // document set: magic
      "\x05\x00\x00\x00Pages"         //   index name
      "\x00\xF1\x53\x65"              //   field definitions' time
      "\x19\x00\x00\x00"              //   25 bytes of records
      "\x01\x00\x00\x00"              //   one record
      "\x00\x08\x00\x01\x00\x00\x00"  //   type 0, 8 bytes, 1 text
      "\x02\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00",  //   text 2, end; padding
      61);
  ASSERT_EQ(fixture, unstamped + std::string("LISTSTMP\xE9\x03\x00\x00", 12));  // stamp: 1001
  ASSERT_EQ(ReadFile(std::string(VORN_SOURCE_DIR) + "/tests/server/fixtures/result-list-cow.rst"), unstamped);

  auto saved = Searched("cow", kBodyField);
  const std::string path = FileOf(*saved, 1001);
  ASSERT_EQ(saved->SaveResultListFile(path, 1001), 1);
  EXPECT_EQ(ReadFile(path), fixture);

  server_test::WriteFile(path, fixture);
  auto loaded = NewQuery();
  ASSERT_EQ(loaded->LoadResultListByNumber(1001), 1);
  EXPECT_EQ(Texts(loaded->GetResultList()), (std::vector<int32_t>{2}));
  EXPECT_EQ(SavedTree(loaded->GetTree()), std::string("\x01\x02\x03" "cow", 6));

  server_test::WriteFile(path, unstamped);
  auto old = NewQuery();
  ASSERT_EQ(old->LoadResultListFile(path), 1);
  EXPECT_EQ(Texts(old->GetResultList()), (std::vector<int32_t>{2}));
  for (const int n : {1, 1001}) {
    auto byNumber = NewQuery();
    EXPECT_EQ(byNumber->LoadResultListByNumber(n), 0) << n;
    EXPECT_TRUE(byNumber->HasExpired()) << n;
  }
}

// Every shortened file, every byte flipped and a table of damaged fields:
// the load fails (or, for a flip that still reads, succeeds) and never
// reads beyond the file.
TEST_F(ResultListFileTest, DamagedFilesFailCleanly) {
  const std::string good =
      ReadFile(std::string(VORN_SOURCE_DIR) + "/tests/server/fixtures/result-list-cow-1001.rst");
  ASSERT_EQ(good.size(), 73u);
  auto probe = NewQuery();
  const std::string path = FileOf(*probe, 1001);
  const auto load = [&](const std::string& bytes) {
    server_test::WriteFile(path, bytes);
    auto query = NewQuery();
    const int loaded = query->LoadResultListByNumber(1001);
    EXPECT_EQ(loaded != 0, query->HasResultList());
    return loaded;
  };
  ASSERT_EQ(load(good), 1);
  for (size_t size = 0; size < good.size(); ++size) EXPECT_EQ(load(good.substr(0, size)), 0) << size;
  // Every byte flipped in turn. The file keeps no checksum: a flip in the
  // stored query (its flags and word) or in what the list's decoder passes
  // over (the record's count, its padding) loads the same list of text 2;
  // any other is refused: a textbase name that is not the project's (the
  // list is then another project's, and the search has expired), a text
  // number past the textbase's last text (the text's own bytes, or its end
  // mark read as a second text).
  const std::set<size_t> loads = {1, 3, 4, 5, 43, 44, 45, 46, 55, 56, 57, 58, 59, 60};
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
    EXPECT_EQ(load(bytes), loads.count(at) ? 1 : 0) << "byte " << at << " flipped";
    if (loads.count(at)) {
      auto query = NewQuery();
      EXPECT_EQ(query->LoadResultListByNumber(1001), 1);
      EXPECT_EQ(Texts(query->GetResultList()), std::vector<int32_t>{2}) << "byte " << at << " flipped";
    }
  }
  struct Damage {
    size_t at;
    std::string bytes;
    const char* what;
  } damages[] = {
      {0, std::string("\x63", 1), "unknown node kind"},
      {0, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), "node kind past every kind"},
      {2, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), "word longer than the file"},
      {6, std::string("\xFF\xFF\xFF\xFF", 4), "index name longer than the file"},
      {15, std::string("\x35", 1), "set magic"},
      {19, std::string("\x04", 1), "set name of another length"},
      {23, std::string("Pagez"), "set of another textbase"},
      {28, std::string("\x01", 1), "field definitions of another time"},
      {32, std::string("\xFF\xFF\xFF\x7F", 4), "records longer than the file"},
      {32, std::string("\xFF\xFF\xFF\xFF", 4), "negative records length"},
      {36, std::string("\xFF\xFF\xFF\x7F", 4), "more records than bytes"},
      {40, std::string("\x05", 1), "unknown record type"},
      {41, std::string("\xFF\xFF", 2), "record longer than the records"},
      {47, std::string("\xFF\xFF\xFF\x7F", 4), "text past the highest text number"},
      {61, std::string("LISTSTMQ"), "stamp magic"},
      {69, std::string("\xEA", 1), "stamp of another number"},
      {69, std::string("\x00\x00\x00\x00", 4), "stamp 0"},
  };
  for (const Damage& damage : damages) {
    std::string bytes = good;
    bytes.replace(damage.at, damage.bytes.size(), damage.bytes);
    EXPECT_EQ(load(bytes), 0) << damage.what;
  }
  // Bytes between the document set and the stamp are not read; the stamp
  // must end the file.
  EXPECT_EQ(load(good.substr(0, 61) + "trailing" + good.substr(61)), 1);
  EXPECT_EQ(load(good + "trailing"), 0);
}

// A disk that fills up, a temporary file that cannot be made, or a rename
// that fails while a list is written: the save reports failure, the list
// stored under that number before stays whole, and no temporary file is
// left. Short reads load whole.
TEST_F(ResultListFileTest, AFailedSaveLeavesThePreviousListWhole) {
  auto first = Searched("brown NOT cow", kAllFields);
  const std::string path = FileOf(*first, 920);
  ASSERT_EQ(first->SaveResultListFile(path, 920), 1);
  const std::string before = server_test::ReadFile(path);

  struct Case {
    const char* name;
    vorn::platform::FileFault fault;
  };
  using vorn::platform::FileCall;
  using vorn::platform::FileFault;
  const Case cases[] = {
      {"disk full", {FileCall::kWrite, "bmp920.rst", FileFault::Effect::kFail, ENOSPC, 0, -1}},
      {"no temporary file", {FileCall::kOpen, "bmp920.rst", FileFault::Effect::kFail, EACCES, 0, -1}},
      {"failed rename", {FileCall::kRename, "bmp920.rst", FileFault::Effect::kFail, EIO, 0, -1}},
  };
  auto other = Searched("gamma", kTitleField);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::platform::FaultFileSystem faults;
    faults.Add(c.fault);
    {
      vorn::platform::ScopedFileSystem scope(faults);
      EXPECT_EQ(other->SaveResultListFile(path, 920), 0);
    }
    EXPECT_EQ(faults.FaultsHit(), 1);
    EXPECT_EQ(server_test::ReadFile(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(m_projects.GetTempFolder())) {
      EXPECT_EQ(entry.path().filename().string().find("bmp920.rst.tmp"), std::string::npos);
    }
    vorn::platform::FaultFileSystem shortReads;
    shortReads.ShortenReads("bmp920.rst");
    vorn::platform::ScopedFileSystem scope(shortReads);
    auto loaded = NewQuery();
    ASSERT_EQ(loaded->LoadResultListByNumber(920), 1);
    EXPECT_EQ(Texts(loaded->GetResultList()), (std::vector<int32_t>{1, 4, 5}));
  }
}

}  // namespace
