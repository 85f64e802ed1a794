// The most expensive searches a client can ask, against the real tarvind
// on the PostgreSQL manual: each is bounded by its work budget (refused past
// it, with a text that says what to narrow), broad searches that fit are
// answered with their results, and plain searches beside ten connections
// of the most expensive are all answered.
// Skipped without the manual (scripts/fetch-pgdoc.sh fetches it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/pgdoc.h"
#include "server_process.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace expensive_queries {
namespace {

using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;

constexpr char kProject[] = "Expensive";
constexpr char kMissing[] = "At least one of query parameters is missing";
constexpr char kTooBroad[] = "Search too broad: ";
constexpr char kBusy[] = "Server busy. Please try again later.";

// The manual as a project whose fields take wildcards and proximity.
std::string WriteManualProject(const std::string& folder, const std::string& manual) {
  std::filesystem::create_directories(folder);
  CVornFileINI ini;
  AddGeneralSearchField(ini, "All Fields", FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY);
  AddSearchField(ini, "Title", {"*<title>"}, FIELDRULE_WILDCARD, 1, 0);
  AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY, 2, 0);
  ini.AddTitleItem(new VornTitleItem(1, 0));
  EXPECT_TRUE(ini.Save(folder + "/" + kProject + ".ini"));
  EXPECT_TRUE(ini.SaveFTD(0, folder + "/html.ftd", 1));
  auto* idx = new CVornFileIDX;
  idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", "*.html"));
  idx->AddIDXitem(CVornFileIDXitem(manual, CVornFileIDXitem::IDX_FOLDER, 1, ""));
  EXPECT_TRUE(idx->Save(folder + "/" + kProject + ".idx"));
  CVornFileCFG cfg;
  cfg.Create(kProject, folder + "/index", 0);
  cfg.SetTempFolder(folder + "/work");
  cfg.SetIDX(idx, 1);
  cfg.SetSchedule(SCHEDULE_WEEKLY);
  cfg.SetScheduleMask(0x7F);
  cfg.SetScheduleTime(std::chrono::seconds(0));
  const std::string path = folder + "/" + kProject + ".cfg";
  EXPECT_TRUE(cfg.SaveAs(path));
  return path;
}

std::vector<std::string> Search(const std::string& text) { return {"1", kProject, "0", "0", "1", "10", "0", text}; }

bool Found(const std::string& answer) { return answer.find("Matching item") != std::string::npos; }

TEST(ExpensiveQueriesTest, PlainSearchesAreAnsweredBesideTenConnectionsOfTheMostExpensive) {
  std::string reason;
  const std::string manual = vorn_test::FindPgdoc(reason);
  if (manual.empty()) GTEST_SKIP() << "Skipped: " << reason;
  const std::string dir = server_test::MakeTempFolder("expensive");
  ASSERT_FALSE(dir.empty());
  {
    ServerWorld world(dir);
    world.SetStartupList({"*" + WriteManualProject(dir + "/project", manual)});
    ASSERT_TRUE(world.Start()) << ReadFile(dir + "/tarvind.out");
    ASSERT_TRUE(WaitFor([&] { return Found(world.Ask(Search("postgres"))); }, std::chrono::seconds(300)))
        << world.ServerLog();

    // Past the budget: refused with a text that names what to narrow,
    // never the protocol's generic error. Within it: a page (the
    // wildcard-expansion page, for a search that offers it first).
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
    for (const Case& c : cases) {
      const std::string answer = world.Ask(Search(c.query));
      if (c.refusal != nullptr) {
        EXPECT_EQ(answer.rfind(kTooBroad, 0), 0u) << c.query << ": " << answer;
        EXPECT_NE(answer.find(c.refusal), std::string::npos) << c.query << ": " << answer;
        EXPECT_NE(world.ProjectLog(kProject).find(c.refusal), std::string::npos) << c.query;
      } else {
        EXPECT_TRUE(!answer.empty() && answer != kMissing && answer != kBusy && answer.rfind(kTooBroad, 0) != 0)
            << c.query << ": " << answer;
      }
    }
    // Broad searches of one-letter wildcard terms near each other, every
    // expansion taken: answered with their documents.
    for (const char* query : {"t*_&A& /w1 t*_&A&", "a*_&A& /w3 t*_&A&", "t*_&A& ^ t*_&A&", "t*_&A& /w2 s*_&A&",
                              "a*_&A& /w1 t*_&A&", "s*_&A& /w5 s*_&A&"}) {
      const std::string answer = world.Ask(Search(query));
      EXPECT_TRUE(Found(answer)) << query << ": " << answer.substr(0, 300);
    }

    // Ten connections asking expensive searches over and over, while plain
    // searches are asked: every plain one gets its page.
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};  // answers that were empty
    std::vector<std::thread> hammers;
    for (int i = 0; i < 10; ++i) {
      hammers.emplace_back([&, i] {
        for (int round = 0; round < 200 && !stop; ++round) {
          const std::string answer = world.Ask(Search(cases[(i + round) % cases.size()].query));
          if (answer.empty()) ++odd;  // never nothing
        }
      });
    }
    for (int i = 0; i < 30; ++i) {
      const std::string answer = world.Ask(Search(i % 2 == 0 ? "postgres" : "table"));
      EXPECT_TRUE(Found(answer)) << i << ": " << answer.substr(0, 200);
    }
    stop = true;
    for (std::thread& hammer : hammers) hammer.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(world.Stop(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace expensive_queries
