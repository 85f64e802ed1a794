// Pass 1 on several threads against pass 1 on one: the same textbase, file
// for file and byte for byte, and the same project log, for the
// compatibility site, for a mixed site (links, pictures, other scripts,
// unclosed tags, entries, bad numbers and dates, empty files, a file met
// twice, a few big pages and many small ones), for an update of it, for a
// file that cannot be opened and for a page that overfills a word-tree
// bucket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/compat_textbase.h"
#include "common/word_tree_fill.h"
#include "format/word_codes.h"
#include "index/indexer_test_util.h"
#include "common/fault_file_system.h"

namespace {

namespace fs = std::filesystem;
using vorn_test::ReplaceAll;
using vorn_test::TextbaseBytes;

// The threads of the runs in its scope ("MaxIndexingThreads"); every
// processor again afterwards.
class IndexingThreads {
 public:
  explicit IndexingThreads(uint32_t threads) {
    SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::MAX_INDEXING_THREADS, threads);
  }
  ~IndexingThreads() { SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::MAX_INDEXING_THREADS, uint32_t{0}); }
};

// What a run left: its result, its textbase and its project log, with the
// run's own folder replaced by "<dir>" and the log's times by "<time>".
struct RunResult {
  int result = -1;
  TextbaseBytes files;
  std::string log;
};

// Times of day and elapsed times ("12:04:31", "0:00:01") become "<time>".
std::string WithoutTimes(const std::string& log) {
  auto digit = [&log](size_t at) { return at < log.size() && log[at] >= '0' && log[at] <= '9'; };
  std::string out;
  for (size_t at = 0; at < log.size();) {
    size_t end = at;
    while (digit(end)) ++end;
    const bool time = end > at && end + 6 <= log.size() && log[end] == ':' && digit(end + 1) && digit(end + 2) &&
                      log[end + 3] == ':' && digit(end + 4) && digit(end + 5);
    if (time) {
      out += "<time>";
      at = end + 6;
    } else {
      out.append(log, at, std::max(end, at + 1) - at);
      at = std::max(end, at + 1);
    }
  }
  return out;
}

// A scratch project over `site` in `dir`: the compatibility project, with
// links, pictures and entries as fields of their own when `more` is set.
std::string WriteProject(const std::string& dir, const std::string& site, bool more) {
  const std::string cfg = vorn_test::WriteCompatProject(dir, site, false);
  if (more) {
    indexer_test::WriteFile(cfg, ReplaceAll(vorn_test::ReadFile(cfg), "Format=HTML\n",
                                            "Format=HTML\nLink Tags Size=1\nLink Tags Item 0=a&href\n"));
    indexer_test::WriteFile(dir + "/compat.ini", vorn_test::ReadFile(dir + "/compat.ini") +
                                                    "\n[FIELD6]\nNAME=Links\nFIELDRULES=EXPRESSIONS\nINDEX=0\n"
                                                    "\n[FIELD7]\nNAME=Pictures\nFIELDRULES=PROXIMITY,EXPRESSIONS\n"
                                                    "INDEX=0\n\n[FIELD8]\nNAME=Terms\nFIELDRULES=Entry\n");
    indexer_test::WriteFile(dir + "/html.ftd", vorn_test::ReadFile(dir + "/html.ftd") +
                                                  "\n[Field6]\nAttribute Number=1\nAttribute Path 1=*<a>\n"
                                                  "Attribute Name 1=href\n"
                                                  "\n[Field7]\nAttribute Number=1\nAttribute Path 1=*<img>\n"
                                                  "Attribute Name 1=alt\n"
                                                  "\n[Field8]\nTag Number=1\nTag Path 1=*<dfn>\n");
  }
  return cfg;
}

RunResult Index(const std::string& dir, const std::string& site) {
  RunResult run;
  uint32_t lastUpdate = 0;
  run.result = indexer_test::PluginDoIndexing()((dir + "/compat.cfg").c_str(), &lastUpdate);
  run.files = vorn_test::ReadTextbaseFolder(dir + "/index");
  if (auto dict = run.files.find("TEXT/DICT.TBX"); dict != run.files.end()) {
    dict->second = vorn_test::NormaliseDocumentPaths(dict->second, site);
  }
  run.log = WithoutTimes(ReplaceAll(vorn_test::ReadFile(dir + "/compat.log"), dir, "<dir>"));
  return run;
}

// The runs must agree; names the files that differ.
void ExpectSame(const RunResult& one, const RunResult& many, uint32_t threads) {
  EXPECT_EQ(many.result, one.result) << threads << " threads";
  EXPECT_EQ(many.log, one.log) << threads << " threads";
  if (one.result == 1) {
    ASSERT_FALSE(one.files.empty());
  }
  std::vector<std::string> differ;
  for (const auto& [rel, bytes] : one.files) {
    const auto found = many.files.find(rel);
    if (found == many.files.end() || found->second != bytes) differ.push_back(rel);
  }
  EXPECT_TRUE(differ.empty()) << threads << " threads: " << ::testing::PrintToString(differ);
  EXPECT_EQ(many.files.size(), one.files.size()) << threads << " threads";
}

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A small page: its links, pictures, words in other scripts, tags left
// open, an entry, numbers and dates good and bad, a word too long to index.
std::string SmallPage(int n) {
  const std::string id = std::to_string(n);
  std::string page = "<html><head><title>River page " + id + "</title></head><body>\n";
  page += "<h2>Section " + id + "</h2><p>The river <b>flows <i>north" + (n % 3 ? "</i></b>" : "") + " past ";
  page += "<a href=\"page" + std::to_string(n + 1) + ".html\">the next town</a> and ";
  page += "<img src=\"pic" + id + ".png\" alt=\"bridge at dawn " + id + "\"> the old mill.\n";
  page += "<p>Волга ποταμός 河流 نهر " + id + "<table><tr><td>cell " + id + "<td>другая";
  page += "<dfn>term" + id + "@see page " + id + "</dfn>";
  page += "<data>" + std::string(n % 7 == 0 ? "99999999999" : std::to_string(1800 + n)) + "</data>";
  page += "<time>" + std::string(n % 5 == 0 ? "not a date" : "2020-01-" + std::to_string(1 + n % 28)) + "</time>";
  if (n % 11 == 0) page += " " + std::string(80, 'w') + " ";
  if (n % 4 == 0) page += "</body></html>\n";
  return page;
}

// A page of `bytes` bytes or a little more.
std::string BigPage(int n, size_t bytes) {
  const std::string paragraph = "<p>Long reach " + std::to_string(n) +
                                " of the river with barges, locks, weirs and towpaths; Донау Δούναβης.</p>\n";
  return "<html><head><title>Big page " + std::to_string(n) + "</title></head><body>" +
         Repeat(paragraph, bytes / paragraph.size() + 1) + "</body></html>";
}

// The mixed site in dir/site: many small pages, empty ones, one page met
// twice (a hard link) and, with `big`, two pages over the size that parse
// threads take and two under it.
std::string WriteMixedSite(const std::string& dir, bool big) {
  const std::string site = dir + "/site";
  fs::create_directories(site + "/deep");
  for (int n = 0; n < 60; ++n) {
    indexer_test::WriteFile(site + (n % 9 == 0 ? "/deep/page" : "/page") + std::to_string(n) + ".html", SmallPage(n));
  }
  indexer_test::WriteFile(site + "/empty.html", "");
  indexer_test::WriteFile(site + "/blank.html", "  \n");
  if (big) {
    indexer_test::WriteFile(site + "/big1.html", BigPage(1, 1100 * 1024));
    indexer_test::WriteFile(site + "/big2.html", BigPage(2, 1050 * 1024));
    indexer_test::WriteFile(site + "/medium1.html", BigPage(3, 500 * 1024));
    indexer_test::WriteFile(site + "/deep/medium2.html", BigPage(4, 300 * 1024));
  }
  fs::create_hard_link(site + "/page1.html", site + "/deep/again.html");
  return site;
}

// Builds a site in a folder of its own on one thread and on each of
// `counts` threads, and compares every run with the run on one thread. `prepare` writes the site (and
// may change the project); `change`, when given, changes the site after a
// first run, and the second run (an update) is compared. The run on one
// thread.
template <typename Prepare, typename Change>
RunResult CompareThreadCounts(const std::string& name, std::vector<uint32_t> counts, Prepare prepare,
                              Change change) {
  indexer_test::SharedLogFolder();
  vorn_test::RegisterCompatLanguage();
  RunResult one;
  counts.insert(counts.begin(), 1);
  for (const uint32_t threads : counts) {
    vorn_test::TempFolder dir(name + "-" + std::to_string(threads));
    if (dir.Path().empty()) {
      ADD_FAILURE() << "no scratch folder";
      break;
    }
    const std::string site = prepare(dir.Path());
    IndexingThreads setting(threads);
    RunResult run = Index(dir.Path(), site);
    if (change(site)) run = Index(dir.Path(), site);
    if (threads == 1) {
      one = run;
      continue;
    }
    ExpectSame(one, run, threads);
  }
  return one;
}

bool NoChange(const std::string&) { return false; }

TEST(ParallelIndexing, CompatibilitySiteIsTheSameOnOneAndOnManyThreads) {
  CompareThreadCounts(
      "parallel-compat", {4, 8},
      [](const std::string& dir) {
        const std::string site = vorn_test::CopyCompatSite(dir);
        WriteProject(dir, site, false);
        return site;
      },
      NoChange);
}

TEST(ParallelIndexing, MixedSiteIsTheSameOnOneAndOnManyThreads) {
  const RunResult one = CompareThreadCounts(
      "parallel-mixed", {4, 8},
      [](const std::string& dir) {
        const std::string site = WriteMixedSite(dir, true);
        WriteProject(dir, site, true);
        return site;
      },
      NoChange);
  // The messages whose order the replay keeps: the writer's, the parser's.
  EXPECT_EQ(one.result, 1);
  for (const char* message : {"Invalid date: not", "SORT: number 99999999999 is out of range", "INDEX: number 99999999999 out of range",
                              "skipped: indexed already under another name", "Word longer than",
                              "pass 1 completed in <time>"}) {
    EXPECT_NE(one.log.find(message), std::string::npos) << message << " in\n" << one.log;
  }
}

TEST(ParallelIndexing, AnUpdateIsTheSameOnOneAndOnManyThreads) {
  CompareThreadCounts(
      "parallel-update", {8},
      [](const std::string& dir) {
        const std::string site = WriteMixedSite(dir, true);
        WriteProject(dir, site, true);
        return site;
      },
      [](const std::string& site) {
        fs::remove(site + "/page3.html");
        indexer_test::WriteFile(site + "/page4.html", SmallPage(400));
        indexer_test::WriteFile(site + "/added.html", SmallPage(401));
        indexer_test::WriteFile(site + "/deep/empty2.html", "");
        return true;
      });
}

// A file that cannot be opened gives no document: the parse threads were
// told one text number too many for the pages after it, and every page
// after it still gets the number one thread gives it.
TEST(ParallelIndexing, AFileThatCannotBeOpenedIsReportedTheSame) {
  vorn::platform::FaultFileSystem faults;
  faults.Add({vorn::platform::FileCall::kOpen, "page2.html", vorn::platform::FileFault::Effect::kFail, EACCES});
  faults.Add({vorn::platform::FileCall::kOpen, "page17.html", vorn::platform::FileFault::Effect::kFail, EACCES});
  vorn::platform::ScopedFileSystem scoped(faults);
  const RunResult one = CompareThreadCounts(
      "parallel-unreadable", {4},
      [](const std::string& dir) {
        const std::string site = WriteMixedSite(dir, false);
        WriteProject(dir, site, true);
        return site;
      },
      NoChange);
  EXPECT_NE(one.log.find("Error parsing file: <dir>/site/page17.html"), std::string::npos) << one.log;
}

// A page whose words and section expressions overfill a word-tree bucket
// costs what the bucket cannot take, the same on every thread count, and
// the update goes on.
TEST(ParallelIndexing, AFullWordTreeBucketLeavesOutTheSameWordsOnEveryThreadCount) {
  const RunResult one = CompareThreadCounts(
      "parallel-limit", {8},
      [](const std::string& dir) {
        const std::string site = WriteMixedSite(dir, false);
        std::string page = "<html><body>";
        for (const std::string& p : vorn_test::OneBucketParagraphs(500)) page += "<p>" + p + "</p>\n";
        page += vorn_test::Joined(vorn_test::OneBucketWords(6000)) + "</body></html>";
        indexer_test::WriteFile(site + "/page30.html", page);
        WriteProject(dir, site, true);
        return site;
      },
      NoChange);
  EXPECT_EQ(one.result, 1) << one.log;
  EXPECT_NE(one.log.find("Overflow: addword_newword bucket is full."), std::string::npos) << one.log;
  EXPECT_EQ(one.log.find("The update stopped"), std::string::npos) << one.log;
}

}  // namespace
