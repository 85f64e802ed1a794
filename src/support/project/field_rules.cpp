/*
 * Supplies helpers for field definitions: a change counter, small text functions, the conversion
 * between rule bits and their keywords, and tag-path matching. One keyword table drives both
 * ParseFieldRules and FormatFieldRules, so a bit needs an entry there to survive being written and
 * read back. The counter is the only state that changes; the other functions work from their
 * arguments and that constant table.
 */
#include <atomic>

#include "support/project/field_defs.h"
#include "support/project/field_internal.h"

namespace vorn::fields {

namespace {
std::atomic<std::uint64_t> g_revision{1};
}

std::uint64_t Revision() { return g_revision.load(std::memory_order_acquire); }
// Call this once the change is in place: a thread that reads the new value through Revision's
// acquire load then also sees the writes made before it.
void Touch() { g_revision.fetch_add(1, std::memory_order_acq_rel); }

// The result is a view into text and lives no longer than its characters; text of blanks alone
// gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Numbered(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

std::string NumberedSpaced(std::string_view prefix, int n) {
  return std::string(prefix) + ' ' + std::to_string(n);
}

}  // namespace vorn::fields

namespace {

struct RuleKeyword {
  const char* keyword;
  std::uint32_t bit;
};

// In the order a saved file lists them.
constexpr RuleKeyword kRuleKeywords[] = {
    {"WILDCARD", FIELDRULE_WILDCARD},       {"AltSort", FIELDRULE_ALTSORT},
    {"PROXIMITY", FIELDRULE_PROXIMITY},     {"NUMFIELD", FIELDRULE_NUMFIELD},
    {"BREAKWORDS", FIELDRULE_BREAKWORDS},   {"ATTRIBUTE", FIELDRULE_ATTRIBUTE},
    {"TAG", FIELDRULE_TAG},                 {"Entry", FIELDRULE_ENTRY},
    {"Link", FIELDRULE_LINK},               {"ID", FIELDRULE_ID},
    {"DATE", FIELDRULE_DATE},               {"AddToGeneral", FIELDRULE_ADD_TO_GENERAL},
    {"NOTEXT", FIELDRULE_NOTEXT},           {"NOINDEX", FIELDRULE_NOINDEX},
    {"DICTIONARY", FIELDRULE_DICTIONARY},   {"EXPRESSIONS", FIELDRULE_EXPRESSIONS},
    {"Hidden", FIELDRULE_HIDDEN},           {"Status", FIELDRULE_STATUS},
    {"IndexOnce", FIELDRULE_INDEX_ONCE},
};

}  // namespace

// Keywords match in exact case and unknown words are dropped, so "TAG, tag" yields FIELDRULE_TAG
// alone.
std::uint32_t ParseFieldRules(std::string_view text) {
  std::uint32_t rule = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(", \t", pos);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(", \t", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    for (const RuleKeyword& k : kRuleKeywords) {
      if (word == k.keyword) rule |= k.bit;
    }
    pos = end;
  }
  return rule;
}

std::string FormatFieldRules(std::uint32_t rule) {
  std::string text;
  for (const RuleKeyword& k : kRuleKeywords) {
    if ((rule & k.bit) == 0) continue;
    if (!text.empty()) text += ',';
    text += k.keyword;
  }
  return text;
}

// For "*<title>" and "<html><title>", the tries at positions 0 to 5 fail, and from 6 the literal
// part matches to the end. The whole path must be used up, in exact case.
int MatchTagPath(std::string_view pattern, std::string_view path) {
  // Greedy walk that, on a mismatch, lets the last star take one more
  // character. Only the last star ever needs to move: whatever an earlier
  // star could absorb, the later one can too, so this finds every match a
  // full backtracking search would, in at most |pattern| * |path| steps.
  size_t p = 0;
  size_t s = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (s < path.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < pattern.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may stand for nothing, so "*<body>*" also matches a path that ends in "<body>".
  return p == pattern.size() ? 1 : 0;
}
