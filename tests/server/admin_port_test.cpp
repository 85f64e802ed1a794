// The administration port of the real tarvind on loopback, with a client
// built on the message library: the login and session rules, the
// dispatcher's answers to damaged and unexpected messages, and the handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin_server_test.h"
#include "common/lighttpd.h"
#include "html_project.h"
#include "message/admin_connection.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/transaction.h"
#include "message/warning_text.h"
#include "server_process.h"
#include "support/project/project_cfg.h"
#include "support/util/signature.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace admin_port {
namespace {

using namespace vorn::message;
using server_test::ReadFile;
using server_test::ServerWorld;
using server_test::WaitFor;

constexpr char kProject[] = "Admin Manual";
constexpr const char* kUser = server_test::kAdminUser;
constexpr const char* kPassword = server_test::kAdminPassword;

using Exchange = server_test::AdminExchange;
using server_test::Ask;
using server_test::Receive;

Exchange AskBytes(AdminConnection& connection, const std::string& bytes) {
  if (!connection.SendBytes(bytes)) return {};
  return Receive(connection);
}

// A listening socket on a free loopback port (-1 on failure).
int ListenOnFreePort() { return vorn_test::ListenLoopback(1); }

int32_t PortOf(int fd) {
  sockaddr_in where{};
  socklen_t size = sizeof where;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
  return ntohs(where.sin_port);
}

bool IsResultPage(const std::string& answer) {
  return answer.find("Matching item") != std::string::npos || answer.find("No matches found") != std::string::npos;
}

std::vector<std::string> Search(const std::string& text, const std::string& project = kProject) {
  return {"1", project, "0", "0", "1", "10", "0", text};
}

bool Found(const std::string& answer) { return answer.find("Matching item") != std::string::npos; }

class AdminPortTest : public server_test::AdminServerTest {
 protected:
  AdminPortTest() : AdminServerTest("adminport", kProject) {}
  void SetUp() override {
    AdminServerTest::SetUp();
    if (HasFatalFailure()) return;
    m_world->SetText("Orvex Server", "HTMLRoot", "http://search.example");
  }

  void Connect(AdminConnection& connection) {
    ASSERT_TRUE(connection.Connect("127.0.0.1", m_world->AdminPort()));
  }
  void LogIn(AdminConnection& connection) {
    Connect(connection);
    ASSERT_EQ(Ask(connection, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIOK);
  }
  bool Searchable() { return IsResultPage(m_world->Ask(Search("brown"))); }
  std::vector<std::string> ListedProjects(AdminConnection& connection) {
    const Exchange listed = Ask(connection, CVornEXSTTransaction());
    std::vector<std::string> names;
    const auto* list = dynamic_cast<const CVornDBList*>(listed.reply.message.get());
    if (list == nullptr) return {"<no list>"};
    for (int i = 0; i < list->GetRowCount(); ++i) names.push_back(list->GetRow(i)->name);
    return names;
  }
  // A project's status as the list gives it (1 running, 2 running and
  // updating, 3 loadable, 4 updating, 5 stopped); 0 when it is not listed.
  int ListedStatus(AdminConnection& connection, const std::string& name) {
    const Exchange listed = Ask(connection, CVornEXSTTransaction());
    const auto* list = dynamic_cast<const CVornDBList*>(listed.reply.message.get());
    for (int i = 0; list != nullptr && i < list->GetRowCount(); ++i) {
      if (list->GetRow(i)->name == name) return list->GetRow(i)->status >> 1;
    }
    return 0;
  }
};

TEST_F(AdminPortTest, OneSessionAtATimeAndNothingButALoginBeforeIt) {
  Start();
  AdminConnection first;
  Connect(first);
  // Before the login nothing is served, and the connection stays.
  EXPECT_EQ(Ask(first, CVornEXSTTransaction()).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(first, CVornCHNGTransaction(kProject, CHNG_REMOVE)).Code(), WRNG_WRONG_REQUEST);
  // Unknown user, wrong password, empty name: LIDN, connection kept.
  for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
           {"nobody", kPassword}, {kUser, "wrong"}, {kUser, ""}, {"", ""}}) {
    const Exchange denied = Ask(first, CVornLGINTransaction(user, password));
    EXPECT_EQ(denied.Type(), MSG_LIDN) << user << "/" << password;
  }
  EXPECT_EQ(Ask(first, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIOK);
  EXPECT_EQ(ListedProjects(first), std::vector<std::string>{});

  // A second administrator is turned away and disconnected; the first
  // session stays.
  AdminConnection second;
  Connect(second);
  EXPECT_EQ(Ask(second, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIIU);
  EXPECT_EQ(Receive(second).status, AdminConnection::ReceiveStatus::kClosed);
  EXPECT_EQ(Ask(first, CVornSCHEDTransaction(kProject, 5)).Type(), MSG_OKAY);

  // LGUT has no reply; the session is free for another connection.
  ASSERT_TRUE(first.Send(CVornLGUTTransaction()));
  EXPECT_EQ(Ask(first, CVornEXSTTransaction()).Code(), WRNG_WRONG_REQUEST);
  AdminConnection third;
  LogIn(third);
  // A second login on the holding connection closes it, and that frees the
  // session.
  EXPECT_EQ(Ask(third, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIIU);
  EXPECT_EQ(Receive(third).status, AdminConnection::ReceiveStatus::kClosed);
  EXPECT_EQ(Ask(first, CVornLGINTransaction(kUser, kPassword)).Type(), MSG_LIOK);

  // A client that vanishes mid-session frees it: one that closes, and one
  // whose connection is reset. (Each try on a new connection: a refused
  // login ends its connection.)
  auto logInAgain = [&](AdminConnection& connection) {
    return WaitFor([&] {
      connection.Close();
      return connection.Connect("127.0.0.1", m_world->AdminPort()) &&
             Ask(connection, CVornLGINTransaction(kUser, kPassword)).Type() == MSG_LIOK;
    });
  };
  first.Close();
  AdminConnection fourth;
  EXPECT_TRUE(logInAgain(fourth));
  const linger reset{1, 0};
  ASSERT_EQ(::setsockopt(fourth.Descriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  fourth.Close();
  AdminConnection fifth;
  EXPECT_TRUE(logInAgain(fifth));
}

TEST_F(AdminPortTest, DamagedAndUnexpectedMessagesAreAnsweredNeverDropped) {
  Start();
  AdminConnection connection;
  LogIn(connection);
  // A revision other than ours: WRNG 10, no handler runs, connection kept.
  std::string otherRevision = EncodeMessage(CVornCHNGTransaction(kProject, CHNG_REMOVE));
  ASSERT_GE(otherRevision.size(), 12u);
  otherRevision[8] = 99;
  EXPECT_EQ(AskBytes(connection, otherRevision).Code(), WRNG_VERSIONS_CONFLICT);
  // Replies sent as requests, a client's WRNG: WRNG 11.
  EXPECT_EQ(Ask(connection, CVornOKReply()).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(connection, CVornWRNGReply(3)).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(connection, CVornGURLReply("http://x")).Code(), WRNG_WRONG_REQUEST);
  // Two requests in one write, and one cut in two writes: both answered.
  const std::string list = EncodeMessage(CVornEXSTTransaction());
  EXPECT_EQ(AskBytes(connection, list + list).Type(), MSG_DBLS);
  EXPECT_EQ(Receive(connection).Type(), MSG_DBLS);
  const std::string chng = EncodeMessage(CVornCHNGTransaction("none", 7));
  ASSERT_TRUE(connection.SendBytes(chng.substr(0, 5)));
  EXPECT_EQ(AskBytes(connection, chng.substr(5)).Type(), MSG_WRNG);
  // Junk: WRNG 11, then the connection ends (its stream cannot be followed),
  // and the session with it.
  EXPECT_EQ(AskBytes(connection, std::string("JUNK\xff\xff\xff\xff junk junk", 19)).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Receive(connection).status, AdminConnection::ReceiveStatus::kClosed);
  AdminConnection next;
  LogIn(next);
}

TEST_F(AdminPortTest, ProjectOperationsStatisticsConfigurationAndUrls) {
  Start({"*" + m_cfg});
  AdminConnection connection;
  LogIn(connection);
  // Its first update over: running, no longer updating.
  ASSERT_TRUE(WaitFor([&] { return ListedStatus(connection, kProject) == 1; }, std::chrono::seconds(240)))
      << m_world->ServerLog();
  EXPECT_TRUE(Searchable());
  EXPECT_EQ(ListedProjects(connection), std::vector<std::string>{kProject});
  EXPECT_EQ(Ask(connection, CVornACTVTransaction()).Type(), MSG_DBLS);

  // Stop, start, update now.
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction(kProject, CHNG_STOP)).Type(), MSG_OKAY);
  EXPECT_FALSE(Searchable());
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction(kProject, CHNG_START)).Type(), MSG_OKAY);
  EXPECT_TRUE(Searchable());
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction(kProject, CHNG_UPDATE)).Type(), MSG_OKAY);
  EXPECT_TRUE(WaitFor([&] { return ListedStatus(connection, kProject) == 1; }, std::chrono::seconds(240)));
  EXPECT_TRUE(Searchable());

  // Refusals carry the project manager's last error.
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction("No such", CHNG_START)).Code(), WRNG_PROJECT_NOT_FOUND);
  // An operation that is none: a wrong request, not the last error of an
  // earlier one.
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction(kProject, 7)).Code(), WRNG_WRONG_REQUEST);

  // Statistics: the searches above were counted.
  const Exchange statistics = Ask(connection, CVornINFSTransaction(kProject));
  const auto* counts = dynamic_cast<const CVornDBSCTransaction*>(statistics.reply.message.get());
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->GetProjectName(), kProject);
  EXPECT_GT(counts->GetCounts().searches, 0);

  // URLs.
  struct UrlCase {
    std::string project;
    int32_t kind;
    std::string url;   // empty: a WRNG with `code`
    int32_t code;
  };
  const std::vector<UrlCase> urls = {
      {kProject, GURL_SEARCH_PAGE, "http://search.example/Admin%20Manual/Admin%20Manual.html", 0},
      {kProject, GURL_LOG, "http://search.example/Logs/Admin%20Manual.txt", 0},
      {"", GURL_LOG, "http://search.example/Logs/tarvind.txt", 0},
      {"", GURL_SEARCH_PAGE, "", WRNG_INVALID_URL},
      {"No such", GURL_LOG, "", WRNG_PROJECT_NOT_FOUND},
  };
  for (const UrlCase& c : urls) {
    const Exchange got = Ask(connection, CVornGURLTransaction(c.project, c.kind));
    const auto* url = dynamic_cast<const CVornGURLReply*>(got.reply.message.get());
    if (c.url.empty()) {
      EXPECT_EQ(got.Code(), c.code) << c.project << " " << c.kind;
    } else {
      ASSERT_NE(url, nullptr) << c.project << " " << c.kind;
      EXPECT_EQ(url->GetUrl(), c.url);
    }
  }

  // Configuration: read, then changes checked before they are taken.
  const Exchange config = Ask(connection, CVornGCFGTransaction());
  const auto* values = dynamic_cast<const CVornOrvexConfig*>(config.reply.message.get());
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->Values().adminPort, m_world->AdminPort());
  EXPECT_EQ(values->Values().queryPort, m_world->QueryPort());
  ASSERT_GE(values->GetTaskCount(), 1);
  EXPECT_EQ(values->Tasks()[0].name, "N/A");
  EXPECT_EQ(values->Tasks()[0].activity, "Main Thread");
  const OrvexConfigValues good = values->Values();
  auto withValues = [&](void (*change)(OrvexConfigValues&)) {
    CVornOrvexConfig request;
    request.SetType(MSG_NCFG);
    request.Values() = good;
    change(request.Values());
    return Ask(connection, request);
  };
  EXPECT_EQ(withValues([](OrvexConfigValues& v) { v.queryThreads = -1; }).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(withValues([](OrvexConfigValues& v) { v.spiderThreads = -2; }).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(withValues([](OrvexConfigValues& v) { v.adminPort = 0; }).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(withValues([](OrvexConfigValues& v) { v.queryPort = 70000; }).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(withValues([](OrvexConfigValues& v) { v.queryThreads = 7; }).Type(), MSG_OKAY);
  EXPECT_EQ(Ask(connection, CVornCPRTTransaction(0)).Code(), WRNG_WRONG_REQUEST);
  EXPECT_EQ(Ask(connection, CVornCPRTTransaction(65536)).Code(), WRNG_WRONG_REQUEST);
  // The query port: both could not listen on it at the next start.
  EXPECT_EQ(Ask(connection, CVornCPRTTransaction(m_world->QueryPort())).Code(), WRNG_WRONG_REQUEST);
  // A port someone else listens on can't be used at the next start.
  const int taken = ListenOnFreePort();
  ASSERT_GE(taken, 0);
  EXPECT_EQ(Ask(connection, CVornCPRTTransaction(PortOf(taken))).Code(), WRNG_WRONG_REQUEST);
  ::close(taken);
  EXPECT_EQ(Ask(connection, CVornCPRTTransaction(m_world->AdminPort())).Type(), MSG_OKAY);
  const Exchange after = Ask(connection, CVornGCFGTransaction());
  const auto* changed = dynamic_cast<const CVornOrvexConfig*>(after.reply.message.get());
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->Values().queryThreads, 7);

  // SCHD and RSTR change nothing; CHPW changes the password (see
  // admin_limits_test.cpp).
  EXPECT_EQ(Ask(connection, CVornRSTRTransaction(30)).Type(), MSG_OKAY);
  EXPECT_EQ(Ask(connection, CVornCHPWTransaction("new")).Type(), MSG_OKAY);
  EXPECT_EQ(Ask(connection, CVornSCHEDTransaction(kProject, 1)).Type(), MSG_OKAY);

  // Remove: gone from the list and from the start-up list.
  EXPECT_EQ(Ask(connection, CVornCHNGTransaction(kProject, CHNG_REMOVE)).Type(), MSG_OKAY);
  EXPECT_EQ(ListedProjects(connection), std::vector<std::string>{});
  EXPECT_FALSE(Searchable());
  EXPECT_EQ(m_world->GetStartupList(), std::vector<std::string>{});
}

TEST_F(AdminPortTest, AProjectAddedFromADefinitionIsDownloadedIndexedAndSearchable) {
  // The web site of the project, served on loopback.
  const std::string site = m_dir + "/site";
  server_test::WriteFile(site + "/index.html",
                         "<html><head><title>Welcome</title></head><body><p>Start <a href=\"walrus.html\">here</a>."
                         "</p></body></html>\n");
  server_test::WriteFile(site + "/walrus.html",
                         "<html><head><title>Walrus facts</title></head><body><h1>Tusks</h1>"
                         "<p>The walrus sleeps on floes.</p></body></html>\n");
  std::filesystem::create_directories(m_dir + "/web");
  vorn_test::LighttpdServer web;
  ASSERT_TRUE(web.Start(m_dir + "/web", "server.document-root = \"" + site +
                                            "\"\nindex-file.names = (\"index.html\")\n"
                                            "mimetype.assign = (\".html\" => \"text/html\")\n"))
      << web.Problem();
  const std::string db = ConfigureProjectFolders();
  Start();
  AdminConnection connection;
  LogIn(connection);

  const std::string name = "Web Site";
  CDBDefinitionType definition(MSG_ADDB);
  definition.Values().name = name;
  definition.Values().rootUrl = web.Url() + "/index.html";
  definition.Values().subtreeOnly = 1;
  definition.Values().retries = 2;  // download attempts per page
  definition.AddField(0, "Heading", "*<H1>");
  definition.AddField(1, "Text", "*<body>*");
  ASSERT_EQ(Ask(connection, definition).Type(), MSG_OKAY);
  const std::string stem = db + "/" + name + "/" + name;
  for (const char* extension : {".ini", ".ftd", ".idx", ".cfg", ".sfm", ".spd", ".wzd"}) {
    EXPECT_TRUE(std::filesystem::exists(stem + extension)) << extension;
  }
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/html/" + name + "/" + name + ".html"));
  EXPECT_EQ(m_world->GetStartupList(), std::vector<std::string>{"*" + stem + ".cfg"});

  // The first update downloads the site (following the link) and indexes it.
  auto searchable = [&] {
    return WaitFor(
        [&] {
          return Found(m_world->Ask(Search("walrus", name))) ||
                 m_world->ServerLog().find("Update of project '" + name + "' failed") != std::string::npos;
        },
        std::chrono::seconds(240)) &&
           Found(m_world->Ask(Search("walrus", name)));
  };
  // An update is over when the project runs and no longer says it is
  // updating: its outcome and the load are logged by then, and a definition
  // is taken again. (A search may succeed a moment earlier: the project
  // answers as soon as it is loaded, before its update marks are cleared.)
  const auto updateOver = [&] {
    return WaitFor([&] { return ListedStatus(connection, name) == 1; }, std::chrono::seconds(240));
  };
  const auto updatesLogged = [&] {
    return server_test::Occurrences(m_world->ProjectLog(name), "Project '" + name + "' was successfully updated");
  };
  ASSERT_TRUE(searchable()) << m_world->ProjectLog(name);
  ASSERT_TRUE(updateOver()) << m_world->ProjectLog(name);
  EXPECT_EQ(updatesLogged(), 1) << m_world->ProjectLog(name);
  EXPECT_TRUE(Found(m_world->Ask({"1", name, "0", "0", "1", "10", "2", "", "", "tusks"})));  // Heading
  EXPECT_EQ(server_test::Occurrences(m_world->ServerLog(), "Project '" + name + "' was successfully loaded"), 1);
  EXPECT_NE(m_world->ProjectLog(name).find("it is loaded when its first update has succeeded"), std::string::npos);

  // The definition read back after the update.
  const Exchange info = Ask(connection, CVornINFOTransaction(name));
  ASSERT_EQ(info.Type(), MSG_INFR);
  const auto* back = dynamic_cast<const CDBDefinitionType*>(info.reply.message.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Values().rootUrl, definition.Values().rootUrl);
  ASSERT_EQ(back->GetFieldCount(), 2);
  EXPECT_EQ(back->Fields()[0].tagPath, "*<H1>");

  // The running project changed: it keeps its textbase and access file and
  // goes on answering.
  definition.Values().maxFiles = 10;
  EXPECT_EQ(Ask(connection, definition).Type(), MSG_OKAY);
  EXPECT_TRUE(Found(m_world->Ask(Search("walrus", name))));
  definition.Values().updateNow = 1;
  EXPECT_EQ(Ask(connection, definition).Type(), MSG_OKAY);
  EXPECT_TRUE(updateOver()) << m_world->ProjectLog(name);
  EXPECT_EQ(updatesLogged(), 2) << m_world->ProjectLog(name);
  EXPECT_TRUE(searchable());
  const Exchange again = Ask(connection, CVornINFOTransaction(name));
  EXPECT_EQ(again.Type(), MSG_INFR) << again.Code();
}

// A project of the start-up list that is only added, with no schedule (so
// nothing updates it) and, with `loadable`, marked as indexed although it
// has no textbase.
std::string WriteIdleProject(const std::string& folder, const std::string& name, bool loadable) {
  const std::string cfgPath = server_test::WriteHtmlProject(folder, name);
  CVornFileCFG cfg(cfgPath);
  cfg.SetSchedule(SCHEDULE_NONE);
  EXPECT_TRUE(cfg.Save());
  if (loadable) CVornFileCFG::SetLoadable(cfgPath, 1);
  return cfgPath;
}

TEST_F(AdminPortTest, EveryWarningThatARequestCanProvoke) {
  const std::string db = ConfigureProjectFolders();
  Start({WriteIdleProject(m_dir + "/never", "Never", false), WriteIdleProject(m_dir + "/broken", "Broken", true)});
  AdminConnection stranger;
  Connect(stranger);
  AdminConnection connection;
  LogIn(connection);
  // A web server that takes the connection and never answers: an update of
  // a project on it stays running.
  const int silent = ListenOnFreePort();
  ASSERT_GE(silent, 0);
  CDBDefinitionType hanging(MSG_ADDB);
  hanging.Values().name = "Hanging";
  hanging.Values().rootUrl = "http://127.0.0.1:" + std::to_string(PortOf(silent)) + "/";
  hanging.Values().retries = 1;
  CDBDefinitionType badName = hanging;
  badName.Values().name = "../evil";
  std::string otherRevision = EncodeMessage(CVornCHNGTransaction("Never", CHNG_START));
  otherRevision[8] = 99;

  struct Case {
    std::string what;
    std::function<Exchange()> ask;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"a request before the login", [&] { return Ask(stranger, CVornEXSTTransaction()); }, WRNG_WRONG_REQUEST},
      {"unknown project", [&] { return Ask(connection, CVornCHNGTransaction("No such", CHNG_START)); },
       WRNG_PROJECT_NOT_FOUND},
      {"a project without a definition", [&] { return Ask(connection, CVornINFOTransaction("Never")); },
       WRNG_PROJECT_FILES},
      {"never indexed", [&] { return Ask(connection, CVornCHNGTransaction("Never", CHNG_START)); },
       WRNG_NEEDS_UPDATE},
      {"no textbase", [&] { return Ask(connection, CVornCHNGTransaction("Broken", CHNG_START)); }, WRNG_CORRUPT},
      {"a refused name", [&] { return Ask(connection, badName); }, WRNG_PROJECT_NAME},
      {"search page of no project", [&] { return Ask(connection, CVornGURLTransaction("", GURL_SEARCH_PAGE)); },
       WRNG_INVALID_URL},
      {"another revision", [&] { return AskBytes(connection, otherRevision); }, WRNG_VERSIONS_CONFLICT},
      {"a reply as a request", [&] { return Ask(connection, CVornOKReply()); }, WRNG_WRONG_REQUEST},
      {"an invalid name", [&] { return Ask(connection, CVornINFOTransaction("../x")); },
       WRNG_DEFINITION_UNREADABLE},
      {"an update while one runs",
       [&] {
         Exchange added = Ask(connection, hanging);
         if (added.Type() != MSG_OKAY) return Exchange(std::move(added));
         return Ask(connection, CVornCHNGTransaction("Hanging", CHNG_UPDATE));
       },
       WRNG_BEING_UPDATED},
      {"files changed after the definition",
       [&] {
         const std::string ini = db + "/Hanging/Hanging.ini";
         std::filesystem::last_write_time(ini, std::filesystem::last_write_time(ini) + std::chrono::seconds(5));
         return Ask(connection, CVornINFOTransaction("Hanging"));
       },
       WRNG_MODIFIED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ask().Code(), c.code) << c.what;
  ::close(silent);
}

}  // namespace

}  // namespace admin_port
