/*
 * Fetches pages over HTTP with libcurl, reusing handles from a pool that the session guards with a
 * mutex. A request borrows one handle for its whole life, and each Get sets the handle up anew,
 * runs the transfer and sorts its outcome. During the transfer libcurl calls back for header
 * lines, body pieces and progress, and those callbacks share one Transfer on Get's stack. The same
 * part holds the helpers that build keys, URLs and printable addresses.
 */
#include "spider/http_session.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>

#include "platform/error_text.h"

#include "spider/text_bytes.h"

namespace vorn::spider {
namespace {

// libcurl's global set-up, once per process, before the first handle.
void InitCurlOnce() {
  // Sessions made at the same time on several threads wait here until the first has finished the
  // set-up.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header lines arrive with their line end, so CR and LF are cut at the back along with blanks: "
// /a\r\n" becomes "/a".
std::string Trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                         text[end - 1] == '\n'))
    --end;
  return std::string(text.substr(begin, end - begin));
}

// The state one transfer's callbacks share.
struct Transfer {
  CURL* handle = nullptr;
  const HttpBodySink* sink = nullptr;
  const CancelFlag* cancel = nullptr;
  HttpResult result;
  // Set once status and content type have been read from the handle for the current answer; a new
  // status line clears it.
  bool headKnown = false;

  // Runs at the first body piece, so that the sink already sees status and type, and once more
  // after the transfer for an answer without a body. The flag makes the later calls do nothing.
  void LearnHead() {
    if (headKnown) return;
    headKnown = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    char* type = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      result.contentType = type;
  }
};

// libcurl passes one complete header line per call, without a terminating zero, hence the explicit
// length. Returning any other number than the one received would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  // A new status line (after a followed redirect or a 100) starts afresh.
  if (line.starts_with("HTTP/")) {
    // Otherwise the Location of a followed 301 would still stand in the result of the 200 after
    // it.
    transfer->result.location.clear();
    transfer->result.language.clear();
    transfer->result.retryAfter.clear();
    transfer->headKnown = false;
  } else if (StartsWithNoCase(line, "location:")) {
    // The 9 is the length of "location:", as 17 and 12 below are the lengths of their header names
    // with the colon.
    transfer->result.location = Trimmed(line.substr(9));
  } else if (StartsWithNoCase(line, "content-language:")) {
    transfer->result.language = Trimmed(line.substr(17));
  } else if (StartsWithNoCase(line, "retry-after:")) {
    transfer->result.retryAfter = Trimmed(line.substr(12));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  transfer->LearnHead();
  // Without a sink the body is read and dropped, and the transfer still counts as complete.
  if (transfer->sink == nullptr || !*transfer->sink) return size * count;
  if (!(*transfer->sink)(transfer->result, std::string_view(data, size * count))) {
    // Lets Get tell a stop the sink asked for from a genuine write error, since libcurl reports
    // both with the same code.
    transfer->result.stoppedBySink = true;
    return 0;  // ends the transfer with a write error
  }
  return size * count;
}

// libcurl also calls this while it waits for data, so a cancel takes effect on a silent connection
// too and not just when bytes arrive.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(context);
  if (transfer->cancel != nullptr && transfer->cancel->load()) {
    transfer->result.cancelled = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

// Results of a transfer that say the site could not be reached or went
// away during the answer.
bool IsUnreachable(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

// Errors of a socket call that come from this machine's limits.
bool IsLocalSocketError(int error) {
  // In order: this process's descriptor limit, the whole system's, socket buffers, and memory.
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

std::string CauseOf(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "host name unknown";
    case CURLE_COULDNT_CONNECT:
      return "connection refused";
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_GOT_NOTHING:
      return "nothing answered";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "connection reset";
    case CURLE_PARTIAL_FILE:
      return "answer cut short";
    case CURLE_BAD_CONTENT_ENCODING:
      return "content not decodable";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "no HTTP answer";
    default:
      return curl_easy_strerror(static_cast<CURLcode>(curlCode));
  }
}

// Port 80 is left out, so a host has one key whether or not its port was spelled out. Host "h",
// port 8080 and user "u" give "u@h:8080".
std::string HttpConnection::KeyText(const std::string& host, uint16_t port, const std::string& user) {
  std::string key = user.empty() ? std::string() : user + "@";
  key += host;
  if (port != 80) key += ":" + std::to_string(port);
  return key;
}

// The object is appended as it stands, so it must already be escaped and start with its slash.
std::string HttpConnection::UrlOf(std::string_view object) const {
  std::string url = "http://" + m_host;
  if (m_port != 80) url += ":" + std::to_string(m_port);
  url += object;
  return url;
}

// A "?", "#" or ";" within the path is escaped, so it cannot be read as the start of a query,
// fragment or parameters. "%" is not among the kept characters either, so the path must come in
// unescaped form.
std::string EscapePath(std::string_view path) {
  return PercentEscape(path, [](unsigned char byte) {
    return !std::isalnum(byte) && std::string_view("-._~!$&'()*+,=:@/").find(static_cast<char>(byte)) ==
                                      std::string_view::npos;
  });
}

// Parameters "v=1" and query "a=2" give ";v=1?a=2". Both parts go in unescaped, and an empty part
// leaves no separator behind.
std::string VariantOf(const VornURL& url) {
  std::string variant;
  if (!url.GetParameters().empty()) variant += ";" + url.GetParameters();
  if (!url.GetQuery().empty()) variant += "?" + url.GetQuery();
  return variant;
}

std::string AddressOf(const VornURL& url) {
  return url.GetScheme() + "://" + url.GetServerNameWithPort() + EscapePath(url.GetPath()) + VariantOf(url);
}

HttpSession::HttpSession(std::string userAgent) : m_userAgent(std::move(userAgent)) {
  InitCurlOnce();
  // No DNS share between the handles: libcurl could refuse to free a share
  // it still counted as in use when the session ended (seen as a leak under
  // the sanitizers), and each pooled handle keeps its own DNS cache anyway.
  m_share = nullptr;
  if (m_share != nullptr) {
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &HttpSession::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &HttpSession::Unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
}

// Frees just the handles that lie idle. A request gives its handle back when it is destroyed, so
// every request must be gone before its session.
HttpSession::~HttpSession() {
  for (CURL* handle : m_idle) curl_easy_cleanup(handle);
  if (m_share != nullptr) curl_share_cleanup(m_share);
}

void HttpSession::Lock(CURL*, int data, int, void* self) {
  if (data == CURL_LOCK_DATA_DNS) static_cast<HttpSession*>(self)->m_dnsLock.lock();
}

void HttpSession::Unlock(CURL*, int data, void* self) {
  if (data == CURL_LOCK_DATA_DNS) static_cast<HttpSession*>(self)->m_dnsLock.unlock();
}

// Takes the handle returned last, whose kept connections are the likeliest to be still open. A new
// one is made outside the lock, so the pool grows to the largest number of requests alive at once.
// Null means libcurl could not make a handle.
CURL* HttpSession::Acquire() {
  {
    std::lock_guard<std::mutex> guard(m_handlesLock);
    if (!m_idle.empty()) {
      CURL* handle = m_idle.back();
      m_idle.pop_back();
      return handle;
    }
  }
  CURL* handle = curl_easy_init();
  if (handle != nullptr && m_share != nullptr) curl_easy_setopt(handle, CURLOPT_SHARE, m_share);
  return handle;
}

// The handle goes back with its options still set; the reset in Get clears them before the next
// transfer.
void HttpSession::Release(CURL* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> guard(m_handlesLock);
  m_idle.push_back(handle);
}

// The handle may be null here; Get checks for that and reports it as an error.
HttpRequest::HttpRequest(HttpSession& session) : m_session(session), m_handle(session.Acquire()) {}

HttpRequest::~HttpRequest() { m_session.Release(m_handle); }

// Blocks until the answer is complete, stopped or failed. Failures come back in the result: either
// the site was unreachable, or this computer was at fault, or just the error text and cause are
// set.
HttpResult HttpRequest::Get(const HttpConnection& connection, const std::string& object,
                            const HttpRequestOptions& options, const HttpBodySink& sink) {
  Transfer transfer;
  if (m_handle == nullptr) {
    transfer.result.error = "out of memory";
    return transfer.result;
  }
  CURL* h = m_handle;
  transfer.handle = h;
  transfer.sink = &sink;
  transfer.cancel = options.cancel;
  // The handle keeps its connections and DNS share; every other option is
  // set anew for each request.
  curl_easy_reset(h);
  if (m_session.m_share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, m_session.m_share);
  const std::string url = connection.UrlOf(object);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Plain HTTP only, for redirects as well: one that leads to https ends in
  // CURLE_UNSUPPORTED_PROTOCOL, which CauseOf words as "no HTTP answer".
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_USERAGENT, m_session.UserAgent().c_str());
  // Keeps libcurl from using signals for its timeouts, which would not work in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Credentials never follow a redirect to another host.
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // With 0 or less, libcurl's own default limit stays in force.
  if (options.connectTimeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  if (!connection.User().empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, connection.User().c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, connection.Password().c_str());
  }
  // "" offers every encoding libcurl can decode, and has it decode them.
  if (options.decodeContent) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_slist* headers = nullptr;
  if (options.acceptTextOnly) headers = curl_slist_append(headers, "Accept: text/*");
  if (headers != nullptr) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // Progress calls are off by default; without this line OnProgress would not run and a cancel
  // would go unnoticed.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

  // Cleared so that a value left by some earlier call is not taken for the cause of this failure.
  errno = 0;
  const CURLcode code = curl_easy_perform(h);
  int localError = errno;
  long osError = 0;
  // The error number libcurl recorded for the connection is preferred, because errno may have been
  // overwritten since.
  if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0) {
    localError = static_cast<int>(osError);
  }
  transfer.LearnHead();
  // Any complete HTTP answer counts as transferred, a 404 or 503 included; callers judge those by
  // the status. So does a body the sink cut off on purpose.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.result.stoppedBySink)) {
    transfer.result.transferred = true;
  } else {
    transfer.result.cancelled = transfer.result.cancelled || code == CURLE_ABORTED_BY_CALLBACK;
    transfer.result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    transfer.result.cause = CauseOf(code);
    while (!transfer.result.error.empty() && transfer.result.error.back() == '\n') transfer.result.error.pop_back();
    // A socket this machine could not make is no fault of the site: libcurl
    // reports it as a failed connection, errno tells the cause.
    // libcurl's own "out of memory" is no proof (it also says so of a
    // header too large to keep), but with a descriptor refused it is a
    // socket it could not make.
    const bool connecting = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST;
    const bool noDescriptor = localError == EMFILE || localError == ENFILE;
    // A connection that failed with EMFILE sets localFault and leaves siteUnreachable unset, so
    // the site is not blamed for it.
    if ((connecting && IsLocalSocketError(localError)) || (code == CURLE_OUT_OF_MEMORY && noDescriptor)) {
      transfer.result.localFault = true;
      transfer.result.error =
          "on this computer: " + vorn::platform::ErrorText(localError) + " (" + transfer.result.error + ")";
    } else {
      transfer.result.siteUnreachable = !transfer.result.cancelled && IsUnreachable(code);
    }
  }
  // libcurl keeps these two by pointer instead of copying them. The buffer ends with this call and
  // the list is freed next, so both are unhooked before the handle returns to the pool.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return transfer.result;
}

}  // namespace vorn::spider
