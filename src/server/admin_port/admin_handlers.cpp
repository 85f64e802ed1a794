/*
 * Turns each decoded administration message into the one reply the port sends back, or into none
 * for a logout. Dispatch is the single way in: it checks the message, the session and the server
 * view, then hands over to one handler, which casts the message to its class, acts on the project
 * manager or the configuration, and builds the reply. One session is shared by all connections,
 * held as a connection id and a user name that are set by a login and cleared by a logout or by
 * the end of the connection. Refusals go back as WRNG replies with a code, except those of a
 * login, which have reply types of their own.
 */
#include "server/admin_port/admin_handlers.h"

#include <vector>

#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/update_outcomes.h"
#include "message/warning_text.h"
#include "server/projects/project_manager.h"
#include "server/admin_port/project_wizard.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/statistics.h"
#include "support/runtime/thread_pool.h"
#include "support/util/registry.h"
#include "support/util/signature.h"

namespace vorn::tarvind {

using namespace vorn::message;

namespace {

AdminHandlers::Reply Warning(int32_t code) { return std::make_unique<CVornWRNGReply>(code); }
AdminHandlers::Reply Okay() { return std::make_unique<CVornOKReply>(); }

// The request as its class, or null when it is another kind of message.
template <typename Request>
const Request* As(const CVornAbstractTypeTransaction& message, int32_t type) {
  // Both tests must pass: the type number says what the message claims to be, the cast whether the
  // object really is of that class. Handlers can therefore use a non-null result without looking
  // further.
  if (message.GetType() != type) return nullptr;
  return dynamic_cast<const Request*>(&message);
}

// Callers test this before they narrow a port to 16 bits. Without it 65536 would wrap to 0 and
// 65616 to 80, and the wrong port would be tried.
bool IsPort(int32_t port) { return port >= 1 && port <= 65535; }

std::string BlanksEscaped(const std::string& text) {
  // Only blanks are replaced, so "My Site" becomes "My%20Site"; every other character is copied as
  // it stands.
  std::string escaped;
  for (const char c : text) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
  return escaped;
}

// A level outside 1 to 4 becomes 1, not the nearest end: 0 gives 1, and so does 9.
int32_t ClampLogLevel(uint32_t level) { return level >= 1 && level <= 4 ? static_cast<int32_t>(level) : 1; }

int32_t SecondsSince(std::time_t then) {
  const std::time_t now = std::time(nullptr);
  // A start time of 0 (not set) or one ahead of the clock, as after the clock was put back, gives
  // 0 rather than a negative or huge duration.
  return then > 0 && now > then ? static_cast<int32_t>(now - then) : 0;
}

}  // namespace

// The order of the checks matters: first whether there is a usable request at all, then the
// session rule, then the server view. The handlers lean on this: those other than Login assume
// that the caller holds the session, and all of them use the project manager and the configuration
// without testing for null.
AdminHandlers::Reply AdminHandlers::Dispatch(int connection, const DecodedMessage& received) {
  const Message* request = received.message.get();
  // A revision mismatch decodes to a WRNG 10 for a message that was no WRNG:
  // it goes back as it is. A WRNG a client sent is no request.
  if (request != nullptr && request->GetType() == MSG_WRNG && received.type != MSG_WRNG) {
    return Warning(WRNG_VERSIONS_CONFLICT);
  }
  // OUTC is let through by its own type, so it passes wherever its number lies relative to the
  // range from LGIN to GURL.
  const bool ownRequest = request != nullptr && request->GetType() == MSG_OUTC;
  if (request == nullptr || ((request->GetType() < MSG_LGIN || request->GetType() > MSG_GURL) && !ownRequest)) {
    return Warning(WRNG_WRONG_REQUEST);
  }
  // Nothing but a login is served before the login: anyone could otherwise
  // stop or remove projects.
  if (request->GetType() != MSG_LGIN && m_sessionHolder != connection) return Warning(WRNG_WRONG_REQUEST);
  // This holds for the login too: without a project manager and a configuration no session can be
  // opened.
  if (m_server.projects == nullptr || m_server.config == nullptr) return Warning(WRNG_WRONG_REQUEST);

  switch (request->GetType()) {
    case MSG_LGIN: return Login(connection, *request);
    case MSG_LGUT:
      if (As<CVornLGUTTransaction>(*request, MSG_LGUT) == nullptr) return Warning(WRNG_WRONG_REQUEST);
      return Logout(connection);
    case MSG_EXST:
    case MSG_ACTV: return ListProjects();
    case MSG_INFO: return ProjectInfo(*request);
    case MSG_ADDB: return AddProject(*request);
    case MSG_CHNG: return ChangeProject(*request);
    case MSG_SCHD:
      return As<CVornSCHEDTransaction>(*request, MSG_SCHD) != nullptr ? Okay() : Warning(WRNG_WRONG_REQUEST);
    case MSG_RSTR:
      return As<CVornRSTRTransaction>(*request, MSG_RSTR) != nullptr ? Okay() : Warning(WRNG_WRONG_REQUEST);
    case MSG_CPRT: return ChangePort(*request);
    case MSG_CHPW: return ChangePassword(*request);
    case MSG_INFS: return Statistics(*request);
    case MSG_GCFG:
      if (As<CVornGCFGTransaction>(*request, MSG_GCFG) == nullptr) return Warning(WRNG_WRONG_REQUEST);
      return GetConfig();
    case MSG_NCFG: return SetConfig(*request);
    case MSG_GURL: return GetUrl(*request);
    case MSG_OUTC:
      if (As<CVornOUTCTransaction>(*request, MSG_OUTC) == nullptr) return Warning(WRNG_WRONG_REQUEST);
      return UpdateOutcomes();
    default: return Warning(WRNG_WRONG_REQUEST);
  }
}

void AdminHandlers::ConnectionClosed(int connection) {
  // Does nothing for a connection without the session, so the port may call it for every
  // connection that ends, and twice for the same one: once when a message stays partial and again
  // when the descriptor is closed.
  if (m_sessionHolder != connection) return;
  m_sessionHolder = -1;
  // The name goes together with the holder; ChangePassword takes an empty name as no user to
  // change.
  m_sessionUser.clear();
}

AdminHandlers::Reply AdminHandlers::Login(int connection, const Message& message) {
  const auto* request = As<CVornLGINTransaction>(message, MSG_LGIN);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  if (m_sessionHolder >= 0) {
    // Another login while a session is open (on this connection or another):
    // the connection is closed after the reply, which ends its session if
    // it holds it.
    auto reply = std::make_unique<CVornLGINReply>(MSG_LIIU);
    reply->SetCloseAfterSend(1);
    return reply;
  }
  uint32_t stored = 0;
  // An empty name is never looked up. The lookup returns 0 on failure, and then the user counts as
  // unknown.
  const bool known = !request->GetName().empty() &&
                     GetVornValue(CVornRegistry::ORVEX_SERVER_USERS, request->GetName(), stored) != 0;
  // The known test has to come first: without a lookup, stored is still 0, and a password whose
  // signature happens to be 0 would match. An unknown user and a wrong password get the same
  // reply, so the client cannot tell which it was. The port recognises a failed login by the type
  // LIDN and counts and delays by it, so another type here would switch that off.
  if (!known || signature32(std::string_view(request->GetPassword())).GetValue() != stored) {
    return std::make_unique<CVornLGINReply>(MSG_LIDN);
  }
  // From here on Dispatch serves this connection and refuses every other one anything but a login
  // attempt.
  m_sessionHolder = connection;
  m_sessionUser = request->GetName();
  TARVIND_TRACE(FormatText("User '%s' has logged", {request->GetName()}));
  return std::make_unique<CVornLGINReply>(MSG_LIOK);
}

AdminHandlers::Reply AdminHandlers::ChangePassword(const Message& message) {
  const auto* request = As<CVornCHPWTransaction>(message, MSG_CHPW);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  // The logged-in administrator's password, stored as its signature as the
  // login compares it. An empty password could never be typed at a login.
  if (request->GetPassword().empty() || m_sessionUser.empty()) return Warning(WRNG_WRONG_REQUEST);
  const uint32_t signature = signature32(std::string_view(request->GetPassword())).GetValue();
  // Only the stored signature changes: the open session goes on, and the new password counts from
  // the next login. A result of 0 means that it was not stored, and then no log line claims a
  // change.
  if (SetVornValue(CVornRegistry::ORVEX_SERVER_USERS, m_sessionUser, signature) == 0) {
    return Warning(WRNG_WRONG_REQUEST);
  }
  TARVIND_TRACE_AND_LOG(kInformation, "", FormatText("The password of administrator '%s' was changed", {m_sessionUser}));
  return Okay();
}

AdminHandlers::Reply AdminHandlers::Logout(int connection) {
  // Dispatch has already made sure that this connection holds the session, so this ends it while
  // the connection itself stays open. The port notices that the session is gone and starts the
  // login clock again.
  ConnectionClosed(connection);
  TARVIND_TRACE("User has logged out");
  return nullptr;  // LOOK: nothing is sent
}

AdminHandlers::Reply AdminHandlers::ListProjects() {
  std::vector<std::string> names;
  m_server.projects->ListProjects(names);
  // The number of names is only an upper bound for the rows, as a project may be skipped below.
  auto list = std::make_unique<CVornDBList>(static_cast<int>(names.size()));
  for (const std::string& name : names) {
    std::time_t last = 0;
    std::time_t next = 0;
    int status = 0;
    // A project removed meanwhile has no row.
    if (m_server.projects->GetProjectTimes(name, last, next, status) == 0) continue;
    list->AddRow(DBList{name, status, static_cast<int32_t>(last), static_cast<int32_t>(next)});
  }
  return list;
}

AdminHandlers::Reply AdminHandlers::UpdateOutcomes() {
  std::vector<std::string> names;
  m_server.projects->ListProjects(names);
  auto list = std::make_unique<CVornOutcomeList>();
  for (const std::string& name : names) {
    std::time_t last = 0;
    std::time_t next = 0;
    int status = 0;
    std::string note;
    // Leaves out projects that are gone and those without a note, so the list can be shorter than
    // that of ListProjects, or empty.
    if (m_server.projects->GetProjectTimes(name, last, next, status, &note) == 0 || note.empty()) continue;
    list->AddRow(UpdateOutcomeRow{name, note});
  }
  return list;
}

AdminHandlers::Reply AdminHandlers::ProjectInfo(const Message& message) {
  const auto* request = As<CVornINFOTransaction>(message, MSG_INFO);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  ProjectWizard wizard(*m_server.config, m_server.formLibrary);
  std::unique_ptr<CDBDefinitionType> definition = wizard.ReadProjectWizardFile(request->GetProjectName());
  if (definition) {
    // The definition read from the files is itself the reply. The class is the one that ADDB
    // requests arrive in, so the type must be set to mark it as an answer.
    definition->SetType(MSG_INFR);
    return definition;
  }
  switch (wizard.ErrorKind()) {
    case WIZ_INVALID_NAME:
    case WIZ_NO_DB_ROOT:
    case WIZ_NO_TEMP_ROOT: return Warning(WRNG_DEFINITION_UNREADABLE);
    case WIZ_MODIFIED: return Warning(WRNG_MODIFIED);
    // The remaining errors are split by their place in the enumeration: those after
    // WIZ_READ_FAILED mean an unreadable definition, that one and those before it a problem with
    // the project's files. A new error value gets its reply from where it is inserted.
    default: return Warning(wizard.ErrorKind() > WIZ_READ_FAILED ? WRNG_DEFINITION_UNREADABLE : WRNG_PROJECT_FILES);
  }
}

AdminHandlers::Reply AdminHandlers::AddProject(const Message& message) {
  const auto* definition = As<CDBDefinitionType>(message, MSG_ADDB);
  if (definition == nullptr) return Warning(WRNG_WRONG_REQUEST);
  VornDBManager& projects = *m_server.projects;
  const std::string& name = definition->Values().name;
  // The name is checked before the manager is asked. An invalid name counts as not known and goes
  // on to the wizard as a new project would.
  const bool known = IsValidProjectName(name) && projects.FindProject(name, false) != nullptr;
  if (known) {
    // An update queued or running reads these files: the definition is
    // refused before anything is written, so a refusal changes nothing.
    const int status = projects.GetProjectStatus(name) >> 1;
    // The shift above drops the lowest bit of the status, so raw values 4 and 5 both give 2, and 8
    // and 9 both give 4.
    if (status == 2 || status == 4) return Warning(WRNG_BEING_UPDATED);
  }
  ProjectWizard wizard(*m_server.config, m_server.formLibrary);
  // The files are written before the manager is told anything, because both the reload and the
  // adding below work from them. When writing fails, the manager is left as it was.
  if (!wizard.CreateProjectFiles(definition, known)) {
    switch (wizard.ErrorKind()) {
      case WIZ_WEB_FOLDER_TAKEN: return Warning(WRNG_WEB_FOLDER_TAKEN);
      case WIZ_INVALID_START_URL: return Warning(WRNG_START_URL);
      case WIZ_BROKEN_RULE: return Warning(wizard.RuleCode());
      default: return Warning(WRNG_FILES_NOT_WRITTEN);
    }
  }
  if (known) {
    // The new schedule holds in either case; UPDT 1 then queues an update.
    int done = projects.ReloadProjectCFG(name);
    // A failed reload leaves done at 0 and skips the update, so LastError tells of the reload.
    // With updateNow at 0 the result of the reload stands alone. If the reload works but the
    // update does not, the new schedule is already in force although a warning is sent.
    if (done != 0 && definition->Values().updateNow != 0) done = projects.UpdateProject(name);
    if (done == 0) return LastError();
    projects.SaveStartupList();
    return Okay();
  }
  std::string cfgPath;
  if (m_server.config->GetCfgNameByDBName(name, cfgPath) == 0) return Warning(WRNG_PROJECT_FILES);
  // Its first update is queued now; the project is loaded (and says so in
  // the log) once that update has succeeded.
  if (projects.AddProject(cfgPath, START_UPDATE_THEN_LOAD) == 0) return LastError();
  // Saved only once the manager has taken the project, so a refused one does not get into the
  // startup list by this call.
  projects.SaveStartupList();
  ServerLog(kInformation, name, LoadText(IDS_PROJECT_FIRST_UPDATE_QUEUED, {name}));
  return Okay();
}

AdminHandlers::Reply AdminHandlers::ChangeProject(const Message& message) {
  const auto* request = As<CVornCHNGTransaction>(message, MSG_CHNG);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  VornDBManager& projects = *m_server.projects;
  const std::string& name = request->GetProjectName();
  // Each operation returns 0 on failure, and the reply at the end is chosen from that alone.
  int done = 0;
  switch (request->GetOperation()) {
    case CHNG_START: done = projects.StartProject(name); break;
    case CHNG_STOP: done = projects.StopProject(name); break;
    case CHNG_UPDATE: done = projects.UpdateProject(name); break;
    case CHNG_REMOVE:
      done = projects.RemoveProject(name);
      // Of these operations only a removal that worked rewrites the startup list; starting,
      // stopping and updating do not touch it here.
      if (done != 0) projects.SaveStartupList();
      break;
    default:
      // Not an operation: nothing was tried, so there is no last error of
      // the project manager to give (it would be an older one).
      TARVIND_TRACE(FormatText("Illegal database operation (code %lu)\n", {request->GetOperation()}));
      return Warning(WRNG_WRONG_REQUEST);
  }
  return done != 0 ? Okay() : LastError();
}

// The query port needs its own comparison because canListenOn counts the server's own ports as
// usable and would let it through.
AdminHandlers::Reply AdminHandlers::ChangePort(const Message& message) {
  const auto* request = As<CVornCPRTTransaction>(message, MSG_CPRT);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  const int32_t port = request->GetPort();
  // As NCFG: a port the server can listen on, and not the query port (both
  // listeners could not open on it at the next start).
  if (!IsPort(port) || !m_server.canListenOn(static_cast<uint16_t>(port)) ||
      static_cast<uint32_t>(port) == m_server.config->GetQueryPort()) {
    return Warning(WRNG_WRONG_REQUEST);
  }
  // Used from the next start.
  m_server.config->SetAdminPort(static_cast<uint32_t>(port));
  return Okay();
}

AdminHandlers::Reply AdminHandlers::Statistics(const Message& message) {
  const auto* request = As<CVornINFSTransaction>(message, MSG_INFS);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  const std::string& name = request->GetProjectName();
  ProjectStatisticsCounts counts;
  // Without a statistics object the counts keep their initial values and a reply is still sent.
  // The project name is not checked against the manager.
  if (VornStatistic* statistics = VornStatistic::GetStatist(1)) {
    auto count = [&](int kind) { return static_cast<int32_t>(statistics->HowMany(name, kind)); };
    counts.searches = count(1);
    counts.shown = count(4);
    counts.updates = count(7);
    counts.rejected = count(2);
    counts.dictionary = count(3);
    counts.hours = 0;
  }
  return std::make_unique<CVornDBSCTransaction>(name, counts);
}

AdminHandlers::Reply AdminHandlers::GetConfig() {
  const OrvexConfig& config = *m_server.config;
  auto reply = std::make_unique<CVornOrvexConfig>();
  OrvexConfigValues& values = reply->Values();
  values.spiderThreads = static_cast<int32_t>(config.GetMaxSpiderThreads());
  values.queryThreads = static_cast<int32_t>(config.GetMaxThreads());
  values.adminPort = static_cast<int32_t>(config.GetAdminPort());
  values.dumpHours = static_cast<int32_t>(config.GetDefaultDump());
  values.queryPort = static_cast<int32_t>(config.GetQueryPort());
  values.logLevel = ClampLogLevel(config.GetSpyLevel());
  // The main thread always comes first, with the time since the server's start, so the task list
  // is never empty.
  reply->AddTask({LoadText(IDS_NOT_AVAILABLE), LoadText(IDS_MAIN_THREAD), SecondsSince(m_server.startTime)});
  CTaskInfoArray tasks;
  // The callback may be unset; then only the main thread is listed. Tasks carry their start time,
  // and the reply gives the seconds passed: started 90 seconds ago gives 90.
  if (m_server.runningTasks) m_server.runningTasks(tasks);
  for (const CTaskInfo& task : tasks) reply->AddTask({task.database, task.description, SecondsSince(task.time)});
  return reply;
}

AdminHandlers::Reply AdminHandlers::SetConfig(const Message& message) {
  const auto* request = As<CVornOrvexConfig>(message, MSG_NCFG);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  const OrvexConfigValues& values = request->Values();
  OrvexConfig& config = *m_server.config;
  // Nothing is taken unless everything is usable: a port no server could
  // listen on would keep the next start from answering at all.
  auto portUsable = [&](int32_t port) { return IsPort(port) && m_server.canListenOn(static_cast<uint16_t>(port)); };
  // Negative numbers must be refused before the casts below, where -1 would turn into 4294967295.
  // Zero is accepted for threads and dump hours.
  if (values.spiderThreads < 0 || values.queryThreads < 0 || values.dumpHours < 0 || !portUsable(values.adminPort) ||
      !portUsable(values.queryPort) || values.adminPort == values.queryPort) {
    return Warning(WRNG_WRONG_REQUEST);
  }
  config.SetMaxSpiderThreads(static_cast<uint32_t>(values.spiderThreads));
  config.SetMaxThreads(static_cast<uint32_t>(values.queryThreads));
  config.SetAdminPort(static_cast<uint32_t>(values.adminPort));
  config.SetDump(static_cast<uint32_t>(values.dumpHours));
  config.SetQueryPort(static_cast<uint32_t>(values.queryPort));
  // The log level is the one value that never causes a refusal: anything outside 1 to 4 is stored
  // as 1. A negative level becomes a huge unsigned number first and so ends at 1 too.
  config.SetSpyLevel(static_cast<uint32_t>(ClampLogLevel(static_cast<uint32_t>(values.logLevel))));
  return Okay();
}

AdminHandlers::Reply AdminHandlers::GetUrl(const Message& message) {
  const auto* request = As<CVornGURLTransaction>(message, MSG_GURL);
  if (request == nullptr) return Warning(WRNG_WRONG_REQUEST);
  const std::string& name = request->GetProjectName();
  // Every kind other than the search page is answered with the address of a log.
  const bool searchPage = request->GetUrlKind() == GURL_SEARCH_PAGE;
  if (searchPage && name.empty()) return Warning(WRNG_INVALID_URL);
  // An empty name gets past this only for a log, where it stands for the server's own log, named
  // after the program.
  if (!name.empty() && !m_server.projects->FindProject(name, false)) return Warning(WRNG_PROJECT_NOT_FOUND);
  const std::string root = m_server.config->GetHTMLRoot();
  std::string url;
  if (searchPage) {
    const std::string escaped = BlanksEscaped(name);
    // The name is used twice, as folder and as file: "My Site" gives
    // root/My%20Site/My%20Site.html.
    url = root + "/" + escaped + "/" + escaped + ".html";
  } else {
    url = root + "/Logs/" + BlanksEscaped(name.empty() ? m_server.programName : name) + ".txt";
  }
  return std::make_unique<CVornGURLReply>(url);
}

// Meaningful only straight after a call to the project manager that failed; at any other time the
// code could belong to an older error.
AdminHandlers::Reply AdminHandlers::LastError() const { return Warning(m_server.projects->GetLastErrorCode()); }

}  // namespace vorn::tarvind
