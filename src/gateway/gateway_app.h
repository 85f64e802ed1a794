#pragma once
// CGatewayApp: one request of the web gateway, from the CGI input to the
// copied answer. The web server starts the program once per request;
// nothing is kept between requests.
//
// Order: settings, CGI input, debug echo (when on), request parameters, the
// wildcard-expansion form turned into a search (type 6), then the request
// sent to the query port and its answer copied. The first failure writes
// its error page (cgi_output.h) and ends the request.
#include <cstdint>
#include <string>

#include "gateway/cgi_output.h"
#include "gateway/cgi_params.h"
#include "gateway/query_request.h"
#include "platform/settings_store.h"

namespace vorn::gallun {

// Settings keys and values read (all under HKEY_LOCAL_MACHINE).
inline constexpr char kServerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";
inline constexpr char kMessagesKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Messages";

class CGatewayApp {
 public:
  CGatewayApp(CgiSource source, CgiOutput::Sink sink, vorn::platform::SettingsStore settings);

  // The whole request; every outcome has been written when it returns.
  void HandleRequest();

  const ParamMap& GetParams() const { return m_params; }
  const std::string& GetRequestText() const { return m_request; }

 private:
  // False with *why naming the setting that is missing or does not fit.
  bool ReadSettings(std::string* why);
  std::string GetErrorUrl() const;
  // The error page, with its cause (plain text, escaped here) when written
  // inline: one heading stands for several causes, and the visitor and the
  // site's maintainer need to know which.
  void Fail(const ErrorPage& page, const std::string& cause = {});
  // A form larger than any search can use: a titled page that says why
  // (plain text, escaped here) with a link back to the form.
  void Refuse(const std::string& cause);
  std::string BackURL() const;
  void WriteDebugParams();
  // Sends the request and copies the answer.
  void ForwardQuery(int type);
  void CopyAnswer(class CQueryConnection& connection);

  CgiSource m_source;
  CgiOutput m_out;
  vorn::platform::SettingsStore m_settings;
  ParamMap m_params;
  RequestParams m_requestParams;
  std::string m_request;
  std::string m_host;
  uint32_t m_port = 0;
  uint32_t m_debug = 0;
};

}  // namespace vorn::gallun
