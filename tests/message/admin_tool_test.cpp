// vornadmin against a scripted stand-in server on a loopback port: what it
// sends, what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/settings_env.h"
#include "common/temp_folder.h"
#include "message/tools/admin_tool.h"
#include "message/transaction.h"
#include "message/update_outcomes.h"
#include "message_samples.h"
#include "platform/settings_store.h"
#include "stand_in_server.h"

namespace {

using namespace vorn::message;

using namespace message_test;
using vorn::message::EncodeMessage;
using Step = StandInServer::Step;

std::string Bytes(const CVornAbstractTypeTransaction& message) { return EncodeMessage(message); }
// A step that sends the whole message in one piece. Tests that need a split reply or raw bytes
// write the step out by hand.
Step Reply(const CVornAbstractTypeTransaction& message) { return {{Bytes(message)}}; }
// The first step of every script that gets past the login; the reply to the command itself comes
// after it.
Step LoginOk() { return Reply(CVornLGINReply(MSG_LIOK)); }

// The code starts at -1 so that a run that never set it does not look like a success.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

// Runs the tool inside the test process, with the connection options first and the command after
// them, so a test names only the command and its arguments. Tests about the options themselves
// call RunAdminTool directly.
ToolRun RunTool(uint16_t port, std::vector<std::string> args) {
  // The stand-in answers at once; the time-out only ends a hang.
  std::vector<std::string> all = {"-p", std::to_string(port), "-u", "admin", "-w", "secret", "-t", "120"};
  all.insert(all.end(), args.begin(), args.end());
  std::ostringstream out, err;
  ToolRun run;
  run.code = vorn::vornadmin::RunAdminTool(all, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// One run of the tool: the script is what the server answers, one step per request, and requests
// lists the message types the tool must have sent, in order. An empty out or err matches any text,
// so such a row does not claim that the stream stayed empty.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<Step> script;
  int code;
  std::string out;  // a piece of the output that must be there
  std::string err;  // a piece of the diagnostics that must be there
  std::vector<int32_t> requests;
};

// A list of one stopped project with an index.
CVornDBList ListOf(const std::string& name) {
  CVornDBList list;
  // The shift binds tighter than the or, so the state is 7: 3 in the bits from bit 1 up, and bit 0
  // set. The tool prints it as "stopped" and "index ok", and the two zeros as "-".
  list.AddRow({name, 3 << 1 | 1, 0, 0});
  return list;
}

// The outcome list with one project's note ("" : none).
Step Outcomes(const std::string& name = "", const std::string& note = "") {
  CVornOutcomeList list;
  // A note is a word, a number and a text. "limit 0 Max Files (3000) reached" is printed as "last
  // update stopped at a limit at -: Max Files (3000) reached", with the 0 shown as "-". Without a
  // note the list is still sent, only empty, because list and info ask for it after their main
  // reply.
  if (!note.empty()) list.AddRow({name, note});
  return Reply(list);
}

TEST(AdminToolTest, CommandsSendTheirRequestAndPrintTheReply) {
  // A refused login ends the run at once, so those rows expect MSG_LGIN alone. After a good login
  // MSG_LGUT closes the session even when the command was refused. The logout has no step in the
  // scripts, as the tool waits for no answer to it. The reply in pieces is cut after 3 and 13
  // bytes, which checks that the tool puts a message together before reading it.
  const std::vector<Case> cases = {
      {"list", {"list"}, {LoginOk(), Reply(*SampleOfType(MSG_DBLS)), Outcomes()}, vorn::vornadmin::kExitOk,
       "News\tnot indexed\tno index\t-\t-\n", "", {MSG_LGIN, MSG_EXST, MSG_OUTC, MSG_LGUT}},
      {"login", {"login"}, {LoginOk()}, vorn::vornadmin::kExitOk, "OK\n", "", {MSG_LGIN, MSG_LGUT}},
      {"login refused", {"list"}, {Reply(CVornLGINReply(MSG_LIDN))}, vorn::vornadmin::kExitLoginFailed, "",
       "The login failed", {MSG_LGIN}},
      {"login in use", {"list"}, {Reply(CVornLGINReply(MSG_LIIU))}, vorn::vornadmin::kExitLoginInUse, "",
       "Login is already in use", {MSG_LGIN}},
      {"login versions conflict", {"login"}, {Reply(CVornWRNGReply(10))}, vorn::vornadmin::kExitRefused, "",
       "Versions conflict (code 10)", {MSG_LGIN}},
      {"start refused", {"start", "Docs"}, {LoginOk(), Reply(CVornWRNGReply(3))}, vorn::vornadmin::kExitRefused, "",
       "The project is currently running", {MSG_LGIN, MSG_CHNG, MSG_LGUT}},
      {"update", {"update", "Docs"}, {LoginOk(), Reply(CVornOKReply())}, vorn::vornadmin::kExitOk, "OK\n", "",
       {MSG_LGIN, MSG_CHNG, MSG_LGUT}},
      {"stats", {"stats", "Manual pages"}, {LoginOk(), Reply(*SampleOfType(MSG_DBSC))}, vorn::vornadmin::kExitOk,
       "project=Manual pages\nsearches=120\ndocuments-shown=45\n", "", {MSG_LGIN, MSG_INFS, MSG_LGUT}},
      {"config", {"config"}, {LoginOk(), Reply(*SampleOfType(MSG_NCFG))}, vorn::vornadmin::kExitOk,
       "query-port=8931\nlog-level=3\ntask=Main Thread\tN/A\t1:02:05\n", "", {MSG_LGIN, MSG_GCFG, MSG_LGUT}},
      {"ports", {"ports"}, {LoginOk(), Reply(*SampleOfType(MSG_NCFG))}, vorn::vornadmin::kExitOk,
       "admin-port=8932\nquery-port=8931\n", "", {MSG_LGIN, MSG_GCFG, MSG_LGUT}},
      {"search page", {"url", "search", "Manual pages"}, {LoginOk(), Reply(*SampleOfType(MSG_URLR))},
       vorn::vornadmin::kExitOk, "http://127.0.0.1/Manual%20pages/Manual%20pages.html\n", "", {MSG_LGIN, MSG_GURL, MSG_LGUT}},
      {"info", {"info", "Manual pages"}, {LoginOk(), Reply(*SampleOfType(MSG_INFR)), Outcomes()},
       vorn::vornadmin::kExitOk, "[Project]\n; project name\nDBNM=Manual pages\n", "",
       {MSG_LGIN, MSG_INFO, MSG_OUTC, MSG_LGUT}},
      {"info after a failed update", {"info", "Manual pages"},
       {LoginOk(), Reply(*SampleOfType(MSG_INFR)), Outcomes("Manual pages", "failed 0 the site could not be reached")},
       vorn::vornadmin::kExitOk, "; last update failed at -: the site could not be reached\n", "",
       {MSG_LGIN, MSG_INFO, MSG_OUTC, MSG_LGUT}},
      {"list after an update that stopped at a limit", {"list"},
       {LoginOk(), Reply(ListOf("Docs")), Outcomes("Docs", "limit 0 Max Files (3000) reached")}, vorn::vornadmin::kExitOk,
       "Docs\tstopped\tindex ok\t-\t-\tlast update stopped at a limit at -: Max Files (3000) reached\n", "",
       {MSG_LGIN, MSG_EXST, MSG_OUTC, MSG_LGUT}},
      {"list after an update that lost pages", {"list"},
       {LoginOk(), Reply(ListOf("Docs")), Outcomes("Docs", "loss 0 2 of the 41 addresses tried could not be fetched")},
       vorn::vornadmin::kExitOk, "Docs\tstopped\tindex ok\t-\t-\tlast update lost pages at -: 2 of the 41", "",
       {MSG_LGIN, MSG_EXST, MSG_OUTC, MSG_LGUT}},
      {"info of an unknown project", {"info", "Nope"}, {LoginOk(), Reply(CVornWRNGReply(13))}, vorn::vornadmin::kExitRefused,
       "", "Unknown query (code 13)", {MSG_LGIN, MSG_INFO, MSG_LGUT}},
      {"a reply of the wrong kind", {"list"}, {LoginOk(), Reply(CVornOKReply())}, vorn::vornadmin::kExitNoAnswer, "",
       "unexpected reply", {MSG_LGIN, MSG_EXST, MSG_LGUT}},
      {"a reply in pieces", {"list"},
       {{{Bytes(CVornLGINReply(MSG_LIOK)).substr(0, 3), Bytes(CVornLGINReply(MSG_LIOK)).substr(3, 10),
          Bytes(CVornLGINReply(MSG_LIOK)).substr(13)}},
        Reply(CVornDBList()), Outcomes()},
       vorn::vornadmin::kExitOk, "", "", {MSG_LGIN, MSG_EXST, MSG_OUTC, MSG_LGUT}},
      {"junk for a reply", {"list"}, {LoginOk(), {{"garbage bytes here"}}}, vorn::vornadmin::kExitNoAnswer, "",
       "cannot be decoded", {MSG_LGIN, MSG_EXST, MSG_LGUT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so the recorded requests belong to this run alone.
    StandInServer server(c.script);
    const ToolRun run = RunTool(server.Port(), c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // Two rows exit with kExitNoAnswer, and the err text tells them apart: after a well-formed
    // reply of the wrong kind the requests are compared, after junk they are not. A new row with
    // this exit code has its requests compared only if its err is exactly "unexpected reply".
    if (c.code != vorn::vornadmin::kExitNoAnswer || c.err == "unexpected reply") {
      EXPECT_EQ(server.RequestTypes(), c.requests);
    }
  }
}

TEST(AdminToolTest, ProjectOperationsCarryTheirNumbers) {
  // The four commands share one message type and differ only in the operation number, so a mix-up
  // would show only here. The name with a blank checks that one argument stays one project name.
  for (const auto& [command, operation] : std::vector<std::pair<std::string, int32_t>>{
           {"start", CHNG_START}, {"stop", CHNG_STOP}, {"update", CHNG_UPDATE}, {"remove", CHNG_REMOVE}}) {
    StandInServer server({LoginOk(), Reply(CVornOKReply())});
    EXPECT_EQ(RunTool(server.Port(), {command, "two words"}).code, vorn::vornadmin::kExitOk);
    const auto& requests = server.Requests();
    // Login, change and logout; the assertion also guards the indexing below.
    ASSERT_EQ(requests.size(), 3u);
    auto* login = dynamic_cast<CVornLGINTransaction*>(requests[0].get());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->GetName(), "admin");
    EXPECT_EQ(login->GetPassword(), "secret");
    auto* change = dynamic_cast<CVornCHNGTransaction*>(requests[1].get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetProjectName(), "two words");
    EXPECT_EQ(change->GetOperation(), operation) << command;
  }
}

TEST(AdminToolTest, LogUrlsAskForTheProjectsLogOrWithoutOneTheServers) {
  // An empty project name in the request stands for the server's own log, which is what "url log"
  // without a project must send.
  for (const auto& [args, project] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"url", "log", "Docs"}, "Docs"}, {{"url", "log"}, ""}}) {
    StandInServer server({LoginOk(), Reply(CVornGURLReply("http://h/Logs/x.txt"))});
    const ToolRun run = RunTool(server.Port(), args);
    EXPECT_EQ(run.code, vorn::vornadmin::kExitOk) << run.err;
    EXPECT_EQ(run.out, "http://h/Logs/x.txt\n");
    ASSERT_EQ(server.Requests().size(), 3u);
    auto* request = dynamic_cast<CVornGURLTransaction*>(server.Requests()[1].get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProjectName(), project);
    // Rules out the search page, the other thing "url" can ask for; which log kind was sent is not
    // compared.
    EXPECT_NE(request->GetUrlKind(), GURL_SEARCH_PAGE);
  }
}

// The tool reads the current configuration, replaces the values named on the command line and
// sends the whole set back, so a value it failed to carry over would be overwritten on the server.
TEST(AdminToolTest, ConfigurationChangesKeepTheOtherValues) {
  struct Change {
    std::vector<std::string> args;
    OrvexConfigValues expected;
  };
  // The sample configuration holds 4, 10, 8932, 24, 8931, 3 in the order of the comparison below.
  // For "log-level=2 spider-threads=0" the last becomes 2 and the first 0, and the four between
  // stay. The 0 also shows that zero is taken as a value and not as "not given".
  const std::vector<Change> changes = {
      {{"config", "log-level=2", "spider-threads=0"}, {0, 10, 8932, 24, 8931, 2}},
      {{"config", "statistics-hours=168", "query-threads=100"}, {4, 100, 8932, 168, 8931, 3}},
      {{"ports", "9000", "9001"}, {4, 10, 9000, 24, 9001, 3}},
  };
  for (const Change& change : changes) {
    StandInServer server({LoginOk(), Reply(*SampleOfType(MSG_NCFG)), Reply(CVornOKReply())});
    const ToolRun run = RunTool(server.Port(), change.args);
    EXPECT_EQ(run.code, vorn::vornadmin::kExitOk) << run.err;
    EXPECT_EQ(run.out, "The changes to the server configuration have been saved\n");
    const auto& requests = server.Requests();
    // Login, the request for the current values, the changed set and the logout.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1]->GetType(), MSG_GCFG);
    auto* sent = dynamic_cast<CVornOrvexConfig*>(requests[2].get());
    ASSERT_NE(sent, nullptr);
    const OrvexConfigValues& v = sent->Values();
    const OrvexConfigValues& e = change.expected;
    // Compared as vectors so that a mismatch prints all six numbers together.
    EXPECT_EQ(std::vector<int32_t>({v.spiderThreads, v.queryThreads, v.adminPort, v.dumpHours, v.queryPort, v.logLevel}),
              std::vector<int32_t>({e.spiderThreads, e.queryThreads, e.adminPort, e.dumpHours, e.queryPort, e.logLevel}));
    EXPECT_EQ(requests[3]->GetType(), MSG_LGUT);
  }
}

TEST(AdminToolTest, AddSendsTheDefinitionFile) {
  vorn_test::TempFolder folder("vornadmin-add");
  const std::string path = folder.Path() + "/docs.def";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the tool opens it.
  std::ofstream(path) << "[Project]\nDBNM=Docs\nURLN=http://127.0.0.1/\nDDPT=3\nUPDT=1\n[Field1]\nFNAM=Title\nFTAG=*<title>*\n";
  StandInServer server({LoginOk(), Reply(CVornOKReply())});
  const ToolRun run = RunTool(server.Port(), {"add", path});
  EXPECT_EQ(run.code, vorn::vornadmin::kExitOk) << run.err;
  const auto& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  auto* definition = dynamic_cast<CDBDefinitionType*>(requests[1].get());
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->GetType(), MSG_ADDB);
  EXPECT_EQ(definition->Values().name, "Docs");
  // DDPT=3 and UPDT=1 arrive as numbers, and the one [Field1] section counts as one field.
  EXPECT_EQ(definition->Values().depth, 3);
  EXPECT_EQ(definition->Values().updateNow, 1);
  EXPECT_EQ(definition->GetFieldCount(), 1);
}

TEST(AdminToolTest, NoReplyInTimeEndsWithoutAnAnswer) {
  // The empty second step takes the request and answers nothing, so only the tool's own time-out
  // can end the run.
  StandInServer server({LoginOk(), {}});
  std::ostringstream out, err;
  // Called directly because RunTool always passes a time-out of 120, and this test has to sit the
  // time-out out. 1 is the smallest whole number accepted; 0 is a usage error, as the next test
  // shows.
  const int code = vorn::vornadmin::RunAdminTool(
      {"-p", std::to_string(server.Port()), "-u", "admin", "-w", "secret", "-t", "1", "list"}, out, err);
  EXPECT_EQ(code, vorn::vornadmin::kExitNoAnswer);
  EXPECT_NE(err.str().find("no reply in time"), std::string::npos) << err.str();
}

TEST(AdminToolTest, CommandLineMistakesAreUsageErrorsBeforeAnyConnection) {
  // The empty scratch store makes the plain "list" row fail for want of a port; with the machine's
  // own settings it might find one.
  vorn_test::ScratchSettings settings("vornadmin-usage");  // no "AdminPort" there
  // Most rows give "-p 1" so that the port is in order and the row fails for its own mistake: a
  // missing or extra argument, an unknown name or a value out of range. 70000 is above the highest
  // port, 65535. A definition file that cannot be read counts as a usage error too.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-p", "1", "dance"},
      {"-p", "1", "start"},
      {"-p", "1", "start", "a", "b"},
      {"-p", "1", "config", "colour=red"},
      {"-p", "1", "config", "log-level=9"},
      {"-p", "1", "config", "statistics-hours=11"},
      {"-p", "1", "ports", "0", "8000"},
      {"-p", "1", "ports", "8000"},
      {"-p", "70000", "list"},
      {"-p", "1", "-t", "0", "list"},
      {"-p", "1", "url", "search"},
      {"-p", "1", "url", "page", "x"},
      {"-p", "1", "--colour", "red", "list"},
      {"-p"},
      {"list"},
      {"-p", "1", "add", "/nonexistent/definition.def"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(vorn::vornadmin::RunAdminTool(args, out, err), vorn::vornadmin::kExitUsage) << ::testing::PrintToString(args);
    // Each message begins with the program's name and goes to the error stream.
    EXPECT_NE(err.str().find("vornadmin: "), std::string::npos);
  }
}

TEST(AdminToolTest, ThePortComesFromTheSettingsStoreWhenNotGiven) {
  vorn_test::ScratchSettings settings("vornadmin-port");
  StandInServer server({LoginOk()});
  // The server picks its port when it starts, so the value is stored after that and before the
  // run. With no -p on the command line, the store is the only place the tool can learn it from,
  // which is also why RunTool is not used here.
  ASSERT_TRUE(vorn::platform::SettingsStore(settings.Store())
                  .SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server", "AdminPort",
                            vorn::platform::SettingsValue::Dword(server.Port())));
  std::ostringstream out, err;
  EXPECT_EQ(vorn::vornadmin::RunAdminTool({"-u", "admin", "-w", "secret", "-t", "120", "login"}, out, err),
            vorn::vornadmin::kExitOk)
      << err.str();
}

// The installed program, as scripts run it.
int RunProgram(const std::string& command, std::string& out) {
  // popen hands the command to a shell, so the callers can put variable settings in front of it
  // and redirections behind it. Only standard output comes through the pipe.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  // Reads to the end before pclose, which waits for the program: with the pipe closed early, a
  // program still printing could be ended by a signal.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  // A program ended by a signal has no exit code and gives -1, which equals none of the codes
  // expected by the callers, as exit codes are 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AdminToolTest, TheProgramPrintsAndExitsAsItsScriptsExpect) {
  const std::string program = std::string(VORN_BIN_DIR) + "/vornadmin";
  {
    StandInServer server({LoginOk(), Reply(*SampleOfType(MSG_DBLS)), Outcomes()});
    std::string out;
    // The name and password come from the environment here instead of -u and -w, and the recorded
    // login below shows that the password reached the server.
    EXPECT_EQ(RunProgram("VORN_ADMIN_USER=admin VORN_ADMIN_PASSWORD=secret " + program + " -t 120 -p " +
                             std::to_string(server.Port()) + " list",
                         out),
              0);
    EXPECT_NE(out.find("Manual pages\trunning\tindex ok\t"), std::string::npos) << out;
    // at() throws when no request was recorded, which fails the test instead of reading past the
    // end.
    auto* login = dynamic_cast<CVornLGINTransaction*>(server.Requests().at(0).get());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->GetPassword(), "secret");
  }
  {
    StandInServer server({Reply(CVornLGINReply(MSG_LIDN))});
    std::string out;
    EXPECT_EQ(RunProgram(program + " -t 120 -p " + std::to_string(server.Port()) + " -u admin -w wrong list 2>/dev/null", out),
              vorn::vornadmin::kExitLoginFailed);
  }
}

}  // namespace
