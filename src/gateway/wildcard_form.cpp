#include "gateway/wildcard_form.h"

#include <vector>

namespace gallun {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Replaces every occurrence of the word, together with a keep-word marker
// that directly follows it: the expansion page sends the field text back
// with the marker after each offered term, and a marker left behind the
// replacement would be searched as a word of its own.
void ReplaceWord(std::string& text, const std::string& word, const std::string& to) {
  if (word.empty()) return;
  const std::string marker = kKeepWordMarkerLower;
  size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    size_t length = word.size();
    if (text.compare(at + length, marker.size(), marker) == 0) length += marker.size();
    text.replace(at, length, to);
    at += to.size();
  }
}

bool HoldsKeepMarker(const std::string& text) {
  return text.find(kKeepWordMarker) != std::string::npos || text.find(kKeepWordMarkerLower) != std::string::npos;
}

}  // namespace

void SplitCheckboxValue(const std::string& value, std::string& field, std::string& word, std::string& expansion) {
  if (value.empty() || value[0] != 'f') return;
  const size_t first = value.find('_');
  if (first == std::string::npos) return;
  field = value.substr(0, first);
  const std::string rest = value.substr(first + 1);
  const size_t second = rest.find('_');
  if (second == std::string::npos) return;
  word = rest.substr(0, second);
  expansion = rest.substr(second + 1);
}

void ApplyCheckboxGroup(const CheckboxGroup& group, ParamMap& params) {
  const auto found = params.find(group.field);
  if (found == params.end()) return;
  std::string value = Lower(found->second);
  const std::string word = Lower(group.word);
  if (word.empty() || value.find(word) == std::string::npos) return;
  const std::string replacement =
      HoldsKeepMarker(group.text) ? "(" + group.word + kKeepWordMarker + ")" : group.text;
  ReplaceWord(value, word, replacement);
  found->second = value;
}

bool BuildCheckboxGroups(ParamMap& params) {
  const auto count = params.find("chkno");
  if (count == params.end()) return false;
  const int boxes = LeadingNumber(count->second);
  CheckboxGroup group;
  bool open = false;
  std::string field, word, expansion;
  for (int i = 0; i < boxes; ++i) {
    const auto box = params.find("chk" + std::to_string(i));
    if (box == params.end() || box->second.empty()) continue;
    SplitCheckboxValue(box->second, field, word, expansion);
    if (!open) {
      group = {field, word, "("};
      open = true;
    }
    if (field == group.field && word == group.word) {
      group.text += group.text == "(" ? expansion : " OR " + expansion;
    } else {
      group.text += ")";
      ApplyCheckboxGroup(group, params);
      group = {field, word, "(" + expansion};
    }
    params.erase(box);
  }
  // Without a ticked box there is no group, and "()" matches no field word.
  group.text += ")";
  if (open) ApplyCheckboxGroup(group, params);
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

}  // namespace gallun
