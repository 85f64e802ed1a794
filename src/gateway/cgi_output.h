#pragma once
// The CGI answer: the header block written once before the first text, and
// error pages written as a redirect (when an error URL is configured and
// nothing has been written yet) or as inline text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::gallun {

// The error pages: the page name appended to the error URL, and the text
// written in its place when there is no URL or output has begun.
struct ErrorPage {
  const char* page;
  const char* text;
};
inline constexpr ErrorPage kConfigError{"ConfigError.html",
                                        "<H3>Cannot perform the query: server has an invalid configuration</H3>"};
inline constexpr ErrorPage kConnectError{"ConnectError.html", "<H3>Cannot connect to the server</H3>"};
inline constexpr ErrorPage kQueryError{"QueryError.html", "<H3>Invalid query</H3>"};
inline constexpr ErrorPage kWildcardError{"WildcardError.html", "<H3>Invalid query</H3>"};
inline constexpr ErrorPage kDisconnectError{"DisconnectError.html",
                                            "<H3>Cannot perform the query: server has been disconnected</H3>"};

inline constexpr char kHTMLHeader[] = "Content-type: text/html\n\n";
inline constexpr char kPlainHeader[] = "Content-type: text/plain\n\n";
// A shown document is a page some other site wrote: the browser runs none
// of its scripts (and submits none of its forms), so nothing in it can act
// as the search site. It keeps the site's origin, without scripts, so that
// the toolbar over it can still read its hit count and move between its
// hits. Its links open where the server aims them (the whole window, over
// the toolbar's frameset), but only on the visitor's own click; links
// aimed at new windows open outside the sandbox.
inline constexpr char kDocumentHeader[] =
    "Content-type: text/html\n"
    "Content-Security-Policy: sandbox allow-same-origin allow-popups allow-popups-to-escape-sandbox"
    " allow-top-navigation-by-user-activation\n"
    "X-Content-Type-Options: nosniff\n\n";

class CgiOutput {
 public:
  using Sink = std::function<void(const char* data, size_t size)>;
  explicit CgiOutput(Sink sink) : m_sink(std::move(sink)) {}

  // The header written before the first text (kHTMLHeader unless changed
  // before any output).
  void SetHeader(const char* header) { m_header = header; }
  // Writes the header when not yet written, then the bytes unchanged (none
  // of them for a HEAD request).
  void Write(std::string_view text);
  bool HasBegun() const { return m_headerWritten; }
  // A HEAD request: the answer is the header the GET would start with, and
  // no text at all (error pages and redirects alike).
  void SetHeadersOnly() { m_headersOnly = true; }
  bool HeadersOnly() const { return m_headersOnly; }

  // The redirect to errorURL + "/" + page when errorURL is not empty and
  // nothing has been written; else the page's text (after the header),
  // followed by "<P>" cause "</P>" when a cause is given (HTML already).
  void WriteErrorPage(const ErrorPage& page, const std::string& errorURL, const std::string& cause = {});
  // A request refused for what it asks (a form larger than any search can
  // use): the redirect to errorURL + "/" + page as above, else a whole page
  // with `title` as its title and heading, `textHTML` under it and a link
  // back to `backURL` (HTML-escaped here). Inline after begun output.
  void WriteRefusalPage(const ErrorPage& page, const std::string& errorURL, const std::string& title,
                        const std::string& textHTML, const std::string& backURL);

 private:
  Sink m_sink;
  const char* m_header = kHTMLHeader;
  bool m_headerWritten = false;
  bool m_headersOnly = false;
};

}  // namespace vorn::gallun
