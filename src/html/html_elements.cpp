#include "html/html_elements.h"

#include <string>
#include <unordered_map>

namespace html_elements {
namespace {

struct Entry {
  const char* name;
  std::uint32_t bits;
};

constexpr std::uint32_t kListStops = kListScope;
constexpr Entry kEntries[] = {
    // Void elements.
    {"area", kVoid}, {"base", kVoid}, {"basefont", kVoid}, {"bgsound", kVoid}, {"br", kVoid}, {"col", kVoid},
    {"embed", kVoid}, {"frame", kVoid}, {"hr", kVoid | kClosesP}, {"img", kVoid}, {"input", kVoid},
    {"keygen", kVoid}, {"link", kVoid}, {"meta", kVoid}, {"param", kVoid}, {"source", kVoid}, {"track", kVoid},
    {"wbr", kVoid},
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
    {"template", kScope | kListStops | kTableScope | kRowScope | kCellScope | kNestedTableScope},
    {"applet", kScope | kListStops}, {"marquee", kScope | kListStops}, {"object", kScope | kListStops},
    {"button", kScope | kListStops},
    {"body", kBody | kListStops}, {"head", kHead}, {"title", kTitle}, {"a", kA},
    // Blocks that end a paragraph; some also bound a list item's search.
    {"ul", kClosesP | kListStops}, {"ol", kClosesP | kListStops}, {"menu", kClosesP | kListStops},
    {"dir", kClosesP | kListStops}, {"dl", kClosesP | kListStops}, {"blockquote", kClosesP | kListStops},
    {"section", kClosesP | kListStops}, {"article", kClosesP | kListStops}, {"aside", kClosesP | kListStops},
    {"nav", kClosesP | kListStops}, {"header", kClosesP | kListStops}, {"footer", kClosesP | kListStops},
    {"main", kClosesP | kListStops}, {"form", kClosesP | kListStops}, {"fieldset", kClosesP | kListStops},
    {"figure", kClosesP | kListStops}, {"details", kClosesP | kListStops},
    {"address", kClosesP}, {"center", kClosesP}, {"dialog", kClosesP}, {"div", kClosesP},
    {"figcaption", kClosesP}, {"hgroup", kClosesP}, {"pre", kClosesP}, {"listing", kClosesP}, {"xmp", kClosesP},
    {"plaintext", kClosesP},
    {"h1", kClosesP | kHeading}, {"h2", kClosesP | kHeading}, {"h3", kClosesP | kHeading},
    {"h4", kClosesP | kHeading}, {"h5", kClosesP | kHeading}, {"h6", kClosesP | kHeading},
};
constexpr std::size_t kLongestName = 10;

const std::unordered_map<std::string_view, std::uint32_t>& Table() {
  static const std::unordered_map<std::string_view, std::uint32_t> table = [] {
    std::unordered_map<std::string_view, std::uint32_t> map;
    for (const Entry& entry : kEntries) map.emplace(entry.name, entry.bits);
    return map;
  }();
  return table;
}

constexpr ImpliedClose kCloseP = {kP, kScope, false};
constexpr ImpliedClose kForLi[] = {{kLi, kListScope, false}, kCloseP};
constexpr ImpliedClose kForDefinition[] = {{kDefinition, kListScope, false}, kCloseP};
constexpr ImpliedClose kForHeading[] = {kCloseP, {kHeading, 0, true}};
constexpr ImpliedClose kForTable[] = {kCloseP, {kTable, kNestedTableScope, false}};
constexpr ImpliedClose kForCell[] = {{kCell, kCellScope, false}};
constexpr ImpliedClose kForRow[] = {{kRow, kRowScope, false}};
constexpr ImpliedClose kForTableSection[] = {{kTableSection, kTableScope, false}};
constexpr ImpliedClose kForOption[] = {{kOption, 0, true}};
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
  const auto& table = Table();
  const auto found = table.find(std::string_view(lower, name.size()));
  return found != table.end() ? found->second : 0;
}

const ImpliedClose* ClosedBy(std::uint32_t startClass, int& count) {
  count = 0;
  const auto set = [&count](const ImpliedClose* closes, int n) {
    count = n;
    return closes;
  };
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

}  // namespace html_elements
