#include "gateway/wildcard_form.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace vorn::gallun {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

bool HoldsKeepMarker(const std::string& text) {
  return text.find(kKeepWordMarker) != std::string::npos || text.find(kKeepWordMarkerLower) != std::string::npos;
}

}  // namespace

namespace {

bool SameIgnoringCase(std::string_view text, std::string_view lowered) {
  if (text.size() < lowered.size()) return false;
  for (size_t i = 0; i < lowered.size(); ++i) {
    if (LowerAscii(text[i]) != lowered[i]) return false;
  }
  return true;
}

// For each place of `text`, how many of its bytes from there on equal the
// start of `pattern`, ASCII case ignored (the Z-function of pattern, a
// separator and text): one pass over both, whatever they hold.
std::vector<size_t> CommonPrefixes(std::string_view pattern, std::string_view text) {
  constexpr int kSeparator = 256;
  std::vector<int> joined;
  joined.reserve(pattern.size() + 1 + text.size());
  for (char c : pattern) joined.push_back(static_cast<unsigned char>(LowerAscii(c)));
  joined.push_back(kSeparator);
  for (char c : text) joined.push_back(static_cast<unsigned char>(LowerAscii(c)));
  const size_t n = joined.size();
  std::vector<size_t> z(n, 0);
  for (size_t i = 1, left = 0, right = 0; i < n; ++i) {
    if (i < right) z[i] = std::min(right - i, z[i - left]);
    while (i + z[i] < n && joined[z[i]] == joined[i + z[i]]) ++z[i];
    if (i + z[i] > right) {
      left = i;
      right = i + z[i];
    }
  }
  return std::vector<size_t>(z.begin() + static_cast<std::ptrdiff_t>(pattern.size() + 1), z.end());
}

bool OpensTerm(char c) { return c == ' ' || c == '(' || c == '"' || c == '\''; }
bool ClosesTerm(char c) { return c == ' ' || c == ')' || c == '"' || c == '\''; }

// The longest text before a "_" of `rest` that stands in `field` as a whole
// term (see SplitCheckboxValue), as its length; npos when none does.
//
// From each place a term may start, the field matches the start of `rest`
// for a known length (CommonPrefixes). Within that length the field holds
// the "_" of `rest` itself, which closes no term: only the keep-word marker
// can end a term there, so those places are where `rest` holds the marker
// (found once in `rest`), besides the last four bytes before the mismatch,
// which are looked at in the field. Each place costs a few steps: one pass
// over the field for each box, however many "_" the box or terms the field
// holds.
size_t LongestTermInField(std::string_view rest, std::string_view field) {
  const std::string_view marker = kKeepWordMarkerLower;
  const size_t cap = std::min(rest.find(' '), rest.size());  // a term holds no blank
  const std::string_view pattern = rest.substr(0, cap);
  std::vector<size_t> markers;  // "_" of the pattern where it holds the marker, in order
  for (size_t at = pattern.find('_', 1); at != std::string_view::npos; at = pattern.find('_', at + 1)) {
    if (SameIgnoringCase(pattern.substr(at), marker)) markers.push_back(at);
  }
  const auto endsTerm = [&](size_t end) {
    return end == field.size() || ClosesTerm(field[end]) || SameIgnoringCase(field.substr(end), marker);
  };
  const std::vector<size_t> matched = CommonPrefixes(pattern, field);
  size_t longest = std::string::npos;
  const auto take = [&](size_t length) {
    if (longest == std::string::npos || length > longest) longest = length;
  };
  for (size_t at = 0; at < field.size(); ++at) {
    if (at > 0 && !OpensTerm(field[at - 1])) continue;
    const size_t same = matched[at];
    for (size_t length = same >= 3 ? same - 3 : 1; length <= same && length < cap; ++length) {
      if (length > 0 && pattern[length] == '_' && endsTerm(at + length)) take(length);
    }
    if (same >= 4) {
      const auto below = std::upper_bound(markers.begin(), markers.end(), same - 4);
      if (below != markers.begin()) take(*std::prev(below));
    }
  }
  return longest;
}

}  // namespace

void SplitCheckboxValue(const std::string& value, std::string& field, std::string& word, std::string& expansion,
                        std::string_view fieldText) {
  if (value.empty() || value[0] != 'f') return;
  const size_t first = value.find('_');
  if (first == std::string::npos) return;
  field = value.substr(0, first);
  const std::string_view rest = std::string_view(value).substr(first + 1);
  size_t split = rest.find('_');
  if (split == std::string::npos) return;
  if (const size_t term = LongestTermInField(rest, fieldText); term != std::string::npos) split = term;
  word = rest.substr(0, split);
  expansion = rest.substr(split + 1);
}

namespace {

// A stretch of the lower-cased field value that one group's text replaces.
struct Claim {
  size_t length;
  const std::string* replacement;
};

// A group's text "(" ... ")" closed as the query reads it. The query
// counts the parentheses of a group inside quoted words too, so a "(" a
// word leaves open ('nextval(regclass') would take the group's ")" and
// every one after it: a ")" more for each. The query ends the group's
// expression at the first of them, after its last word, and the group
// itself at the last. A ")" that no "(" before it opened cannot be closed
// so (the server offers no such word); the text is left as it is.
std::string ClosedGroup(const std::string& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
  int open = 0;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    open += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    if (open < 0) return text;
  }
  return text + std::string(static_cast<size_t>(open), ')');
}

// What replaces a group's word; `quoted`: the word stood in single quotes
// ("'tcp/*_&A&'", a wildcard term holding the query's syntax), which go
// with it, and the word kept for all its words keeps them.
std::string ReplacementOf(const CheckboxGroup& group, bool quoted) {
  if (!HoldsKeepMarker(group.text)) return ClosedGroup(group.text);
  return ClosedGroup(quoted ? "('" + group.word + kKeepWordMarker + "')" : "(" + group.word + kKeepWordMarker + ")");
}

// Puts each group's text in place of its word in the value. Only the value
// as it came is searched, never text a group put in: the replacement words
// may hold a group's word themselves, and searching them again would let
// repeated groups grow the query exponentially. Where two groups' words
// overlap, the earlier group keeps the place. False when the result would
// be longer than kMaxPostBody, or when the groups would add more than `room`
// bytes (the value is left as it was); otherwise `room` shrinks by what they
// added.
bool ApplyGroups(const std::vector<const CheckboxGroup*>& groups, std::string& value, size_t& room) {
  const std::string lowered = Lower(value);
  const std::string marker = kKeepWordMarkerLower;
  std::vector<std::string> replacements;
  replacements.reserve(2 * groups.size());
  std::map<size_t, Claim> claims;  // by start in `lowered`
  size_t grown = lowered.size();
  size_t added = 0;
  for (const CheckboxGroup* group : groups) {
    const std::string word = Lower(group->word);
    if (word.empty()) continue;
    replacements.push_back(ReplacementOf(*group, false));
    const std::string* plain = &replacements.back();
    replacements.push_back(ReplacementOf(*group, true));
    const std::string* quoted = &replacements.back();
    // The places the word starts, in one pass over the value.
    const std::vector<size_t> matched = CommonPrefixes(word, lowered);
    for (size_t at = 0; at < lowered.size();) {
      if (matched[at] < word.size()) {
        ++at;
        continue;
      }
      size_t start = at;
      size_t length = word.size();
      if (lowered.compare(at + length, marker.size(), marker) == 0) length += marker.size();
      const bool inQuotes = at > 0 && lowered[at - 1] == '\'' && at + length < lowered.size() &&
                            lowered[at + length] == '\'';
      if (inQuotes) {
        --start;
        length += 2;
      }
      const std::string* to = inQuotes ? quoted : plain;
      const auto next = claims.lower_bound(start);
      const bool freeAfter = next == claims.end() || next->first >= start + length;
      const bool freeBefore =
          next == claims.begin() || std::prev(next)->first + std::prev(next)->second.length <= start;
      if (freeAfter && freeBefore) {
        claims.emplace(start, Claim{length, to});
        grown += to->size();
        added += to->size() > length ? to->size() - length : 0;
        if (grown > kMaxPostBody || added > room) return false;
      }
      at = start + length;
    }
  }
  if (claims.empty()) return true;
  std::string built;
  built.reserve(grown);
  size_t copied = 0;
  for (const auto& [start, claim] : claims) {
    built.append(lowered, copied, start - copied);
    built += *claim.replacement;
    copied = start + claim.length;
  }
  built.append(lowered, copied);
  value = std::move(built);
  room -= added;
  return true;
}

}  // namespace

void ApplyCheckboxGroup(const CheckboxGroup& group, ParamMap& params) {
  const auto found = params.find(group.field);
  size_t room = kMaxPostBody;
  if (found != params.end()) ApplyGroups({&group}, found->second, room);
}

namespace {

// "chk<n>" with n written without leading zeros.
bool BoxNumber(const std::string& name, int& number) {
  if (name.size() < 4 || name.compare(0, 3, "chk") != 0) return false;
  if (name[3] == '0' && name.size() > 4) return false;
  int64_t n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
    if (n > INT32_MAX) return false;
  }
  number = static_cast<int>(n);
  return true;
}

}  // namespace

bool BuildCheckboxGroups(ParamMap& params) {
  const auto count = params.find("chkno");
  if (count == params.end()) return false;
  const int boxes = LeadingNumber(count->second);
  // What the groups may add over all fields. A group's text is never longer
  // than the boxes it came from, so an answered form grows by less than its
  // own size; a word that stands many times in a field, each time replaced
  // by a long group, would make the query grow with the square of the
  // request.
  size_t requestBytes = 0;
  for (const auto& [name, value] : params) requestBytes += name.size() + value.size() + 2;
  size_t room = 2 * requestBytes + 1024;
  // The ticked boxes the request holds, in number order: the count alone
  // may claim billions of boxes.
  std::vector<std::pair<int, ParamMap::iterator>> ticked;
  for (auto it = params.begin(); it != params.end(); ++it) {
    int number = 0;
    if (BoxNumber(it->first, number) && number < boxes && !it->second.empty()) ticked.emplace_back(number, it);
  }
  std::sort(ticked.begin(), ticked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<CheckboxGroup> groups;
  std::string field, word, expansion;
  for (const auto& [number, box] : ticked) {
    const size_t fieldEnd = box->second.find('_');
    const auto fieldValue =
        fieldEnd == std::string::npos ? params.end() : params.find(box->second.substr(0, fieldEnd));
    SplitCheckboxValue(box->second, field, word, expansion,
                       fieldValue == params.end() ? std::string_view() : std::string_view(fieldValue->second));
    if (!groups.empty() && field == groups.back().field && word == groups.back().word) {
      groups.back().text += " OR " + expansion;
    } else {
      if (!groups.empty()) groups.back().text += ")";
      groups.push_back({field, word, "(" + expansion});
    }
    params.erase(box);
  }
  // Without a ticked box there is no group, and "()" matches no field word.
  if (!groups.empty()) groups.back().text += ")";

  // All groups of a field go in at once, over the field as it came.
  std::map<std::string, std::vector<const CheckboxGroup*>> byField;
  for (const CheckboxGroup& group : groups) byField[group.field].push_back(&group);
  for (const auto& [name, fieldGroups] : byField) {
    const auto found = params.find(name);
    if (found == params.end()) continue;
    if (!ApplyGroups(fieldGroups, found->second, room)) return false;
  }
  return true;
}

bool MarkWords(std::string& text) {
  if (text.empty()) return false;
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    const size_t blank = text.find(' ', start);
    words.push_back(text.substr(start, blank == std::string::npos ? blank : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  bool marked = false;
  for (std::string& w : words) {
    if (w.empty() || HoldsKeepMarker(w) || w.find_first_of("!?*") == std::string::npos) continue;
    w += kUnresolvedMarker;
    marked = true;
  }
  if (!marked) return false;
  // Joined with one blank between words, none before the first non-empty
  // text (leading blanks are dropped).
  std::string joined;
  for (const std::string& w : words) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  text = joined;
  return true;
}

void MarkWildcardWords(ParamMap& params) {
  for (auto& [name, value] : params) MarkWords(value);
}

}  // namespace vorn::gallun
