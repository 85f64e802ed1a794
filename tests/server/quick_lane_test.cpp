// The real tarvind with a request that looks cheap and is not: a passage of
// a word that stands 1.4 MB into a 4 MB page. Its extract counts the page's
// bytes before the hit against its slice of the quick lane, so it goes on
// in the expensive lane or waits there (or is answered busy when that room
// is full); thirty of them at once, from the address every other request
// comes from (as through the gateway), leave each other kind of request
// answered, and none of the thirty is left without an answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/big_page.h"
#include "html_project.h"
#include "server_process.h"

namespace quick_lane {
namespace {

using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Pages";
constexpr char kBusy[] = "Server busy. Please try again later.";
constexpr char kDeepHit[] = "<SPAN class=\"highlight\">needle</SPAN>";
constexpr int kDeepClients = 30;
const std::vector<std::string> kDeepPassage = {"1", kProject, "0", "0", "3", "10", "0", "needle"};
const std::vector<std::string> kSearch = {"1", kProject, "0", "0", "1", "10", "0", "brown"};

// A client that has sent its request and reads the answer later, whole.
struct WaitingClient {
  int fd = -1;
  std::string answer;
};

void Send(WaitingClient& client, uint16_t port, const std::vector<std::string>& lines) {
  client.fd = server_test::SendWithoutReading(port, lines);
}

void Read(WaitingClient& client) {
  server_test::ReadToEnd(client.fd, [&](const char* bytes, size_t size) { client.answer.append(bytes, size); });
  client.fd = -1;
}

bool Found(const std::string& page, int n) {
  return page.find(std::to_string(n) + (n == 1 ? " Matching item found" : " Matching items found")) !=
         std::string::npos;
}

TEST(QuickLaneTest, PassagesDeepInALargePageLeaveTheQuickLaneAndEveryRequestAnswered) {
  const std::string dir = server_test::MakeTempFolder("quick-lane");
  ASSERT_FALSE(dir.empty());
  {
    ServerWorld world(dir);
    const std::string project = dir + "/project";
    const std::string cfg = WriteHtmlProject(project, kProject);
    WriteDoc(project, "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
    WriteDoc(project, "b.html", "Beta report", "A brown needle in a small haystack of words.");
    vorn_test::WriteBigPage(project + "/docs/big.html", 4 * 1000 * 1000, "big page", "needle");
    world.SetStartupList({"*" + cfg});
    ASSERT_TRUE(world.Start()) << server_test::ReadFile(dir + "/tarvind.out");
    ASSERT_TRUE(WaitFor([&] { return Found(world.Ask(kSearch), 2); }, std::chrono::seconds(280)))
        << world.ServerLog() << world.ProjectLog(kProject);

    // Alone: the passage of the large page is whole, its hit marked.
    const std::string alone = world.Ask(kDeepPassage);
    ASSERT_TRUE(Found(alone, 2)) << alone.substr(0, 2000);
    EXPECT_EQ(server_test::Occurrences(alone, kDeepHit), 2) << alone.substr(0, 4000);
    const size_t at = alone.find("resNo=");
    ASSERT_NE(at, std::string::npos);
    const std::string resNo = std::to_string(std::atoi(alone.c_str() + at + 6));

    std::vector<WaitingClient> deep(kDeepClients);
    for (WaitingClient& client : deep) {
      Send(client, world.QueryPort(), kDeepPassage);
      ASSERT_GE(client.fd, 0);
    }
    // Meanwhile every cheap kind of request is answered, none busy: titles,
    // first words, passages of small pages, a page of the stored list,
    // dictionary pages. (Costly ones, a wildcard or the deep passages of
    // the stored list, share the expensive lane with the thirty and may be
    // answered busy.)
    struct Kind {
      const char* name;
      std::vector<std::string> request;
      const char* expected;
    };
    const std::vector<Kind> kinds = {
        {"titles", kSearch, "2 Matching items found"},
        {"first words", {"1", kProject, "0", "0", "2", "10", "0", "fox"}, "quick brown fox"},
        {"passage", {"1", kProject, "0", "0", "3", "10", "0", "haystack"}, "<SPAN class=\"highlight\">haystack"},
        {"list page, titles", {"4", kProject, resNo, "0", "1", "10"}, "big page"},
        {"dictionary page", {"10", kProject, "1", "10", "0"}, "report"},
        {"dictionary word", {"11", kProject, "1", "10", "report"}, "report"},
    };
    for (int round = 0; round < 2; ++round) {
      for (const Kind& kind : kinds) {
        const std::string answer = world.Ask(kind.request);
        EXPECT_NE(answer.find(kind.expected), std::string::npos) << kind.name << ": " << answer.substr(0, 600);
        EXPECT_NE(answer.rfind(kBusy, 0), 0u) << kind.name;
      }
    }
    // Each of the thirty is answered: its passage, or busy (the expensive
    // lane's room was full); none is lost or cut.
    std::vector<std::thread> readers;
    for (WaitingClient& client : deep) readers.emplace_back([&client] { Read(client); });
    for (std::thread& reader : readers) reader.join();
    int passages = 0;
    for (size_t i = 0; i < deep.size(); ++i) {
      const std::string& answer = deep[i].answer;
      if (answer.rfind(kBusy, 0) == 0) continue;
      EXPECT_EQ(server_test::Occurrences(answer, kDeepHit), 2) << i << ": " << answer.substr(0, 600);
      EXPECT_TRUE(Found(answer, 2)) << i;
      ++passages;
    }
    EXPECT_GT(passages, 0);
    EXPECT_EQ(world.Stop(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace quick_lane
