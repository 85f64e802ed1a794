#include "support/util/wildcard.h"

#include <vector>

// Instead of trying every split of the text at each "*" (exponential for
// patterns such as "*a*a*a*b"), keep the set of text positions that the
// pattern read so far can end at, and advance the whole set one pattern
// character at a time.
int MatchWildcard(std::string_view pattern, std::string_view text) {
  const size_t n = text.size();
  std::vector<char> reach(n + 1, 0), next(n + 1, 0);
  reach[0] = 1;
  for (const char p : pattern) {
    if (p == '*') {
      // Position j is reachable when some reachable i has j - WILDCARD_MAX_RUN <= i <= j:
      // a sliding window count over the previous set.
      size_t window = 0;
      for (size_t j = 0; j <= n; ++j) {
        window += reach[j];
        if (j >= WILDCARD_MAX_RUN + 1) window -= reach[j - WILDCARD_MAX_RUN - 1];
        next[j] = window > 0;
      }
    } else {
      next[0] = 0;
      for (size_t j = 1; j <= n; ++j) next[j] = reach[j - 1] && (p == '?' || p == text[j - 1]);
    }
    reach.swap(next);
  }
  return reach[n] ? 1 : 0;
}
