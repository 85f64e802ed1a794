// tarvind: the search server.
//
// tarvind -v | -i | -u: the service switches (server/service.h).
// Otherwise the server runs: as a systemd service when systemd names a
// notification socket; with its desktop side (tray icon, splash, dialogs)
// when a display is there, the desktop on the main thread and the core on a
// thread of its own; else headless, the core on the main thread.
#include <signal.h>

#include <iostream>
#include <thread>

#include "server/startup/desktop_link.h"
#include "server/loop/reactor.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "server/startup/service.h"
#include "server/startup/tarvind_app.h"

namespace {

// Start-up, the event loop and shutdown; the exit status.
int RunCore(vorn::tarvind::CTarvindApp& app, vorn::tarvind::ServiceNotifier& service) {
  if (!app.InitInstance()) {
    if (service.Active()) service.StartFailed();
    return app.AbandonStartup();
  }
  if (service.Active()) service.Started();
  app.Run();
  const int status = app.ExitInstance();
  if (service.Active()) service.Stopped();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    const int status = vorn::tarvind::RunServiceSwitch(argv[1], std::cout);
    if (status >= 0) return status;
  }

  // A peer that has gone must never end the server; sends also say
  // MSG_NOSIGNAL.
  ::signal(SIGPIPE, SIG_IGN);
  // The ending signals reach the event loop; every thread made from here on
  // (the desktop's too) inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  vorn::tarvind::Reactor::BlockSignals(signals);

  vorn::tarvind::ServiceNotifier service;
  vorn::tarvind::CTarvindApp app;
  if (service.Active()) app.SetServiceNotifier(&service);

  // A service never opens a window; without a display there is none to open.
  vorn::tarvind::DesktopLibrary library;
  VornDesktop* desktop = nullptr;
  if (!service.Active() && vorn::tarvind::DisplayPresent()) {
    VornDesktopOptions options;
    options.version = vorn::tarvind::LoadText(vorn::tarvind::IDS_VERSION);
    options.defaultAdminClient = "brennick";
    std::string error;
    desktop = library.Create(vorn::tarvind::DesktopLibrary::kFileName, &app.GetDesktopLink(), options, &error);
    if (desktop == nullptr)
      TARVIND_TRACE_AND_LOG(vorn::tarvind::kWarning, "", "The server runs without its desktop: " + error);
  }
  if (desktop == nullptr) return RunCore(app, service);

  app.GetDesktopLink().Attach(desktop);
  int status = vorn::tarvind::kExitOk;
  std::thread core([&] {
    status = RunCore(app, service);
    app.GetDesktopLink().Quit();
  });
  desktop->Run();
  core.join();
  app.GetDesktopLink().Attach(nullptr);
  library.Release();
  return status;
}
