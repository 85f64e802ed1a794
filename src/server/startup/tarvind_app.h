#pragma once
// CTarvindApp: the search server's application object. It makes every
// long-lived object of the server in a fixed order (InitInstance), runs the
// event loop on the main thread (Run), and takes everything down in a fixed
// order (ExitInstance). It is also the search library's host: the library
// finds every open textbase through GetDatabase.
//
// Threads: the main thread runs the event loop (Reactor) with both
// listeners; the tick thread runs the project manager's periodic pass; the
// query pool runs one CQueryTask per accepted connection; the update
// manager's thread runs updates. SIGTERM and SIGINT reach the loop, which
// then stops a running update (waiting at most 60 seconds) and ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "search/readers/search_host.h"
#include "server/startup/desktop_link.h"
#include "server/startup/instance_lock.h"
#include "server/query_port/query_request_reader.h"
#include "server/query_port/query_scheduler.h"
#include "server/loop/reactor.h"

class CThreadPool;
class CTaskInfoArray;

namespace vorn::tarvind {

class AdminHandlers;
class AdminPort;
class ServiceNotifier;
class VornDBManager;

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupFailed = 1;
inline constexpr int kExitAlreadyRunning = 3;

// The settings value (string, under the server key) naming the address the
// listeners bind to; empty or missing: every interface.
inline constexpr char kListenAddressValue[] = "ListenAddress";
// Environment variable that shortens the tick interval (seconds, 1..3600),
// for tests and diagnosis; the default is SEARCH_INTERVAL.
inline constexpr char kTickSecondsVariable[] = "VORN_TICK_SECONDS";

class CTarvindApp : public search::CVornSearchHost {
 public:
  CTarvindApp();
  ~CTarvindApp() override;
  CTarvindApp(const CTarvindApp&) = delete;
  CTarvindApp& operator=(const CTarvindApp&) = delete;

  // Start-up, in order: the single-instance mark, the event loop, the
  // project manager (with the start-up list), the tick thread, the query
  // listener, the administration listener, the query pool, then the
  // "up and running" lines. 1 to run the loop; 0 to end (each failure has
  // logged its own message; GetExitCode tells which way).
  int InitInstance();
  // Runs the event loop until the server is told to end.
  void Run();
  // Saves the start-up list and takes everything down. The exit status.
  int ExitInstance();
  // After a failed InitInstance: takes down what was made, without touching
  // the start-up list. The exit status.
  int AbandonStartup();
  int GetExitCode() const { return m_exitCode; }

  // Asks the loop to end (as SIGTERM does): a running update is stopped
  // first. Any thread.
  void RequestExit();

  // The core's side of the desktop: the desktop's commands arrive here, and
  // its signals leave from here. Without a desktop attached (headless, or a
  // service) it still holds the Exit rule.
  DesktopLink& GetDesktopLink() { return *m_desktop; }
  // Running as a systemd service: readiness and stopping are told through
  // `notifier` (which must outlive the application). Before InitInstance.
  void SetServiceNotifier(ServiceNotifier* notifier) { m_service = notifier; }

  // ---- Search library host
  search::CVornDatabase* GetDatabase(int16_t number) override;
  int16_t GetCurrentDatabase() override { return search::VORN_NO_DATABASE; }
  int ChooseExpansions(search::CVornSearchWildcard*) override { return 1; }
  // No name: the search library names its spill files itself, in TmpRoot.
  std::string NewTempFileName() override { return {}; }

  // ---- For the administration side
  // The query pool's running tasks, then the update manager's.
  void GetRunningTasks(CTaskInfoArray& tasks);
  VornDBManager* GetProjectManager() const { return m_projects.get(); }
  Reactor& GetReactor() { return m_reactor; }
  uint16_t GetQueryPort() const { return m_queryPort; }
  uint16_t GetAdminPort() const { return m_adminPort; }
  std::time_t GetStartTime() const { return m_startTime; }

  // Writes a start-up failure (its string) to the log (severity 4) and the
  // trace, and shows it on the desktop when there is one.
  void ReportStartupError(int stringId);
  // To the log (fatal) and the trace; with `messageBox`, and a desktop,
  // also in a message box on the desktop. Until the log folder is known to
  // take files (and whenever no log folder is named), in full on standard
  // error as well.
  void ReportError(const std::string& text, bool messageBox = false);

  // The tick interval: SEARCH_INTERVAL, or the environment's override.
  static std::chrono::seconds TickInterval();

 private:
  void AcceptQueryConnection(int listenFd);
  // A request read whole on the loop: gathered until the end of the loop's
  // turn (ServeReadyQueries).
  void StartQuery(int socket, std::string request);
  // The requests of the turn: a quick one that came alone while no other
  // request runs or waits, nor did a moment ago, is answered on the loop
  // itself (waking a query
  // thread for it, which on a busy machine waits for a processor, would
  // cost more than its search); the others go to the query scheduler.
  void ServeReadyQueries();
  // Answers a request on the loop; the answer goes out without blocking it.
  void AnswerOnLoop(int socket, std::string request);
  // Hands a request to the query scheduler, or answers it busy at once when
  // its lane's waiting room is full.
  void SubmitQuery(int socket, std::string request);
  // The same in a lane chosen already (a request whose work outgrew the
  // loop goes to the expensive lane).
  void SubmitQuery(int socket, std::string request, QueryLane lane);
  // How many query connections are read at a time: half of what the
  // descriptor limit leaves after a reserve for textbases and logs.
  static size_t QueryConnectionsHeld();
  void AcceptAdminConnection(int listenFd);
  // Makes the administration handlers and connections (after the listener).
  void StartAdministration();
  // True when a listener could be opened on the port now (or it is one of
  // the server's own ports).
  bool CanListenOn(uint16_t port);
  // After an accept that failed for want of descriptors: the listener rests
  // a moment instead of waking the loop at once, again and again.
  void PauseIfOutOfResources(int listenFd);
  static constexpr std::chrono::milliseconds kAcceptBackoff{100};
  static constexpr std::chrono::milliseconds kGoneClientSweep{500};
  // The Exit rule of DesktopLink::RequestExit; `ask`: the tray's Exit.
  void OnExit(bool ask);
  DesktopCoreActions DesktopActions();
  // The steps of InitInstance, in order; each false after it has reported
  // its failure.
  // The settings file can be read.
  bool CheckSettingsStore();
  // The log folder exists (made now) and can be written into, before any
  // other check that can fail, so that their causes reach the log.
  bool PrepareLogFolder();
  // No other server runs on the settings store (else the exit status says so).
  bool TakeInstanceMark();
  // The server may write into its database and temporary folders.
  bool CheckFolders();
  // The event loop and the signals that end the server.
  bool StartEventLoop();
  // The search library's host, the project manager with the start-up list,
  // and the tick thread.
  bool StartProjects();
  // The query listener and the reader of its requests.
  bool StartQueryPort(const std::string& address);
  // The administration listener and handlers.
  bool StartAdministrationPort(const std::string& address);
  // The query pool, its scheduler and the summary timer of client errors.
  void StartQueryPool();
  // Opens the query port; with a desktop, asks for another port while the
  // port cannot be opened. False when no port could be opened.
  bool OpenQueryPort(const std::string& address);
  void ShowSplash();
  void TickThreadProc();
  void StopTickThread();
  void Shutdown();

  const std::time_t m_startTime;
  int m_exitCode = kExitOk;
  InstanceLock m_instance;
  Reactor m_reactor;
  std::unique_ptr<VornDBManager> m_projects;
  std::unique_ptr<CThreadPool> m_queryPool;
  // Declared after the pool it feeds: it goes first.
  std::unique_ptr<QueryScheduler> m_queryScheduler;
  std::unique_ptr<QueryRequestReader> m_queryReader;
  struct ReadyQuery {
    int socket;
    std::string request;
  };
  std::vector<ReadyQuery> m_readyQueries;  // read whole in this turn of the loop
  std::chrono::steady_clock::time_point m_lastQueryHandedOn{};  // to the query scheduler
  int m_queryListener = -1;
  int m_adminListener = -1;
  std::unique_ptr<AdminHandlers> m_adminHandlers;
  std::unique_ptr<AdminPort> m_adminConnections;
  uint16_t m_queryPort = 0;
  uint16_t m_adminPort = 0;
  bool m_hostInstalled = false;
  bool m_logFolderReady = false;  // PrepareLogFolder passed
  std::unique_ptr<DesktopLink> m_desktop;
  ServiceNotifier* m_service = nullptr;

  std::thread m_tickThread;
  std::mutex m_tickMutex;
  std::condition_variable m_tickEvent;
  bool m_tickStop = false;
  std::chrono::seconds m_tickInterval;
};

}  // namespace vorn::tarvind
