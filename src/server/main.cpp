// tarvind: the search server.
#include <signal.h>

#include "server/reactor.h"
#include "server/tarvind_app.h"

int main() {
  // A peer that has gone must never end the server; sends also say
  // MSG_NOSIGNAL.
  ::signal(SIGPIPE, SIG_IGN);
  // The ending signals reach the event loop; every thread made from here on
  // inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  tarvind::Reactor::BlockSignals(signals);

  tarvind::CTarvindApp app;
  if (!app.InitInstance()) return app.AbandonStartup();
  app.Run();
  return app.ExitInstance();
}
