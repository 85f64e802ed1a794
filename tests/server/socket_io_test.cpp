// The query connection: request lines as the query port reads them, the
// bounds on line length and silence, lenient numbers, and an answer that
// reaches a peer whose input was never read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <thread>

#include "common/wait.h"
#include "server/loop/socket_io.h"
#include "platform/socket.h"
#include "server/loop/socket_io.h"

namespace {

using vorn::tarvind::QueryConnection;
using Result = QueryConnection::ReadResult;

// A connected pair of loopback TCP sockets: {client, server}.
std::pair<int, int> TcpPair() {
  std::string error;
  const int listener = vorn::platform::ListenTcp("127.0.0.1", 0, 1, &error);
  EXPECT_GE(listener, 0) << error;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  where.sin_port = htons(vorn::platform::LocalPort(listener));
  EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  int server = -1;
  vorn_test::WaitFor([&] { return (server = vorn::platform::AcceptConnection(listener)) >= 0; });
  ::close(listener);
  return {client, server};
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) return;
    sent += static_cast<size_t>(put);
  }
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[8192];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<size_t>(got));
  return all;
}

TEST(QueryConnectionTest, ReadsLinesDroppingCarriageReturnsAndKeepsACutLastLine) {
  auto [client, server] = TcpPair();
  SendAll(client, "1\r\nproject\n\n  12 \nlast");
  ::shutdown(client, SHUT_WR);
  QueryConnection connection(server);
  std::string line;
  const std::vector<std::string> expected = {"1", "project", "", "  12 ", "last"};
  for (const std::string& want : expected) {
    ASSERT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(line, want);
  }
  EXPECT_EQ(connection.ReadLine(line), Result::kEnd);
  EXPECT_EQ(connection.ReadLine(line), Result::kEnd);
  EXPECT_FALSE(connection.WasAborted());
  ::close(client);
}

TEST(QueryConnectionTest, AnOverlongLineOrASilentClientAbortsTheConnection) {
  {
    auto [client, server] = TcpPair();
    std::thread writer([client = client] { SendAll(client, "1\n" + std::string(vorn::tarvind::kMaxRequestLine + 10, 'x')); });
    QueryConnection connection(server);
    std::string line;
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(connection.ReadLine(line), Result::kAbort);
    EXPECT_TRUE(connection.WasAborted());
    connection.Close();
    writer.join();
    ::close(client);
  }
  {
    // A line of exactly the limit is still a line.
    auto [client, server] = TcpPair();
    std::thread writer([client = client] { SendAll(client, std::string(vorn::tarvind::kMaxRequestLine, 'y') + "\n"); });
    QueryConnection connection(server);
    std::string line;
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(line.size(), vorn::tarvind::kMaxRequestLine);
    writer.join();
    ::close(client);
  }
  {
    auto [client, server] = TcpPair();
    SendAll(client, "1\n");
    QueryConnection connection(server, std::chrono::milliseconds(50));
    std::string line;
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(connection.ReadLine(line), Result::kAbort);  // nothing more comes
    ::close(client);
  }
}

TEST(QueryConnectionTest, TheWholeAnswerReachesAPeerWhoseInputWasNeverRead) {
  auto [client, server] = TcpPair();
  // The peer sends more than the server reads: closing with unread input
  // must not reset the connection under the answer.
  const std::string answer(300000, 'a');
  std::thread peer([client = client, &answer] {
    SendAll(client, "1\nproject\n" + std::string(100000, 'z') + "\n");
    EXPECT_EQ(ReadAll(client), answer);
  });
  {
    QueryConnection connection(server);
    std::string line;
    ASSERT_EQ(connection.ReadLine(line), Result::kLine);
    ASSERT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_TRUE(connection.Write(answer));
  }  // closes
  peer.join();
  ::close(client);
}

// A connection answered on the event loop: lines from the request alone,
// every write kept whole in order (small pieces and pieces past the send
// block alike), nothing sent, and its end harmless.
TEST(QueryConnectionTest, AConnectionThatKeepsItsAnswerSendsNothing) {
  std::string answer;
  bool aborted = true;
  {
    QueryConnection connection(QueryConnection::KeepAnswer{}, "1\r\nproject\ncut");
    std::string line;
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(line, "1");
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(line, "project");
    EXPECT_EQ(connection.ReadLine(line), Result::kLine);
    EXPECT_EQ(line, "cut");
    EXPECT_EQ(connection.ReadLine(line), Result::kEnd);
    EXPECT_FALSE(connection.HasAnswered());
    EXPECT_TRUE(connection.Write("head;"));
    EXPECT_TRUE(connection.Write(std::string(200000, 'x')));
    EXPECT_TRUE(connection.Flush());
    EXPECT_TRUE(connection.Write(";tail"));
    EXPECT_TRUE(connection.HasAnswered());
    EXPECT_EQ(connection.Descriptor(), -1);
    EXPECT_EQ(connection.Release(), -1);
    aborted = connection.WasAborted();
    answer = connection.TakeAnswer();
    connection.Close();
  }
  EXPECT_FALSE(aborted);
  EXPECT_EQ(answer, "head;" + std::string(200000, 'x') + ";tail");
}

TEST(QueryConnectionTest, WritingToAPeerThatIsGoneFailsQuietly) {
  auto [client, server] = TcpPair();
  ::close(client);
  QueryConnection connection(server);
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) failed = !connection.Write(std::string(65536, 'b'));
  EXPECT_TRUE(failed);  // and the process is still here (no SIGPIPE)
}

TEST(LenientNumberTest, ReadsLeadingDigitsLikeTheGatewayExpects) {
  const std::pair<const char*, int> cases[] = {
      {"12", 12},        {"  7", 7},   {"-1", -1},    {"+3", 3},   {"4abc", 4},         {"abc", 0},
      {"", 0},           {"-", 0},     {" 0010", 10}, {"1 2", 1},  {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(vorn::tarvind::ParseLenientNumber(text), value) << text;
}

}  // namespace
