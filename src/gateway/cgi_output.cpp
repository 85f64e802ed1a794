#include "gateway/cgi_output.h"

#include <cstring>
#include <string>

namespace vorn::gallun {

void CgiOutput::Write(std::string_view text) {
  if (!m_headerWritten) {
    m_sink(m_header, std::strlen(m_header));
    m_headerWritten = true;
  }
  if (!text.empty() && !m_headersOnly) m_sink(text.data(), text.size());
}

void CgiOutput::WriteErrorPage(const ErrorPage& page, const std::string& errorURL, const std::string& cause) {
  if (!errorURL.empty() && !m_headerWritten) {
    const std::string url = errorURL + "/" + page.page;
    // The redirect is the whole answer; it does not count as begun output.
    const std::string block = "Status: 302 Moved Temporarily\nURI: " + url + "\nLocation: " + url + "\nMethod: GET\n\n";
    m_sink(block.data(), block.size());
    return;
  }
  Write(cause.empty() ? std::string(page.text) : std::string(page.text) + "<P>" + cause + "</P>");
}

}  // namespace vorn::gallun
