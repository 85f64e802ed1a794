// OrvexGetFrame: the frame program of result links when the project has a
// toolbar (CGI). It answers a frameset and never talks to the server.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gateway/cgi_output.h"
#include "gateway/frame_page.h"

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  vorn::gallun::ParamMap params;
  std::string page;
  const vorn::gallun::CgiSource source = vorn::gallun::ProcessCgiSource();
  if (vorn::gallun::ReadCgiInput(source, params) == vorn::gallun::kCgiInputOk) {
    // The host the browser asked: a toolbar may be a page of this site only.
    const char* host = std::getenv("HTTP_HOST");
    page = vorn::gallun::BuildFramePage(params, host != nullptr ? host : "");
  } else {
    page = std::string(vorn::gallun::kHTMLHeader) + vorn::gallun::kQueryError.text;
  }
  // A HEAD gets the header block of the same answer and nothing after it.
  if (vorn::gallun::IsHeadRequest(source)) page.resize(page.find("\n\n") + 2);
  std::fwrite(page.data(), 1, page.size(), stdout);
  std::fflush(stdout);
  return 0;
}
