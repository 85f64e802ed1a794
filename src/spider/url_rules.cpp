#include "spider/url_rules.h"

#include "spider/spider_strings.h"
#include "support/util/wildcard.h"

namespace vorn::spider {

UrlDecision AcceptUrl(const CSpiderTarget& target, const VornURL& url) {
  UrlDecision decision;
  if (url.GetScheme() != "http") return decision;
  const std::string server = url.GetServerNameWithPort();
  if (server != target.rootUrl.GetServerNameWithPort()) {
    if (!target.followExternalLinks) return decision;
    for (const std::string& pattern : target.excludeDomains) {
      if (MatchWildcard(pattern, server)) return decision;
    }
    decision.external = true;
  }
  const std::string object = url.GetObjectA();
  if (target.subtreeOnly && object.compare(0, target.subtreePath.size(), target.subtreePath) != 0) {
    decision.message = kMsgNotInSubtree;
    return decision;
  }
  for (const std::string& pattern : target.exclude) {
    if (MatchWildcard(pattern, object)) {
      decision.message = kMsgMatchesExclude;
      decision.pattern = pattern;
      return decision;
    }
  }
  if (!target.include.empty()) {
    bool any = false;
    for (const std::string& pattern : target.include) any = any || MatchWildcard(pattern, object) != 0;
    if (!any) {
      decision.message = kMsgMatchesNoInclude;
      return decision;
    }
  }
  decision.accepted = true;
  return decision;
}

}  // namespace vorn::spider
