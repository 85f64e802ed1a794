/*
 * Assembles the frameset answer as one string from the link's parameters. The document request is
 * put together once and used twice: behind the gateway's name for the document frame, and appended
 * to the toolbar's URL. The toolbar URL comes from the link, so it gets a row only after passing
 * the check against the request's own host; otherwise the document fills the page. Values are
 * percent-encoded as they enter a query, and whole URLs are HTML-escaped as they enter an
 * attribute.
 */
#include "gateway/frame_page.h"

#include <algorithm>

#include "gateway/cgi_output.h"

namespace vorn::gallun {
namespace {

// The query string follows this order, not the map's; parameters not listed, such as tbsize, are
// not passed on.
constexpr const char* kDocumentParams[] = {"qtype", "dbid", "resNo", "pageNo", "listType", "titleCount", "docNo"};

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lookup(const ParamMap& params, const char* name) {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

}  // namespace

// The result enters the ROWS attribute unescaped, so no other characters may get through. "25%"
// passes; "%" alone and an empty text give the default.
std::string FrameRowSize(const std::string& text) {
  if (text == "*" || AllDigits(text)) return text;
  if (text.size() > 1 && text.back() == '%' && AllDigits(text.substr(0, text.size() - 1))) return text;
  return kDefaultToolbarSize;
}

bool IsSafeFrameURL(const std::string& url, const std::string& ownHost) {
  if (url.empty()) return false;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) return false;
  // A scheme is letters, digits, "+", "-" and "." before the first ":" that
  // comes before any "/", "?" or "#".
  const size_t colon = url.find(':');
  // Browsers read "\" as "/" in web addresses, so it ends a host or path part here too. In
  // "/bar?x=a:b" the slash precedes the colon, so the URL is relative.
  const size_t slash = url.find_first_of("/?#\\");
  if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) {
    // Relative: a path of this site, unless it begins with a host of its own.
    if (url[0] == '\\') return false;
    return !(url.size() >= 2 && url[0] == '/' && (url[1] == '/' || url[1] == '\\'));
  }
  const std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  if (url.compare(colon + 1, 2, "//") != 0) return false;
  const size_t start = colon + 3;
  const size_t end = url.find_first_of("/?#\\", start);
  const std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The host keeps its port: "site:8080" matches only an HTTP_HOST with the same port. Without
  // HTTP_HOST, relative URLs alone can pass.
  if (host.empty() || host.find('@') != std::string::npos || ownHost.empty()) return false;
  return Lower(host) == Lower(ownHost);
}

std::string DocumentQuery(const ParamMap& params) {
  std::string query;
  for (const char* name : kDocumentParams) {
    const auto found = params.find(name);
    if (found == params.end()) continue;
    if (!query.empty()) query += '&';
    query += std::string(name) + "=" + PercentEncode(found->second);
  }
  return query;
}

std::string BuildFramePage(const ParamMap& params, const std::string& ownHost) {
  const std::string query = DocumentQuery(params);
  const std::string document = std::string(kGatewayName) + "?" + query;
  const std::string toolbarURL = Lookup(params, "toolbarURL");
  std::string page = kHTMLHeader;
  page += "<HTML>\n<HEAD><TITLE>Document</TITLE></HEAD>\n";
  if (IsSafeFrameURL(toolbarURL, ownHost)) {
    const std::string toolbar = toolbarURL + (toolbarURL.find('?') == std::string::npos ? "?" : "&") + query;
    page += "<FRAMESET ROWS=\"" + FrameRowSize(Lookup(params, "tbsize")) + ",*\">\n";
    page += "<FRAME NAME=\"toolbar\" SRC=\"" + EscapeHTML(toolbar) + "\" SCROLLING=\"no\" NORESIZE>\n";
  } else {
    page += "<FRAMESET ROWS=\"*\">\n";
  }
  page += "<FRAME NAME=\"searchmain\" SRC=\"" + EscapeHTML(document) + "\">\n";
  page += "<NOFRAMES><BODY><A HREF=\"" + EscapeHTML(document) + "\">Show the document</A></BODY></NOFRAMES>\n";
  page += "</FRAMESET>\n</HTML>\n";
  return page;
}

}  // namespace vorn::gallun
