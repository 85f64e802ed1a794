// Hostile and careless clients of the administration port, against the real
// tarvind on loopback: none may wedge a connection, hold the session it has
// no right to, starve the searches or grow the server without bound.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin_server_test.h"
#include "html_project.h"
#include "message/admin_connection.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/field_codec.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/transaction.h"
#include "message/warning_text.h"
#include "server/admin_port/admin_port.h"
#include "server_process.h"
#include "support/util/signature.h"

namespace {

using namespace vorn::message;
using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;

constexpr char kProject[] = "Limits Manual";
constexpr const char* kUser = server_test::kAdminUser;
constexpr const char* kPassword = server_test::kAdminPassword;

using Status = AdminConnection::ReceiveStatus;

using Exchange = server_test::AdminExchange;
using server_test::Ask;
using server_test::Receive;

// Waits for the server to end a connection: the replies still on their way
// are read and dropped.
bool ClosedByServer(AdminConnection& connection) {
  const auto end = std::chrono::steady_clock::now() + vorn_test::kWaitBound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const Exchange got = Receive(connection, left);
    if (got.status == Status::kClosed || got.status == Status::kError) return true;
    if (got.status != Status::kMessage) return false;
  }
}

// Waits until the server has ended a raw connection (end of input or a
// reset); what it still sends is dropped.
bool PeerClosed(int fd) {
  const auto end = std::chrono::steady_clock::now() + vorn_test::kWaitBound;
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

class AdminLimitsTest : public server_test::AdminServerTest {
 protected:
  AdminLimitsTest() : AdminServerTest("adminlimits", kProject) {}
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
    const Exchange first = Receive(holder);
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

// The server's resident memory in KiB (0 when it cannot be read).
size_t ResidentKiB(pid_t pid) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10);
}

// A logged-in client that sends 32 MB of requests and reads nothing (the
// replies would be five times as many bytes):
// the server stops reading it instead of piling up replies, goes on
// answering searches, and serves every request once the client reads.
TEST_F(AdminLimitsTest, AClientThatNeverReadsIsNotReadEither) {
  StartSearchable();
  AdminConnection greedy;
  ASSERT_EQ(LogIn(greedy), MSG_LIOK);
  const size_t before = ResidentKiB(m_world->Pid());
  const std::string request = EncodeMessage(CVornEXSTTransaction());
  std::string burst;
  for (size_t i = 0; i < (32u << 20) / request.size(); ++i) burst += request;
  // Sent without waiting: the server stops taking the bytes long before
  // they are all out (the sockets' buffers hold a few megabytes).
  size_t sent = 0;
  for (int stalls = 0; sent < burst.size() && stalls < 200;) {
    const ssize_t put = ::send(greedy.Descriptor(), burst.data() + sent, burst.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<size_t>(put);
      stalls = 0;
      continue;
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
    ++stalls;
    pollfd wait{greedy.Descriptor(), POLLOUT, 0};
    ::poll(&wait, 1, 10);
  }
  EXPECT_LT(sent, burst.size()) << "the server read everything";
  EXPECT_TRUE(Found(m_world->Ask(Search("brown"))));
  AdminConnection other;
  EXPECT_EQ(LogIn(other), MSG_LIIU);  // the session is the greedy client's
  EXPECT_LT(ResidentKiB(m_world->Pid()), before + 64 * 1024);
  // Now it reads: every request it got out is answered, in order. The rest
  // of a request cut short goes out only after the answers to the whole
  // ones: until the client reads, the server reads nothing more, so the
  // send buffer may have no room for it before.
  const size_t requests = sent / request.size();
  const bool cut = sent % request.size() != 0;
  size_t lists = 0;
  for (; lists < requests; ++lists) {
    const Exchange got = Receive(greedy);
    if (got.Type() != MSG_DBLS) break;
  }
  ASSERT_EQ(lists, requests);
  if (cut) {
    ASSERT_TRUE(greedy.SendBytes(burst.substr(sent, request.size() - sent % request.size())));
    EXPECT_EQ(Receive(greedy).Type(), MSG_DBLS);
  }
}

// Requests whose answer cannot be what they ask: each is answered, never
// met with silence.
TEST_F(AdminLimitsTest, AReplyPastTheSizeLimitIsAnsweredAsAWarning) {
  Start();
  AdminConnection admin;
  ASSERT_EQ(LogIn(admin), MSG_LIOK);
  // The request fits in 64 KiB, its reply (the name and six counts) not.
  const std::string name(65500, 'n');
  ASSERT_FALSE(EncodeMessage(CVornINFSTransaction(name)).empty());
  EXPECT_EQ(Ask(admin, CVornINFSTransaction(name)).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(admin, CVornEXSTTransaction()).Type(), MSG_DBLS);
}

// Guessing passwords: a few wrong ones are answered at once, then slower,
// then the connection is closed; each refusal is logged with the user and
// the peer's address.
TEST_F(AdminLimitsTest, RepeatedWrongPasswordsAreSlowedLoggedAndEndTheConnection) {
  using vorn::tarvind::AdminPort;
  Start();
  AdminConnection guesser;
  ASSERT_TRUE(Connect(guesser));
  int refused = 0;
  for (int i = 0; i < 10; ++i) {
    // A name of its own per guess: the log writes a repeated line only once.
    const auto asked = std::chrono::steady_clock::now();
    const Exchange got = Ask(guesser, CVornLGINTransaction("mallory\n" + std::to_string(i), "guess"));
    const auto waited = std::chrono::steady_clock::now() - asked;
    if (got.Type() != MSG_LIDN) break;
    ++refused;
    // Each refusal past the free ones is held at least one more delay than
    // the one before (a lower bound only: a loaded machine may add to it).
    if (refused > AdminPort::kFreeLoginFailures) {
      EXPECT_GE(waited, AdminPort::kFailedLoginDelay * (refused - AdminPort::kFreeLoginFailures))
          << "refusal " << refused;
    }
  }
  EXPECT_EQ(refused, AdminPort::kLoginAttempts);
  EXPECT_TRUE(ClosedByServer(guesser));
  // The line end in the name is not carried into the log.
  for (int i = 0; i < 5; ++i) {
    const std::string line =
        "Refused administrator login for user 'mallory?" + std::to_string(i) + "' from 127.0.0.1";
    EXPECT_TRUE(WaitFor([&] { return server_test::Occurrences(m_world->ServerLog(), line) == 1; }))
        << line << "\n" << m_world->ServerLog();
  }
  // The right password still works, on a new connection.
  AdminConnection admin;
  EXPECT_EQ(LogIn(admin), MSG_LIOK);
}

// CHPW changes the logged-in administrator's password: the answer OKAY is
// true, and the old password no longer logs in.
TEST_F(AdminLimitsTest, ChangingThePasswordChangesIt) {
  Start();
  AdminConnection admin;
  ASSERT_EQ(LogIn(admin), MSG_LIOK);
  EXPECT_EQ(Ask(admin, CVornCHPWTransaction("")).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(admin, CVornCHPWTransaction("n3w pass")).Type(), MSG_OKAY);
  ASSERT_TRUE(admin.Send(CVornLGUTTransaction()));
  EXPECT_EQ(Ask(admin, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIDN);
  EXPECT_EQ(Ask(admin, CVornLGINTransaction(kUser, "n3w pass")).Type(), MSG_LIOK);
}

// The listed row of a project: STAT and NEXT (STAT -1 when not listed).
std::pair<int32_t, int32_t> ListedRow(AdminConnection& admin, const std::string& name) {
  const Exchange listed = Ask(admin, CVornEXSTTransaction());
  const auto* list = dynamic_cast<const CVornDBList*>(listed.reply.message.get());
  for (int i = 0; list != nullptr && i < list->GetRowCount(); ++i) {
    if (list->GetRow(i)->name == name) return {list->GetRow(i)->status, list->GetRow(i)->next};
  }
  return {-1, 0};
}

// The address of a loopback port nobody listens on (it was taken and let
// go); empty when no port could be had.
std::string ClosedLoopbackUrl() {
  uint16_t port = 0;
  const int listening = vorn_test::ListenLoopback(1, &port);
  if (listening < 0) return {};
  ::close(listening);
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

bool Updating(int32_t stat) { return (stat >> 1) == 2 || (stat >> 1) == 4; }

// A changed definition of a known project: its new schedule holds also when
// it asks for an update; refused while an update runs, it changes nothing.
TEST_F(AdminLimitsTest, ADefinitionOfAKnownProjectDoesWhatItsAnswerSays) {
  const std::string db = ConfigureProjectFolders();
  Start();
  AdminConnection admin;
  ASSERT_EQ(LogIn(admin), MSG_LIOK);
  // A site nobody listens on: each update fails at once.
  const std::string closedUrl = ClosedLoopbackUrl();
  ASSERT_FALSE(closedUrl.empty());
  CDBDefinitionType definition(MSG_ADDB);
  definition.Values().name = "Sched";
  definition.Values().rootUrl = closedUrl;
  definition.Values().retries = 1;
  definition.Values().scheduleUnit = SCHEDULE_UNIT_ONCE;  // never
  definition.AddField(0, "Text", "*<body>*");
  ASSERT_EQ(Ask(admin, definition).Type(), MSG_OKAY);
  // Listed (a failed request lists nothing) and no longer updating.
  ASSERT_TRUE(WaitFor([&] {
    const int32_t stat = ListedRow(admin, "Sched").first;
    return stat >= 0 && !Updating(stat);
  }));
  EXPECT_EQ(ListedRow(admin, "Sched").second, 0);
  // Daily at 01:00 with an update: the schedule is taken.
  definition.Values().scheduleUnit = SCHEDULE_UNIT_DAILY;
  definition.Values().mask = 127;
  definition.Values().span = 3600;
  definition.Values().updateNow = 1;
  ASSERT_EQ(Ask(admin, definition).Type(), MSG_OKAY);
  EXPECT_TRUE(WaitFor([&] { return ListedRow(admin, "Sched").second > 0; }));

  // A project whose update hangs on a server that never answers.
  uint16_t silentPort = 0;
  const int silent = vorn_test::ListenLoopback(1, &silentPort);
  ASSERT_GE(silent, 0);
  CDBDefinitionType hanging(MSG_ADDB);
  hanging.Values().name = "Hanging";
  hanging.Values().rootUrl = "http://127.0.0.1:" + std::to_string(silentPort) + "/";
  hanging.Values().retries = 1;
  hanging.AddField(0, "Text", "*<body>*");
  ASSERT_EQ(Ask(admin, hanging).Type(), MSG_OKAY);
  ASSERT_TRUE(Updating(ListedRow(admin, "Hanging").first));
  const std::string wzd = db + "/Hanging/Hanging.wzd";
  const std::string before = ReadFile(wzd);
  ASSERT_FALSE(before.empty());
  for (const int32_t update : {0, 1}) {
    hanging.Values().maxFiles = 10 + update;
    hanging.Values().updateNow = update;
    EXPECT_EQ(Ask(admin, hanging).Code(), WRNG_BEING_UPDATED) << update;
    EXPECT_EQ(ReadFile(wzd), before) << update;
  }
  ::close(silent);
}

// Definition values go into the project's files and come back through
// INFO exactly as sent; what the files could not keep is refused (WRNG 8)
// before anything is written.
TEST_F(AdminLimitsTest, DefinitionValuesRoundTripOrAreRefused) {
  const std::string db = ConfigureProjectFolders();
  Start();
  AdminConnection admin;
  ASSERT_EQ(LogIn(admin), MSG_LIOK);
  const std::string closedUrl = ClosedLoopbackUrl();  // updates fail at once
  ASSERT_FALSE(closedUrl.empty());
  using Change = std::function<void(CDBDefinitionType&)>;
  struct Case {
    const char* what;
    Change change;
    bool kept;  // else refused
    int32_t code = -1;  // the refusal's: the rule it breaks
  };
  auto fields = [](std::vector<std::string> names) {
    return [names](CDBDefinitionType& d) {
      int i = 0;
      for (const std::string& name : names) d.AddField(i++, name, "*<body>*");
    };
  };
  const std::vector<Case> cases = {
      {"a password with an inner blank", [](CDBDefinitionType& d) { d.Values().password = "p ss"; }, true},
      {"a user with an inner quote", [](CDBDefinitionType& d) { d.Values().user = "a\"b"; }, true},
      {"patterns", [](CDBDefinitionType& d) { d.Values().include = "*.html;*.htm"; }, true},
      {"field names with blanks and quotes inside", fields({"Sub Title", "a \"q\" b"}), true},
      {"a password with a trailing blank", [](CDBDefinitionType& d) { d.Values().password = "p "; }, false,
       WRNG_LOGIN_OR_PATTERN},
      {"a password with a leading blank", [](CDBDefinitionType& d) { d.Values().password = " p"; }, false,
       WRNG_LOGIN_OR_PATTERN},
      {"a user with a line break", [](CDBDefinitionType& d) { d.Values().user = "a\nNAME=b"; }, false,
       WRNG_LOGIN_OR_PATTERN},
      {"a pattern with a bracket", [](CDBDefinitionType& d) { d.Values().exclude = "*]*"; }, false,
       WRNG_LOGIN_OR_PATTERN},
      {"a tag path with a trailing tab", [](CDBDefinitionType& d) { d.AddField(0, "Text", "*<body>*\t"); }, false,
       WRNG_SEARCH_FIELDS},
      {"a field name in quotes", fields({"\"q\""}), false, WRNG_SEARCH_FIELDS},
      {"an empty field name", fields({""}), false, WRNG_SEARCH_FIELDS},
      {"a field named like the links field", fields({"References"}), false, WRNG_SEARCH_FIELDS},
      {"a field named like the general field", fields({"all fields"}), false, WRNG_SEARCH_FIELDS},
      {"a field named like the title field", fields({"ResultListTitle"}), false, WRNG_SEARCH_FIELDS},
      {"two fields of one name", fields({"Text", "text"}), false, WRNG_SEARCH_FIELDS},
      {"more fields than numbers",
       [](CDBDefinitionType& d) {
         for (int i = 0; i < 123; ++i) d.AddField(i, "F" + std::to_string(i), "*<body>*");
       },
       false, WRNG_SEARCH_FIELDS},
      {"as many fields as numbers are left",
       [](CDBDefinitionType& d) {
         for (int i = 0; i < 122; ++i) d.AddField(i, "F" + std::to_string(i), "*<body>*");
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    CDBDefinitionType definition(MSG_ADDB);
    definition.Values().name = "Round" + std::to_string(++n);
    definition.Values().rootUrl = closedUrl;
    definition.Values().retries = 1;
    c.change(definition);
    if (definition.GetFieldCount() == 0) definition.AddField(0, "Text", "*<body>*");
    const Exchange added = Ask(admin, definition);
    if (!c.kept) {
      EXPECT_EQ(added.Code(), c.code) << c.what;
      EXPECT_FALSE(std::filesystem::exists(db + "/" + definition.Values().name)) << c.what;
      continue;
    }
    ASSERT_EQ(added.Type(), MSG_OKAY) << c.what;
    const Exchange info = Ask(admin, CVornINFOTransaction(definition.Values().name));
    const auto* back = dynamic_cast<const CDBDefinitionType*>(info.reply.message.get());
    ASSERT_NE(back, nullptr) << c.what << " " << info.Code();
    EXPECT_EQ(back->Values().password, definition.Values().password) << c.what;
    EXPECT_EQ(back->Values().user, definition.Values().user) << c.what;
    EXPECT_EQ(back->Values().include, definition.Values().include) << c.what;
    ASSERT_EQ(back->GetFieldCount(), definition.GetFieldCount()) << c.what;
    for (int i = 0; i < definition.GetFieldCount(); ++i) {
      EXPECT_EQ(back->Fields()[i].name, definition.Fields()[i].name) << c.what;
      EXPECT_EQ(back->Fields()[i].tagPath, definition.Fields()[i].tagPath) << c.what;
    }
  }
}

}  // namespace
