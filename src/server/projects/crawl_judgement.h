#pragma once
// Whether a finished crawl may replace the project's textbase, and what
// its outcome says. The rules (README, "Updates that lose pages"):
// - Pages lost for a cause of the site or of this computer (CSpiderTally)
//   are always named: a warning in the log and a note in the status.
// - A large loss (at least kLossMinimum pages and more than one in
//   kLossShare of the addresses tried) keeps the textbase that serves;
//   a smaller one is installed with the note.
// - A crawl that kept far fewer pages than the textbase has
//   (IsFarSmaller) is not installed. When pages were lost, or when most
//   addresses the site links gave no page (the site answers "not found"
//   to pages it still links), the reason says so and nothing can accept
//   it. When a limit cut it, the reason names the limit and the figures,
//   and offers both ways out: raise the limit, or accept the smaller crawl
//   by asking for an update now (which installs a crawl again cut by a
//   limit). Else the site shrank: the warning offers the acceptance, and
//   the update asked for after it installs a crawl that kept about as
//   many pages (ShrinkMatches) and is again a clean shrink.
// - Addresses answered 404 or 410 (pages the site removed) are no loss;
//   their count is said apart (`removed`).
#include <cstdint>
#include <string>

#include "interfaces/spider.h"

namespace vorn::tarvind {

inline constexpr int32_t kLossMinimum = 3;
inline constexpr int32_t kLossShare = 50;
// The share of addresses tried that gave no page, above which a far
// smaller crawl is a broken site rather than a shrunk one (one in four).
inline constexpr int32_t kNoPageShare = 4;

// The rule for a crawl that kept far fewer pages than the textbase it
// would replace: fewer than one in kShrinkShare of the textbase's
// documents, when it has at least kShrinkMinimum. A site restarted during
// the crawl of the manual left 58 files of 1,148; a site that grows or
// loses a chapter stays well inside.
inline constexpr uint32_t kShrinkMinimum = 20;
inline constexpr uint32_t kShrinkShare = 2;
bool IsFarSmaller(uint32_t kept, uint32_t served);
// Whether a crawl that kept `kept` pages is close to the one warned about
// (`warned` pages): within a tenth of it, or two pages.
bool ShrinkMatches(uint32_t kept, uint32_t warned);

struct CrawlFacts {
  uint32_t kept = 0;    // pages (files) the crawl kept
  uint32_t served = 0;  // documents of the textbase it would replace (0: none serves)
  CSpiderTally tally;
  std::string limits;        // the limits it stopped at, with their figures
  bool accepting = false;    // asked for after a shrink warning
  uint32_t warnedKept = 0;   // with accepting: the pages the warned crawl kept
};

struct CrawlVerdict {
  enum Kind {
    kInstall,        // installed (with the loss note when `loss` is set)
    kAcceptShrink,   // a far smaller crawl, installed as the administrator asked
    kFail,           // not installed; `reason` says why, nothing accepts it
    kFailShrink,     // not installed: the site shrank; an update asked for now accepts it
    kFailAtLimit,    // not installed: a limit cut it; raising the limit or an update asked for now helps
    kAcceptAtLimit,  // a far smaller crawl cut by a limit, installed as the administrator asked
  };
  Kind kind = kInstall;
  std::string reason;   // with the kFail kinds: one line
  std::string loss;     // the pages lost and why ("" when none)
  std::string removed;  // the addresses the site removed (404, 410; "" when none)
};

CrawlVerdict JudgeCrawl(const CrawlFacts& facts);

}  // namespace vorn::tarvind
