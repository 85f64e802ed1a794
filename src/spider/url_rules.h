#pragma once
// Whether the spider takes a URL found on a page of a target.
#include <string>

#include "spider/spider_settings.h"
#include "support/util/url.h"

namespace vorn::spider {

struct UrlDecision {
  bool accepted = false;
  bool external = false;  // on another server than the target's root
  int message = 0;        // refused with this message (0: silently)
  std::string pattern;    // the Exclude pattern that refused it
};

// In this order: the scheme must be "http"; a URL on another server (name
// with port, compared exactly) is refused unless the target follows
// external links and no Exclude Domains pattern matches that server; then
// the URL's object must begin with the subtree path (message 8), match no
// Exclude pattern (message 9) and, when there are Include patterns, match
// one of them (message 10).
UrlDecision AcceptUrl(const CSpiderTarget& target, const VornURL& url);

// A sort link of a server's folder listing: a folder URL ("/.../") whose
// query only orders the listing ("C=M;O=A", "C=N&O=D", or the older "M=A",
// "N=D", ...). It shows the folder's page again in another order, so the
// spider never follows it.
bool IsListingSortLink(const VornURL& url);

}  // namespace vorn::spider
