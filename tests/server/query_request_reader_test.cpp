// Requests read on the event loop: a request is handed on once it has as
// many lines as its type asks for (or its client ended its side), however
// its bytes arrive; silent clients are closed at their deadline, hostile
// sizes are dropped, and a full table makes room by closing the oldest.
#include "server/query_port/query_request_reader.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback_http.h"
#include "common/wait.h"
#include "platform/socket.h"
#include "server/loop/reactor.h"
#include "server/loop/socket_io.h"

namespace {

using vorn::tarvind::QueryRequestReader;
using vorn::tarvind::RequestLineCounter;

TEST(RequestLineCounterTest, TheTypeAndTheHighestFieldFixTheLines) {
  struct Case {
    std::vector<std::string> lines;  // all but the last leave the request open
    const char* what;
  };
  const Case cases[] = {
      {{"1", "P", "0", "0", "1", "10", "2", "a", "", "c"}, "search with three fields"},
      {{"1", "P", "0", "0", "1", "10", "0", "a"}, "search with one field"},
      {{"1", "P", "0", "0", "1", "10", "-1"}, "no field: nothing follows"},
      {{"1", "P", "0", "0", "1", "10", "255"}, "field past the range: nothing follows"},
      {{"3", "P", "7", "0", "1", "10", "2"}, "document"},
      {{"5", "P", "7", "0", "1", "10", "2"}, "file-name search"},
      {{"4", "P", "7", "0", "1", "10"}, "page of a list"},
      {{"10", "P", "1", "10", "0"}, "dictionary page"},
      {{"11", "P", "1", "10", "word"}, "dictionary word"},
      {{"6", "P"}, "a type the server does not answer"},
      {{"junk", "P"}, "no type at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestLineCounter counter;
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) EXPECT_FALSE(counter.AddLine(c.lines[i])) << i;
    EXPECT_TRUE(counter.AddLine(c.lines.back()));
  }
}

int Connect(uint16_t port) {
  const int fd = vorn_test::ConnectLoopback(port);
  EXPECT_GE(fd, 0);
  return fd;
}

// True once the server has closed the connection (bounded wait).
bool ClosedByServer(int fd) {
  pollfd waiter{fd, POLLIN, 0};
  if (::poll(&waiter, 1, static_cast<int>(vorn_test::kWaitBound.count())) != 1) return false;
  char byte;
  return ::recv(fd, &byte, 1, 0) <= 0;
}

class QueryRequestReaderTest : public ::testing::Test {
 protected:
  void Start(size_t maxHeld, std::chrono::milliseconds deadline) {
    std::string error;
    ASSERT_TRUE(m_reactor.Init(&error)) << error;
    m_listener = vorn::platform::ListenTcp("127.0.0.1", 0, 64, &error);
    ASSERT_GE(m_listener, 0) << error;
    m_port = vorn::platform::LocalPort(m_listener);
    m_reader = std::make_unique<QueryRequestReader>(
        m_reactor,
        [this](int fd, std::string request) {
          {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_requests.push_back(request);
          }
          m_arrived.notify_all();
          vorn::platform::SendAll(fd, "got " + std::to_string(request.size()));
          vorn::platform::CloseSocket(fd);
        },
        maxHeld, deadline);
    m_reactor.AddListener(m_listener, [this](int listenFd) {
      for (int fd; (fd = vorn::platform::AcceptConnection(listenFd)) >= 0;) m_reader->Add(fd);
    });
    m_loop = std::thread([this] { m_reactor.Run(); });
  }
  void TearDown() override {
    m_reactor.Stop();
    if (m_loop.joinable()) m_loop.join();
    m_reader.reset();
  }
  std::vector<std::string> WaitForRequests(size_t count) {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_arrived.wait_for(guard, vorn_test::kWaitBound, [&] { return m_requests.size() >= count; });
    return m_requests;
  }
  size_t Held() {
    std::promise<size_t> held;
    m_reactor.Post([&] { held.set_value(m_reader->Held()); });
    return held.get_future().get();
  }

  vorn::tarvind::Reactor m_reactor;
  std::unique_ptr<QueryRequestReader> m_reader;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::thread m_loop;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<std::string> m_requests;
};

TEST_F(QueryRequestReaderTest, ARequestSentAByteAtATimeIsHandedOnWhole) {
  Start(16, std::chrono::seconds(30));
  const std::string request = "1\r\nP\n0\n0\n1\n10\n1\nbrown\n\n";
  const int fd = Connect(m_port);
  for (const char c : request) ASSERT_EQ(::send(fd, &c, 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(WaitForRequests(1), std::vector<std::string>{request});
  // Bytes after the request are not part of it.
  const int eager = Connect(m_port);
  vorn::platform::SendAll(eager, request + "4\nP\n");
  EXPECT_EQ(WaitForRequests(2), (std::vector<std::string>{request, request}));
  ::close(fd);
  ::close(eager);
}

TEST_F(QueryRequestReaderTest, AClientThatEndsItsSideHandsOnWhatCame) {
  Start(16, std::chrono::seconds(30));
  const int partial = Connect(m_port);
  ASSERT_EQ(::send(partial, "1\nP\n0", 5, MSG_NOSIGNAL), 5);
  ::shutdown(partial, SHUT_WR);
  EXPECT_EQ(WaitForRequests(1), std::vector<std::string>{"1\nP\n0"});
  // A client that ends without a byte gets nothing and is closed.
  const int empty = Connect(m_port);
  ::shutdown(empty, SHUT_WR);
  EXPECT_TRUE(ClosedByServer(empty));
  EXPECT_EQ(WaitForRequests(1).size(), 1u);
  ::close(partial);
  ::close(empty);
}

TEST_F(QueryRequestReaderTest, SilentRequestsAreDroppedAndOverlongOnesAnsweredTooLong) {
  Start(16, std::chrono::milliseconds(300));
  const int silent = Connect(m_port);
  ASSERT_EQ(::send(silent, "1\nP\n", 4, MSG_NOSIGNAL), 4);  // then nothing until the deadline
  const int overlong = Connect(m_port);
  const std::string longLine(vorn::tarvind::kMaxRequestLine + 2, 'x');
  vorn::platform::SendAll(overlong, longLine);
  const int oversized = Connect(m_port);
  std::string lines = "1\nP\n0\n0\n1\n10\n254\n";
  while (lines.size() <= vorn::tarvind::kMaxRequestBytes) lines += std::string(2000, 'y') + "\n";
  vorn::platform::SendAll(oversized, lines);
  EXPECT_TRUE(ClosedByServer(silent));
  ::close(silent);
  // Too long: the rest is read and dropped, and the client hears why (at
  // its deadline, as these never end their side).
  for (const int fd : {overlong, oversized}) {
    std::string answer;
    char buffer[4096];
    pollfd waiter{fd, POLLIN, 0};
    while (::poll(&waiter, 1, static_cast<int>(vorn_test::kWaitBound.count())) == 1) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(answer, vorn::tarvind::TooLongAnswer());
    // A page a visitor can read: a title, the limits, a way back.
    EXPECT_NE(answer.find("<TITLE>The search is too long</TITLE>"), std::string::npos);
    EXPECT_NE(answer.find("262,144 bytes in all"), std::string::npos);
    EXPECT_NE(answer.find("<A HREF="), std::string::npos);
    ::close(fd);
  }
  EXPECT_TRUE(WaitForRequests(0).empty());
  EXPECT_EQ(Held(), 0u);
}

TEST_F(QueryRequestReaderTest, AFullTableClosesItsOldestConnection) {
  Start(3, std::chrono::seconds(30));
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(Connect(m_port));
  // Wait until the loop holds all three, then one more takes the oldest's place.
  ASSERT_TRUE(vorn_test::WaitFor([&] { return Held() == 3; })) << Held();
  const int late = Connect(m_port);
  EXPECT_TRUE(ClosedByServer(idle[0]));
  ASSERT_EQ(::send(late, "4\nP\n1\n0\n1\n10\n", 14, MSG_NOSIGNAL), 14);
  EXPECT_EQ(WaitForRequests(1), std::vector<std::string>{"4\nP\n1\n0\n1\n10\n"});
  EXPECT_EQ(Held(), 2u);
  for (const int fd : idle) ::close(fd);
  ::close(late);
}

}  // namespace
