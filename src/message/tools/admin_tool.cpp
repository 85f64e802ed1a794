/*
 * Runs one administration command per call and turns the result into an exit code. RunAdminTool
 * has ParseOptions settle the command line, the definition file and the port, then opens a Session
 * that connects and logs in, and hands it to RunCommand. Commands talk to the server in turns, one
 * request and then its reply, through Session::Exchange, which prints failures and sets the exit
 * code. RunCommand indexes the arguments without checking, so CheckCommand has to pass first.
 * Logging out is left to the Session's destructor.
 */
#include "message/tools/admin_tool.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "message/admin_connection.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/tools/definition_file.h"
#include "message/tools/reply_text.h"
#include "message/warning_text.h"
#include "platform/settings_store.h"
#include "platform/file_system.h"

namespace vorn::vornadmin {

using namespace vorn::message;
namespace {

using Message = std::unique_ptr<CVornAbstractTypeTransaction>;

// ParseOptions looks up "AdminPort" under this key when no port option was given.
constexpr char kServerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";

struct Options {
  std::string host = "127.0.0.1";
  int32_t port = -1;  // -1: from the settings store
  std::string user;
  std::string password;
  int32_t timeoutSeconds = 10;
  std::string command;
  std::vector<std::string> args;
  CDBDefinitionType definition{MSG_ADDB};  // `add`: read before connecting
};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// One logged-in conversation with the server.
class Session {
 public:
  // Nothing is sent before Open. The time-out applies separately to the connection and to each
  // reply, so a command with several exchanges can take several times as long.
  Session(const Options& options, std::ostream& out, std::ostream& err)
      : m_options(options), m_out(out), m_err(err), m_timeout(std::chrono::seconds(options.timeoutSeconds)) {}

  // The members are still alive while this body runs, so the connection can carry the farewell.
  // Its result is ignored, since the exit code has been decided by then.
  ~Session() {
    // The server answers LGUT with nothing; closing ends the session anyway.
    if (m_loggedIn) m_connection.Send(CVornLGUTTransaction());
  }

  // Returns kExitOk only after LIOK. Other outcomes leave m_loggedIn false, so the destructor
  // sends no LGUT. The cast keeps the port's value because ParseOptions has limited it to
  // 1..65535.
  int Open() {
    std::string error;
    if (!m_connection.Connect(m_options.host, static_cast<uint16_t>(m_options.port), m_timeout, &error)) {
      m_err << "vornadmin: " << error << "\n";
      return kExitNoAnswer;
    }
    int code = kExitOk;
    const Message reply = Exchange(CVornLGINTransaction(m_options.user, m_options.password), code);
    if (reply == nullptr) return code;
    // The three login answers share one class, so the cast merely proves that this is a login
    // reply, and the type then decides.
    const auto* login = dynamic_cast<const CVornLGINReply*>(reply.get());
    if (login == nullptr) return Unexpected(*reply);
    if (!login->GetText().empty()) m_err << "vornadmin: " << login->GetText() << "\n";
    switch (login->GetType()) {
      case MSG_LIOK: m_loggedIn = true; return kExitOk;
      case MSG_LIDN: m_err << "vornadmin: The login failed\n"; return kExitLoginFailed;
      case MSG_LIIU: m_err << "vornadmin: Login is already in use\n"; return kExitLoginInUse;
      default: return Unexpected(*reply);
    }
  }

  // Sends a request and waits for its reply. Null with `code` set when
  // there is none to work on: a WRNG (its text is printed), or a failure.
  Message Exchange(const CVornAbstractTypeTransaction& request, int& code) {
    if (!m_connection.Send(request)) {
      m_err << "vornadmin: the request could not be sent\n";
      code = kExitNoAnswer;
      return nullptr;
    }
    DecodedMessage received;
    const auto status = m_connection.Receive(received, m_timeout);
    // A complete message can still carry no object, as LOOK does, so the status alone does not
    // prove there is a reply to look at.
    if (status != AdminConnection::ReceiveStatus::kMessage || received.message == nullptr) {
      m_err << "vornadmin: " << (status == AdminConnection::ReceiveStatus::kMessage ? "an empty reply" : ReceiveStatusText(status))
            << "\n";
      code = kExitNoAnswer;
      return nullptr;
    }
    if (const auto* warning = dynamic_cast<const CVornWRNGReply*>(received.message.get())) {
      m_err << "vornadmin: " << WarningCodeToText(warning->GetCode()) << " (code " << warning->GetCode() << ")\n";
      code = kExitRefused;
      return nullptr;
    }
    // The explicit move is needed: a member of a local object is not moved by a plain return, and
    // a unique_ptr cannot be copied.
    return std::move(received.message);
  }

  // Sends a request whose answer is OKAY.
  int ExpectOkay(const CVornAbstractTypeTransaction& request, const char* done = "OK") {
    int code = kExitOk;
    const Message reply = Exchange(request, code);
    if (reply == nullptr) return code;
    if (reply->GetType() != MSG_OKAY) return Unexpected(*reply);
    m_out << done << "\n";
    return kExitOk;
  }

  // Sends a request and hands its reply, of class T, to `use`.
  template <class T>
  int ExpectReply(const CVornAbstractTypeTransaction& request, const std::function<int(T&)>& use) {
    int code = kExitOk;
    const Message reply = Exchange(request, code);
    if (reply == nullptr) return code;
    // The reply stays owned by this function and is destroyed on return, so `use` must copy or
    // move out what it wants to keep.
    T* typed = dynamic_cast<T*>(reply.get());
    return typed != nullptr ? use(*typed) : Unexpected(*reply);
  }

  std::ostream& Out() { return m_out; }
  std::ostream& Err() { return m_err; }

 private:
  // A well-formed reply of the wrong kind counts as no fitting answer, so the exit code is the
  // same as for a lost connection.
  int Unexpected(const CVornAbstractTypeTransaction& reply) {
    m_err << "vornadmin: unexpected reply (message type " << reply.GetType() << ")\n";
    return kExitNoAnswer;
  }

  const Options& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
  std::chrono::milliseconds m_timeout;
  AdminConnection m_connection;
  bool m_loggedIn = false;
};

int Usage(std::ostream& err, const std::string& problem) {
  err << "vornadmin: " << problem << "\n(vornadmin --help lists the options and commands)\n";
  return kExitUsage;
}

// Applies KEY=VALUE changes to the configuration; false with the reason.
bool ApplyConfigChanges(const std::vector<std::string>& changes, OrvexConfigValues& values, std::string& problem) {
  // Changes are applied in order, so a repeated key keeps its last value. When one is refused the
  // earlier ones stay in values; the callers then drop the whole object and send nothing.
  for (const std::string& change : changes) {
    const size_t equals = change.find('=');
    // "log-level=3" has its sign at index 9, giving the key "log-level" and the text "3". Without
    // a sign, find yields npos and the key is the whole text, which the test below refuses.
    const std::string key = change.substr(0, equals);
    int32_t* target = ConfigValue(values, key);
    int32_t value = 0;
    std::string range;
    // This test has to come before equals + 1 is used, since npos + 1 wraps to 0 and the whole
    // text would be taken for the value.
    if (equals == std::string::npos || target == nullptr) {
      problem = "'" + change + "' is not KEY=VALUE with a configuration key";
      return false;
    }
    if (!ParseWholeNumber(change.substr(equals + 1), value) || !ConfigValueInRange(key, value, &range)) {
      problem = key + " takes a number in " + range;
      return false;
    }
    *target = value;
  }
  return true;
}

// GCFG, then NCFG with the changes: the server keeps what is not changed.
int ChangeConfiguration(Session& session, const std::vector<std::string>& changes) {
  // The reply object is edited in place and sent back as the request, which works because
  // CVornOrvexConfig is itself the NCFG message. The running tasks it came with travel back too.
  return session.ExpectReply<CVornOrvexConfig>(CVornGCFGTransaction(), [&](CVornOrvexConfig& config) {
    std::string problem;
    if (!ApplyConfigChanges(changes, config.Values(), problem)) return Usage(session.Err(), problem);
    return session.ExpectOkay(config, "The changes to the server configuration have been saved");
  });
}

// The outcome of each project's last update (OUTL); empty when the server
// does not keep them (it answers OUTC with a warning).
CVornOutcomeList UpdateOutcomes(Session& session) {
  // The exit code of this exchange is dropped: when it fails, `list` and `info` carry on without
  // outcomes, though Exchange has printed the reason.
  CVornOutcomeList outcomes;
  session.ExpectReply<CVornOutcomeList>(CVornOUTCTransaction(), [&](CVornOutcomeList& list) {
    outcomes = std::move(list);
    return kExitOk;
  });
  return outcomes;
}

int RunCommand(Session& session, const Options& o) {
  const auto& args = o.args;
  const std::string& command = o.command;
  static const std::map<std::string, int32_t> kOperations = {
      {"start", CHNG_START}, {"stop", CHNG_STOP}, {"update", CHNG_UPDATE}, {"remove", CHNG_REMOVE}};

  // Open has already done the work: reaching this point means the login was accepted.
  if (command == "login") {
    session.Out() << "OK\n";
    return kExitOk;
  }
  if (command == "list") {
    return session.ExpectReply<CVornDBList>(CVornEXSTTransaction(MSG_EXST), [&](CVornDBList& list) {
      // A second exchange may start here because the list has been received in full, so the OUTC
      // request does not cut into it.
      session.Out() << ProjectListText(list, UpdateOutcomes(session));
      return kExitOk;
    });
  }
  if (const auto operation = kOperations.find(command); operation != kOperations.end()) {
    return session.ExpectOkay(CVornCHNGTransaction(args[0], operation->second));
  }
  if (command == "add") return session.ExpectOkay(o.definition);
  if (command == "info") {
    return session.ExpectReply<CDBDefinitionType>(CVornINFOTransaction(args[0]), [&](CDBDefinitionType& definition) {
      std::string text, problem;
      // The definition is turned into text first, so a failure prints no partial file to the
      // output.
      if (!WriteDefinitionFile(definition, text, &problem)) {
        session.Err() << "vornadmin: " << problem << "\n";
        return kExitNoAnswer;
      }
      // The last update's outcome as a comment above the definition (the
      // file still reads back with `add`).
      const std::string note = UpdateOutcomes(session).NoteOf(args[0]);
      if (!note.empty()) session.Out() << "; " << UpdateNoteText(note) << "\n";
      session.Out() << text;
      return kExitOk;
    });
  }
  if (command == "stats") {
    return session.ExpectReply<CVornDBSCTransaction>(CVornINFSTransaction(args[0]), [&](CVornDBSCTransaction& s) {
      session.Out() << StatisticsText(s);
      return kExitOk;
    });
  }
  if (command == "config" || (command == "ports" && args.empty())) {
    if (!args.empty()) return ChangeConfiguration(session, args);
    return session.ExpectReply<CVornOrvexConfig>(CVornGCFGTransaction(), [&](CVornOrvexConfig& config) {
      if (command == "ports") {
        session.Out() << "admin-port=" << config.Values().adminPort << "\nquery-port=" << config.Values().queryPort << "\n";
      } else {
        session.Out() << ConfigurationText(config);
      }
      return kExitOk;
    });
  }
  if (command == "ports") {
    // Both ports go out in a single NCFG: `ports 8100 8101` becomes "admin-port=8100" and
    // "query-port=8101".
    return ChangeConfiguration(session, {"admin-port=" + args[0], "query-port=" + args[1]});
  }
  if (command == "url") {
    const int32_t kind = args[0] == "search" ? GURL_SEARCH_PAGE : GURL_LOG;
    const std::string project = args.size() > 1 ? args[1] : "";
    return session.ExpectReply<CVornGURLReply>(CVornGURLTransaction(project, kind), [&](CVornGURLReply& url) {
      session.Out() << url.GetUrl() << "\n";
      return kExitOk;
    });
  }
  return kExitUsage;  // CheckCommand lets no other command through
}

// Whether the command exists and has the right number of arguments.
bool CheckCommand(const Options& o, std::string& problem) {
  struct Shape {
    size_t low, high;
  };
  static const std::map<std::string, Shape> kShapes = {
      {"login", {0, 0}}, {"list", {0, 0}},  {"add", {1, 1}},    {"info", {1, 1}},   {"start", {1, 1}},
      {"stop", {1, 1}},  {"update", {1, 1}}, {"remove", {1, 1}}, {"stats", {1, 1}}, {"config", {0, 64}},
      {"ports", {0, 2}}, {"url", {1, 2}}};
  const auto shape = kShapes.find(o.command);
  if (shape == kShapes.end()) {
    problem = o.command.empty() ? "no command" : "unknown command '" + o.command + "'";
    return false;
  }
  const size_t n = o.args.size();
  // `ports` takes none or two, which a range of 0 to 2 cannot express, so 1 is excluded by hand.
  if (n < shape->second.low || n > shape->second.high || (o.command == "ports" && n == 1)) {
    problem = "wrong number of arguments for " + o.command;
    return false;
  }
  if (o.command == "url" && o.args[0] != "search" && o.args[0] != "log") {
    problem = "url takes 'search PROJECT' or 'log [PROJECT]'";
    return false;
  }
  if (o.command == "url" && o.args[0] == "search" && n != 2) {
    problem = "url search needs a project";
    return false;
  }
  if (o.command == "ports") {
    // A rehearsal on throwaway values: a bad key or number is reported before any connection is
    // made. ChangeConfiguration applies the same changes again to the values read from the server.
    OrvexConfigValues values;
    const std::vector<std::string> changes = n == 2 ? std::vector<std::string>{"admin-port=" + o.args[0], "query-port=" + o.args[1]}
                                                    : std::vector<std::string>{};
    return ApplyConfigChanges(changes, values, problem);
  }
  if (o.command == "config") {
    OrvexConfigValues values;
    return ApplyConfigChanges(o.args, values, problem);
  }
  return true;
}

// Parses the command line; false with the reason.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& problem) {
  // The environment is read first so that -u and -w can replace it.
  o.user = Environment("VORN_ADMIN_USER");
  o.password = Environment("VORN_ADMIN_PASSWORD");
  size_t i = 0;
  // Options end at the first word that does not start with '-'. A lone "-" is not an option and is
  // taken as the command.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& option = args[i];
    if (option == "--") {
      ++i;
      break;
    }
    // The options compared below all take a value, so this test comes before their names: an
    // unknown option at the very end is reported as lacking its value. A value may itself start
    // with '-'.
    if (i + 1 >= args.size()) {
      problem = option + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    if (option == "-H" || option == "--host") {
      o.host = value;
    } else if (option == "-p" || option == "--port") {
      if (!ParseWholeNumber(value, o.port) || o.port < 1 || o.port > 65535) {
        problem = "the port must be a number in 1..65535";
        return false;
      }
    } else if (option == "-u" || option == "--user") {
      o.user = value;
    } else if (option == "-w" || option == "--password") {
      o.password = value;
    } else if (option == "-t" || option == "--timeout") {
      if (!ParseWholeNumber(value, o.timeoutSeconds) || o.timeoutSeconds < 1 || o.timeoutSeconds > 3600) {
        problem = "the time-out must be a number of seconds in 1..3600";
        return false;
      }
    } else {
      problem = "unknown option " + option;
      return false;
    }
  }
  // Options have to precede the command: `list -p 80` leaves "-p" and "80" as arguments, and
  // CheckCommand refuses them.
  if (i < args.size()) o.command = args[i++];
  o.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Has to pass before the file is read, as it guarantees that `add` has its args[0].
  if (!CheckCommand(o, problem)) return false;
  if (o.command == "add") {
    std::string text;
    if (!vorn::platform::ReadFile(o.args[0], text)) {
      problem = "cannot read " + o.args[0];
      return false;
    }
    if (!ReadDefinitionFile(text, o.definition, &problem)) {
      problem = o.args[0] + ": " + problem;
      return false;
    }
  }
  // Still negative means that no port option was given, since -p accepts nothing below 1. The
  // store is not consulted otherwise.
  if (o.port < 0) {
    uint32_t port = 0;
    if (!vorn::platform::SettingsStore::FromEnvironment().GetDword(kServerKey, "AdminPort", port) || port < 1 ||
        port > 65535) {
      problem = "no --port given and no \"AdminPort\" in the settings store";
      return false;
    }
    o.port = static_cast<int32_t>(port);
  }
  return true;
}

}  // namespace

std::string UsageText() {
  return R"(usage: vornadmin [options] COMMAND [ARGUMENTS]
Options:
  -H, --host HOST        the search server (default 127.0.0.1)
  -p, --port PORT        its administration port (default: "AdminPort" in the
                         settings store named by VORN_REGISTRY)
  -u, --user NAME        administrator (default: $VORN_ADMIN_USER)
  -w, --password TEXT    password (default: $VORN_ADMIN_PASSWORD)
  -t, --timeout SECONDS  wait for the connection and each reply (default 10)
Commands (each run logs in, carries out one command and logs out):
  login                    check the user name and password
  list                     the projects: name, status, index, last update, next update
                           (and how the last update ended when it failed or stopped at a limit)
  add FILE                 create or change a project from a definition file
  info PROJECT             a project's definition, in the form `add` reads
  start|stop|update|remove PROJECT
                           start, stop, update now, remove a project
  stats PROJECT            a project's statistics
  config [KEY=VALUE...]    the server's configuration and running tasks; with
                           arguments, change values: spider-threads (0..100),
                           query-threads (0..100), statistics-hours (12..168),
                           log-level (1..4), admin-port, query-port (1..65000)
  ports [ADMIN QUERY]      the administration and query ports; with arguments,
                           change both (used from the server's next start)
  url search PROJECT       the project's search page
  url log [PROJECT]        the project's log, or without a project the server's
Exit status: 0 done, 1 refused by the server, 2 login failed, 3 login in use,
4 no connection or no fitting reply, 64 usage error.
)";
}

int RunAdminTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help is recognised only as the sole argument, and it needs no server, user or port.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    out << UsageText();
    return kExitOk;
  }
  Options options;
  std::string problem;
  if (!ParseOptions(args, options, problem)) return Usage(err, problem);
  // Declared after options, so it is destroyed first, while the options it refers to still exist.
  Session session(options, out, err);
  const int opened = session.Open();
  if (opened != kExitOk) return opened;
  return RunCommand(session, options);
}

}  // namespace vorn::vornadmin
