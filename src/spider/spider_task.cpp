#include "spider/spider_task.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "spider/http_session.h"
#include "spider/spider_strings.h"
#include "spider/vorn_spider.h"
#include "platform/file_system.h"

namespace vorn::spider {
namespace {

// What a cancelled transfer reports: cancelling is how a time limit ends it.
constexpr char kTimedOut[] = "The operation timed out";

bool WriteAll(int fd, std::string_view piece) { return platform::WriteAll(fd, piece.data(), piece.size()); }

// The object as it goes on the wire: the decoded path escaped again.
std::string WireObject(const VornURL& url) {
  std::string object = EscapePath(url.GetPath());
  if (!url.GetParameters().empty()) object += ";" + url.GetParameters();
  if (!url.GetQuery().empty()) object += "?" + url.GetQuery();
  return object;
}

}  // namespace

CSpiderTask::CSpiderTask(VornSpider& spider, CSpiderTarget* target, const VornURL& url, std::string localPath,
                         int level, LinkKind kind)
    : CThreadPoolTask("Download from " + url.GetServerName(), 1),
      m_spider(spider),
      m_target(target),
      m_url(url),
      m_text(url.GetURL()),
      m_localPath(std::move(localPath)),
      m_level(level),
      m_kind(kind),
      m_parse(kind == LinkKind::kPage) {
  SetDatabase(spider.LogSource());
}

CSpiderTask::~CSpiderTask() {
  if (!m_ran) DeleteLocalFile();
}

void CSpiderTask::DeleteLocalFile() {
  if (!m_fileGone && platform::Files().Remove(m_localPath) == 0) m_fileGone = true;
}

int CSpiderTask::Run() {
  m_ran = true;
  const SpiderOptions& options = m_spider.Options();
  HttpRequest request(m_spider.Session());
  const auto connection = m_spider.GetConnection(m_url, request);
  if (!connection) {
    DeleteLocalFile();
    return 0;
  }
  if (!m_spider.IsAllowedByRobots(m_url)) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgRobotsDisallowed, {m_text}));
    DeleteLocalFile();
    return 1;
  }
  const int fd = platform::Files().Open(m_localPath, O_WRONLY | O_TRUNC);
  if (fd < 0) {
    m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpenDestination, {m_localPath, platform::ErrorText(errno)}));
    return 0;
  }
  uint64_t bytes = 0;
  Attempt attempt = kAgain;
  for (int i = 0; i < options.retries && attempt == kAgain && !m_spider.IsAborted(); ++i) {
    m_spider.ReportMessage(kInfo, i == 0 ? SpiderText(kMsgOpeningUrl, {m_text})
                                         : SpiderText(kMsgOpeningUrlRetry, {std::to_string(i), m_text}));
    bytes = 0;
    attempt = Download(*connection, request, fd, bytes);
    if (attempt == kAgain) {
      // The next attempt starts from an empty file.
      if (platform::Files().Truncate(fd, 0) != 0 || platform::Files().Seek(fd, 0, SEEK_SET) != 0) attempt = kFailed;
    }
  }
  platform::Files().Close(fd);
  if (attempt != kSaved) {
    DeleteLocalFile();
    return 0;
  }

  const bool goesOn = m_spider.AddDownloaded(bytes);
  if (!goesOn || !m_parse) return 1;
  const int32_t depth = m_target->depth;
  if (depth != 0 && m_level == (options.images ? depth + 1 : depth)) return 1;

  VornSpiderParser parser(*this, options.images != 0, options.robotsMeta != 0);
  const int result = parser.ParseFile(m_localPath);
  if (parser.IsNoIndex()) {
    m_spider.ReportMessage(kWarning, SpiderText(kMsgMetaNoIndex, {m_text}));
    DeleteLocalFile();
    if (m_fileGone) m_spider.TakeBack(bytes);
  }
  return result;
}

CSpiderTask::Attempt CSpiderTask::Download(const HttpConnection& connection, HttpRequest& request, int fd,
                                           uint64_t& bytes) {
  const SpiderOptions& options = m_spider.Options();
  OpenDownload download(m_spider.Downloads(), options.timeoutMinutes);
  HttpRequestOptions requestOptions;
  requestOptions.acceptTextOnly = options.textOnly != 0;
  requestOptions.connectTimeoutSeconds = m_spider.ConnectTimeoutSeconds();
  requestOptions.cancel = download.Flag();
  bool skipped = false;
  bool writeFailed = false;
  int writeError = 0;
  const auto isText = [](const std::string& type) { return type.compare(0, 5, "text/") == 0; };
  const HttpBodySink sink = [&](const HttpResult& head, std::string_view piece) {
    if (head.status != 200) return true;  // an error page: not kept
    if (!isText(head.contentType) && options.textOnly) {
      skipped = true;
      return false;
    }
    if (!WriteAll(fd, piece)) {
      writeFailed = true;
      writeError = errno;
      return false;
    }
    bytes += piece.size();
    return true;
  };
  const HttpResult result = request.Get(connection, WireObject(m_url), requestOptions, sink);

  if (!result.transferred || writeFailed) {
    if (writeFailed) {
      m_spider.ReportMessage(kError,
                             SpiderText(kMsgCannotOpenDestination, {m_localPath, platform::ErrorText(writeError)}));
      return kFailed;
    }
    m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpenUrl, {m_text}) + ": " +
                                       (result.cancelled ? std::string(kTimedOut) : result.error.substr(0, 255)));
    // A cancelled download was ended on purpose (a time limit or Abort).
    return result.cancelled ? kFailed : kAgain;
  }
  switch (result.status) {
    case 200:
      if (!isText(result.contentType)) {
        m_parse = false;
        if (options.textOnly || skipped) {
          m_spider.ReportMessage(kInfo, SpiderText(kMsgNotText, {result.contentType, m_text}));
          return kFailed;
        }
      }
      m_spider.ReportMessage(kInfo, SpiderText(kMsgSaved, {m_text, m_localPath}));
      return kSaved;
    case 301:
    case 302:
    case 303:
      DeleteLocalFile();
      FollowRedirect(result.location);
      return kRedirected;
    case 409:
    case 500:
    case 503:
    case 504:
      ReportStatus(result.status);
      return kAgain;
    case 0:
      return kFailed;
    default:
      ReportStatus(result.status);
      return kFailed;
  }
}

void CSpiderTask::ReportStatus(int status) {
  m_spider.ReportMessage(kError, SpiderText(kMsgCannotOpen, {m_text, StatusText(status)}));
}

void CSpiderTask::FollowRedirect(const std::string& location) {
  if (location.empty()) {
    m_spider.ReportMessage(kError, SpiderText(kMsgRedirectNoLocation, {m_text}));
    return;
  }
  VornURL target;
  if (!target.Parse(location)) {
    m_spider.ReportMessage(kError, SpiderText(kMsgRedirectInvalid, {m_text, location}));
    return;
  }
  // "/x", "x" and "//host/x" all resolve against the redirected URL.
  target.MakeAbsolute(m_url);
  m_spider.ReportMessage(kInfo, SpiderText(kMsgRedirected, {m_text, location}));
  // The new location keeps the level of the URL that was redirected.
  m_spider.QueueUrl(target, m_target, m_level - 1, m_kind);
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
