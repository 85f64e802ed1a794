/*
 * Maps an element's name to class bits and those bits to the open elements its start tag closes.
 * ClassOf looks the name up in a constant table through buckets by first letter, and ClosedBy
 * picks a small constant array by class. The caller keeps the open elements and walks them with
 * the result; nothing here knows what is open. The names and arrays handed out have static
 * storage.
 */
#include "html/html_elements.h"

#include <iterator>
#include <string>
#include <vector>

namespace vorn::html {
namespace {

struct Entry {
  std::string_view name;  // compared by length first
  std::uint32_t bits;
};

constexpr std::uint32_t kListStops = kListScope;
// Names are in lower case and begin with a letter: Table() makes a bucket index of the first
// character, and ClassOf compares with a lowered key. An entry in capitals would give an index
// outside the buckets.
constexpr Entry kEntries[] = {
    // Void elements.
    {"area", kVoid}, {"base", kVoid}, {"basefont", kVoid}, {"bgsound", kVoid}, {"br", kVoid}, {"col", kVoid},
    {"embed", kVoid}, {"frame", kVoid}, {"hr", kVoid | kClosesP}, {"img", kVoid}, {"input", kVoid},
    {"keygen", kVoid}, {"link", kVoid}, {"meta", kVoid}, {"param", kVoid}, {"source", kVoid}, {"track", kVoid},
    {"wbr", kVoid | kInline},
    // Elements whose end is optional.
    {"p", kOptionalEnd | kP | kClosesP}, {"li", kOptionalEnd | kLi | kClosesP},
    {"dt", kOptionalEnd | kDefinition | kClosesP}, {"dd", kOptionalEnd | kDefinition | kClosesP},
    {"td", kOptionalEnd | kCell | kScope | kListStops | kCellScope | kNestedTableScope},
    {"th", kOptionalEnd | kCell | kScope | kListStops | kCellScope | kNestedTableScope},
    {"tr", kOptionalEnd | kRow | kCellScope}, {"thead", kOptionalEnd | kTableSection | kRowScope},
    {"tbody", kOptionalEnd | kTableSection | kRowScope}, {"tfoot", kOptionalEnd | kTableSection | kRowScope},
    {"option", kOptionalEnd | kOption}, {"optgroup", kOptionalEnd | kOptgroup}, {"colgroup", kOptionalEnd},
    {"caption", kOptionalEnd | kScope | kListStops | kNestedTableScope}, {"rb", kOptionalEnd},
    {"rt", kOptionalEnd}, {"rtc", kOptionalEnd}, {"rp", kOptionalEnd},
    // Scopes.
    {"html", kScope | kListStops | kTableScope | kRowScope | kCellScope | kNestedTableScope | kHeadScope},
    {"table", kTable | kClosesP | kScope | kListStops | kTableScope | kRowScope | kCellScope},
    {"template", kTemplate | kScope | kListStops | kTableScope | kRowScope | kCellScope | kNestedTableScope},
    {"svg", kForeign}, {"math", kForeign},
    {"applet", kScope | kListStops}, {"marquee", kScope | kListStops}, {"object", kScope | kListStops},
    {"button", kScope | kListStops},
    {"body", kBody | kListStops}, {"head", kHead}, {"title", kTitle | kRawText | kLiteralText}, {"a", kA | kInline},
    {"script", kRawText}, {"style", kRawText}, {"iframe", kRawText}, {"noembed", kRawText},
    {"textarea", kRawText | kLiteralText},
    // Elements within a line of text.
    {"abbr", kInline}, {"acronym", kInline}, {"b", kInline}, {"bdi", kInline}, {"bdo", kInline},
    {"big", kInline}, {"cite", kInline}, {"code", kInline}, {"data", kInline}, {"del", kInline},
    {"dfn", kInline}, {"em", kInline}, {"font", kInline}, {"i", kInline}, {"ins", kInline}, {"kbd", kInline},
    {"mark", kInline}, {"nobr", kInline}, {"s", kInline}, {"samp", kInline}, {"small", kInline},
    {"span", kInline}, {"strike", kInline}, {"strong", kInline}, {"sub", kInline}, {"sup", kInline},
    {"time", kInline}, {"tt", kInline}, {"u", kInline}, {"var", kInline},
    // Blocks that end a paragraph; some also bound a list item's search.
    {"ul", kClosesP | kListStops}, {"ol", kClosesP | kListStops}, {"menu", kClosesP | kListStops},
    {"dir", kClosesP | kListStops}, {"dl", kClosesP | kListStops}, {"blockquote", kClosesP | kListStops},
    {"section", kClosesP | kListStops}, {"article", kClosesP | kListStops}, {"aside", kClosesP | kListStops},
    {"nav", kClosesP | kListStops}, {"header", kClosesP | kListStops}, {"footer", kClosesP | kListStops},
    {"main", kClosesP | kListStops}, {"form", kClosesP | kListStops}, {"fieldset", kClosesP | kListStops},
    {"figure", kClosesP | kListStops}, {"details", kClosesP | kListStops},
    {"address", kClosesP}, {"center", kClosesP}, {"dialog", kClosesP}, {"div", kClosesP},
    {"figcaption", kClosesP}, {"hgroup", kClosesP}, {"pre", kClosesP}, {"listing", kClosesP},
    {"xmp", kClosesP | kRawText | kLiteralText}, {"plaintext", kClosesP | kRawText | kLiteralText},
    {"h1", kClosesP | kHeading}, {"h2", kClosesP | kHeading}, {"h3", kClosesP | kHeading},
    {"h4", kClosesP | kHeading}, {"h5", kClosesP | kHeading}, {"h6", kClosesP | kHeading},
};
// The length of "blockquote" and "figcaption". ClassOf sizes its buffer by it and turns longer
// names away, so a longer entry would not be found until this grows.
constexpr std::size_t kLongestName = 10;

// The entries by the first letter of their name: a look-up compares a few
// names of its length, where hashing the name cost more than that.
struct Buckets {
  std::vector<const Entry*> byLetter[26];
};

// Built on the first call, once even when threads race for it; the buckets point into the constant
// kEntries.
const Buckets& Table() {
  static const Buckets table = [] {
    Buckets buckets;
    for (const Entry& entry : kEntries) buckets.byLetter[entry.name[0] - 'a'].push_back(&entry);
    return buckets;
  }();
  return table;
}

constexpr ImpliedClose kCloseP = {kP, kScope, false};
// Closing the item also closes a paragraph inside it; the second step looks for one around it. In
// a nested list the inner "ul" stops the first search, so the outer item stays open.
constexpr ImpliedClose kForLi[] = {{kLi, kListScope, false}, kCloseP};
constexpr ImpliedClose kForDefinition[] = {{kDefinition, kListScope, false}, kCloseP};
// The paragraph has to go first: with a "p" open inside "h1", closing it makes "h1" the innermost
// element, the only one the second step looks at.
constexpr ImpliedClose kForHeading[] = {kCloseP, {kHeading, 0, true}};
// A table directly inside another ends the outer one; inside a "td", "th" or "caption" the search
// stops and the tables nest.
constexpr ImpliedClose kForTable[] = {kCloseP, {kTable, kNestedTableScope, false}};
// "td" and "th" carry kCellScope themselves, so the walk must test an element for targets before
// it tests for stops.
constexpr ImpliedClose kForCell[] = {{kCell, kCellScope, false}};
constexpr ImpliedClose kForRow[] = {{kRow, kRowScope, false}};
constexpr ImpliedClose kForTableSection[] = {{kTableSection, kTableScope, false}};
constexpr ImpliedClose kForOption[] = {{kOption, 0, true}};
// The option goes first, which leaves its group innermost for the second step.
constexpr ImpliedClose kForOptgroup[] = {{kOption, 0, true}, {kOptgroup, 0, true}};
constexpr ImpliedClose kForBody[] = {{kHead, kHeadScope, false}};
// A title holds text only: a second one ends the first.
constexpr ImpliedClose kForTitle[] = {{kTitle, kHeadScope, false}};
// Links do not nest: a new one ends the open one.
constexpr ImpliedClose kForA[] = {{kA, kScope, false}};
constexpr ImpliedClose kForParagraphCloser[] = {kCloseP};

}  // namespace

std::uint32_t ClassOf(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return 0;
  char lower[kLongestName];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Keeps the bucket index within 0..25; names such as "!doctype" or "?" leave here.
  if (lower[0] < 'a' || lower[0] > 'z') return 0;
  const std::string_view key(lower, name.size());
  for (const Entry* entry : Table().byLetter[lower[0] - 'a'])
    if (key == entry->name) return entry->bits;
  return 0;
}

// Names come in table order, and bits of 0 give an empty list.
std::vector<std::string_view> NamesOf(std::uint32_t bits) {
  std::vector<std::string_view> names;
  for (const Entry& entry : kEntries)
    if (entry.bits & bits) names.push_back(entry.name);
  return names;
}

// Repeats by hand the entries that have kRawText. An entry with that bit but missing here would
// get an empty name from RawTextName.
const std::string_view* RawTextNames(std::size_t& count) {
  static constexpr std::string_view kNames[] = {"script", "style", "iframe", "noembed",
                                                "xmp",    "plaintext", "title", "textarea"};
  count = std::size(kNames);
  return kNames;
}

// Returns the view from the static list, not the caller's, so the result does not depend on the
// caller's buffer.
std::string_view RawTextName(std::string_view name) {
  if (!(ClassOf(name) & kRawText)) return {};
  std::size_t count = 0;
  const std::string_view* names = RawTextNames(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view raw = names[i];
    if (raw.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < raw.size() && same; ++c) {
      const char lower = name[c] >= 'A' && name[c] <= 'Z' ? static_cast<char>(name[c] - 'A' + 'a') : name[c];
      same = lower == raw[c];
    }
    if (same) return raw;
  }
  return {};
}

const ImpliedClose* ClosedBy(std::uint32_t startClass, int& count) {
  count = 0;
  const auto set = [&count](const ImpliedClose* closes, int n) {
    count = n;
    return closes;
  };
  // The first matching bit decides, so the special classes come before kClosesP. "li" has both kLi
  // and kClosesP: tested the other way round, it would end a paragraph but leave the item before
  // it open.
  if (startClass & kLi) return set(kForLi, 2);
  if (startClass & kDefinition) return set(kForDefinition, 2);
  if (startClass & kHeading) return set(kForHeading, 2);
  if (startClass & kTable) return set(kForTable, 2);
  if (startClass & kCell) return set(kForCell, 1);
  if (startClass & kRow) return set(kForRow, 1);
  if (startClass & kTableSection) return set(kForTableSection, 1);
  if (startClass & kOption) return set(kForOption, 1);
  if (startClass & kOptgroup) return set(kForOptgroup, 2);
  if (startClass & kBody) return set(kForBody, 1);
  if (startClass & kTitle) return set(kForTitle, 1);
  if (startClass & kA) return set(kForA, 1);
  if (startClass & kClosesP) return set(kForParagraphCloser, 1);
  return nullptr;
}

}  // namespace vorn::html
