#include "gateway/gateway_app.h"

#include <cctype>
#include <cerrno>

#include "gateway/query_connection.h"
#include "gateway/wildcard_form.h"
#include "platform/error_text.h"

namespace vorn::gallun {
namespace {

using vorn::platform::SettingsTree;
using vorn::platform::SettingsValue;

// The fixed-size buffers the settings were always read into: a value that
// does not fit is a failed read.
constexpr size_t kHostBuffer = 256;
constexpr size_t kErrorUrlBuffer = 256;

bool ReadText(const SettingsTree& tree, const char* key, const char* name, size_t buffer, std::string& text) {
  const SettingsValue* value = tree.FindValue(key, name);
  if (value == nullptr || value->data.size() >= buffer) return false;
  text = value->data.substr(0, value->data.find('\0'));
  return true;
}

// A 4-byte value; its type is not checked, shorter data fills the low bytes.
bool ReadNumber(const SettingsTree& tree, const char* key, const char* name, uint32_t& number) {
  const SettingsValue* value = tree.FindValue(key, name);
  if (value == nullptr || value->data.size() > 4) return false;
  number = 0;
  for (size_t i = 0; i < value->data.size(); ++i) {
    number |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
  }
  return true;
}

// " (<the system's words>)" for an errno, nothing for none.
std::string SystemCause(int error) { return error == 0 ? std::string() : " (" + vorn::platform::ErrorText(error) + ")"; }

}  // namespace

CGatewayApp::CGatewayApp(CgiSource source, CgiOutput::Sink sink, vorn::platform::SettingsStore settings)
    : m_source(std::move(source)), m_out(std::move(sink)), m_settings(std::move(settings)) {}

bool CGatewayApp::ReadSettings(std::string* why) {
  SettingsTree tree;
  if (!m_settings.Read(tree) || !tree.HasKey(kServerKey)) {
    *why = "the settings store has no Orvex Server settings";
    return false;
  }
  const char* missing = !ReadText(tree, kServerKey, "hostname", kHostBuffer, m_host) ? "hostname"
                        : !ReadNumber(tree, kServerKey, "QueryPort", m_port)           ? "QueryPort"
                        : !ReadNumber(tree, kServerKey, "ShowDebugMessages", m_debug)  ? "ShowDebugMessages"
                                                                                        : nullptr;
  if (missing != nullptr) *why = std::string("the setting ") + missing + " of Orvex Server is missing or too long";
  return missing == nullptr;
}

std::string CGatewayApp::GetErrorUrl() const {
  SettingsTree tree;
  std::string url;
  if (!m_settings.Read(tree) || !ReadText(tree, kMessagesKey, "ErrorURL", kErrorUrlBuffer, url)) return {};
  return url;
}

void CGatewayApp::Fail(const ErrorPage& page, const std::string& cause) {
  std::string text = cause;
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text = EscapeHTML(text + ".");
  }
  m_out.WriteErrorPage(page, GetErrorUrl(), text);
}

std::string CGatewayApp::BackURL() const {
  // The page the form was sent from, when the browser tells it and it is a
  // web address; else the browser's own way back.
  std::string referer;
  if (m_source.getenv("HTTP_REFERER", referer) && referer.find_first_of("\"<> \t") == std::string::npos &&
      (referer.rfind("http://", 0) == 0 || referer.rfind("https://", 0) == 0 ||
       (referer.rfind("/", 0) == 0 && referer.rfind("//", 0) != 0))) {
    return referer;
  }
  return "javascript:history.back()";
}

void CGatewayApp::Refuse(const std::string& cause) {
  std::string text = cause;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  m_out.WriteRefusalPage(kQueryError, GetErrorUrl(), "Search form too large",
                         "<P>" + EscapeHTML(text) + ". Search for fewer or shorter words.</P>", BackURL());
}

void CGatewayApp::WriteDebugParams() {
  m_out.Write("<FONT color=\"blue\" size=5 face=\"Courier\"><B>DEBUG</B></FONT><BR>");
  m_out.Write("<FONT color=\"red\">START OF A PARAMETERS LIST:</FONT><BR>");
  for (const auto& [name, value] : m_params) m_out.Write(EscapeHTML(name) + "=" + EscapeHTML(value) + "\n");
  m_out.Write("<BR><FONT color=\"red\">END OF A PARAMETERS LIST</FONT><BR>");
}

void CGatewayApp::HandleRequest() {
  // Known before anything is written: every answer of a HEAD is headers only.
  if (IsHeadRequest(m_source)) m_out.SetHeadersOnly();
  std::string why;
  if (!ReadSettings(&why)) return Fail(kConfigError, why);
  switch (ReadCgiInput(m_source, m_params)) {
    case kCgiInputOk:
      break;
    case kCgiNoMethod:
      return Fail(kQueryError, "the web server passed no request method (REQUEST_METHOD)");
    case kCgiNoContentLength:
      return Fail(kQueryError, "a POST request came without its length (CONTENT_LENGTH)");
    case kCgiNoQueryString:
      return Fail(kQueryError, "a GET request came without its query string (QUERY_STRING)");
    case kCgiTooLarge:
      return Refuse("the form has more than " + std::to_string(kMaxPostBody / 1024) +
                    " KB; a search uses far less (at most 2048 bytes a field)");
    default:
      return Fail(kQueryError, "only GET, HEAD and POST requests are answered");
  }
  if (!FormWithinLimits(m_params, &why)) return Refuse(why);
  if (!ReadRequestParams(m_params, m_requestParams)) {
    if (m_debug != 0) WriteDebugParams();
    return Fail(kQueryError, "the request has no query type (qtype)");
  }
  int type = LeadingNumber(m_requestParams.qtype);
  // Before any output: the debug echo is part of the same page.
  if (ShowsDocument(type)) m_out.SetHeader(kDocumentHeader);
  if (m_debug != 0) WriteDebugParams();

  if (type == 6) {
    if (m_params.count("chkno") == 0) {
      return Fail(kWildcardError, "the word list form sent no count of its boxes (chkno)");
    }
    if (!BuildCheckboxGroups(m_params)) return Refuse("the ticked words make a search far longer than the form");
    MarkWildcardWords(m_params);
    // The fields as the groups made them: within what a field's line may
    // hold, so the query port takes each line.
    if (!FormWithinLimits(m_params, &why)) return Refuse("with the ticked words, t" + why.substr(1));
    // The dbid and the other request values are marked too (every parameter
    // is), so they are read again.
    m_params["qtype"] = "1";
    ReadRequestParams(m_params, m_requestParams);
    type = 1;
  }
  ForwardQuery(type);
}

void CGatewayApp::ForwardQuery(int type) {
  std::string why;
  if (!BuildQueryRequest(type, m_requestParams, m_params, m_request, &why)) return Fail(kQueryError, why);
  if (m_request.size() > kMaxRequestBytes) {
    return Refuse("the search has " + std::to_string(m_request.size() / 1024) + " KB; the search server takes " +
                  std::to_string(kMaxRequestBytes / 1024) + " KB at most (and reads 2048 bytes a field)");
  }
  if (!AnswersHTML(type)) m_out.SetHeader(kPlainHeader);
  // A HEAD asks what the GET would answer with, not for the answer: the
  // search server is not asked (a HEAD costs it nothing).
  if (m_out.HeadersOnly()) {
    m_out.Write({});
    return;
  }

  if (m_debug != 0) {
    m_out.Write("<P>Opening socket to host: <B><U>" + EscapeHTML(m_host) + "</U></B>, on port: " +
                std::to_string(m_port) + "</P>");
    m_out.Write("<PRE><B>" + EscapeHTML(m_request) + "</B></PRE>");
  }
  CQueryConnection connection;
  const std::string where = m_host + ", port " + std::to_string(m_port);
  if (!connection.Connect(m_host, m_port)) {
    return Fail(kConnectError, "no search server answers at " + where + SystemCause(errno));
  }
  if (!connection.Send(m_request)) {
    return Fail(kDisconnectError,
                "the search server at " + where + " closed the connection before it took the request" + SystemCause(errno));
  }
  if (m_debug != 0) m_out.Write("<BR>Opened, data sent, waiting for results\n");
  CopyAnswer(connection);
}

void CGatewayApp::CopyAnswer(CQueryConnection& connection) {
  char block[4096];
  bool any = false;
  uint64_t copied = 0;
  while (true) {
    const std::ptrdiff_t n = connection.Read(block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // Inline after what was copied.
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        return Fail(kDisconnectError, "the search server sent nothing for " +
                                          std::to_string(CQueryConnection::kReadTimeout.count()) + " seconds");
      }
      return Fail(kDisconnectError, "the connection to the search server broke after " + std::to_string(copied) +
                                        " bytes of its answer" + SystemCause(error));
    }
    m_out.Write(std::string_view(block, static_cast<size_t>(n)));
    copied += static_cast<uint64_t>(n);
    any = true;
  }
  // A server that closes without a byte has answered with an empty page (a
  // dictionary page past the last, a project that is not running): the
  // page is empty, with its header. A broken connection fails above.
  if (!any) m_out.Write({});
}

}  // namespace vorn::gallun
