/*
 * Decides from a crawl's figures whether it may replace the serving textbase. JudgeCrawl first
 * writes the loss and removed notes, which go out with whichever verdict follows. It then tests
 * for a far smaller crawl, where the order of the branches settles which cause is named, and only
 * after that for a large loss. A crawl that passes both keeps the default kInstall.
 */
#include "server/projects/crawl_judgement.h"

#include <algorithm>

namespace vorn::tarvind {
namespace {

std::string Pages(uint64_t count) { return std::to_string(count) + " page(s)"; }

std::string LossText(const CSpiderTally& tally) {
  return std::to_string(tally.lost) + " of the " + std::to_string(tally.tried) +
         " addresses tried could not be fetched" + (tally.causes.empty() ? "" : " (" + tally.causes + ")");
}

}  // namespace

bool IsFarSmaller(uint32_t kept, uint32_t served) {
  // Widened to 64 bits so the product cannot wrap. With 1,148 served, 573 kept is far smaller
  // (1,146 < 1,148) and 574 is not.
  return served >= kShrinkMinimum && static_cast<uint64_t>(kept) * kShrinkShare < served;
}

bool ShrinkMatches(uint32_t kept, uint32_t warned) {
  // A warning at 58 pages gives a slack of 5, so 53 to 63 match; below 30 the floor of two
  // applies.
  const uint64_t slack = std::max<uint64_t>(2, warned / 10);
  const uint64_t difference = kept > warned ? kept - warned : warned - kept;
  return difference <= slack;
}

CrawlVerdict JudgeCrawl(const CrawlFacts& facts) {
  CrawlVerdict verdict;
  const CSpiderTally& tally = facts.tally;
  if (tally.lost > 0) verdict.loss = LossText(tally);
  if (tally.removed > 0) {
    verdict.removed = std::to_string(tally.removed) + " of the " + std::to_string(tally.tried) +
                      " addresses tried answered 404 or 410 (pages the site removed)";
  }
  // Three lost of 149 tried is large (150 > 149); three of 150 is not.
  const bool largeLoss = tally.lost >= kLossMinimum && static_cast<int64_t>(tally.lost) * kLossShare > tally.tried;
  const std::string sizes = "the crawl kept " + Pages(facts.kept) + " where the textbase has " +
                            std::to_string(facts.served);
  if (IsFarSmaller(facts.kept, facts.served)) {
    verdict.kind = CrawlVerdict::kFail;
    // Signed, because more pages may be kept than addresses tried; a negative result then fails
    // the test below.
    const int64_t noPage = static_cast<int64_t>(tally.tried) - facts.kept;
    // A large loss outranks the limit, so accepting cannot install such a crawl.
    if (tally.cutByLimit && !largeLoss) {
      // The administrator's own setting made it small: it is theirs to
      // raise, or to accept.
      if (facts.accepting) {
        verdict.kind = CrawlVerdict::kAcceptAtLimit;
      } else {
        verdict.kind = CrawlVerdict::kFailAtLimit;
        verdict.reason = "the crawl stopped at a limit (" + facts.limits + ") and kept " + Pages(facts.kept) +
                         " where the textbase has " + std::to_string(facts.served) +
                         "; raise the limit in the project's spider settings, or ask for an update now to install "
                         "the smaller crawl";
      }
    } else if (tally.lost > 0) {
      // The kind stays kFail, which no acceptance overrides.
      verdict.reason = sizes + "; " + verdict.loss;
    } else if (noPage > 0 && noPage * kNoPageShare > tally.tried) {
      verdict.reason = sizes + "; " + std::to_string(noPage) + " of the " + std::to_string(tally.tried) +
                       " addresses it links gave no page (the log names each one)";
    } else if (facts.accepting && ShrinkMatches(facts.kept, facts.warnedKept)) {
      verdict.kind = CrawlVerdict::kAcceptShrink;
    } else {
      verdict.kind = CrawlVerdict::kFailShrink;
      verdict.reason = sizes + "; ask for an update now if the site really shrank";
    }
    return verdict;
  }
  // With nothing serving, even a large loss is installed, with its note.
  if (largeLoss && facts.served > 0) {
    verdict.kind = CrawlVerdict::kFail;
    verdict.reason = verdict.loss + "; the textbase serves on";
  }
  return verdict;
}

}  // namespace vorn::tarvind
