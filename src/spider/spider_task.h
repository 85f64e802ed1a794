#pragma once
// CSpiderTask: one queued URL, run on the spider's pool. It gets the
// server's connection, checks robots.txt, downloads the URL into its local
// file (attempts bounded by Retries; 409, 500 and transfer failures are
// tried again, a page that reached its time limit or a stop is not; 429,
// 502, 503 and 504 are tried again after a pause, see busy_retry.h),
// follows redirects by
// queueing their location (301, 302, 303, 307, 308), and parses a saved page
// for links. What came of the page is counted (VornSpider::CountAttempt).
#include <cstdint>
#include <memory>
#include <string>

#include "spider/spider_parser.h"
#include "spider/spider_settings.h"
#include "spider/vorn_spider.h"
#include "support/runtime/thread_pool.h"
#include "support/util/url.h"

namespace vorn::spider {

class VornSpider;
struct LocalFile;
class HttpConnection;
class HttpRequest;

class CSpiderTask : public CThreadPoolTask, private LinkSink {
 public:
  CSpiderTask(VornSpider& spider, CSpiderTarget* target, const VornURL& url, std::shared_ptr<LocalFile> file,
              int level, LinkKind kind, int redirects = 0);
  // A task dropped from the queue removes the empty file made for it.
  ~CSpiderTask() override;

  // 1 when refused by robots.txt or handled, the parser's result when
  // parsed, 0 on failure.
  int Run() override;

  // Results of one attempt. kBusy: the site answered 429, 502, 503 or 504;
  // kBusyAgain: that answer's pause is over, ask again.
  enum Attempt { kSaved = 0, kAgain = 1, kRedirected = 2, kFailed = 3, kBusy = 4, kBusyAgain = 5 };

 private:
  Attempt Download(const HttpConnection& connection, HttpRequest& request, int fd, uint64_t& bytes);
  void FollowRedirect(const std::string& location);
  // After a busy answer: the pause before the next attempt (kBusyAgain), or
  // kFailed when the busy bounds are used up or the run stops meanwhile.
  // `retries` and `waited` (seconds) are the page's busy retries so far.
  Attempt AfterBusy(int& retries, int& waited);
  void ReportStatus(int status);
  // Marks this attempt's page as lost, under `cause`; `unreachable`: the
  // site could not be reached or stayed busy (see kLostSiteMinimum).
  void Lose(const std::string& cause, bool unreachable = false);
  void DeleteLocalFile();
  std::string LocalPath() const;
  // Reads the page's links from its content.
  int ParseLinks();

  void AddLink(const std::string& text, LinkKind kind) override;
  void SetBase(const std::string& text) override;
  void ReportNoFollow() override;

  VornSpider& m_spider;
  CSpiderTarget* m_target;
  VornURL m_url;             // a page's base may replace it while parsing
  const std::string m_text;  // the URL as queued, for messages
  const std::shared_ptr<LocalFile> m_file;
  const int m_level;
  const LinkKind m_kind;
  const int m_redirects;  // redirects that led to this URL
  bool m_parse;
  bool m_ran = false;
  bool m_fileGone = false;
  std::string m_content;  // a page's content, kept for its links
  uint64_t m_bytes = 0;   // counted for the saved file
  std::string m_contentType;
  // What came of the last attempt, counted when the page's attempts end.
  VornSpider::PageEnd m_end;
  int m_busyStatus = 0;      // the last busy answer's status
  std::string m_retryAfter;  // and its Retry-After value


};

}  // namespace vorn::spider
