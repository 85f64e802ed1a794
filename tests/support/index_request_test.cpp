/*
 * Checks the list of what to index: file types, each holding file and folder entries, read from
 * and written to an .idx file or the sections of a configuration. Loading is tested with good,
 * damaged and absent input, and saving by comparing the exact text written. Calls that name no
 * type act on the current one, so the tests also follow that choice as types come and go. The last
 * tests build a folder tree on disk and walk a type's entries to the file paths they yield.
 */
#include "support/project/index_request.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project_files_test_util.h"
#include "support/project/ini_worker.h"
#include "support/util/profile_reader.h"

namespace {

using project_files_test::Fixture;
using project_files_test::ReadFile;
using project_files_test::TempDir;
using project_files_test::WriteFile;

TEST(IndexRequest, FixtureLoadsAndSavesWithTheSameBytes) {
  TempDir dir;
  CVornFileIDX idx;
  ASSERT_EQ(idx.Load(Fixture("docs.idx")), 1);
  EXPECT_TRUE(idx.GetLoadWarnings().empty());
  ASSERT_EQ(idx.GetNumOfFileTypes(), 2);
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), 0);

  const CVornFileType* html = idx.GetFileType("HTML Files");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->GetFilters(), "*.htm;*.html");
  ASSERT_EQ(html->GetNumOfIDXitems(), 4);
  const CVornFileIDXitem* file = html->GetIDXitem(0);
  EXPECT_FALSE(file->IsFolder());
  EXPECT_EQ(file->GetName(), "/srv/docs/index.htm");
  const CVornFileIDXitem* tree = html->GetIDXitem(1);
  EXPECT_TRUE(tree->IsFolder());
  EXPECT_EQ(tree->GetSubdirs(), 1);
  EXPECT_EQ(tree->GetFilters(), "");
  EXPECT_EQ(html->GetIDXitem(2)->GetFilters(), "*.htm");
  EXPECT_EQ(html->GetIDXitem(3)->GetName(), "/srv/docs/b,c");
  EXPECT_EQ(html->GetIDXitem(3)->GetSubdirs(), 0);
  EXPECT_EQ(html->GetIDXitem(3)->GetFilters(), "*.txt");
  ASSERT_NE(idx.GetFileType(1), nullptr);
  EXPECT_EQ(idx.GetFileType(1)->GetName(), "Text");
  EXPECT_EQ(idx.GetFileType(1)->GetNumOfIDXitems(), 1);

  const std::string copy = dir.File("docs.idx");
  ASSERT_EQ(idx.Save(copy), 1);
  EXPECT_EQ(ReadFile(copy), ReadFile(Fixture("docs.idx")));
}

TEST(IndexRequest, EntryLines) {
  struct Case {
    const char* line;
    int ok;
    int folder;
    const char* path;
    int subdirs;
    const char* filters;
    const char* written;  // how Write gives it back
  };
  // The third field of a folder line is the subfolder flag when it is S; in "D,/docs,*.htm" it is
  // already the filters, and subfolders stay off. Quotes let a path hold a comma, and Write puts
  // them back.
  const Case cases[] = {
      {"F,/docs/a.htm", 1, 0, "/docs/a.htm", 0, "", "F,/docs/a.htm"},
      {"D,/docs", 1, 1, "/docs", 0, "", "D,/docs"},
      {"D,/docs,S", 1, 1, "/docs", 1, "", "D,/docs,S"},
      {"D,/docs,S,*.htm", 1, 1, "/docs", 1, "*.htm", "D,/docs,S,*.htm"},
      {"D,/docs,*.htm", 1, 1, "/docs", 0, "*.htm", "D,/docs,*.htm"},
      {"D,\"/a,b\",S", 1, 1, "/a,b", 1, "", "D,\"/a,b\",S"},
      {"X,/a", 0, 0, "", 0, "", ""},
      {"D/a", 0, 0, "", 0, "", ""},
      {"D,", 0, 0, "", 0, "", ""},
      {"F,\"/unclosed", 0, 0, "", 0, "", ""},
      {"", 0, 0, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CVornFileIDXitem item;
    ASSERT_EQ(item.Read(c.line), c.ok);
    if (!c.ok) {
      EXPECT_EQ(item.GetName(), "");  // left as it was
      continue;
    }
    EXPECT_EQ(item.IsFolder(), c.folder);
    EXPECT_EQ(item.GetName(), c.path);
    EXPECT_EQ(item.GetSubdirs(), c.subdirs);
    EXPECT_EQ(item.GetFilters(), c.filters);
    std::string line;
    item.Write(line);
    EXPECT_EQ(line, c.written);
  }
}

TEST(IndexRequest, InvalidEntryLinesAreSkippedWithAMessage) {
  TempDir dir;
  const std::string path = dir.File("bad.idx");
  WriteFile(path,
             "\n[File Type List]\nFile Types=1\nHTML\n\n[Files to Index]\n\n[HTML]\n"
             "D,/first\n"
             "X,/a\n"
             "F,\n"
             "F,/second.htm\n");
  CVornFileIDX idx;
  ASSERT_EQ(idx.Load(path), 1);
  const CVornFileType* type = idx.GetFileType(0);
  ASSERT_NE(type, nullptr);
  ASSERT_EQ(type->GetNumOfIDXitems(), 2);
  EXPECT_EQ(type->GetIDXitem(0)->GetName(), "/first");
  EXPECT_EQ(type->GetIDXitem(1)->GetName(), "/second.htm");
  ASSERT_EQ(idx.GetLoadWarnings().size(), 2u);
  EXPECT_NE(idx.GetLoadWarnings()[0].find("bad.idx(10)"), std::string::npos);
  EXPECT_NE(idx.GetLoadWarnings()[0].find("X,/a"), std::string::npos);
}

TEST(IndexRequest, DamagedFilesReadWhatIsThere) {
  TempDir dir;
  const std::string path = dir.File("short.idx");
  struct Case {
    const char* text;
    int types;
    int items;  // of the first type
  };
  // The announced count is only an upper limit: 1000 with one name listed gives one type, and -5
  // gives none. Items are counted for the current type, which is the first one after a load, so
  // the entry under [B] leaves the count at 0.
  const Case cases[] = {
      {"", 0, 0},
      {"garbage\n\x01\x02\n", 0, 0},
      {"\n[File Type List]\nFile Types=1000\nA\n\n[Files to Index]\n\n[A]\nF,/x\n", 1, 1},
      {"\n[File Type List]\nFile Types=2\nA\nB\n\n[Files to Index]\n\n[B]\nF,/x\n", 2, 0},
      {"\n[File Type List]\nFile Types=1\nA\n", 1, 0},
      {"\n[File Type List]\nFile Types=-5\nA\n", 0, 0},
      {"\n[File Type List]\nFile Types=3\nA,*.a\nA,*.b\n\"\n", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(path, c.text);
    CVornFileIDX idx;
    ASSERT_EQ(idx.Load(path), 1);
    EXPECT_EQ(idx.GetNumOfFileTypes(), c.types);
    EXPECT_EQ(idx.GetNumOfIDXitems(), c.items);
  }
  // A repeated name updates the filters of the type it names.
  CVornFileIDX idx;
  // The path still holds the text of the last case, where "A,*.a" is followed by "A,*.b".
  idx.Load(path);
  EXPECT_EQ(idx.GetFilters(), "*.b");

  // Zero means that there was nothing to read from; a damaged file still loads with 1.
  EXPECT_EQ(idx.Load(dir.File("missing.idx")), 0);
  CVornProfileReader closed;
  EXPECT_EQ(idx.Load(closed), 0);
}

TEST(IndexRequest, SaveIsAtomicAndRefusesBadPaths) {
  TempDir dir;
  CVornFileIDX idx;
  idx.AddFileType(std::make_unique<CVornFileType>("T", "*.htm"));
  EXPECT_EQ(idx.Save(dir.File("no/such/folder/x.idx")), 0);
  EXPECT_EQ(idx.Save(""), 0);
  const std::string path = dir.File("x.idx");
  WriteFile(path, "old");
  ASSERT_EQ(idx.Save(path), 1);
  EXPECT_EQ(ReadFile(path), "\n[File Type List]\nFile Types=1\nT,*.htm\n\n[Files to Index]\n\n[T]\n\n");
}

TEST(IndexRequest, FileTypesAndTheCurrentOne) {
  CVornFileIDX idx;
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), -1);
  // Without a current type there is no list to add to, so the call answers -1 where it would
  // otherwise give the entry's index.
  EXPECT_EQ(idx.AddIDXitem(CVornFileIDXitem("/x", 0, 0, "")), -1);
  // The unique_ptr hands the type over, and the call returns its position. The first type added
  // becomes the current one; adding B does not change that.
  EXPECT_EQ(idx.AddFileType(std::make_unique<CVornFileType>("A", "*.a")), 0);
  EXPECT_EQ(idx.AddFileType(std::make_unique<CVornFileType>("B", "b.ftd", "HTML", "*.b")), 1);
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), 0);
  EXPECT_EQ(idx.FindFileType("B"), 1);
  EXPECT_EQ(idx.FindFileType("b"), -1);  // exact comparison
  EXPECT_EQ(idx.GetFileType("none"), nullptr);

  idx.SetCurrentFileType(1);
  EXPECT_EQ(idx.GetFTDfileName(), "b.ftd");
  EXPECT_EQ(idx.AddIDXitem(CVornFileIDXitem("/d", CVornFileIDXitem::IDX_FOLDER, 1, "*")), 0);
  EXPECT_EQ(idx.GetNumOfIDXitems(), 1);
  // An index past the end selects nothing instead of keeping the old choice, and the current
  // type's entry count then reads 0.
  idx.SetCurrentFileType(7);
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), -1);
  EXPECT_EQ(idx.GetNumOfIDXitems(), 0);

  idx.SetCurrentFileType(1);
  // B moves from position 1 to 0 and the current index follows it, so the same type stays
  // selected, as its filters show.
  idx.RemoveFileType(0);
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), 0);
  EXPECT_EQ(idx.GetFilters(), "*.b");
  idx.Cleanup();
  EXPECT_EQ(idx.GetNumOfFileTypes(), 0);
  EXPECT_EQ(idx.GetCurrentFileTypeIndex(), -1);
}

TEST(IndexRequest, FileTypesInTheConfiguration) {
  TempDir dir;
  const std::string path = dir.File("p.cfg");
  CVornFileIDX idx;
  idx.AddFileType(std::make_unique<CVornFileType>("HTML Files", "my fields.ftd", "HTML", "*.htm", "English"));
  idx.AddFileType(std::make_unique<CVornFileType>("Text", "t.ftd", "HTML", ""));
  INIWorker worker(path, 1);
  worker.SetSection("General Definitions");
  ASSERT_EQ(idx.SaveFileTypes(worker), 1);
  // SaveFileTypes writes to sections of its own, FileType1 and up, and has to put the worker back
  // in the section the caller had set.
  EXPECT_EQ(worker.GetSection(), "General Definitions");
  // The "*.htm" filters are not part of this text, which is why they come back empty from the load
  // below. Values with blanks are quoted, and an empty language keeps its key.
  EXPECT_EQ(ReadFile(path),
            "[General Definitions]\nFile Types=2\n\n"
            "[FileType1]\nName=\"HTML Files\"\nFTD=\"my fields.ftd\"\nFormat=HTML\nLanguage=English\n\n"
            "[FileType2]\nName=Text\nFTD=t.ftd\nFormat=HTML\nLanguage=\n");

  CVornFileIDX loaded;
  // This type must not survive the load, which replaces the list.
  loaded.AddFileType(std::make_unique<CVornFileType>("old", ""));
  ASSERT_EQ(loaded.LoadFileTypes(worker), 1);  // a throwing worker: empty values do not raise
  ASSERT_EQ(loaded.GetNumOfFileTypes(), 2);
  EXPECT_EQ(loaded.GetFileType(0)->GetName(), "HTML Files");
  EXPECT_EQ(loaded.GetFileType(0)->GetFTDfileName(), "my fields.ftd");
  EXPECT_EQ(loaded.GetFileType(0)->GetLanguage(), "English");
  EXPECT_EQ(loaded.GetFileType(0)->GetFilters(), "");
  EXPECT_EQ(loaded.GetFileType(1)->GetLanguage(), "");

  // A damaged count yields no more types than the file has sections.
  project_files_test::WriteFile(path, "[General Definitions]\nFile Types=2000000000\n");
  ASSERT_EQ(loaded.LoadFileTypes(worker), 1);
  // The file now has a single section, so at most one type may come of the two billion announced.
  // The two types loaded before must be gone as well.
  EXPECT_LE(loaded.GetNumOfFileTypes(), 1);
}

class IndexRequestScan : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.htm", "b.txt", "sub/c.htm", "sub/deep/d.htm", "sub/e.txt"}) {
      const std::string path = dir_.File("tree/") + name;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      WriteFile(path, "x");
    }
    WriteFile(dir_.File("single.doc"), "x");
  }

  // Runs a scan to its end and returns the paths relative to the temporary folder; the + 1 drops
  // the slash after the folder's name.
  std::vector<std::string> Walk(const CVornFileType& type) {
    std::vector<std::string> paths;
    CVornFileType::ScanPosition position = type.GetStartPosition();
    std::string path;
    while (type.GetNextFilePath(position, path)) {
      paths.push_back(path.substr(dir_.Path().size() + 1));
      // Keeps a scan that does not end from hanging the test; the position left set is then
      // reported by the check below.
      if (paths.size() > 100) break;
    }
    EXPECT_EQ(position, nullptr);
    return paths;
  }

  TempDir dir_;
};

TEST_F(IndexRequestScan, FolderWithSubfoldersTakesTheTypesFilters) {
  CVornFileType type("HTML", "*.htm");
  // The entry's empty filters hand over to the type's "*.htm", which leaves out b.txt and
  // sub/e.txt.
  type.AddIDXitem(CVornFileIDXitem(dir_.File("tree"), CVornFileIDXitem::IDX_FOLDER, 1, ""));
  EXPECT_EQ(Walk(type), (std::vector<std::string>{"tree/a.htm", "tree/sub/c.htm", "tree/sub/deep/d.htm"}));
}

TEST_F(IndexRequestScan, FileThenFolderInEntryOrder) {
  CVornFileType type("T", "*.htm");
  // A file entry is taken as it stands: single.doc is returned although the type asks for "*.htm".
  type.AddIDXitem(CVornFileIDXitem(dir_.File("single.doc"), CVornFileIDXitem::IDX_FILE, 0, ""));
  // The entry's own "*.txt" replaces the type's filters, and with subfolders off sub/e.txt is not
  // reached.
  type.AddIDXitem(CVornFileIDXitem(dir_.File("tree"), CVornFileIDXitem::IDX_FOLDER, 0, "*.txt"));
  // A missing folder is passed over, and the scan goes on with the next entry.
  type.AddIDXitem(CVornFileIDXitem(dir_.File("missing"), CVornFileIDXitem::IDX_FOLDER, 1, ""));
  type.AddIDXitem(CVornFileIDXitem(dir_.File("tree/sub"), CVornFileIDXitem::IDX_FOLDER, 0, ""));
  EXPECT_EQ(Walk(type), (std::vector<std::string>{"single.doc", "tree/b.txt", "tree/sub/c.htm"}));
}

TEST_F(IndexRequestScan, EmptyTypesAndAbandonedScans) {
  CVornFileType empty;
  EXPECT_EQ(empty.GetStartPosition(), nullptr);
  CVornFileType::ScanPosition none;
  std::string path;
  EXPECT_EQ(empty.GetNextFilePath(none, path), 0);

  CVornFileType type("T", "");
  type.AddIDXitem(CVornFileIDXitem(dir_.File("tree"), CVornFileIDXitem::IDX_FOLDER, 1, ""));
  CVornFileType::ScanPosition position = type.GetStartPosition();
  ASSERT_EQ(type.GetNextFilePath(position, path), 1);
  // The tree has five files and one was taken, so the scan is still open. CloseScan ends it early
  // and leaves the position null, as a completed scan does.
  type.CloseScan(position);
  EXPECT_EQ(position, nullptr);
}

}  // namespace
