// Gallun: the web gateway, started by the web server once per search form
// or result-page link (CGI).
#include <signal.h>

#include <cstdio>

#include "gateway/gateway_app.h"

int main() {
  // A visitor who leaves early closes our output; that must end the request
  // quietly, not by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  vorn::gallun::CGatewayApp app(
      vorn::gallun::ProcessCgiSource(),
      [](const char* data, size_t size) { std::fwrite(data, 1, size, stdout); },
      vorn::platform::SettingsStore::FromEnvironment());
  app.HandleRequest();
  std::fflush(stdout);
  return 0;
}
