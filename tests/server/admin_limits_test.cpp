// Hostile and careless clients of the administration port, against the real
// tarvind on loopback: none may wedge a connection, hold the session it has
// no right to, starve the searches or grow the server without bound.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html_project.h"
#include "message/admin_connection.h"
#include "message/field_codec.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/transaction.h"
#include "message/warning_text.h"
#include "server_process.h"
#include "support/util/signature.h"

namespace {

using namespace vorn::message;
using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;

constexpr char kProject[] = "Limits Manual";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "s3cret";

using Status = AdminConnection::ReceiveStatus;

struct Exchange {
  Status status = Status::kError;
  DecodedMessage reply;
  int32_t Type() const { return reply.message ? reply.message->GetType() : MSG_NONE; }
  int32_t Code() const {
    const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.message.get());
    return warning != nullptr ? warning->GetCode() : -1;
  }
};

Exchange Receive(AdminConnection& connection, std::chrono::milliseconds limit = kRequestTimeout) {
  Exchange exchange;
  exchange.status = connection.Receive(exchange.reply, limit);
  return exchange;
}

Exchange Ask(AdminConnection& connection, const CVornAbstractTypeTransaction& request) {
  if (!connection.Send(request)) return {};
  return Receive(connection);
}

// Waits for the server to end a connection: the replies still on their way
// are read and dropped.
bool ClosedByServer(AdminConnection& connection, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const Exchange got = Receive(connection, std::chrono::seconds(1));
    if (got.status == Status::kClosed || got.status == Status::kError) return true;
    if (got.status == Status::kInvalid) return false;
  }
  return false;
}

// Waits until the server has ended a raw connection (end of input or a
// reset); what it still sends is dropped.
bool PeerClosed(int fd, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 1000) <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
  return false;
}

std::vector<std::string> Search(const std::string& text) { return {"1", kProject, "0", "0", "1", "10", "0", text}; }

bool Found(const std::string& answer) { return answer.find("Matching item") != std::string::npos; }

std::string Header(std::string_view code, int32_t count, int32_t revision) {
  MessageWriter writer;
  writer.WriteHeader(code, count, revision);
  return writer.Take();
}

std::string TextField(std::string_view tag, std::string_view text) {
  MessageWriter writer;
  writer.WriteText(tag, text);
  return writer.Take();
}

class AdminLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = server_test::MakeTempFolder("adminlimits");
    ASSERT_FALSE(m_dir.empty());
    m_world = std::make_unique<ServerWorld>(m_dir);
    m_world->SetNumber("Orvex Server\\Users", kUser, signature32(kPassword).GetValue());
    const std::string folder = m_dir + "/project";
    m_cfg = server_test::WriteHtmlProject(folder, kProject);
    server_test::WriteDoc(folder, "a.html", "Alpha report", "The quick brown fox.");
  }
  void TearDown() override {
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }
  void Start(const std::vector<std::string>& startupList = {}) {
    m_world->SetStartupList(startupList);
    ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  }
  void StartSearchable() {
    Start({"*" + m_cfg});
    ASSERT_TRUE(WaitFor([&] { return Found(m_world->Ask(Search("brown"))); }, std::chrono::seconds(240)))
        << m_world->ServerLog();
  }
  bool Connect(AdminConnection& connection) { return connection.Connect("127.0.0.1", m_world->AdminPort()); }
  int32_t LogIn(AdminConnection& connection, const std::string& password = kPassword) {
    if (!connection.IsConnected() && !Connect(connection)) return MSG_NONE;
    return Ask(connection, CVornLGINTransaction(kUser, password)).Type();
  }

  std::string m_dir;
  std::string m_cfg;
  std::unique_ptr<ServerWorld> m_world;
};

// A message with a field the layout does not expect, and one that never
// comes whole: neither leaves the connection unanswered, and neither keeps
// the session from the next administrator.
TEST_F(AdminLimitsTest, AWrongTagOrAPartialMessageNeverHoldsTheSession) {
  Start();
  struct Case {
    const char* what;
    std::string bytes;
    int32_t firstReply;  // the type of the first reply (WRNG 11 follows, then the close)
  };
  const std::vector<Case> cases = {
      // INFO whose name field is tagged XXXX: INFO with no name is answered,
      // then the field's bytes are no message.
      {"INFO with a field tagged XXXX", Header("INFO", 1, 3) + TextField("XXXX", "Manual"), MSG_WRNG},
      // The first bytes of a message, and nothing more.
      {"a partial message", EncodeMessage(CVornCHNGTransaction("x", 0)).substr(0, 15), MSG_WRNG},
  };
  for (const Case& c : cases) {
    AdminConnection holder;
    ASSERT_EQ(LogIn(holder), MSG_LIOK) << c.what;
    ASSERT_TRUE(holder.SendBytes(c.bytes)) << c.what;
    const Exchange first = Receive(holder, std::chrono::seconds(60));
    EXPECT_EQ(first.Type(), c.firstReply) << c.what;
    EXPECT_TRUE(ClosedByServer(holder)) << c.what;
    AdminConnection next;
    EXPECT_EQ(LogIn(next), MSG_LIOK) << c.what;
  }
}

// Strangers that connect and say nothing: past the cap the oldest go, the
// rest go when their time to log in is over; meanwhile searches are
// answered and the administrator logs in.
TEST_F(AdminLimitsTest, IdleConnectionsBeforeLoginAreCappedAndEndSoon) {
  constexpr int kCap = 4;
  constexpr int kStrangers = 40;
  m_world->SetNumber("Orvex Server", "AdminConnectionsBeforeLogin", kCap);
  StartSearchable();
  std::vector<int> strangers;
  for (int i = 0; i < kStrangers; ++i) {
    const int fd = vorn_test::ConnectLoopback(m_world->AdminPort());
    ASSERT_GE(fd, 0) << i;
    strangers.push_back(fd);
  }
  // The oldest are closed as the new ones come.
  for (int i = 0; i < kStrangers - kCap; ++i) EXPECT_TRUE(PeerClosed(strangers[i])) << i;
  EXPECT_TRUE(Found(m_world->Ask(Search("brown"))));
  AdminConnection admin;
  ASSERT_EQ(LogIn(admin), MSG_LIOK);
  // The last few go when their time to log in is over; the session stays.
  for (int i = kStrangers - kCap; i < kStrangers; ++i) EXPECT_TRUE(PeerClosed(strangers[i])) << i;
  for (const int fd : strangers) ::close(fd);
  EXPECT_EQ(Ask(admin, CVornEXSTTransaction()).Type(), MSG_DBLS);
}

}  // namespace
