#include "gateway/gateway_app.h"

#include "gateway/query_connection.h"
#include "gateway/wildcard_form.h"

namespace gallun {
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

}  // namespace

CGatewayApp::CGatewayApp(CgiSource source, CgiOutput::Sink sink, vorn::platform::SettingsStore settings)
    : m_source(std::move(source)), m_out(std::move(sink)), m_settings(std::move(settings)) {}

bool CGatewayApp::ReadSettings() {
  SettingsTree tree;
  if (!m_settings.Read(tree) || !tree.HasKey(kServerKey)) return false;
  return ReadText(tree, kServerKey, "hostname", kHostBuffer, m_host) &&
         ReadNumber(tree, kServerKey, "QueryPort", m_port) &&
         ReadNumber(tree, kServerKey, "ShowDebugMessages", m_debug);
}

std::string CGatewayApp::GetErrorUrl() const {
  SettingsTree tree;
  std::string url;
  if (!m_settings.Read(tree) || !ReadText(tree, kMessagesKey, "ErrorURL", kErrorUrlBuffer, url)) return {};
  return url;
}

void CGatewayApp::Fail(const ErrorPage& page) { m_out.WriteErrorPage(page, GetErrorUrl()); }

void CGatewayApp::WriteDebugParams() {
  m_out.Write("<FONT color=\"blue\" size=5 face=\"Courier\"><B>DEBUG</B></FONT><BR>");
  m_out.Write("<FONT color=\"red\">START OF A PARAMETERS LIST:</FONT><BR>");
  for (const auto& [name, value] : m_params) m_out.Write(EscapeHTML(name) + "=" + EscapeHTML(value) + "\n");
  m_out.Write("<BR><FONT color=\"red\">END OF A PARAMETERS LIST</FONT><BR>");
}

void CGatewayApp::HandleRequest() {
  if (!ReadSettings()) return Fail(kConfigError);
  if (ReadCgiInput(m_source, m_params) != kCgiInputOk) return Fail(kQueryError);
  if (m_debug != 0) WriteDebugParams();
  if (!ReadRequestParams(m_params, m_requestParams)) return Fail(kQueryError);

  int type = LeadingNumber(m_requestParams.qtype);
  if (type == 6) {
    if (!BuildCheckboxGroups(m_params)) return Fail(kWildcardError);
    MarkWildcardWords(m_params);
    // The dbid and the other request values are marked too (every parameter
    // is), so they are read again.
    m_params["qtype"] = "1";
    ReadRequestParams(m_params, m_requestParams);
    type = 1;
  }
  ForwardQuery(type);
}

void CGatewayApp::ForwardQuery(int type) {
  if (!BuildQueryRequest(type, m_requestParams, m_params, m_request)) return Fail(kQueryError);
  if (!AnswersHTML(type)) m_out.SetHeader(kPlainHeader);

  if (m_debug != 0) {
    m_out.Write("<P>Opening socket to host: <B><U>" + EscapeHTML(m_host) + "</U></B>, on port: " +
                std::to_string(m_port) + "</P>");
    m_out.Write("<PRE><B>" + EscapeHTML(m_request) + "</B></PRE>");
  }
  CQueryConnection connection;
  if (!connection.Connect(m_host, m_port)) return Fail(kConnectError);
  if (!connection.Send(m_request)) return Fail(kDisconnectError);
  if (m_debug != 0) m_out.Write("<BR>Opened, data sent, waiting for results\n");
  CopyAnswer(connection);
}

void CGatewayApp::CopyAnswer(CQueryConnection& connection) {
  char block[4096];
  bool any = false;
  while (true) {
    const std::ptrdiff_t n = connection.Read(block, sizeof block);
    if (n == 0) break;
    if (n < 0) return Fail(kDisconnectError);  // inline after what was copied
    m_out.Write(std::string_view(block, static_cast<size_t>(n)));
    any = true;
  }
  // A server that closes without a byte has answered with an empty page (a
  // dictionary page past the last, a project that is not running): the
  // page is empty, with its header. A broken connection fails above.
  if (!any) m_out.Write({});
}

}  // namespace gallun
