#include "spider/spider_task.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/error_text.h"
#include "spider/busy_retry.h"
#include "spider/http_session.h"
#include "spider/local_files.h"
#include "spider/spider_strings.h"
#include "spider/text_bytes.h"
#include "spider/vorn_spider.h"
#include "platform/file_system.h"

namespace vorn::spider {
namespace {

// What a cancelled transfer reports: cancelling is how a time limit ends
// it, and how a stop (Abort) does.
constexpr char kTimedOut[] = "The operation timed out";
constexpr char kStopped[] = "The download was stopped";
// The causes a lost page is counted under, beside those of the HTTP layer
// (CauseOf) and the status texts.
constexpr char kTimedOutCause[] = "timed out";
constexpr char kNoStatusCause[] = "no HTTP status line";

bool IsHtml(const std::string& contentType) {
  return StartsWithNoCase(contentType, "text/html") || StartsWithNoCase(contentType, "application/xhtml+xml");
}

// A page in UTF-16, which neither the link parser nor the indexer reads:
// said by its charset or by its byte order mark.
bool IsUtf16(const std::string& contentType, std::string_view content) {
  std::string type;
  for (char c : contentType) type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type.find("charset=utf-16") != std::string::npos || type.find("charset=\"utf-16") != std::string::npos) {
    return true;
  }
  return content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF");
}

// The first language of a Content-Language value, its primary tag in
// lower case: "en" of "en-US, de".
std::string PrimaryLanguage(std::string_view value) {
  std::string language;
  for (char c : value) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return language;
}

bool WriteAll(int fd, std::string_view piece) { return platform::WriteAll(fd, piece.data(), piece.size()); }

// The object as it goes on the wire: the decoded path escaped again.
std::string WireObject(const VornURL& url) {
  std::string object = EscapePath(url.GetPath());
  if (!url.GetParameters().empty()) object += ";" + url.GetParameters();
  if (!url.GetQuery().empty()) object += "?" + url.GetQuery();
  return object;
}

}  // namespace

CSpiderTask::CSpiderTask(VornSpider& spider, CSpiderTarget* target, const VornURL& url,
                         std::shared_ptr<LocalFile> file, int level, LinkKind kind, int redirects)
    : CThreadPoolTask("Download from " + url.GetServerName(), 1),
      m_spider(spider),
      m_target(target),
      m_url(url),
      m_text(url.GetURL()),
      m_file(std::move(file)),
      m_level(level),
      m_kind(kind),
      m_redirects(redirects),
      m_parse(kind == LinkKind::kPage) {
  SetDatabase(spider.LogSource());
}

CSpiderTask::~CSpiderTask() {
  if (!m_ran) DeleteLocalFile();
}

void CSpiderTask::DeleteLocalFile() {
  if (!m_fileGone && m_spider.Files().Remove(*m_file)) m_fileGone = true;
}

std::string CSpiderTask::LocalPath() const { return m_spider.Files().PathOf(*m_file); }

int CSpiderTask::Run() {
  m_ran = true;
  const SpiderOptions& options = m_spider.Options();
  HttpRequest request(m_spider.Session());
  const auto connection = m_spider.GetConnection(m_url, request);
  if (!connection) {
    DeleteLocalFile();
    m_spider.CountAttempt({VornSpider::PageEnd::kLost, "invalid server name", false});
    return 0;
  }
  if (!m_spider.IsAllowedByRobots(m_url)) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgRobotsDisallowed, {m_text}));
    DeleteLocalFile();
    return 1;
  }
  // Opened where the file is now: a folder of the same name may have moved
  // it aside since it was queued.
  const int fd = m_spider.Files().Open(*m_file, O_WRONLY | O_TRUNC);
  if (fd < 0) {
    const int error = errno;
    if (!m_spider.LocalWriteFailed(LocalPath(), error)) {
      m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpenDestination, {LocalPath(), platform::ErrorText(error)}));
    }
    return 0;
  }
  uint64_t bytes = 0;
  Attempt attempt = kAgain;
  // Retries bounds the attempts that failed; a busy answer's retries have
  // bounds of their own (busy_retry.h).
  int failed = 0;
  int busyRetries = 0;
  int busyWaited = 0;
  for (int i = 0; failed < options.retries && attempt == kAgain && !m_spider.IsAborted(); ++i) {
    m_spider.ReportMessage(kInfo, i == 0 ? SpiderText(kMsgOpeningUrl, {m_text})
                                         : SpiderText(kMsgOpeningUrlRetry, {std::to_string(i), m_text}));
    bytes = 0;
    m_content.clear();
    m_end = {};
    attempt = Download(*connection, request, fd, bytes);
    if (attempt == kBusy) attempt = AfterBusy(busyRetries, busyWaited);
    if (attempt == kAgain) ++failed;
    if (attempt == kAgain || attempt == kBusyAgain) {
      attempt = kAgain;
      // The next attempt starts from an empty file.
      if (platform::Files().Truncate(fd, 0) != 0 || platform::Files().Seek(fd, 0, SEEK_SET) != 0) {
        m_spider.LocalWriteFailed(LocalPath(), errno);
        attempt = kFailed;
      }
    }
  }
  platform::Files().Close(fd);
  // A page a stop cut short is no loss: the run says it was stopped.
  if (attempt == kSaved || m_spider.IsAborted()) m_end = {};
  m_spider.CountAttempt(m_end);
  if (attempt != kSaved) {
    DeleteLocalFile();
    return 0;
  }

  m_bytes = bytes;
  // An HTML page is indexed by its name's pattern ("*.html"): a page whose
  // name says otherwise ("/howto", "/page.php?id=2") is given the
  // extension; its address stays what it was.
  if (IsHtml(m_contentType)) m_spider.Files().EnsureExtension(*m_file, {".html", ".htm"}, ".html");
  if (m_parse) {
    // A page whose content was saved before under another address (a
    // folder and its index file, say) is one page: the first is kept. Its
    // links are still read, as they may resolve against another folder.
    const ContentDigest digest = DigestOf(m_content);
    std::shared_ptr<LocalFile> displaced;
    const std::string first = m_spider.Files().MarkSaved(*m_file, &digest, &displaced);
    if (displaced) {
      // This address is the one kept (the same one at every update, in
      // whatever order the addresses came): the earlier file goes, and this
      // one takes its place in the counts.
      m_spider.ReportMessage(kInfo, SpiderText(kMsgSamePage, {first, m_text}));
      m_spider.Files().Remove(*displaced);
      return m_spider.IsQueueing() ? ParseLinks() : 1;
    }
    if (!first.empty()) {
      m_spider.ReportMessage(kInfo, SpiderText(kMsgSamePage, {m_text, first}));
      DeleteLocalFile();
      if (!m_spider.IsQueueing()) return 1;
      return ParseLinks();
    }
  } else {
    m_spider.Files().MarkSaved(*m_file, nullptr);
  }
  switch (m_spider.AddDownloaded(bytes)) {
    case VornSpider::Counted::kOverLimit:
      m_spider.Files().Unsave(*m_file);
      DeleteLocalFile();
      return 1;
    case VornSpider::Counted::kStops:
      return 1;
    case VornSpider::Counted::kGoesOn:
      break;
  }
  return m_parse ? ParseLinks() : 1;
}

int CSpiderTask::ParseLinks() {
  const SpiderOptions& options = m_spider.Options();
  const int32_t depth = m_target->depth;
  if (depth != 0 && m_level == (options.images ? depth + 1 : depth)) return 1;

  VornSpiderParser parser(*this, options.images != 0, options.robotsMeta != 0);
  int result = 1;
  if (!m_content.empty()) {
    // A NUL would end the input there: the links after it count as well.
    std::replace(m_content.begin(), m_content.end(), '\0', ' ');
    std::unique_ptr<VornInput> input(parser.CreateInput());
    input->SetString(std::move(m_content));
    result = parser.Parse(input.get());
  }
  m_content.clear();
  if (parser.IsNoIndex() && !m_fileGone) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgMetaNoIndex, {m_text}));
    DeleteLocalFile();
    if (m_fileGone) {
      m_spider.Files().Unsave(*m_file);
      m_spider.TakeBack(m_bytes);
    }
  }
  return result;
}

CSpiderTask::Attempt CSpiderTask::Download(const HttpConnection& connection, HttpRequest& request, int fd,
                                           uint64_t& bytes) {
  const SpiderOptions& options = m_spider.Options();
  OpenDownload download(m_spider.Downloads(), options.timeoutMinutes);
  HttpRequestOptions requestOptions;
  requestOptions.acceptTextOnly = options.textOnly != 0;
  requestOptions.decodeContent = true;
  requestOptions.connectTimeoutSeconds = m_spider.ConnectTimeoutSeconds();
  requestOptions.cancel = download.Flag();
  bool skipped = false;
  bool tooLarge = false;
  const uint64_t maxBytes = static_cast<uint64_t>(options.maxDocumentKb) * 1024u;
  bool writeFailed = false;
  int writeError = 0;
  const auto isText = [](const std::string& type) { return type.compare(0, 5, "text/") == 0; };
  const HttpBodySink sink = [&](const HttpResult& head, std::string_view piece) {
    if (head.status != 200) return true;  // an error page: not kept
    if (!isText(head.contentType) && options.textOnly) {
      skipped = true;
      return false;
    }
    if (maxBytes != 0 && bytes + piece.size() > maxBytes) {
      tooLarge = true;
      return false;
    }
    if (!WriteAll(fd, piece)) {
      writeFailed = true;
      writeError = errno;
      return false;
    }
    bytes += piece.size();
    if (m_parse && isText(head.contentType)) m_content.append(piece);
    return true;
  };
  const HttpResult result = request.Get(connection, WireObject(m_url), requestOptions, sink);

  if (tooLarge) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgTooLarge, {m_text, std::to_string(options.maxDocumentKb)}));
    m_spider.CountTooLarge();
    return kFailed;
  }
  if (!result.transferred || writeFailed) {
    if (writeFailed) {
      if (!m_spider.LocalWriteFailed(LocalPath(), writeError)) {
        m_spider.ReportMessage(kError,
                               SpiderText(kMsgCannotOpenDestination, {LocalPath(), platform::ErrorText(writeError)}));
        Lose("not saved on this computer");
      }
      return kFailed;
    }
    if (result.localFault) {
      // Out of descriptors or memory: every further download would fail the
      // same way, and the site is not to blame.
      m_spider.LocalFault(m_text, result.error);
      return kFailed;
    }
    // Cancelled: by a stop (Abort, or Max Time ending the downloads: said
    // as such, and no loss) or by the page's time limit: a loss, not tried
    // again (a page that took its whole time limit would take it again).
    const bool stopped = result.cancelled && m_spider.Downloads().Closed();
    const std::string error = stopped ? std::string(kStopped)
                              : result.cancelled ? std::string(kTimedOut)
                                                 : result.error.substr(0, 255);
    m_spider.ReportMessage(stopped ? kInfo : kError, SpiderText(kMsgCannotOpenUrl, {m_text}) + ": " + error);
    if (stopped) return kFailed;
    Lose(result.cancelled ? std::string(kTimedOutCause) : result.cause, result.cancelled || result.siteUnreachable);
    return result.cancelled ? kFailed : kAgain;
  }
  if (IsBusyStatus(result.status)) {
    m_busyStatus = result.status;
    m_retryAfter = result.retryAfter;
    return kBusy;
  }
  switch (result.status) {
    case 200:
      m_contentType = result.contentType;
      m_file->language = PrimaryLanguage(result.language);
      if (m_parse && IsUtf16(result.contentType, m_content)) {
        m_spider.ReportMessage(kWarning, SpiderText(kMsgUtf16Skipped, {m_text}));
        return kFailed;
      }
      if (!isText(result.contentType)) {
        m_parse = false;
        if (options.textOnly || skipped) {
          m_spider.ReportMessage(kInfo, SpiderText(kMsgNotText, {result.contentType, m_text}));
          return kFailed;
        }
      }
      m_spider.ReportMessage(kInfo, SpiderText(kMsgSaved, {m_text, LocalPath()}));
      return kSaved;
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      DeleteLocalFile();
      FollowRedirect(result.location);
      return kRedirected;
    case 404:
    case 410:
      // Removed by the site: no loss, but counted apart.
      ReportStatus(result.status);
      m_end.kind = VornSpider::PageEnd::kRemoved;
      return kFailed;
    case 409:
    case 500:
      // Often passing (a conflict, a script that failed once): asked again
      // within Retries, and lost when it still fails.
      ReportStatus(result.status);
      Lose(StatusText(result.status));
      return kAgain;
    case 0:
      m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpenUrl, {m_text}) + ": " + kNoStatusCause);
      Lose(kNoStatusCause);
      return kFailed;
    default:
      ReportStatus(result.status);
      Lose(StatusText(result.status));
      return kFailed;
  }
}

CSpiderTask::Attempt CSpiderTask::AfterBusy(int& retries, int& waited) {
  const int pause = NextBusyPause(retries, waited, m_retryAfter, std::time(nullptr));
  const std::string status = StatusText(m_busyStatus);
  if (pause == 0) {
    // Still busy: the page is lost to the site, and counted so.
    ReportStatus(m_busyStatus);
    Lose(status, true);
    return kFailed;
  }
  m_spider.ReportMessage(kInfo, SpiderText(kMsgBusyRetry, {m_text, status, std::to_string(pause)}));
  ++retries;
  waited += pause;
  // A stop during the pause ends it, and the page with it.
  if (!m_spider.Downloads().Pause(std::chrono::seconds(pause))) return kFailed;
  return kBusyAgain;
}

void CSpiderTask::Lose(const std::string& cause, bool unreachable) {
  m_end.kind = VornSpider::PageEnd::kLost;
  m_end.cause = cause;
  m_end.unreachable = unreachable;
}

void CSpiderTask::ReportStatus(int status) {
  m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpen, {m_text, StatusText(status)}));
}

void CSpiderTask::FollowRedirect(const std::string& location) {
  if (location.empty()) {
    m_spider.ReportMessage(kError, SpiderText(kMsgRedirectNoLocation, {m_text}));
    Lose("redirect without a location");
    return;
  }
  VornURL target;
  if (!target.Parse(location)) {
    m_spider.ReportMessage(kError, SpiderText(kMsgRedirectInvalid, {m_text, location}));
    Lose("redirect without a location");
    return;
  }
  // "/x", "x" and "//host/x" all resolve against the redirected URL.
  target.MakeAbsolute(m_url);
  if (target.GetScheme() == "https") {
    m_spider.ReportMessage(kError, SpiderText(kMsgRedirectToHttps, {m_text, location}));
    m_spider.NoteHttpsRedirect();
    return;
  }
  m_spider.ReportMessage(kInfo, SpiderText(kMsgRedirected, {m_text, location}));
  // A chain of redirects ends at the limit: a server that sends each
  // request somewhere new would otherwise hold the run for ever.
  const int32_t limit = m_spider.Options().maxRedirects;
  if (m_redirects >= limit) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgTooManyRedirects, {m_text, std::to_string(limit)}));
    Lose("too many redirects");
    return;
  }
  m_spider.NoteRedirect(m_text, target.GetURL());
  // The new location keeps the level of the URL that was redirected.
  m_spider.QueueUrl(target, m_target, m_level - 1, m_kind, m_redirects + 1);
}

void CSpiderTask::AddLink(const std::string& text, LinkKind kind) {
  if (kind == LinkKind::kPage && m_target->depth != 0 && m_level == m_target->depth) return;
  VornURL link;
  if (!link.Parse(text)) {
    m_spider.ReportMessage(kInfo, SpiderText(kMsgInvalidLink, {text, m_text}));
    return;
  }
  link.MakeAbsolute(m_url);
  m_spider.QueueUrl(link, m_target, m_level, kind);
}

void CSpiderTask::SetBase(const std::string& text) {
  VornURL base;
  if (!base.Parse(text)) {
    m_spider.ReportMessage(kInfo, SpiderText(kMsgInvalidBase, {text, m_text}));
    return;
  }
  base.MakeAbsolute(m_url);
  m_url = base;
}

void CSpiderTask::ReportNoFollow() { m_spider.ReportMessage(kWarning, SpiderText(kMsgMetaNoFollow, {m_text})); }

}  // namespace vorn::spider
