#pragma once
// Reading the pages the search site answers with, as a browser would: the
// entities of their texts, the inputs of a form (also those the expansion
// page writes in its script lines), the count of a result page.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "gateway/site_world.h"

namespace page_reading {

using site_world::Between;
using site_world::Lower;

inline std::string DecodeEntities(std::string text) {
  const std::vector<std::pair<std::string, std::string>> entities = {
      {"&nbsp;", " "}, {"\xc2\xa0", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&amp;", "&"}};
  for (const auto& [from, to] : entities) text = site_world::ReplaceAll(text, from, to);
  return text;
}

// The value of attribute `name="..."` in the text of a tag (any case).
inline bool Attribute(const std::string& tag, const std::string& name, std::string& value) {
  const std::string lower = Lower(tag);
  const std::string key = Lower(name) + "=\"";
  for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    if (at == 0 || lower[at - 1] == ' ') return Between(tag, tag.substr(at, key.size()), "\"", value, at);
  }
  return false;
}

// The decimal number at the start of the text; -1 without one.
inline int NumberAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return end == at ? -1 : std::stoi(text.substr(at, end - at));
}

// "<n> Matching item(s) found" of a result page; -1 without a caption, 0 for
// "No matches found".
inline int CountOf(const std::string& page) {
  const size_t caption = page.find(" Matching item");
  if (caption != std::string::npos) {
    size_t start = caption;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(page[start - 1]))) --start;
    return NumberAt(page, start);
  }
  return page.find("No matches found") != std::string::npos ? 0 : -1;
}

// Name and value of every INPUT of a form, in page order, as written by a
// page or by the script lines of the expansion page (which escape their
// quotes and backslashes with a backslash). Buttons are left out.
inline std::vector<std::pair<std::string, std::string>> InputsOf(const std::string& html) {
  // A backslash escapes the next character of a script string (\", \\).
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) text += html[i] == '\\' && i + 1 < html.size() ? html[++i] : html[i];
  std::vector<std::pair<std::string, std::string>> inputs;
  size_t at = 0;
  std::string tag;
  while (Between(text, "<INPUT ", ">", tag, at, &at, true)) {
    std::string name, value, type;
    if (!Attribute(tag, "name", name)) continue;
    Attribute(tag, "type", type);
    if (Lower(type) == "submit" || Lower(type) == "button") continue;
    Attribute(tag, "value", value);
    inputs.emplace_back(name, DecodeEntities(value));
  }
  return inputs;
}

}  // namespace page_reading
