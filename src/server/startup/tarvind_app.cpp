#include "server/startup/tarvind_app.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "server/admin_port/admin_handlers.h"
#include "server/admin_port/admin_port.h"
#include "server/log/client_errors.h"
#include "server/log/query_lines.h"
#include "server/projects/project_manager.h"
#include "server/query_port/query_task.h"
#include "server/log/server_log.h"
#include "server/startup/service.h"
#include "server/log/server_strings.h"
#include "server/loop/socket_io.h"
#include "server/startup/startup_checks.h"
#include "server/projects/update_manager.h"
#include "search/results/temp_files.h"
#include "support/runtime/db_access.h"
#include "support/runtime/log.h"
#include "support/util/registry.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/statistics.h"
#include "support/runtime/thread_pool.h"
#include "platform/settings_store.h"
#include "platform/socket.h"

namespace vorn::tarvind {
namespace {

constexpr int kDefaultQueryThreads = 10;
constexpr uint32_t kQueryPoolShutdownWaitMs = 1000;
constexpr int kListenBacklog = 5;
// Every search is a connection of its own: a backlog of 5 makes the kernel
// drop bursts of searches, which then wait a full SYN retry (about a second).
constexpr int kQueryListenBacklog = 128;
// Requests waiting for a query thread, per thread of their lane; more are
// answered busy at once rather than waiting behind a queue that cannot
// drain in time.
constexpr int kQueuedQueriesPerThread = 4;
// Query connections accepted in one turn of the event loop, before the
// loop serves its other descriptors again.
constexpr int kAcceptsPerTurn = 32;
// A socket whose answer went out, on its way to the loop.
class AnsweredSocket {
 public:
  explicit AnsweredSocket(int fd) : m_fd(fd) {}
  ~AnsweredSocket() { vorn::platform::CloseSocket(m_fd); }
  AnsweredSocket(const AnsweredSocket&) = delete;
  AnsweredSocket& operator=(const AnsweredSocket&) = delete;
  int Take() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Answers being sent by the loop past which it answers no request itself.
constexpr size_t kAnswersHeldForLoop = 64;
// How long after handing a request to the query threads the loop answers
// none itself: requests that come side by side keep going to the threads.
constexpr std::chrono::milliseconds kQuietBeforeLoopAnswers{50};
// Bounds of the connections read at a time (see QueryConnectionsHeld).
constexpr size_t kFewestConnectionsHeld = 16;
constexpr size_t kMostConnectionsHeld = 8192;
constexpr rlim_t kDescriptorReserve = 128;
// The splash picture and the seconds it stays (1 when not set).
constexpr char kSplashScreenValue[] = "Splash Screen";
constexpr char kSplashScreenTimeValue[] = "Splash Screen Time";
constexpr uint32_t kMaxPathLength = 260;
// Administration connections held at once before their login (0 or unset: 8).
constexpr char kAdminConnectionsBeforeLoginValue[] = "AdminConnectionsBeforeLogin";

std::string ListenAddress() {
  std::string address;
  GetVornValue(CVornRegistry::ORVEX_SERVER, kListenAddressValue, address, 64);
  return address;
}

}  // namespace

CTarvindApp::CTarvindApp() : m_startTime(std::time(nullptr)), m_tickInterval(TickInterval()) {
  m_desktop = std::make_unique<DesktopLink>([this](std::function<void()> work) { m_reactor.Post(std::move(work)); },
                                            DesktopActions());
}

DesktopCoreActions CTarvindApp::DesktopActions() {
  DesktopCoreActions actions;
  actions.isUpdateRunning = [this] { return m_projects && m_projects->GetUpdateManager().IsUpdateRunning(); };
  actions.stopUpdateAndWait = [this](int seconds) {
    return !m_projects || m_projects->GetUpdateManager().StopAndWait(seconds);
  };
  actions.exitStarting = [this] {
    if (m_service != nullptr) m_service->Stopping();
  };
  actions.endCore = [this] { m_reactor.Stop(); };
  actions.addProject = [this](const std::string& cfgPath) {
    if (m_projects) m_projects->AddProject(cfgPath, START_LOAD);
  };
  actions.log = [](uint32_t severity, const std::string& text) { TARVIND_TRACE_AND_LOG(severity, "", text); };
  return actions;
}

CTarvindApp::~CTarvindApp() { Shutdown(); }

std::chrono::seconds CTarvindApp::TickInterval() {
  const char* text = std::getenv(kTickSecondsVariable);
  if (text != nullptr) {
    const int seconds = ParseLenientNumber(text);
    if (seconds >= 1 && seconds <= 3600) return std::chrono::seconds(seconds);
  }
  return std::chrono::seconds(SEARCH_INTERVAL);
}

void CTarvindApp::ReportError(const std::string& text, bool messageBox) {
  TARVIND_TRACE_AND_LOG(kFatalError, "", text);
  // Without a log folder (no settings, none named, or one not made yet or
  // that cannot be made) the log takes nothing: standard error does.
  const VornLog* log = VornLog::GetLog();
  if (!m_logFolderReady || log == nullptr || log->GetFolder().empty()) {
    std::fprintf(stderr, "tarvind: %s\n", text.c_str());
    std::fflush(stderr);
  }
  if (messageBox) m_desktop->ShowFailure(text);
}

// The start-up failures that end the server are shown on the desktop too.
void CTarvindApp::ReportStartupError(int stringId) { ReportError(LoadText(stringId), true); }

int CTarvindApp::InitInstance() {
  m_exitCode = kExitStartupFailed;
  if (!CheckSettingsStore() || !PrepareLogFolder() || !TakeInstanceMark() || !CheckFolders() || !StartEventLoop())
    return 0;
  // The splash picture, while the rest starts.
  ShowSplash();
  if (!StartProjects()) return 0;
  const std::string address = ListenAddress();
  if (!StartQueryPort(address) || !StartAdministrationPort(address)) return 0;
  StartQueryPool();

  // Up: say so, with the ports actually bound.
  TARVIND_TRACE_AND_LOG(kInformation, "", LoadText(IDS_UP_AND_RUNNING));
  ServerLog(kInformation, "", LoadText(IDS_USING_PORTS, {m_queryPort, m_adminPort}));
  m_exitCode = kExitOk;
  return 1;
}

bool CTarvindApp::CheckSettingsStore() {
  // A settings file that is missing or broken is said as such (not as the
  // port it did not name).
  const std::string settingsProblem = SettingsStoreProblem(vorn::platform::SettingsStore::FromEnvironment());
  if (!settingsProblem.empty()) {
    ReportError(settingsProblem, true);
    return false;
  }
  return true;
}

bool CTarvindApp::PrepareLogFolder() {
  const VornLog* log = VornLog::GetLog();
  const std::string folderProblem =
      FolderProblem({{CVornRegistry::LOG_FILE_PATH, log != nullptr ? log->GetFolder() : std::string()}});
  if (!folderProblem.empty()) {
    ReportError(folderProblem, true);
    return false;
  }
  m_logFolderReady = true;
  return true;
}

bool CTarvindApp::TakeInstanceMark() {
  // One server per settings store. A second one says why it ends on its
  // standard error only: the log belongs to the server that runs.
  const std::string instancePath = InstanceLock::DefaultPath();
  switch (m_instance.Acquire(instancePath)) {
    case InstanceLock::kAcquired:
      return true;
    case InstanceLock::kAlreadyRunning: {
      m_exitCode = kExitAlreadyRunning;
      const pid_t other = InstanceLock::ReadProcessId(instancePath);
      std::fprintf(stderr, "tarvind: another server%s already runs on this settings store (its mark: %s); "
                   "this one ends.\n",
                   other > 0 ? (" (process " + std::to_string(other) + ")").c_str() : "", instancePath.c_str());
      std::fflush(stderr);
      return false;
    }
    case InstanceLock::kFailed:
      // Not another server: the folder of the settings file (the mark's)
      // is at fault, and the user is told so.
      ReportError("Cannot take the single-server mark " + instancePath + ": " + m_instance.ErrorMessage() +
                      "; the server ends.",
                  true);
      return false;
  }
  return false;
}

bool CTarvindApp::CheckFolders() {
  // The folders the server writes into.
  if (const OrvexConfig* config = OrvexConfig::GetOrvexConfig()) {
    const std::string folderProblem = FolderProblem(
        {{CVornRegistry::DBROOT, config->GetDBRoot()}, {CVornRegistry::TMPROOT, config->GetTempRoot()}});
    if (!folderProblem.empty()) {
      ReportError(folderProblem, true);
      return false;
    }
  }
  return true;
}

bool CTarvindApp::StartEventLoop() {
  // Sockets: here the event loop that will serve them, and the signals
  // that end the server (blocked by main before any thread was made).
  std::string error;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (!m_reactor.Init(&error) ||
      !m_reactor.WatchSignals(signals, [this](int) { OnExit(false); }, &error)) {
    ReportError(LoadText(IDS_SOCKETS_FAILED) + " " + error);
    return false;
  }
  return true;
}

bool CTarvindApp::StartProjects() {
  // The search library reaches the open textbases through this object.
  search::SetVornSearchHost(this);
  m_hostInstalled = true;
  // Its spill files (hit lists past their window) go to TmpRoot; those a
  // crash left there go now.
  if (const OrvexConfig* config = OrvexConfig::GetOrvexConfig(); config != nullptr && !config->GetTempRoot().empty()) {
    search::VornSetSpillFolder(config->GetTempRoot());
    if (const int stale = search::VornRemoveStaleSpillFiles(config->GetTempRoot())) {
      TARVIND_TRACE("Removed " + std::to_string(stale) + " spill files that a crash left in " +
                    config->GetTempRoot());
    }
  }

  // The project manager and the projects of the start-up list.
  try {
    m_projects = std::make_unique<VornDBManager>();
  } catch (const std::exception&) {
    m_projects.reset();
  }
  if (!m_projects || !m_projects->Init()) {
    ReportStartupError(IDS_MANAGER_INIT_FAILED);
    return false;
  }

  // The tick thread.
  try {
    m_tickThread = std::thread([this] { TickThreadProc(); });
  } catch (const std::exception&) {
    ReportStartupError(IDS_TIMER_INIT_FAILED);
    return false;
  }
  return true;
}

bool CTarvindApp::StartQueryPort(const std::string& address) {
  if (!OpenQueryPort(address)) return false;
  m_queryPort = vorn::platform::LocalPort(m_queryListener);
  m_queryReader = std::make_unique<QueryRequestReader>(
      m_reactor, [this](int fd, std::string request) { StartQuery(fd, std::move(request)); },
      QueryConnectionsHeld());
  m_queryReader->SetBusyAnswer(LoadText(IDS_SERVER_BUSY));
  m_reactor.AddListener(m_queryListener, [this](int fd) { AcceptQueryConnection(fd); });
  m_reactor.SetTurnEnd([this] { ServeReadyQueries(); });
  return true;
}

bool CTarvindApp::StartAdministrationPort(const std::string& address) {
  const OrvexConfig* settings = OrvexConfig::GetOrvexConfig();
  std::string error;
  const uint32_t adminPort = settings != nullptr ? settings->GetAdminPort() : 0;
  m_adminListener = adminPort <= 0xFFFF
                        ? vorn::platform::ListenTcp(address, static_cast<uint16_t>(adminPort), kListenBacklog, &error)
                        : -1;
  if (m_adminListener < 0) {
    ReportError(LoadText(IDS_ADMIN_PORT_FAILED, {adminPort}) + " (" + error + ")", true);
    return false;
  }
  m_adminPort = vorn::platform::LocalPort(m_adminListener);
  StartAdministration();
  m_reactor.AddListener(m_adminListener, [this](int fd) { AcceptAdminConnection(fd); });
  return true;
}

void CTarvindApp::StartQueryPool() {
  const OrvexConfig* settings = OrvexConfig::GetOrvexConfig();
  const uint32_t threads = settings != nullptr ? settings->GetMaxThreads() : 0;
  m_queryPool = std::make_unique<CThreadPool>(threads == 0 ? kDefaultQueryThreads : static_cast<int>(threads),
                                              kQueryPoolShutdownWaitMs);
  // Requests wait in the scheduler, by lane and client; the pool only runs
  // them (it queues one for a moment while a thread finishes its task).
  m_queryPool->SetMaxWaitSeconds(0);
  QueryScheduler::Limits limits =
      QueryScheduler::Limits::ForThreads(m_queryPool->GetMaxNumThreads(), kQueuedQueriesPerThread);
  limits.maxWait = std::chrono::seconds(settings != nullptr ? settings->GetMaxWaitSec() : 0);
  m_queryScheduler = std::make_unique<QueryScheduler>(*m_queryPool, limits);
  // Requests whose clients have left (the gateway resets its connection
  // when its visitor goes) give up their waiting places.
  m_reactor.AddTimer(kGoneClientSweep, [this] {
    if (m_queryScheduler) m_queryScheduler->DropGoneClients();
  });
  // What query clients caused and the log left out is summed up once a period.
  if (const VornLog* log = VornLog::GetLog()) {
    m_reactor.AddTimer(std::chrono::seconds(log->GetSummarySeconds()), [] {
      WriteClientErrorSummaries();
      WriteQueryLineSummaries();
    });
  }
}

void CTarvindApp::Run() { m_reactor.Run(); }

void CTarvindApp::RequestExit() {
  m_reactor.Post([this] { OnExit(false); });
}

void CTarvindApp::OnExit(bool ask) {
  if (m_reactor.IsStopping()) return;
  m_desktop->RequestExit(ask);
}

bool CTarvindApp::OpenQueryPort(const std::string& address) {
  OrvexConfig* settings = OrvexConfig::GetOrvexConfig();
  uint32_t queryPort = settings != nullptr ? settings->GetQueryPort() : 0;
  std::string error = "no \"" + CVornRegistry::QUERY_PORT + "\" value in the settings file " +
                      vorn::platform::SettingsStore::FromEnvironment().Path();
  // A port that cannot be opened is replaced by one the desktop's port
  // dialog asks for, as long as the user chooses one. Without a display
  // (or as a service) nobody can be asked: start-up ends.
  while (queryPort != 0 && queryPort <= 0xFFFF) {
    m_queryListener = vorn::platform::ListenTcp(address, static_cast<uint16_t>(queryPort), kQueryListenBacklog, &error);
    if (m_queryListener >= 0) return true;
    const uint16_t chosen = m_desktop->AskQueryPort(static_cast<uint16_t>(queryPort));
    if (chosen == 0) break;
    queryPort = chosen;
    if (settings != nullptr) settings->SetQueryPort(chosen);
    TARVIND_TRACE(LoadText(IDS_NEW_QUERY_PORT, {chosen}));
  }
  ReportError(FormatText("%s (port %d: %s)", {LoadText(IDS_QUERY_PORT_FAILED), queryPort, error}), true);
  return false;
}

void CTarvindApp::ShowSplash() {
  if (!m_desktop->HasDesktop()) return;
  std::string picture;
  if (!GetVornValue(CVornRegistry::ORVEX_SERVER, kSplashScreenValue, picture, kMaxPathLength) || picture.empty())
    return;
  uint32_t seconds = 1;
  if (!GetVornValue(CVornRegistry::ORVEX_SERVER, kSplashScreenTimeValue, seconds)) seconds = 1;
  m_desktop->ShowSplash(picture, static_cast<int>(std::min<uint32_t>(seconds, 3600)));
}

void CTarvindApp::AcceptQueryConnection(int listenFd) {
  // A bounded number at a time: clients that are answered busy at once and
  // connect again at once would otherwise keep this loop accepting for ever,
  // and the requests that arrive after their connection (the gateway's)
  // would not be read until the flood paused. The listener is reported
  // again while connections are pending.
  for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
    const int socket = vorn::platform::AcceptConnection(listenFd);
    if (socket < 0) {  // none pending, or no descriptor left for it
      PauseIfOutOfResources(listenFd);
      return;
    }
    TARVIND_TRACE("New socket connection accepted");
    // The request is read here, on the loop; a query thread only ever gets
    // a whole one.
    m_queryReader->Add(socket);
  }
}

void CTarvindApp::StartQuery(int socket, std::string request) {
  m_readyQueries.push_back(ReadyQuery{socket, std::move(request)});
}

void CTarvindApp::ServeReadyQueries() {
  if (m_readyQueries.empty()) return;
  std::vector<ReadyQuery> ready;
  ready.swap(m_readyQueries);
  // More than one, or work in hand, or requests side by side a moment ago:
  // the query threads answer them side by side (while the loop answers one,
  // the others would wait for it). The answers the loop sends are bounded
  // too: a client that does not read its answers must not make the loop
  // hold them all.
  const auto now = std::chrono::steady_clock::now();
  if (ready.size() == 1 && m_queryScheduler && now - m_lastQueryHandedOn >= kQuietBeforeLoopAnswers &&
      m_reactor.PendingAnswers() < kAnswersHeldForLoop && IsQuickRequest(ready.front().request) &&
      !m_queryScheduler->IsKnownCostly(ready.front().request) && m_queryScheduler->IsIdle()) {
    AnswerOnLoop(ready.front().socket, std::move(ready.front().request));
    return;
  }
  m_lastQueryHandedOn = now;
  for (ReadyQuery& query : ready) SubmitQuery(query.socket, std::move(query.request));
}

void CTarvindApp::AnswerOnLoop(int socket, std::string request) {
  const std::string client = vorn::platform::PeerAddress(socket);
  CQueryTask task(socket, *m_projects, std::move(request));
  std::string answer;
  const bool read = task.AnswerHere(client, answer);
  const int fd = task.ReleaseSocket();
  if (!read) {
    vorn::platform::CloseSocket(fd);
    return;
  }
  // Its work outgrew its slice: it waits for a thread of the expensive lane.
  if (std::string again = task.TakeRequestForThread(); !again.empty()) {
    m_queryScheduler->NoteCostly(again);
    SubmitQuery(fd, std::move(again), QueryLane::kExpensive);
    return;
  }
  m_reactor.AnswerAndClose(fd, std::move(answer), true);
}

void CTarvindApp::SubmitQuery(int socket, std::string request) {
  const QueryLane lane = LaneOfRequest(request);
  SubmitQuery(socket, std::move(request), lane);
}

void CTarvindApp::SubmitQuery(int socket, std::string request, QueryLane lane) {
  auto task = std::make_unique<CQueryTask>(socket, *m_projects, std::move(request));
  // The wait for the client's end after its answer is the loop's: a client
  // that keeps its connection open must not hold a query thread.
  task->SetCloser([this](int fd) {
    // Closed with the posted work, should the loop never run it (shutdown).
    auto held = std::make_shared<AnsweredSocket>(fd);
    m_reactor.Post([this, held] { m_reactor.AnswerAndClose(held->Take(), std::string(), true); });
  });
  std::vector<std::unique_ptr<SchedulableTask>> refused;
  if (m_queryScheduler) {
    m_queryScheduler->Submit(std::move(task), vorn::platform::PeerAddress(socket), lane, refused);
  } else {
    refused.push_back(std::move(task));
  }
  // Refused (this one, or a waiting one whose place it took): the request
  // has been read, the answer goes out at once.
  for (std::unique_ptr<SchedulableTask>& busy : refused) {
    // Every task handed to the scheduler here is a query task.
    m_reactor.AnswerAndClose(static_cast<CQueryTask&>(*busy).ReleaseSocket(), LoadText(IDS_SERVER_BUSY), true);
  }
}

size_t CTarvindApp::QueryConnectionsHeld() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostConnectionsHeld;
  const rlim_t spare = limit.rlim_cur > kDescriptorReserve ? (limit.rlim_cur - kDescriptorReserve) / 2 : 0;
  return std::clamp(static_cast<size_t>(spare), kFewestConnectionsHeld, kMostConnectionsHeld);
}

void CTarvindApp::PauseIfOutOfResources(int listenFd) {
  if (!AcceptFailedForResources(errno)) return;
  TARVIND_TRACE("Out of descriptors: new connections wait a moment");
  m_reactor.PauseListener(listenFd, kAcceptBackoff);
}

void CTarvindApp::AcceptAdminConnection(int listenFd) {
  for (;;) {
    const int socket = vorn::platform::AcceptConnection(listenFd);
    if (socket < 0) {
      PauseIfOutOfResources(listenFd);
      return;
    }
    m_adminConnections->Accept(socket);
  }
}

void CTarvindApp::StartAdministration() {
  AdminServerView view;
  view.projects = m_projects.get();
  view.config = OrvexConfig::GetOrvexConfig();
  view.startTime = m_startTime;
  view.runningTasks = [this](CTaskInfoArray& tasks) { GetRunningTasks(tasks); };
  view.canListenOn = [this](uint16_t port) { return CanListenOn(port); };
  view.programName = "tarvind";
  m_adminHandlers = std::make_unique<AdminHandlers>(std::move(view));
  uint32_t strangers = AdminPort::kDefaultMaxBeforeLogin;
  if (!GetVornValue(CVornRegistry::ORVEX_SERVER, kAdminConnectionsBeforeLoginValue, strangers) || strangers == 0)
    strangers = AdminPort::kDefaultMaxBeforeLogin;
  m_adminConnections = std::make_unique<AdminPort>(m_reactor, *m_adminHandlers, std::min<uint32_t>(strangers, 1024));
}

bool CTarvindApp::CanListenOn(uint16_t port) {
  if (port == m_queryPort || port == m_adminPort) return true;
  std::string error;
  const int probe = vorn::platform::ListenTcp(ListenAddress(), port, 1, &error);
  if (probe < 0) return false;
  vorn::platform::CloseSocket(probe);
  return true;
}

void CTarvindApp::TickThreadProc() {
  std::unique_lock<std::mutex> lock(m_tickMutex);
  for (;;) {
    if (m_tickEvent.wait_for(lock, m_tickInterval, [this] { return m_tickStop; })) return;
    lock.unlock();
    if (m_projects) m_projects->Tick();
    if (VornStatistic* statistics = VornStatistic::GetStatist(1)) statistics->Dump(VornLog::GetLog(), 0);
    m_desktop->RefreshTray();
    lock.lock();
  }
}

void CTarvindApp::StopTickThread() {
  {
    std::lock_guard<std::mutex> lock(m_tickMutex);
    m_tickStop = true;
  }
  m_tickEvent.notify_all();
  if (m_tickThread.joinable()) {
    TARVIND_TRACE("Waiting for Tick Thread to exit...\n");
    m_tickThread.join();
  }
}

int CTarvindApp::ExitInstance() {
  if (m_projects) m_projects->SaveStartupList();
  Shutdown();
  return m_exitCode;
}

int CTarvindApp::AbandonStartup() {
  Shutdown();
  return m_exitCode == kExitOk ? kExitStartupFailed : m_exitCode;
}

void CTarvindApp::Shutdown() {
  StopTickThread();
  // No new connections; then the queries in progress end (the pool waits
  // for them) before the project manager and its textbases go.
  if (m_queryListener >= 0) m_reactor.CloseListener(m_queryListener);
  if (m_adminListener >= 0) m_reactor.CloseListener(m_adminListener);
  m_queryListener = -1;
  m_adminListener = -1;
  m_queryReader.reset();
  m_reactor.SetTurnEnd(nullptr);
  for (const ReadyQuery& query : m_readyQueries) vorn::platform::CloseSocket(query.socket);
  m_readyQueries.clear();
  m_adminConnections.reset();
  m_adminHandlers.reset();
  if (m_queryScheduler) m_queryScheduler->Stop();
  m_queryPool.reset();
  m_queryScheduler.reset();
  WriteClientErrorSummaries();  // the last period's, cut short
  WriteQueryLineSummaries();
  m_projects.reset();
  if (m_hostInstalled) search::SetVornSearchHost(nullptr);
  m_hostInstalled = false;
  m_instance.Release();
}

search::CVornDatabase* CTarvindApp::GetDatabase(int16_t number) {
  return m_projects ? m_projects->GetDatabase(number) : nullptr;
}

void CTarvindApp::GetRunningTasks(CTaskInfoArray& tasks) {
  if (m_queryPool) m_queryPool->GetRunningTasksList(tasks, 0);
  if (m_projects) m_projects->GetRunningTasks(tasks, 1);
}

}  // namespace vorn::tarvind
