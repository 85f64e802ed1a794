// The shared socket calls on a free loopback port.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/wait.h"
#include "platform/socket.h"

namespace {

using namespace vorn::platform;

TEST(SocketTest, ListenConnectSendAllAndReceiveToTheEnd) {
  std::string error;
  const int listener = ListenTcp("127.0.0.1", 0, 4, &error);
  ASSERT_GE(listener, 0) << error;
  const uint16_t port = LocalPort(listener);
  ASSERT_NE(port, 0);

  const int client = ConnectTcp("127.0.0.1", port, vorn_test::kWaitBound);
  ASSERT_GE(client, 0);
  ASSERT_EQ(WaitReadable(listener, vorn_test::kWaitBound), 1);
  const int served = AcceptConnection(listener);
  ASSERT_GE(served, 0);

  const std::string big(300000, 'q');  // more than one socket buffer
  std::thread sender([&] {
    EXPECT_TRUE(SendAll(client, big));
    ShutdownWrite(client);
  });
  std::string got;
  char buffer[4096];
  for (int rounds = 0; rounds < 100000; ++rounds) {
    const int64_t n = ReceiveWithin(served, buffer, sizeof buffer, vorn_test::kWaitBound);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  sender.join();
  EXPECT_EQ(got, big);

  // Silence: the bounded wait gives up with ETIMEDOUT.
  EXPECT_EQ(ReceiveWithin(client, buffer, sizeof buffer, std::chrono::milliseconds(20)), -1);
  EXPECT_EQ(errno, ETIMEDOUT);

  CloseGracefully(served, std::chrono::milliseconds(200), 1024);
  EXPECT_EQ(ReceiveWithin(client, buffer, sizeof buffer, vorn_test::kWaitBound), 0);
  CloseSocket(client);
  CloseSocket(listener);
}

TEST(SocketTest, BadAddressesAndClosedPortsFail) {
  std::string error;
  EXPECT_EQ(ListenTcp("not-an-address", 0, 1, &error), -1);
  EXPECT_NE(error.find("not-an-address"), std::string::npos);
  // A port nobody listens on: bind one, close it, connect to it.
  const int probe = ListenTcp("127.0.0.1", 0, 1);
  ASSERT_GE(probe, 0);
  const uint16_t port = LocalPort(probe);
  CloseSocket(probe);
  EXPECT_EQ(ConnectTcp("127.0.0.1", port, std::chrono::seconds(2)), -1);
  EXPECT_EQ(ConnectTcp("127.0.0.1", 0, std::chrono::seconds(2)), -1);
  // Sending to a peer that has gone fails without SIGPIPE.
  const int listener = ListenTcp("127.0.0.1", 0, 1);
  const int client = ConnectTcp("127.0.0.1", LocalPort(listener), vorn_test::kWaitBound);
  ASSERT_GE(client, 0);
  ASSERT_EQ(WaitReadable(listener, vorn_test::kWaitBound), 1);
  CloseSocket(AcceptConnection(listener));
  const std::string chunk(65536, 'x');
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) failed = !SendAll(client, chunk);
  EXPECT_TRUE(failed);
  CloseSocket(client);
  CloseSocket(listener);
}

// A waiting server tells a client that has gone (its close reset the
// connection) from one that only ended its sending side and waits for the
// answer.
TEST(SocketTest, AResetIsAnEndAndAnEndOfInputIsNot) {
  std::string error;
  const int listener = ListenTcp("127.0.0.1", 0, 4, &error);
  ASSERT_GE(listener, 0) << error;
  const auto accept = [&] {
    int fd = -1;
    EXPECT_TRUE(vorn_test::WaitFor([&] { return (fd = AcceptConnection(listener)) >= 0; }));
    return fd;
  };
  const int waiting = ConnectTcp("127.0.0.1", LocalPort(listener), std::chrono::seconds(5));
  ASSERT_GE(waiting, 0);
  const int waitingPeer = accept();
  ASSERT_TRUE(SendAll(waiting, "request\n"));
  ShutdownWrite(waiting);
  ASSERT_EQ(WaitReadable(waitingPeer, std::chrono::seconds(5)), 1);
  EXPECT_FALSE(HasConnectionEnded(waitingPeer));

  const int gone = ConnectTcp("127.0.0.1", LocalPort(listener), std::chrono::seconds(5));
  ASSERT_GE(gone, 0);
  const int gonePeer = accept();
  ResetOnClose(gone);
  ASSERT_TRUE(SendAll(gone, "request\n"));
  ShutdownWrite(gone);
  CloseSocket(gone);
  EXPECT_TRUE(vorn_test::WaitFor([&] { return HasConnectionEnded(gonePeer); }));
  EXPECT_FALSE(HasConnectionEnded(waitingPeer));
  EXPECT_TRUE(HasConnectionEnded(-1));
  for (const int fd : {waiting, waitingPeer, gonePeer, listener}) CloseSocket(fd);
}

}  // namespace
