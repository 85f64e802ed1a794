// The real tarvind on loopback ports: a project written by the test is
// indexed by the server's update manager through the real indexer and HTML
// handler plug-ins and answered on the query port; re-indexing under load;
// a server killed during an update; start-up failures and the busy answer.
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "common/word_tree_fill.h"
#include "html_project.h"
#include "server_process.h"
#include "server/query_port/query_request_reader.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace server_integration {
namespace {

using server_test::AskFrom;
using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteFile;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Manual";
constexpr char kBeingUpdated[] = "The project 'Manual' is being updated. Try again later.";
constexpr char kMissing[] = "At least one of query parameters is missing";
constexpr char kExpired[] = "This search has expired. Please search again.";

// The titles of the three small documents, by text number.
const std::vector<std::string> kTitles = {"", "Alpha report", "Beta notes", "Gamma"};

// The small documents an answer names (by their titles), in text order.
std::vector<int> TextsOf(const std::string& answer) {
  std::vector<int> texts;
  for (int text = 1; text < static_cast<int>(kTitles.size()); ++text) {
    if (answer.find(kTitles[text]) != std::string::npos) texts.push_back(text);
  }
  return texts;
}

// The result number that a page's links carry ("resNo=<n>").
int ResNoOf(const std::string& page) {
  const size_t at = page.find("resNo=");
  if (at == std::string::npos) return 0;
  int number = 0;
  for (size_t i = at + 6; i < page.size() && page[i] >= '0' && page[i] <= '9'; ++i) number = number * 10 + (page[i] - '0');
  return number;
}

// The expired answer: a titled page that says so and leads back to the
// project's search form.
bool IsExpiredPage(const std::string& answer) {
  return answer.find(kExpired) != std::string::npos && answer.find("<TITLE>Search expired</TITLE>") != std::string::npos &&
         answer.find("/Manual/Manual.html\">Back to the search form</A>") != std::string::npos;
}

bool IsResultPage(const std::string& answer) {
  return answer.find("Matching item") != std::string::npos || answer.find("No matches found") != std::string::npos;
}

// The entries (word and count lines) of a dictionary answer, after its two
// number lines; the page number in *page.
std::vector<std::string> EntriesOf(const std::string& answer, int* page = nullptr) {
  std::vector<std::string> lines;
  std::istringstream in(answer);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 2) return {};
  if (page != nullptr) *page = std::stoi(lines[1]);
  return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// A type-1 request for one field's text.
std::vector<std::string> Search(const std::string& text, int field = 0, int titleCount = 10) {
  std::vector<std::string> lines = {"1", kProject, "0", "0", "1", std::to_string(titleCount),
                                    std::to_string(field)};
  for (int i = 0; i < field; ++i) lines.push_back("");
  lines.push_back(text);
  return lines;
}

class ServerIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = server_test::MakeTempFolder("tarvind");
    ASSERT_FALSE(m_dir.empty());
    m_world = std::make_unique<ServerWorld>(m_dir);
    m_cfg = WriteHtmlProject(Project(), kProject);
  }
  void TearDown() override {
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }

  std::string Project() const { return m_dir + "/project"; }

  void WriteThreeDocs() {
    WriteDoc(Project(), "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
    WriteDoc(Project(), "b.html", "Beta notes", "A lazy cat and a brown cow.");
    WriteDoc(Project(), "c.html", "Gamma", "Nothing about animals here.");
  }

  // Starts the server with the project in the start-up list and waits until
  // its first update is over: the project answers a moment before its load
  // is logged, so the wait is for the logged load.
  void StartAndWaitForProject() {
    const std::string loaded = "Project '" + std::string(kProject) + "' was successfully loaded";
    const int loadsBefore = server_test::Occurrences(m_world->ServerLog(), loaded);
    m_world->SetStartupList({"*" + m_cfg});
    ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
    ASSERT_TRUE(WaitFor([&] { return server_test::Occurrences(m_world->ServerLog(), loaded) > loadsBefore; },
                        std::chrono::seconds(240)))
        << m_world->ServerLog() << m_world->ProjectLog(kProject);
    WaitUntilSearchable();
  }
  void WaitUntilSearchable() {
    ASSERT_TRUE(WaitFor([&] { return IsResultPage(m_world->Ask(Search("brown"))); }, std::chrono::seconds(240)))
        << m_world->ServerLog() << m_world->ProjectLog(kProject);
  }

  std::string m_dir;
  std::unique_ptr<ServerWorld> m_world;
  std::string m_cfg;
};

TEST_F(ServerIntegrationTest, IndexesTheProjectAndAnswersEveryQueryType) {
  WriteThreeDocs();
  StartAndWaitForProject();
  const std::string log = m_world->ServerLog();
  EXPECT_NE(log.find("Orvex Server is using port no." + std::to_string(m_world->QueryPort()) +
                     " for queries and port no." + std::to_string(m_world->AdminPort()) + " for administration."),
            std::string::npos);
  EXPECT_NE(log.find("Project 'Manual' was successfully updated"), std::string::npos);
  EXPECT_NE(log.find("Project 'Manual' was successfully loaded"), std::string::npos);

  // Type 1: one field, several fields (ANDed), nothing found.
  const std::string brown = m_world->Ask(Search("brown"));
  EXPECT_NE(brown.find("2 Matching items found"), std::string::npos) << brown;
  EXPECT_EQ(TextsOf(brown), (std::vector<int>{1, 2}));
  std::vector<std::string> twoFields = {"1", kProject, "0", "0", "1", "10", "2", "", "alpha", "fox"};
  EXPECT_EQ(TextsOf(m_world->Ask(twoFields)), (std::vector<int>{1}));
  twoFields[8] = "beta";
  EXPECT_NE(m_world->Ask(twoFields).find("No matches found"), std::string::npos);
  const int resNo = ResNoOf(brown);
  ASSERT_GT(resNo, 0);

  // Type 4: pages of the stored list; type 3: its documents, the position
  // kept inside the list.
  EXPECT_EQ(TextsOf(m_world->Ask({"4", kProject, std::to_string(resNo), "0", "1", "1"})), (std::vector<int>{1}));
  EXPECT_EQ(TextsOf(m_world->Ask({"4", kProject, std::to_string(resNo), "1", "1", "1"})), (std::vector<int>{2}));
  for (const auto& [position, text] : std::vector<std::pair<std::string, int>>{{"1", 2}, {"-5", 1}, {"99", 2}}) {
    const std::string document = m_world->Ask({"3", kProject, std::to_string(resNo), "0", "1", "10", position});
    EXPECT_EQ(TextsOf(document), std::vector<int>{text}) << position << document;
  }
  EXPECT_PRED1(IsExpiredPage, m_world->Ask({"3", kProject, "999", "0", "1", "10", "0"}));  // no such list

  // Type 5: a new search for a document's file name (in the title field).
  EXPECT_TRUE(IsResultPage(m_world->Ask({"5", kProject, std::to_string(resNo), "0", "1", "10", "0"})));

  // Types 10 and 11: pages of the title dictionary, which holds the title
  // words (a page size of 100 takes it whole).
  const std::vector<std::string> all = EntriesOf(m_world->Ask({"10", kProject, "1", "100", "0"}));
  ASSERT_GE(all.size(), 10u);  // alpha, beta, gamma, notes, report with their counts
  for (const std::string word : {"alpha", "beta", "gamma", "notes", "report"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), word), all.end()) << word;
  }
  int page = -1;
  EXPECT_EQ(EntriesOf(m_world->Ask({"10", kProject, "1", "2", "1"}), &page),
            std::vector<std::string>(all.begin() + 4, all.begin() + 8));
  EXPECT_EQ(page, 1);
  const size_t entries = all.size() / 2;
  EXPECT_EQ(m_world->Ask({"10", kProject, "1", "2", std::to_string((entries + 1) / 2)}), "");  // past the end
  // The page a word falls on lists that word (pages count entries, and the
  // one-word title "Gamma" is listed once: its expression is not shown).
  EXPECT_EQ(std::count(all.begin(), all.end(), "gamma"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "\"gamma\""), 0);
  const std::vector<std::string> fromN = EntriesOf(m_world->Ask({"11", kProject, "1", "2", "n"}), &page);
  ASSERT_FALSE(fromN.empty());
  EXPECT_EQ(fromN[0], "notes");
  const std::vector<std::string> pageOfN = EntriesOf(m_world->Ask({"10", kProject, "1", "2", std::to_string(page)}));
  EXPECT_NE(std::find(pageOfN.begin(), pageOfN.end(), "notes"), pageOfN.end());

  // Wildcards: the expansions are offered first.
  const std::string offer = m_world->Ask(Search("b*", 2));
  EXPECT_FALSE(offer.empty());
  EXPECT_FALSE(IsResultPage(offer)) << offer;
  EXPECT_NE(offer, kMissing);

  // Errors in the server's words.
  for (const int type : {0, 2, 6, 7, 8, 9, 12}) {
    EXPECT_EQ(m_world->Ask({std::to_string(type), kProject, "0"}), "Invalid query type " + std::to_string(type));
  }
  EXPECT_EQ(m_world->Ask({"1", "Nobody", "0", "0", "1", "10", "0", "brown"}), "Project 'Nobody' not found");
  EXPECT_EQ(m_world->Ask({"10", "Nobody", "1", "2", "0"}), "");
  EXPECT_EQ(m_world->Ask({"1"}, true), "");
  struct Bad {
    std::vector<std::string> lines;
    const char* why;
  };
  const Bad bad[] = {
      {{"1", kProject, "0", "0", "1", "10", "2", "", "brown"}, "ends before its last field"},
      {{"1", kProject, "0", "0", "1", "10", "-1"}, "no field"},
      {{"1", kProject, "0", "0", "1", "10", "255", "brown"}, "field number above 254"},
      {{"1", kProject, "0", "0", "1", "10", "1", "", ""}, "only empty fields"},
      {{"4", kProject}, "no result number"},
      {{"10", kProject, "1", "0", "0"}, "page size 0"},
  };
  for (const Bad& request : bad) EXPECT_EQ(m_world->Ask(request.lines, true), kMissing) << request.why;
  // A search that does not parse says so, where and why, on a titled page.
  const std::vector<std::pair<std::string, std::string>> unparsed = {
      {"\"brown", "at its end: a double quote is not closed."},
      {"(brown fox", "at its end: a &quot;(&quot; is not closed by a &quot;)&quot;."},
      {"brown /x3 fox", "at byte 8: a nearness operator lacks its unit"},
      {std::string(3000, 'b'), "The search has 3000 bytes: the search is too long"},
      // Within the byte limit, past the term limit: the terms are named.
      {[] {
         std::string words;
         for (int i = 0; i < 400; ++i) words += "w ";
         return words;
       }(),
       "The search has more than 256 terms: a field's search may have at most 256 terms"},
  };
  for (const auto& [text, where] : unparsed) {
    const std::string page = m_world->Ask({"1", kProject, "0", "0", "1", "10", "0", text}, true);
    EXPECT_NE(page.find("<TITLE>Search not understood</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<P>Bad request , check for syntax in field 0.</P>"), std::string::npos) << page;
    EXPECT_NE(page.find(where), std::string::npos) << text.substr(0, 40) << ": " << page;
    EXPECT_EQ(page.find(kMissing), std::string::npos) << page;
  }
  // Logged: a client's first few errors of a minute in full (this one's
  // share is used by now: another address asks).
  EXPECT_NE(AskFrom("127.0.0.2", m_world->QueryPort(), {"1", kProject, "0", "0", "1", "10", "0", "\"brown"}, true)
                .find("Search not understood"),
            std::string::npos);
  EXPECT_EQ(AskFrom("127.0.0.2", m_world->QueryPort(), {"6", kProject, "0"}, true), "Invalid query type 6");
  EXPECT_NE(m_world->ProjectLog(kProject).find("Error: Bad request , check for syntax in field 0."),
            std::string::npos);
  EXPECT_NE(m_world->ProjectLog(kProject).find("Error: Invalid query type 6"), std::string::npos);

  // A search too long for the port (a line past 64 KiB, a request past
  // 256 KiB) is read to its end and answered so.
  EXPECT_EQ(m_world->Ask({"1", kProject, "0", "0", "1", "10", "0", std::string(80000, 'x')}, true),
            vorn::tarvind::TooLongAnswer());
  EXPECT_EQ(m_world->Ask({"1", kProject, "0", "0", "1", "10", "0", std::string(400000, 'x')}, true),
            vorn::tarvind::TooLongAnswer());
  std::vector<std::string> manyFields = {"1", kProject, "0", "0", "1", "10", "9"};
  for (int field = 0; field <= 9; ++field) manyFields.push_back(std::string(40000, 'y'));
  EXPECT_EQ(m_world->Ask(manyFields, true), vorn::tarvind::TooLongAnswer());

  EXPECT_EQ(m_world->Stop(), 0);
  EXPECT_EQ(m_world->GetStartupList(), std::vector<std::string>{"*" + m_cfg});
}

// Result numbers are shared by the projects of a server: a link that names
// one project with the number of another's list is answered as expired,
// never with the other project's list or a "missing parameters" text.
TEST_F(ServerIntegrationTest, AResultNumberOfAnotherProjectIsAnsweredExpired) {
  WriteThreeDocs();
  const std::string otherFolder = m_dir + "/other";
  const std::string otherCfg = WriteHtmlProject(otherFolder, "Other");
  WriteDoc(otherFolder, "o.html", "Other brown page", "A brown horse.");
  m_world->SetStartupList({"*" + m_cfg, "*" + otherCfg});
  ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  const std::vector<std::string> otherSearch = {"1", "Other", "0", "0", "1", "10", "0", "horse"};
  ASSERT_TRUE(WaitFor([&] { return IsResultPage(m_world->Ask(Search("brown"))) && IsResultPage(m_world->Ask(otherSearch)); },
                      std::chrono::seconds(240)))
      << m_world->ServerLog();
  const std::string theirs = std::to_string(ResNoOf(m_world->Ask(otherSearch)));
  ASSERT_NE(theirs, "0");
  for (const std::vector<std::string>& link : std::vector<std::vector<std::string>>{
           {"3", kProject, theirs, "0", "1", "10", "0"},
           {"4", kProject, theirs, "0", "1", "10"},
           {"5", kProject, theirs, "0", "1", "10", "0"}}) {
    EXPECT_PRED1(IsExpiredPage, m_world->Ask(link)) << link[0];
  }
  // In its own project the number still opens its list.
  EXPECT_NE(m_world->Ask({"4", "Other", theirs, "0", "1", "10"}).find("Other brown page"), std::string::npos);
}

// A result link outlives its list: after more than 1,000 further lists its
// slot holds another search, and every link to it (a page, a document, a
// search from a position) is answered as expired, never with the other
// search. The newest list's links keep working, after a restart too (the
// lists written at shutdown), and the numbers given out after the restart
// are new ones.
TEST_F(ServerIntegrationTest, AnOldResultLinkIsAnsweredExpiredNeverWithAnotherSearch) {
  WriteThreeDocs();
  StartAndWaitForProject();
  const std::string old = std::to_string(ResNoOf(m_world->Ask(Search("brown"))));
  ASSERT_NE(old, "0");
  EXPECT_EQ(TextsOf(m_world->Ask({"4", kProject, old, "0", "1", "10"})), (std::vector<int>{1, 2}));
  EXPECT_EQ(TextsOf(m_world->Ask({"3", kProject, old, "0", "1", "10", "0"})), std::vector<int>{1});

  // 1,001 lists of other searches (each finds text 3 only), each its own number.
  std::set<int> numbers = {std::stoi(old)};
  int latest = 0;
  for (int i = 0; i < 1001; ++i) {
    const std::string page = m_world->Ask(Search(i % 2 == 0 ? "gamma" : "animals"));
    latest = ResNoOf(page);
    ASSERT_TRUE(numbers.insert(latest).second) << latest << page;
  }
  const std::vector<std::vector<std::string>> oldLinks = {
      {"3", kProject, old, "0", "1", "10", "0"},
      {"3", kProject, old, "0", "1", "10", "1"},
      {"4", kProject, old, "0", "1", "10"},
      {"4", kProject, old, "1", "1", "1"},
      {"5", kProject, old, "0", "1", "10", "0"},
  };
  const auto checkOldLinks = [&] {
    for (const auto& link : oldLinks) EXPECT_PRED1(IsExpiredPage, m_world->Ask(link)) << link[0] << " " << link[3];
  };
  checkOldLinks();
  const std::string newest = std::to_string(latest);
  EXPECT_EQ(TextsOf(m_world->Ask({"4", kProject, newest, "0", "1", "10"})), std::vector<int>{3});
  EXPECT_EQ(TextsOf(m_world->Ask({"3", kProject, newest, "0", "1", "10", "0"})), std::vector<int>{3});
  // An expired link is the visitor's news, not the server's error.
  EXPECT_EQ(m_world->ProjectLog(kProject).find("expired"), std::string::npos);

  EXPECT_EQ(m_world->Stop(), 0);
  ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  ASSERT_TRUE(WaitFor([&] { return TextsOf(m_world->Ask({"4", kProject, newest, "0", "1", "10"})) == std::vector<int>{3}; },
                      std::chrono::seconds(240)))
      << m_world->Ask({"4", kProject, newest, "0", "1", "10"});
  EXPECT_EQ(TextsOf(m_world->Ask({"3", kProject, newest, "0", "1", "10", "0"})), std::vector<int>{3});
  checkOldLinks();
  for (const char* text : {"brown", "gamma"}) {
    const int number = ResNoOf(m_world->Ask(Search(text)));
    EXPECT_TRUE(numbers.insert(number).second) << number;
  }
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(ServerIntegrationTest, ReindexingUnderLoadAnswersOnlyPagesOrBeingUpdated) {
  WriteThreeDocs();
  for (int i = 0; i < 400; ++i) {
    WriteDoc(Project(), "more" + std::to_string(i) + ".html", "Page " + std::to_string(i),
             "Some brown words and filler text number " + std::to_string(i) + " to index again.");
  }
  StartAndWaitForProject();
  ASSERT_EQ(m_world->Stop(), 0);

  // The next update is due a few seconds after the next start: the clients
  // are asking by then.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int due = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 10) % 86400;
  INIWorker(m_cfg, 0).PutNum("Schedule", "Time", due);
  const std::string updatedLine = "Project 'Manual' was successfully updated";
  const int updatesBefore = server_test::Occurrences(m_world->ServerLog(), updatedLine);
  ASSERT_TRUE(m_world->Start());
  WaitUntilSearchable();

  std::atomic<bool> updated{false};
  std::atomic<int> pages{0};
  std::atomic<int> waits{0};
  std::vector<std::string> unexpected;
  std::mutex unexpectedMutex;
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&] {
      // Asks until the update has been seen and twenty answers came after
      // it (bounded by time, not by a count of rounds: a fast machine
      // would run out of rounds before the update is due).
      int afterUpdate = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
      while (afterUpdate < 20 && std::chrono::steady_clock::now() < deadline) {
        const std::string answer = m_world->Ask(Search("brown"));
        if (IsResultPage(answer)) {
          ++pages;
          if (updated) ++afterUpdate;
        } else if (answer == kBeingUpdated) {
          ++waits;
        } else {
          std::lock_guard<std::mutex> lock(unexpectedMutex);
          unexpected.push_back(answer.substr(0, 200));
        }
        if (!updated && server_test::Occurrences(m_world->ServerLog(), updatedLine) > updatesBefore) updated = true;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_TRUE(updated) << m_world->ServerLog();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_GT(pages.load(), 8 * 20);
  std::cout << pages << " result pages, " << waits << " answers \"being updated\"\n";
  // Searches work after the update.
  EXPECT_EQ(TextsOf(m_world->Ask(Search("fox"))), (std::vector<int>{1}));
  EXPECT_EQ(m_world->Stop(), 0);
}

// For the switch of a project rebuilt elsewhere, the indexer takes the
// textbase as soon as the searchers have left it, not after its retry
// interval (ten minutes here, far longer than this test waits): the update
// ends, and its new words are found.
TEST_F(ServerIntegrationTest, AnUpdateSwitchesWithoutWaitingOutTheRetryInterval) {
  WriteThreeDocs();
  // VORN_MEASURE_FILLER_DOCS adds that many filler pages, for a textbase
  // large enough to measure the window by (not set by the test command).
  const char* filler = std::getenv("VORN_MEASURE_FILLER_DOCS");
  for (int i = 0; filler != nullptr && i < std::atoi(filler); ++i) {
    WriteDoc(Project(), "filler" + std::to_string(i) + ".html", "Filler " + std::to_string(i),
             "filler words " + std::to_string(i) + " " + std::to_string(i * 7919 % 100003) + " " +
                 std::string(2000, static_cast<char>('a' + i % 26)));
  }
  {
    CVornFileCFG cfg;
    ASSERT_TRUE(cfg.Load(m_cfg));
    cfg.SetReplaceLater(1);
    ASSERT_TRUE(cfg.Save());
  }
  StartAndWaitForProject();
  ASSERT_EQ(m_world->Stop(), 0);

  server_test::SetLastIndexTime(m_cfg, 946684800);  // due at once
  WriteDoc(Project(), "late.html", "Late", "unicorn");
  const std::string updatedLine = "Project 'Manual' was successfully updated";
  const int updatesBefore = server_test::Occurrences(m_world->ServerLog(), updatedLine);
  ASSERT_TRUE(m_world->Start({"VORN_ACCESS_SECONDS=900,900,600"}));
  int pages = 0;
  int waits = 0;
  // The searches refused lie between the first and the last "being
  // updated" answer: the window the update costs them (a figure, printed).
  using Clock = std::chrono::steady_clock;
  Clock::time_point firstWait{}, lastWait{};
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string answer = m_world->Ask(Search("brown"));
        if (IsResultPage(answer)) ++pages;
        if (answer == kBeingUpdated) {
          lastWait = Clock::now();
          if (waits++ == 0) firstWait = lastWait;
        }
        return server_test::Occurrences(m_world->ServerLog(), updatedLine) > updatesBefore;
      },
      std::chrono::seconds(240)))
      << m_world->ServerLog() << m_world->ProjectLog(kProject);
  std::cout << "searches refused for "
            << std::chrono::duration_cast<std::chrono::milliseconds>(lastWait - firstWait).count()
            << " ms of the update (" << waits << " answers)\n";
  // Loaded again just after the install: the new words are found.
  EXPECT_TRUE(WaitFor([&] { return m_world->Ask(Search("unicorn")).find("Late") != std::string::npos; }));
  EXPECT_EQ(TextsOf(m_world->Ask(Search("fox"))), (std::vector<int>{1}));
  std::cout << pages << " result pages, " << waits << " answers \"being updated\" during the update\n";
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(ServerIntegrationTest, AServerKilledDuringAnUpdateLeavesThePreviousTextbaseSearchable) {
  WriteThreeDocs();
  for (int i = 0; i < 3000; ++i) {
    WriteDoc(Project(), "bulk" + std::to_string(i) + ".html", "Bulk " + std::to_string(i),
             std::string(400, 'z') + " filler " + std::to_string(i));
  }
  StartAndWaitForProject();
  ASSERT_EQ(m_world->Stop(), 0);

  server_test::SetLastIndexTime(m_cfg, 946684800);  // due at once
  // New words that the killed update never installs.
  WriteDoc(Project(), "late.html", "Late", "unicorn");
  const int startedBefore = server_test::Occurrences(m_world->ProjectLog(kProject), "Indexing started.");
  ASSERT_TRUE(m_world->Start());
  ASSERT_TRUE(WaitFor(
      [&] { return server_test::Occurrences(m_world->ProjectLog(kProject), "Indexing started.") > startedBefore; }));
  m_world->Kill();
  CVornFileCFG marks;
  ASSERT_TRUE(marks.Load(m_cfg));
  ASSERT_FALSE(marks.IsLoadable()) << "the update ended before the kill: index more documents";

  // The next start: no update due, so only the old textbase can answer.
  // (The mark of the interrupted update would have it run again at once;
  // that is the spider's update tests' case.)
  server_test::SetLastIndexTime(m_cfg, std::time(nullptr));
  ASSERT_TRUE(std::filesystem::remove(m_cfg + ".update-running"));
  ASSERT_TRUE(m_world->Start());
  // The dead indexer's hold on the access file died with its process: the
  // old textbase answers the very first search, with no wait for the hold
  // to expire.
  const std::string answer = m_world->Ask(Search("brown"));
  ASSERT_TRUE(IsResultPage(answer)) << answer << "\n" << m_world->ServerLog();
  EXPECT_EQ(TextsOf(m_world->Ask(Search("fox"))), (std::vector<int>{1}));
  EXPECT_NE(m_world->Ask(Search("unicorn")).find("No matches found"), std::string::npos);
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(ServerIntegrationTest, ASecondServerAndATakenPortEndStartUp) {
  ASSERT_TRUE(m_world->Start());
  // The second instance ends at once; it says why on its standard error,
  // never in the running server's log.
  ServerWorld& world = *m_world;
  {
    const std::string before = world.ServerLog();
    const size_t said = ReadFile(m_dir + "/tarvind.out").size();
    ServerWorld second(m_dir, false);  // the same settings store
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.ExitStatus(), 3);
    EXPECT_EQ(world.ServerLog(), before);
    const std::string output = ReadFile(m_dir + "/tarvind.out").substr(said);
    EXPECT_NE(output.find("tarvind: another server (process "), std::string::npos) << output;
    EXPECT_NE(output.find(" already runs on this settings store"), std::string::npos) << output;
  }
  EXPECT_EQ(world.Stop(), 0);

  // A query port that another program holds: logged, non-zero status.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in where = vorn_test::LoopbackAddress(world.QueryPort());
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  EXPECT_FALSE(world.Start());
  EXPECT_EQ(world.ExitStatus(), 1);
  EXPECT_NE(world.ServerLog().find("Fatal Error: Cannot listen to the specified port, aborting"), std::string::npos);
  ::close(holder);
}

// The spill files of large searches that a crashed server left in TmpRoot
// go when the server starts; those of a process that still runs stay.
TEST_F(ServerIntegrationTest, StartUpRemovesTheSpillFilesACrashLeft) {
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  const std::string stale = m_dir + "/tmp/vornspill-" + std::to_string(ended) + "-Ab12Cd.tmp";
  const std::string running = m_dir + "/tmp/vornspill-" + std::to_string(::getpid()) + "-Ab12Cd.tmp";
  WriteFile(stale, std::string(4096, 'h'));
  WriteFile(running, "h");
  ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(ServerIntegrationTest, RequestsNamingUnknownProjectsLeaveTheServerAnswering) {
  WriteThreeDocs();
  StartAndWaitForProject();
  const size_t descriptors = m_world->OpenDescriptors();
  constexpr int kNames = 25000;
  int answered = 0;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "nobody" + std::to_string(i);
    answered += m_world->Ask({"1", name, "0", "0", "1", "10", "0", "brown"}, true) ==
                "Project '" + name + "' not found";
  }
  EXPECT_EQ(answered, kNames);
  // Unknown names are logged in the server's own log, not in files of their own.
  size_t logFiles = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_world->Dir() + "/log")) ++logFiles;
  EXPECT_LE(logFiles, 3u);
  // A connection's descriptor goes a moment after its client has read the end.
  EXPECT_TRUE(WaitFor([&] { return m_world->OpenDescriptors() <= descriptors + 8; }))
      << m_world->OpenDescriptors() << " open, " << descriptors << " before";
  EXPECT_NE(m_world->Ask(Search("brown")).find("2 Matching items found"), std::string::npos);
  EXPECT_EQ(m_world->Stop(), 0);
  // A few of the names in full, the others counted (log_flood_test.cpp).
  EXPECT_NE(m_world->ServerLog().find(" more error message(s) from query client 127.0.0.1 in the last minute"),
            std::string::npos);
}

// The hostile client's query: 128 terms "a*" joined by "/w5", on a project
// whose pages hold 1200 distinct a-words. Expanding them passes the query's
// work budget: the query is refused with a text that names the term to
// narrow (answered and logged), and the server goes on answering.
TEST_F(ServerIntegrationTest, AQueryPastItsWorkBudgetIsRefused) {
  WriteThreeDocs();
  std::string words;
  for (int i = 0; i < 1200; ++i) words += "a" + std::to_string(i) + (i % 10 == 9 ? ". " : " ");
  WriteDoc(Project(), "d.html", "Many a-words", words);
  StartAndWaitForProject();
  std::string chain = "a*";
  for (int i = 1; i < 128; ++i) chain += " /w5 a*";
  // (From an address of its own: the searches that waited for the project
  // have used the first one's share of the log.)
  const std::string refusal = AskFrom("127.0.0.2", m_world->QueryPort(), Search(chain));
  // Too many words match `a*`, or (in a slow build) its second ran out
  // first: either way the refusal names the term to narrow.
  EXPECT_EQ(refusal.rfind("Search too broad: ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("match `a*`"), std::string::npos) << refusal;
  EXPECT_NE(m_world->ProjectLog(kProject).find(refusal), std::string::npos);
  EXPECT_NE(m_world->Ask(Search("brown")).find("2 Matching items found"), std::string::npos);
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(ServerIntegrationTest, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
  WriteThreeDocs();
  StartAndWaitForProject();
  // Few descriptors to spare: idle clients take them all, and more wait in
  // the listen queue.
  // (Counted once: the count can change between two looks, and a soft limit
  // above the hard one is refused.)
  const rlim_t spare = m_world->OpenDescriptors() + 16;
  const rlimit tight{spare, spare};
  ASSERT_EQ(::prlimit(m_world->Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  std::vector<int> idle;
  for (int i = 0; i < 60; ++i) idle.push_back(server_test::ConnectSilently(m_world->QueryPort()));
  ASSERT_TRUE(WaitFor([&] { return m_world->OpenDescriptors() >= tight.rlim_cur - 1; }));
  const auto started = std::chrono::steady_clock::now();
  const long before = m_world->CpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long used = m_world->CpuTicks() - before;
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // While out of descriptors the loop rests; an accept retried at once
  // keeps a core busy (about a quarter of it here, under no other load).
  // Less than a tenth of the time that passed (a slow machine lets more
  // pass than asked).
  EXPECT_LT(used * 1000 * 10, sysconf(_SC_CLK_TCK) * passed.count()) << used << " ticks in " << passed.count() << " ms";
  for (int fd : idle) ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return m_world->Ask(Search("brown")).find("2 Matching items found") != std::string::npos; }));
  EXPECT_EQ(m_world->Stop(), 0);
}

// A client that asks for a document's display and reads none of it, through
// a receive window so small that the answer cannot drain: its query thread
// waits on the send.
int AskAndNeverRead(uint16_t port, const std::vector<std::string>& lines) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 1;  // the kernel's least
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const sockaddr_in where = vorn_test::LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return -1;
  }
  std::string request;
  for (const std::string& line : lines) request += line + "\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

TEST_F(ServerIntegrationTest, ARefusedConnectionIsAnsweredBusyAtOnceAfterItsLines) {
  // One query thread, so at most four plain searches wait for it.
  m_world->SetNumber("Orvex Server", "MaxThreads", 1);
  WriteThreeDocs();
  std::string body;
  while (body.size() < 8 * 1024 * 1024) body += "plenty of filler words here ";
  WriteDoc(Project(), "big.html", "Big", body);
  StartAndWaitForProject();
  const std::string filler = m_world->Ask(Search("filler"));
  ASSERT_NE(filler.find("1 Matching item found"), std::string::npos) << filler;
  const std::string resNo = std::to_string(ResNoOf(filler));
  // A document holds the thread (its answer cannot drain), four plain
  // searches fill the plain lane's room. The four are sent only once the
  // thread is writing the document: sent earlier, the document could still
  // be waiting in its lane and a search take the thread, leaving a free
  // place for the search below.
  const std::vector<std::string> document = {"3", kProject, resNo, "0", "1", "10", "0"};
  std::vector<int> holders;
  for (int i = 0; i < 5; ++i) {
    holders.push_back(AskAndNeverRead(m_world->QueryPort(), i == 0 ? document : Search("brown")));
    ASSERT_GE(holders.back(), 0);
    if (i == 0) {
      ASSERT_TRUE(WaitFor([&] {
        int waiting = 0;
        return ::ioctl(holders.front(), FIONREAD, &waiting) == 0 && waiting > 0;
      }));
    }
  }
  EXPECT_TRUE(WaitFor([&] { return m_world->Ask(Search("brown"), true) == "Server busy. Please try again later."; }));
  for (const int fd : holders) ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return m_world->Ask(Search("brown")).find("2 Matching items found") != std::string::npos; }));
  EXPECT_EQ(m_world->Stop(), 0);
}

// A word the full word store left out is answered as such on the query
// port (the result page), unlike a word that does not occur at all.
TEST_F(ServerIntegrationTest, ASearchForALeftOutWordSaysTheWordStoreIsFull) {
  WriteThreeDocs();
  const std::vector<std::string> words = vorn_test::OneBucketWords(6000);
  WriteDoc(Project(), "full.html", "Full", vorn_test::Joined(words));
  StartAndWaitForProject();
  const std::string left = m_world->Ask(Search(words.back()));
  EXPECT_NE(left.find("No matches found: &quot;" + words.back() +
                      "&quot; was not indexed, because this project&#39;s word store is full"),
            std::string::npos)
      << left;
  EXPECT_NE(m_world->Ask(Search(words.front())).find("1 Matching item found"), std::string::npos);
  // Joined with a word that is found, the answer still names it.
  EXPECT_NE(m_world->Ask(Search("brown and " + words.back())).find("was not indexed"), std::string::npos);
  const std::string none = m_world->Ask(Search("zzqqxxvv"));
  EXPECT_NE(none.find("No matches found"), std::string::npos) << none;
  EXPECT_EQ(none.find("was not indexed"), std::string::npos) << none;
}

}  // namespace

}  // namespace server_integration
