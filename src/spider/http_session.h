#pragma once
// The spider's HTTP layer over libcurl: a session (user agent, the DNS cache
// shared by every request, the easy handles handed from task to task so
// that their open connections are reused), a connection (server, port and
// login of one web site) and a request (one GET on one easy handle).
//
// Pages are fetched without automatic redirects (the spider reads
// "Location" itself); robots.txt may let the library follow them, within
// the same scheme. Basic authentication goes only to the connection's own
// host, never to a host a redirect names. The proxy comes from the
// environment (`http_proxy`, `no_proxy`), as libcurl reads it.
//
// Cancelling: a request polls its CancelFlag in the transfer's progress
// callback (about once a second even while nothing arrives), so another
// thread stops a transfer by setting the flag, never by touching the
// request's handle.
//
// Threads: the session is shared; a request and its handle belong to one
// thread at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/util/url.h"

typedef void CURL;
typedef void CURLSH;

namespace vorn::spider {

// Set from any thread; the transfer that polls it ends soon after.
using CancelFlag = std::atomic<bool>;

// One web site as the spider reaches it.
class HttpConnection {
 public:
  HttpConnection(std::string host, uint16_t port, std::string user, std::string password)
      : m_host(std::move(host)), m_port(port), m_user(std::move(user)), m_password(std::move(password)) {}

  const std::string& Host() const { return m_host; }
  uint16_t Port() const { return m_port; }
  const std::string& User() const { return m_user; }
  // Used only to authenticate; never written anywhere.
  const std::string& Password() const { return m_password; }
  // The text that names the connection in messages: "host" for port 80,
  // else "host:port", with "user@" in front when there is a user name. It
  // never holds the password.
  std::string Key() const { return KeyText(m_host, m_port, m_user); }
  static std::string KeyText(const std::string& host, uint16_t port, const std::string& user);
  // "http://host[:port]" + object.
  std::string UrlOf(std::string_view object) const;

 private:
  std::string m_host;
  uint16_t m_port;
  std::string m_user;
  std::string m_password;
};

class HttpSession;

// The outcome of one request.
struct HttpResult {
  bool transferred = false;  // an answer was read to its end (or to the sink's stop)
  bool cancelled = false;    // the cancel flag ended it
  bool stoppedBySink = false;
  int status = 0;            // 0 when no status line came
  std::string contentType;   // as sent, "" when none
  std::string location;      // the "Location" header's value (any case), trimmed
  std::string language;      // the "Content-Language" header's value, trimmed
  std::string retryAfter;    // the "Retry-After" header's value, trimmed
  std::string error;         // libcurl's text when not transferred
  // When not transferred: the kind of failure, as a lost page's cause is
  // counted ("connection refused", "answer cut short", ...; see CauseOf).
  std::string cause;
  // Not transferred because the site could not be reached or dropped the
  // connection (refused, reset, timed out, name unknown, nothing answered),
  // as opposed to a bad answer or a fault of this machine.
  bool siteUnreachable = false;
  // Not transferred for a reason of this machine (out of descriptors or
  // memory): the error text says so.
  bool localFault = false;
};

struct HttpRequestOptions {
  bool followRedirects = false;    // only for robots.txt
  bool acceptTextOnly = false;     // sends "Accept: text/*"
  // Asks for and decodes the compressed forms libcurl knows (gzip,
  // deflate, ...): the sink then gets the page as it reads.
  bool decodeContent = false;
  long connectTimeoutSeconds = 0;  // 0: libcurl's default (the attempt ends by itself)
  const CancelFlag* cancel = nullptr;
};

// Receives the body in pieces once the headers are in. Returns false to
// stop the transfer (the result then has stoppedBySink).
using HttpBodySink = std::function<bool(const HttpResult& head, std::string_view piece)>;

// One easy handle, borrowed from the session for the life of the object.
class HttpRequest {
 public:
  explicit HttpRequest(HttpSession& session);
  ~HttpRequest();  // gives the handle back
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // GET `object` (path, parameters and query, already escaped as on the
  // wire) on the connection. The body goes to the sink as it arrives; a
  // null sink drops it.
  HttpResult Get(const HttpConnection& connection, const std::string& object, const HttpRequestOptions& options,
                 const HttpBodySink& sink);

 private:
  HttpSession& m_session;
  CURL* m_handle;
};

class HttpSession {
 public:
  explicit HttpSession(std::string userAgent);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  const std::string& UserAgent() const { return m_userAgent; }

 private:
  friend class HttpRequest;
  CURL* Acquire();
  void Release(CURL* handle);
  static void Lock(CURL*, int data, int access, void* self);
  static void Unlock(CURL*, int data, void* self);

  std::string m_userAgent;
  CURLSH* m_share = nullptr;
  std::mutex m_dnsLock;
  std::mutex m_handlesLock;
  std::vector<CURL*> m_idle;  // handles with their connections, for the next request
};

// The cause a failed transfer is counted under: a short fixed name per
// kind of failure, so that the same failure on many pages is one cause.
std::string CauseOf(int curlCode);

// Escapes a decoded path for the request line: bytes outside the URL's
// unreserved and path characters become %XX.
std::string EscapePath(std::string_view path);

// The URL's ";parameters" and "?query" as written, or "".
std::string VariantOf(const VornURL& url);
// The URL as a browser would request it: "http://" + server with port + the
// escaped path + variant (no login, no fragment).
std::string AddressOf(const VornURL& url);

}  // namespace vorn::spider
