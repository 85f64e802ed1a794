/*
 * Sends a CGI answer through the sink, header first. Both error writers depend on whether that
 * header has gone out: until then they can redirect to the error URL, afterwards they can only add
 * HTML to the page already begun.
 */
#include "gateway/cgi_output.h"

#include <cstring>
#include <string>

#include "platform/web_text.h"

namespace vorn::gallun {

void CgiOutput::Write(std::string_view text) {
  // Even an empty text sends the header and so begins the output.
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
    // Goes past Write, so a HEAD request gets it too; a later Write would still send m_header, so
    // the answer must end here.
    m_sink(block.data(), block.size());
    return;
  }
  Write(cause.empty() ? std::string(page.text) : std::string(page.text) + "<P>" + cause + "</P>");
}

void CgiOutput::WriteRefusalPage(const ErrorPage& page, const std::string& errorURL, const std::string& title,
                                 const std::string& textHTML, const std::string& backURL) {
  if (!errorURL.empty() && !m_headerWritten) return WriteErrorPage(page, errorURL);
  using vorn::platform::EscapeHTML;
  // textHTML goes in as it is, so the caller escapes any plain text within it.
  Write("<!DOCTYPE html>\n<HTML>\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" + EscapeHTML(title) +
        "</TITLE>\n</HEAD>\n<BODY>\n<H3>" + EscapeHTML(title) + "</H3>\n" + textHTML + "\n<P><A HREF=\"" +
        EscapeHTML(backURL) + "\">Back to the search form</A></P>\n</BODY>\n</HTML>\n");
}

}  // namespace vorn::gallun
