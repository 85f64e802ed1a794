/*
 * Turns a spent query budget into the one text a visitor or the log reads. The limit that ran out
 * picks the message, and for time and positions an empty term picks the variant that names none.
 * Counts pass through Grouped and the term through Quoted before LoadText receives them.
 */
#include "server/pages/work_refusal.h"

#include <algorithm>

#include "search/query/query_budget.h"
#include "server/pages/page_text.h"
#include "server/log/server_strings.h"

namespace vorn::tarvind {
namespace {

// Terms longer than this are cut (at a character's start) and marked.
constexpr size_t kShownTermBytes = 60;

// 1234567 -> "1,234,567".
std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 at i = 1 (six
    // left) and i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Quoted(const std::string& term, bool forHtml) {
  std::string shown = term;
  if (shown.size() > kShownTermBytes) {
    // Steps back over UTF-8 continuation bytes, so the cut never splits a character.
    size_t cut = kShownTermBytes;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  shown = "`" + shown + "`";
  // Escaping follows the cut; the other way round, the cut could split an entity.
  return forHtml ? EscapeForHTML(shown) : shown;
}

}  // namespace

std::string WorkRefusalText(const search::QueryWorkBudget& budget, bool forHtml) {
  using Limit = search::QueryWorkBudget::Limit;
  const std::string& term = budget.GetTerm();
  switch (budget.GetLimit()) {
    case Limit::kExpansions:
      return LoadText(IDS_SEARCH_TOO_MANY_WORDS,
                      {Quoted(term, forHtml), Grouped(budget.GetWanted()), Grouped(budget.GetExpansionLimit())});
    case Limit::kTime: {
      const std::string ms = Grouped(static_cast<uint64_t>(budget.GetCpuLimit().count()));
      return term.empty() ? LoadText(IDS_SEARCH_TOO_LONG, {ms})
                          : LoadText(IDS_SEARCH_TOO_LONG_AT_TERM, {ms, Quoted(term, forHtml)});
    }
    // Positions also serve as the fallback for kNone and unknown limits.
    case Limit::kPositions:
    case Limit::kNone:
    default: {
      const std::string wanted = Grouped(budget.GetWanted());
      const std::string limit = Grouped(budget.GetPositionLimit());
      return term.empty() ? LoadText(IDS_SEARCH_TOO_MANY_PLACES, {wanted, limit})
                          : LoadText(IDS_SEARCH_TOO_MANY_PLACES_OF_TERM, {wanted, limit, Quoted(term, forHtml)});
    }
  }
}

}  // namespace vorn::tarvind
