// The real tarvind with clients that hold connections without finishing
// their requests: idle ones, ones that send a byte a second, and a burst of
// thousands. Searches are answered meanwhile (bounded waits; no speed is
// asserted).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "html_project.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace slow_clients {
namespace {

using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Manual";
const std::vector<std::string> kSearch = {"1", kProject, "0", "0", "1", "10", "0", "brown"};

// Room for thousands of client sockets (and the server's ends, which the
// server inherits): the soft descriptor limit raised to the hard one.
size_t RaiseDescriptorLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
}

class SlowClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_descriptors = RaiseDescriptorLimit();
    m_dir = server_test::MakeTempFolder("slow-clients");
    m_world = std::make_unique<ServerWorld>(m_dir);
    const std::string project = m_dir + "/project";
    const std::string cfg = WriteHtmlProject(project, kProject);
    WriteDoc(project, "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
    WriteDoc(project, "b.html", "Beta notes", "A lazy cat and a brown cow.");
    m_world->SetStartupList({"*" + cfg});
    ASSERT_TRUE(m_world->Start());
    ASSERT_TRUE(WaitFor([&] { return Answered(m_world->Ask(kSearch)); }, std::chrono::seconds(240)))
        << m_world->ServerLog();
  }
  void TearDown() override {
    for (const int fd : m_clients) ::close(fd);
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }
  static bool Answered(const std::string& page) { return page.find("2 Matching items found") != std::string::npos; }
  // A search answered soon, asked again while it is told the server is
  // busy (nothing else).
  bool AnsweredSoon() {
    return WaitFor(
        [&] {
          const std::string answer = m_world->Ask(kSearch);
          EXPECT_TRUE(Answered(answer) || answer == kBusy) << answer;
          return Answered(answer);
        });
  }
  static constexpr char kBusy[] = "Server busy. Please try again later.";

  size_t m_descriptors = 0;
  std::string m_dir;
  std::unique_ptr<ServerWorld> m_world;
  std::vector<int> m_clients;
};

TEST_F(SlowClientsTest, IdleAndByteAtATimeClientsLeaveSearchesAnswered) {
  ASSERT_GT(m_descriptors, 600u);
  for (int i = 0; i < 200; ++i) m_clients.push_back(server_test::ConnectSilently(m_world->QueryPort()));
  std::vector<int> slow;
  for (int i = 0; i < 50; ++i) slow.push_back(server_test::ConnectSilently(m_world->QueryPort()));
  for (const int fd : m_clients) ASSERT_GE(fd, 0);
  for (const int fd : slow) ASSERT_GE(fd, 0);

  // The slow clients send a search one byte a second each, all but its
  // last byte: the searches below are asked while every slow request is
  // still unfinished, however long they take, so a server that waited for
  // the slow clients would never answer them.
  std::string request;
  for (const std::string& line : kSearch) request += line + "\n";
  std::atomic<size_t> sent{0};
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    for (size_t at = 0; at + 1 < request.size() && !stop; ++at) {
      for (const int fd : slow) ::send(fd, &request[at], 1, MSG_NOSIGNAL);
      sent = at + 1;
      for (int tick = 0; tick < 10 && !stop; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // The slow requests have begun (with ten of them the pool used to be full).
  EXPECT_TRUE(WaitFor([&] { return sent >= 2; }));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Answered(m_world->Ask(kSearch)));
  stop = true;
  sender.join();
  for (const int fd : slow) ::close(fd);
  EXPECT_EQ(m_world->Stop(), 0);
}

TEST_F(SlowClientsTest, ABurstOfThousandsOfConnectionsLeavesTheServerAnswering) {
  constexpr int kBurst = 3000;
  ASSERT_GT(m_descriptors, static_cast<size_t>(2 * kBurst + 200));
  const size_t before = m_world->OpenDescriptors();
  for (int i = 0; i < kBurst; ++i) {
    const int fd = server_test::ConnectSilently(m_world->QueryPort());
    ASSERT_GE(fd, 0) << i;
    m_clients.push_back(fd);
    // Some begin a request and stop.
    if (i % 3 == 0) ::send(fd, "1\nManual\n0\n", 11, MSG_NOSIGNAL);
  }
  // Answered while the burst holds its connections.
  EXPECT_TRUE(Answered(m_world->Ask(kSearch)));
  // Closing them ends the begun requests, which the query threads then
  // answer: meanwhile a search may be told the server is busy (at once),
  // and soon it is answered again.
  for (const int fd : m_clients) ::close(fd);
  m_clients.clear();
  EXPECT_TRUE(AnsweredSoon());
  // The server lets go of the closed connections.
  EXPECT_TRUE(WaitFor([&] { return m_world->OpenDescriptors() <= before + 8; }))
      << m_world->OpenDescriptors() << " open, " << before << " before";
  EXPECT_EQ(m_world->Stop(), 0);
}

// Clients that send whole searches one after the other and never read
// their answers nor close (the server answers cheap searches on its event
// loop when nothing else runs, and waits for every client's end there):
// searches are answered meanwhile (told busy at most while the burst from
// the same address is served), and each of the clients finds its whole
// answer when it reads at last.
TEST_F(SlowClientsTest, ClientsThatNeverReadTheirAnswersLeaveSearchesAnswered) {
  constexpr int kClients = 300;
  ASSERT_GT(m_descriptors, static_cast<size_t>(2 * kClients + 200));
  const std::string whole = m_world->Ask(kSearch);
  ASSERT_TRUE(Answered(whole)) << whole;
  std::string request;
  for (const std::string& line : kSearch) request += line + "\n";
  for (int i = 0; i < kClients; ++i) {
    const int fd = server_test::ConnectSilently(m_world->QueryPort());
    ASSERT_GE(fd, 0) << i;
    m_clients.push_back(fd);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  }
  EXPECT_TRUE(AnsweredSoon());
  size_t busy = 0;
  for (const int fd : m_clients) {
    timeval limit{};
    limit.tv_sec = 120;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[8192];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
    if (answer == kBusy) {
      ++busy;
      continue;
    }
    // The same page but for the number of the stored list in its links.
    EXPECT_TRUE(Answered(answer)) << answer.substr(0, 200);
    EXPECT_EQ(answer.size(), whole.size());
  }
  EXPECT_LT(busy, static_cast<size_t>(kClients));
  EXPECT_EQ(m_world->Stop(), 0);
}

// Clients that send a whole search and close at once, before their answer
// (some after half of it): searches are answered meanwhile, and the server
// lets go of every one of their connections, whether the loop or a query
// thread answered it.
TEST_F(SlowClientsTest, ClientsThatCloseBeforeTheirAnswerLeaveNothingOpen) {
  constexpr int kClients = 400;
  ASSERT_GT(m_descriptors, static_cast<size_t>(kClients + 200));
  const size_t before = m_world->OpenDescriptors();
  std::string request;
  for (const std::string& line : kSearch) request += line + "\n";
  for (int i = 0; i < kClients; ++i) {
    const int fd = server_test::ConnectSilently(m_world->QueryPort());
    ASSERT_GE(fd, 0) << i;
    const size_t length = i % 4 == 0 ? request.size() / 2 : request.size();
    ::send(fd, request.data(), length, MSG_NOSIGNAL);
    ::close(fd);
  }
  EXPECT_TRUE(AnsweredSoon());
  EXPECT_TRUE(WaitFor([&] { return m_world->OpenDescriptors() <= before + 8; }))
      << m_world->OpenDescriptors() << " open, " << before << " before";
  EXPECT_EQ(m_world->Stop(), 0);
}

// Connections that each send a quarter megabyte of a request that never
// ends, together past what the server reads at once: a plain search that
// comes meanwhile is answered (a flooder gives way), never with nothing.
TEST_F(SlowClientsTest, AFloodOfRequestBytesNeverLeavesASearchUnanswered) {
  constexpr int kFlooders = 300;
  ASSERT_GT(m_descriptors, static_cast<size_t>(2 * kFlooders + 200));
  // A search naming 254 fields, of which lines of 60,000 bytes come.
  std::string flood = "1\nManual\n0\n0\n1\n10\n254\n";
  const std::string line = std::string(60000, 'x') + "\n";
  while (flood.size() + line.size() < 250 * 1024) flood += line;
  for (int i = 0; i < kFlooders; ++i) {
    const int fd = server_test::ConnectSilently(m_world->QueryPort());
    ASSERT_GE(fd, 0) << i;
    m_clients.push_back(fd);
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
  }
  for (int i = 0; i < 20; ++i) {
    const std::string answer = m_world->Ask(kSearch);
    EXPECT_TRUE(Answered(answer) || answer == "Server busy. Please try again later.") << i << ": " << answer;
  }
  // The flooders that gave way were told so.
  int busy = 0;
  for (const int fd : m_clients) {
    char buffer[64] = {};
    if (::recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 && std::string(buffer).rfind("Server busy", 0) == 0)
      ++busy;
  }
  EXPECT_GT(busy, 0);
  EXPECT_EQ(m_world->Stop(), 0);
}

}  // namespace

}  // namespace slow_clients
