// The most expensive searches a client can ask, against the real tarvind
// on the PostgreSQL manual: each is bounded by its work budget (refused past
// it, with a text that says what to narrow), broad searches that fit are
// answered with their results, and plain searches beside ten, and beside
// fifty, connections of them are all answered.
// Skipped without the manual (scripts/fetch-pgdoc.sh fetches it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/html_pages_project.h"
#include "common/pgdoc.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace expensive_queries {
namespace {

using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;

constexpr char kProject[] = "Expensive";
constexpr char kMissing[] = "At least one of query parameters is missing";
constexpr char kBusy[] = "Server busy. Please try again later.";
constexpr char kTooBroad[] = "Search too broad: ";

// The manual as a project whose fields take wildcards and proximity.
std::string WriteManualProject(const std::string& folder, const std::string& manual) {
  vorn_test::HtmlPagesProject project;
  project.name = kProject;
  project.pages = manual;
  project.allFieldsRules |= FIELDRULE_PROXIMITY;
  project.bodyRules |= FIELDRULE_PROXIMITY;
  return vorn_test::WriteHtmlPagesProject(folder, project);
}

std::vector<std::string> Search(const std::string& text) { return {"1", kProject, "0", "0", "1", "10", "0", text}; }

bool Found(const std::string& answer) { return answer.find("Matching item") != std::string::npos; }

// The processor time a search may take is the one budget a machine's speed
// and load decide (a sanitizer build on a busy machine spends several times
// the time): a search within the counted budgets may still meet it, and
// what is checked of these is that no counted budget refuses them.
bool RefusedForTimeOnly(const std::string& answer) {
  return answer.rfind(kTooBroad, 0) == 0 && answer.find("takes longer than a search may") != std::string::npos;
}

// The server over the manual, shared by the tests of this file (indexing
// the manual is the long part).
class ExpensiveQueriesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string reason;
    const std::string manual = vorn_test::FindPgdoc(reason);
    if (manual.empty()) {
      s_skip = reason;
      return;
    }
    s_dir = server_test::MakeTempFolder("expensive");
    ASSERT_FALSE(s_dir.empty());
    s_world = new ServerWorld(s_dir);
    s_world->SetStartupList({"*" + WriteManualProject(s_dir + "/project", manual)});
    ASSERT_TRUE(s_world->Start()) << ReadFile(s_dir + "/tarvind.out");
    ASSERT_TRUE(WaitFor([&] { return Found(s_world->Ask(Search("postgres"))); }, std::chrono::seconds(300)))
        << s_world->ServerLog();
  }
  static void TearDownTestSuite() {
    if (s_world != nullptr) {
      EXPECT_EQ(s_world->Stop(), 0);
    }
    delete s_world;
    s_world = nullptr;
    if (!s_dir.empty()) std::filesystem::remove_all(s_dir);
  }
  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << "Skipped: " << s_skip;
    ASSERT_NE(s_world, nullptr);
  }

  // Connections asking expensive searches over and over (each a new
  // connection, from the test's own address) until Stop.
  class Loops {
   public:
    Loops(int count, const std::vector<std::string>& queries) {
      for (int i = 0; i < count; ++i) {
        m_threads.emplace_back([this, i, &queries] {
          for (size_t round = 0; !m_stop; ++round) {
            const std::string answer = s_world->Ask(Search(queries[(i + round) % queries.size()]));
            if (answer.empty()) ++m_empty;  // never nothing
            if (answer == kBusy) ++m_busy;
          }
        });
      }
    }
    ~Loops() { Stop(); }
    void Stop() {
      m_stop = true;
      for (std::thread& thread : m_threads) thread.join();
      m_threads.clear();
    }
    int Busy() const { return m_busy; }
    int Empty() const { return m_empty; }

   private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_busy{0};
    std::atomic<int> m_empty{0};
    std::vector<std::thread> m_threads;
  };

  static inline ServerWorld* s_world = nullptr;
  static inline std::string s_dir;
  static inline std::string s_skip;
};

TEST_F(ExpensiveQueriesTest, PlainSearchesAreAnsweredBesideTenConnectionsOfTheMostExpensive) {
  // Past the budget: refused with a text that names what to narrow, never
  // the protocol's generic error. Within it: a page (the wildcard-expansion
  // page, for a search that offers it first).
  std::string tChain = "t*";
  for (int i = 1; i < 16; ++i) tChain += " /w1 t*";
  struct Case {
    std::string query;
    const char* refusal;  // null: answered
  };
  const std::vector<Case> cases = {
      {"* /s2 * /s2 * /s2 *", "too many words match `*`"},
      {"?* /p1 ?* /p1 ?*", "too many words match `?*`"},
      {tChain, "most of them the words that match `t*`"},
      {"*", nullptr},
      {"tabl* /s1 index*", nullptr},
      {"s* /w5 s* /w5 s*", nullptr},
  };
  std::vector<std::string> queries;
  for (const Case& c : cases) {
    queries.push_back(c.query);
    // From an address of its own: the searches that waited for the project,
    // and other tests' loops, have used the test address's share of the log.
    const std::string answer = server_test::AskFrom("127.0.0.3", s_world->QueryPort(), Search(c.query));
    if (c.refusal != nullptr) {
      EXPECT_EQ(answer.rfind(kTooBroad, 0), 0u) << c.query << ": " << answer;
      EXPECT_NE(answer.find(c.refusal), std::string::npos) << c.query << ": " << answer;
      EXPECT_NE(s_world->ProjectLog(kProject).find(c.refusal), std::string::npos) << c.query;
    } else {
      EXPECT_TRUE(!answer.empty() && answer != kMissing && answer != kBusy &&
                  (answer.rfind(kTooBroad, 0) != 0 || RefusedForTimeOnly(answer)))
          << c.query << ": " << answer;
    }
  }
  // Broad searches of one-letter wildcard terms near each other, every
  // expansion taken: answered with their documents.
  for (const char* query : {"t*_&A& /w1 t*_&A&", "a*_&A& /w3 t*_&A&", "t*_&A& ^ t*_&A&", "t*_&A& /w2 s*_&A&",
                            "a*_&A& /w1 t*_&A&", "s*_&A& /w5 s*_&A&"}) {
    const std::string answer = s_world->Ask(Search(query));
    EXPECT_TRUE(Found(answer) || RefusedForTimeOnly(answer)) << query << ": " << answer.substr(0, 300);
  }

  // Ten connections asking expensive searches over and over, while plain
  // searches are asked: every plain one gets its page.
  Loops loops(10, queries);
  for (int i = 0; i < 30; ++i) {
    const std::string answer = s_world->Ask(Search(i % 2 == 0 ? "postgres" : "table"));
    EXPECT_TRUE(Found(answer)) << i << ": " << answer.substr(0, 200);
  }
  loops.Stop();
  EXPECT_EQ(loops.Empty(), 0);
}

// Fifty connections of expensive searches the budget lets through, from
// the very address the plain searches come from (through the gateway every
// visitor has the gateway's address): more than the expensive lane holds,
// so some of them are told the server is busy; the plain searches (several
// at a time, as several visitors) are all answered, none told so.
TEST_F(ExpensiveQueriesTest, FiftyExpensiveLoopsFromThePlainClientsOwnAddressLeavePlainSearchesAnswered) {
  const std::vector<std::string> queries = {"s* /w5 s*", "c* /w1 t*", "*ion /w2 *ing /w2 *ed", "*",
                                            "tabl* /s1 index*"};
  Loops loops(50, queries);
  // The expensive lane is full: a loop has been refused.
  ASSERT_TRUE(WaitFor([&] { return loops.Busy() > 0; }, std::chrono::seconds(120)));
  std::atomic<int> refused{0};
  std::vector<std::thread> visitors;
  for (int v = 0; v < 4; ++v) {
    visitors.emplace_back([&, v] {
      const char* const words[] = {"postgres", "table", "vacuum", "index"};
      for (int i = 0; i < 15; ++i) {
        const std::string answer = s_world->Ask(Search(words[(v + i) % 4]));
        if (!Found(answer)) {
          ++refused;
          ADD_FAILURE() << v << "/" << i << ": " << answer.substr(0, 200);
        }
      }
    });
  }
  for (std::thread& visitor : visitors) visitor.join();
  EXPECT_EQ(refused, 0);
  loops.Stop();
  EXPECT_EQ(loops.Empty(), 0);
}

// A search whose hits outgrow memory spills them into the server's
// temporary folder; when that folder is gone the search fails, and the
// visitor is told so (not a dropped connection, never a shortened list).
TEST_F(ExpensiveQueriesTest, ASearchWhoseHitsCannotSpillSaysSo) {
  const std::string tmp = s_dir + "/tmp";
  const std::string away = s_dir + "/tmp-away";
  std::filesystem::rename(tmp, away);
  // Its hits are some millions: more than a list keeps in memory.
  const std::string answer = s_world->Ask(Search("*e* /w2 t*"));
  std::filesystem::rename(away, tmp);
  if (!RefusedForTimeOnly(answer)) {
    EXPECT_EQ(answer.rfind("The search could not be completed: its hits did not fit in memory", 0), 0u) << answer.substr(0, 300);
  }
  // With its folder back, the same search is answered.
  const std::string again = s_world->Ask(Search("*e* /w2 t*"));
  EXPECT_TRUE(Found(again) || RefusedForTimeOnly(again)) << again.substr(0, 300);
}

}  // namespace

}  // namespace expensive_queries
