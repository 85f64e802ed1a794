/*
 * Checks the table that turns file paths into web addresses, from filling it to saving it. The
 * translation tests add folder and file pairs in any order, call Prepare once the last pair is in,
 * then translate; the part of a path below the matched folder is carried over to the address.
 * Other tests look at the sorted order and the binary-style lookup, at edits by index, and at a
 * round trip through a settings file. Each test builds its own map, so none depends on another.
 */
#include "support/project/path_to_url.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project_files_test_util.h"
#include "support/project/ini_worker.h"

namespace {

using project_files_test::ReadFile;
using project_files_test::TempDir;
using project_files_test::WriteFile;

struct Translation {
  const char* path;
  const char* url;
};

TEST(Path2URL, TranslatesThroughTheLongestFolder) {
  VornPath2URL map;
  map.Add("/data/Docs/Sub", "http://sub.example.com");
  map.Add("/data/Docs", "/docs");
  map.Add("/srv/spider/www.example.com/", "http://www.example.com/");
  map.Prepare();
  // For "/data/Docs/Zeta/x.htm" the last pair not greater is ".../Sub", which is no folder of it,
  // so a lookup that tried only that pair would miss "/data/Docs".
  const Translation table[] = {
      {"/data/docs/a/b.htm", "/docs/a/b.htm"},                  // case does not matter
      {"/data/Docs/Other/x.htm", "/docs/Other/x.htm"},
      {"/data/Docs/Zeta/x.htm", "/docs/Zeta/x.htm"},            // sorts after .../Sub
      {"/data/Docs/Sub/y.htm", "http://sub.example.com/y.htm"}, // the longer folder wins
      {"/data/Docs/Subway/y.htm", "/docs/Subway/y.htm"},        // "Sub" is no folder of it
      {"/data/Docs", "/docs"},
      {"/data/Docsx/a.htm", "/data/Docsx/a.htm"},               // only at a folder boundary
      {"/data/Doc", "/data/Doc"},
      {"/other/a.htm", "/other/a.htm"},
      {"/data/Docs/a\\b.htm", "/docs/a/b.htm"},
      {"/srv/spider/www.example.com/i.htm", "http://www.example.com/i.htm"},
  };
  for (const Translation& t : table) {
    SCOPED_TRACE(t.path);
    EXPECT_EQ(map.TranslatePath(t.path), t.url);
  }
  // An empty map, even one never prepared, hands the path back unchanged.
  EXPECT_EQ(VornPath2URL().TranslatePath("/data/Docs/a.htm"), "/data/Docs/a.htm");
}

TEST(Path2URL, APairOfTheFileItselfGivesItsOwnAddress) {
  // The spider's pairs: one per site, and one per page whose name does not
  // read back as its address; two pages differ only in case.
  VornPath2URL map;
  map.Add("/s/h", "http://h:81");
  map.Add("/s/h/x%3Fq=1.html", "http://h:81/x.html?q=1");
  map.Add("/s/h/X%3Fq=1.html", "http://h:81/X.html?q=1");
  map.Add("/s/h/dir/default.html", "http://h:81/dir/");
  map.Prepare();
  const Translation table[] = {
      {"/s/h/x%3Fq=1.html", "http://h:81/x.html?q=1"},
      {"/s/h/X%3Fq=1.html", "http://h:81/X.html?q=1"},
      {"/s/h/dir/default.html", "http://h:81/dir/"},
      {"/s/h/dir/other.html", "http://h:81/dir/other.html"},
  };
  for (const Translation& t : table) {
    SCOPED_TRACE(t.path);
    EXPECT_EQ(map.TranslatePath(t.path), t.url);
  }
}

TEST(Path2URL, SortsWithoutCaseAndFindsTheLastNotGreaterPair) {
  VornPath2URL map;
  map.Add("/b", "2");
  map.Add("/A", "1");
  map.Add("/a/x", "3");
  map.Add("/B", "4");  // equal to "/b" without case: keeps its place after it
  map.Sort();
  ASSERT_EQ(map.GetCount(), 4);
  EXPECT_EQ(map.GetURL(0), "1");
  EXPECT_EQ(map.GetURL(1), "3");
  EXPECT_EQ(map.GetURL(2), "2");
  EXPECT_EQ(map.GetURL(3), "4");
  // The result is an index into the sorted pairs, or -1 when each pair is greater. "/a/w" sorts
  // before "/a/x" and so stays at 0, while "/A/X/y" comes after it and gives 1.
  EXPECT_EQ(map.FindPath("/"), -1);
  EXPECT_EQ(map.FindPath("/a"), 0);
  EXPECT_EQ(map.FindPath("/a/w"), 0);
  EXPECT_EQ(map.FindPath("/A/X/y"), 1);
  EXPECT_EQ(map.FindPath("/z"), 3);
}

TEST(Path2URL, EditsByIndex) {
  VornPath2URL map;
  EXPECT_EQ(map.Add("/p", "u"), 0);
  EXPECT_EQ(map.Add("/q", "v"), 1);
  map.SetPath(1, "/r");
  map.SetURL(1, "w");
  // An index outside the two pairs changes nothing on writing and gives an empty string on
  // reading.
  map.SetURL(5, "ignored");
  EXPECT_EQ(map.GetPath(1), "/r");
  EXPECT_EQ(map.GetURL(1), "w");
  EXPECT_EQ(map.GetPath(-1), "");
  map.RemoveAt(0);
  EXPECT_EQ(map.GetPath(0), "/r");
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
}

TEST(Path2URL, LoadsAndSavesItsSection) {
  TempDir dir;
  const std::string path = dir.File("p.cfg");
  WriteFile(path,
             "[Path2URL]\n"
             "Count=4\n"
             "Path1=/a\n"
             "URL1=http://a\n"
             "Path2=/b\n"       // no URL2: skipped
             "URL3=http://c\n"  // no Path3: skipped
             "Path4=/d\n"
             "URL4=http://d\n");
  INIWorker worker(path, 0);
  VornPath2URL map;
  map.Add("/old", "x");
  // With 1 the loaded pairs are appended: "/old" plus the two complete ones make three. With 0,
  // below, the old pairs are dropped first.
  EXPECT_EQ(map.Load(worker, 1), 1);
  ASSERT_EQ(map.GetCount(), 3);
  EXPECT_EQ(map.GetPath(0), "/old");
  EXPECT_EQ(map.Load(worker, 0), 1);
  ASSERT_EQ(map.GetCount(), 2);
  EXPECT_EQ(map.GetPath(1), "/d");
  EXPECT_EQ(map.GetURL(1), "http://d");

  const std::string saved = dir.File("saved.cfg");
  INIWorker out(saved, 1);
  EXPECT_EQ(map.Save(out), 1);
  // Saving numbers the pairs afresh without gaps, so "/d", read as Path4, is written as Path2.
  EXPECT_EQ(ReadFile(saved), "[Path2URL]\nCount=2\nPath1=/a\nURL1=http://a\nPath2=/d\nURL2=http://d\n");

  // No section, or no count: an empty map.
  WriteFile(path, "[Other]\nCount=3\n");
  // This pair makes the check meaningful: the map must be emptied by a load that finds nothing,
  // and that load still returns 1.
  map.Add("/x", "y");
  EXPECT_EQ(map.Load(worker, 0), 1);
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace
