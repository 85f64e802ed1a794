// The event loop: posted work runs on the loop's thread in order, listeners
// are served there, and refused connections get their answer without a
// silent client ever holding the loop up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

#include "common/loopback_http.h"
#include "server/loop/reactor.h"
#include "server/loop/socket_io.h"
#include "platform/socket.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace reactor {
namespace {

int Connect(uint16_t port) {
  const int fd = vorn_test::ConnectLoopback(port);
  EXPECT_GE(fd, 0);
  return fd;
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<size_t>(got));
  return all;
}

class ReactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_reactor.Init(&error)) << error;
  }
  void TearDown() override {
    m_reactor.Stop();
    if (m_loop.joinable()) m_loop.join();
  }
  void RunLoop() {
    m_loop = std::thread([this] {
      m_loopThread = std::this_thread::get_id();
      m_reactor.Run();
    });
  }

  vorn::tarvind::Reactor m_reactor;
  std::thread m_loop;
  std::thread::id m_loopThread;
};

TEST_F(ReactorTest, PostedWorkRunsInOrderOnTheLoopThread) {
  RunLoop();
  std::vector<int> order;
  std::promise<std::thread::id> where;
  for (int i = 0; i < 100; ++i) m_reactor.Post([&order, i] { order.push_back(i); });
  m_reactor.Post([&] { where.set_value(std::this_thread::get_id()); });
  const std::thread::id ranOn = where.get_future().get();
  EXPECT_EQ(ranOn, m_loopThread);
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(order, expected);
}

// The turn's end comes after the events of a turn: what a watched
// connection's handlers gathered in one turn is there, whole, when it runs,
// and it runs on the loop's thread.
TEST_F(ReactorTest, TheTurnEndSeesWhatTheTurnGathered) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::vector<char> gathered;
  std::promise<std::string> seen;
  bool told = false;
  m_reactor.Watch(fds[0], [&gathered](int fd, uint32_t) {
    char byte = 0;
    if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 1) gathered.push_back(byte);
  });
  m_reactor.SetTurnEnd([&] {
    EXPECT_EQ(std::this_thread::get_id(), m_loopThread);
    if (told || gathered.empty()) return;
    told = true;
    seen.set_value(std::string(gathered.begin(), gathered.end()));
  });
  ASSERT_EQ(::send(fds[1], "x", 1, 0), 1);
  RunLoop();
  EXPECT_EQ(seen.get_future().get(), "x");
  m_reactor.Stop();
  m_loop.join();
  m_reactor.Unwatch(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(ReactorTest, RefusedClientsAreAnsweredWhileASilentOneWaits) {
  std::string error;
  const int listener = vorn::platform::ListenTcp("127.0.0.1", 0, 5, &error);
  ASSERT_GE(listener, 0) << error;
  const uint16_t port = vorn::platform::LocalPort(listener);
  std::atomic<int> accepted{0};
  m_reactor.AddListener(listener, [&](int fd) {
    for (int socket; (socket = vorn::platform::AcceptConnection(fd)) >= 0;) {
      ++accepted;
      m_reactor.AnswerAndClose(socket, "busy");
    }
  });
  RunLoop();

  const int silent = Connect(port);  // connected, never says a word
  // Lines up to an empty line, and the client's side kept open.
  const int empty = Connect(port);
  ASSERT_EQ(::send(empty, "1\nx\n\nmore\n", 10, MSG_NOSIGNAL), 10);
  EXPECT_EQ(ReadAll(empty), "busy");
  // The client's input ends.
  const int ended = Connect(port);
  ASSERT_EQ(::send(ended, "1\nx\n", 4, MSG_NOSIGNAL), 4);
  ::shutdown(ended, SHUT_WR);
  EXPECT_EQ(ReadAll(ended), "busy");
  // Lines, then a pause.
  const int paused = Connect(port);
  ASSERT_EQ(::send(paused, "1\nx\n0\n", 6, MSG_NOSIGNAL), 6);
  EXPECT_EQ(ReadAll(paused), "busy");
  // The silent one is still waiting for its request: no answer yet.
  char byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  EXPECT_EQ(accepted.load(), 4);
  for (const int fd : {silent, empty, ended, paused}) ::close(fd);
}

TEST_F(ReactorTest, ARequestReadAlreadyIsAnsweredAtOnce) {
  std::string error;
  const int listener = vorn::platform::ListenTcp("127.0.0.1", 0, 5, &error);
  ASSERT_GE(listener, 0) << error;
  const uint16_t port = vorn::platform::LocalPort(listener);
  m_reactor.AddListener(listener, [&](int fd) {
    for (int socket; (socket = vorn::platform::AcceptConnection(fd)) >= 0;) {
      m_reactor.AnswerAndClose(socket, "busy", true);
    }
  });
  RunLoop();
  // Its client keeps its side open and sends nothing more: the answer comes
  // without waiting for a pause or an empty line.
  const int client = Connect(port);
  EXPECT_EQ(ReadAll(client), "busy");
  ::close(client);
}

TEST_F(ReactorTest, AWatchedConnectionIsServedOnTheLoopUntilUnwatched) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
  std::string received;
  std::promise<void> done;
  ASSERT_TRUE(m_reactor.Watch(pair[0], [&](int fd, uint32_t) {
    char buffer[64];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
    if (received.find('\n') != std::string::npos) {
      m_reactor.Unwatch(fd);
      done.set_value();
    }
  }));
  RunLoop();
  ASSERT_EQ(::send(pair[1], "hello\n", 6, MSG_NOSIGNAL), 6);
  done.get_future().get();
  EXPECT_EQ(received, "hello\n");
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(ReactorTest, StopEndsTheLoopFromAnyThread) {
  RunLoop();
  std::thread([this] { m_reactor.Stop(); }).join();
  m_loop.join();
  EXPECT_TRUE(m_reactor.IsStopping());
}

}  // namespace

}  // namespace reactor
