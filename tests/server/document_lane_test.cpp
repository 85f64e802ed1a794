// The real tarvind with thirty requests for a large page at once, from the
// address the plain requests come from (as every visitor comes through the
// gateway): the documents wait in a lane of their own, a few built at a
// time, and the plain searches, pages of the stored list and dictionary
// pages asked meanwhile are all answered. Then every document is sent
// whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/big_page.h"
#include "html_project.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace document_lane {
namespace {

using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Pages";
constexpr char kBusy[] = "Server busy. Please try again later.";
constexpr size_t kBigPage = 4 * 1000 * 1000;
constexpr int kDocuments = 30;
const std::vector<std::string> kSearch = {"1", kProject, "0", "0", "1", "10", "0", "brown"};

// A client that has sent its request and reads the answer later.
struct WaitingClient {
  int fd = -1;
  size_t bytes = 0;
  std::string head;  // the answer's first bytes
};

void SendRequest(WaitingClient& client, uint16_t port, const std::vector<std::string>& lines) {
  client.fd = server_test::SendWithoutReading(port, lines);
}

// Reads the whole answer, keeping its size and first bytes only.
void ReadAnswer(WaitingClient& client) {
  server_test::ReadToEnd(client.fd, [&](const char* bytes, size_t size) {
    if (client.head.size() < 4096) client.head.append(bytes, size);
    client.bytes += size;
  });
  client.fd = -1;
}

bool Answered(const std::string& page) { return page.find("1 Matching item found") != std::string::npos; }

TEST(DocumentLaneTest, ThirtyLargeDocumentsAtOnceLeavePlainRequestsAnswered) {
  const std::string dir = server_test::MakeTempFolder("document-lane");
  ASSERT_FALSE(dir.empty());
  {
    ServerWorld world(dir);
    const std::string project = dir + "/project";
    const std::string cfg = WriteHtmlProject(project, kProject);
    WriteDoc(project, "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
    vorn_test::WriteBigPage(project + "/docs/big.html", kBigPage, "big page", "needle");
    world.SetStartupList({"*" + cfg});
    ASSERT_TRUE(world.Start()) << server_test::ReadFile(dir + "/tarvind.out");
    ASSERT_TRUE(WaitFor([&] { return Answered(world.Ask(kSearch)); }, std::chrono::seconds(280)))
        << world.ServerLog() << world.ProjectLog(kProject);

    // The stored list that holds the big page.
    const std::string found = world.Ask({"1", kProject, "0", "0", "1", "10", "0", "needle"});
    ASSERT_TRUE(Answered(found)) << found.substr(0, 2000);
    const size_t at = found.find("resNo=");
    ASSERT_NE(at, std::string::npos);
    const std::string resNo = std::to_string(std::atoi(found.c_str() + at + 6));
    const std::vector<std::string> document = {"3", kProject, resNo, "0", "1", "10", "0"};

    // Thirty clients ask for the page and read nothing yet: the documents
    // being built stay on their threads until their answers go out, the
    // others wait in their lane.
    std::vector<WaitingClient> clients(kDocuments);
    for (WaitingClient& client : clients) {
      SendRequest(client, world.QueryPort(), document);
      ASSERT_GE(client.fd, 0);
    }
    // Meanwhile every cheap request is answered, none told the server is
    // busy: searches, a page of the stored list, a dictionary page.
    for (int i = 0; i < 20; ++i) {
      const std::string answer = world.Ask(kSearch);
      EXPECT_TRUE(Answered(answer)) << i << ": " << answer.substr(0, 300);
    }
    const std::string page = world.Ask({"4", kProject, resNo, "0", "1", "10"});
    EXPECT_NE(page.find("big page"), std::string::npos) << page.substr(0, 300);
    const std::string dictionary = world.Ask({"10", kProject, "1", "10", "0"});
    EXPECT_NE(dictionary.find("report"), std::string::npos) << dictionary.substr(0, 300);

    // Now the clients read: each gets the whole page, none a refusal.
    std::vector<std::thread> readers;
    for (WaitingClient& client : clients) readers.emplace_back([&client] { ReadAnswer(client); });
    for (std::thread& reader : readers) reader.join();
    for (size_t i = 0; i < clients.size(); ++i) {
      EXPECT_NE(clients[i].head.rfind(kBusy, 0), 0u) << i;
      EXPECT_NE(clients[i].head.find("big page"), std::string::npos) << i << ": " << clients[i].head.substr(0, 300);
      EXPECT_GT(clients[i].bytes, kBigPage) << i;
    }
    // Documents again, one after another: nothing was left held.
    WaitingClient again;
    SendRequest(again, world.QueryPort(), document);
    ReadAnswer(again);
    EXPECT_GT(again.bytes, kBigPage);
    EXPECT_EQ(world.Stop(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace document_lane
