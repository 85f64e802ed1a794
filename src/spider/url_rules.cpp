/*
 * Judges a found URL from its text and the target's settings alone, without any request. AcceptUrl
 * returns at the first test that refuses, so the decision begins as a silent refusal and becomes
 * an acceptance only past the last test. IsListingSortLink is separate: it needs no target.
 */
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
    // Set before the object is tested, so a URL refused further down can carry external = true;
    // read `accepted` first.
    decision.external = true;
  }
  const std::string object = url.GetObjectA();
  // Compares only the first subtreePath.size() characters: "/docs/" lets "/docs/a.html" pass and
  // refuses the shorter "/docs".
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

bool IsListingSortLink(const VornURL& url) {
  const std::string& path = url.GetPath();
  if (path.empty() || path.back() != '/') return false;
  // Apache writes "C=M;O=A" as the query; a parser that cuts parameters at
  // ";" first would see them split, so both parts are read together.
  std::string query = url.GetQuery();
  if (query.empty() && !url.GetParameters().empty()) query = url.GetParameters();
  const auto isColumn = [](char c) { return c == 'N' || c == 'M' || c == 'S' || c == 'D'; };
  const auto isOrder = [](char c) { return c == 'A' || c == 'D'; };
  // The older form is exactly three characters: "N=D" passes, "N=X" does not.
  if (query.size() == 3) return isColumn(query[0]) && query[1] == '=' && isOrder(query[2]);
  // In "C=M;O=A" the column is at index 2, the separator at 3 and the order at 6; any other length
  // is an ordinary query.
  return query.size() == 7 && query.compare(0, 2, "C=") == 0 && isColumn(query[2]) &&
         (query[3] == ';' || query[3] == '&') && query.compare(4, 2, "O=") == 0 && isOrder(query[6]);
}

}  // namespace vorn::spider
