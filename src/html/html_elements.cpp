#include "html/html_elements.h"

namespace html_elements {
namespace {

// Every list ends with an empty name.
constexpr std::string_view kVoid[] = {"area",   "base",  "basefont", "bgsound", "br",    "col",
                                      "embed",  "frame", "hr",       "img",     "input", "keygen",
                                      "link",   "meta",  "param",    "source",  "track", "wbr", ""};
constexpr std::string_view kOptionalEnd[] = {"p",     "li",    "dt",       "dd",    "td",    "th",
                                             "tr",    "thead", "tbody",    "tfoot", "option", "optgroup",
                                             "colgroup", "caption", "rb", "rt",    "rtc",   "rp", ""};

// Start tags that end an open paragraph.
constexpr std::string_view kClosesParagraph[] = {
    "address", "article", "aside",  "blockquote", "center", "details", "dialog", "dir",    "div",
    "dl",      "fieldset", "figcaption", "figure", "footer", "form",   "h1",     "h2",     "h3",
    "h4",      "h5",      "h6",     "header",     "hgroup", "hr",      "li",     "dd",     "dt",
    "main",    "menu",    "nav",    "ol",         "p",      "pre",     "section", "table", "ul",
    "listing", "xmp",     "plaintext", ""};
constexpr std::string_view kHeadings[] = {"h1", "h2", "h3", "h4", "h5", "h6", ""};

// Where the search for an element to close gives up: elements that open a
// scope of their own (a paragraph inside a table cell is not ended by a
// block outside it).
constexpr std::string_view kScope[] = {"applet", "caption", "html",   "table",  "td",
                                       "th",     "marquee", "object", "template", "button", ""};
constexpr std::string_view kListScope[] = {
    "ul",     "ol",      "menu",   "dir",     "dl",     "table",   "td",     "th",      "caption",
    "html",   "body",    "blockquote", "section", "article", "aside", "nav",  "header",  "footer",
    "main",   "form",    "fieldset", "figure", "details", "button", "object", "template", "applet",
    "marquee", ""};
constexpr std::string_view kTableScope[] = {"html", "table", "template", ""};
constexpr std::string_view kRowScope[] = {"html", "table", "template", "thead", "tbody", "tfoot", ""};
constexpr std::string_view kCellScope[] = {"html", "table", "template", "tr", ""};
constexpr std::string_view kNestedTableScope[] = {"html", "template", "td", "th", "caption", ""};
constexpr std::string_view kHeadScope[] = {"html", ""};
constexpr std::string_view kNoStops[] = {""};

constexpr std::string_view kP[] = {"p", ""};
constexpr std::string_view kLi[] = {"li", ""};
constexpr std::string_view kDefinition[] = {"dd", "dt", ""};
constexpr std::string_view kCell[] = {"td", "th", ""};
constexpr std::string_view kRow[] = {"tr", ""};
constexpr std::string_view kTableSection[] = {"thead", "tbody", "tfoot", ""};
constexpr std::string_view kTable[] = {"table", ""};
constexpr std::string_view kOption[] = {"option", ""};
constexpr std::string_view kOptgroup[] = {"optgroup", ""};
constexpr std::string_view kHead[] = {"head", ""};
constexpr std::string_view kTitle[] = {"title", ""};
constexpr std::string_view kA[] = {"a", ""};

constexpr ImpliedClose kCloseP = {kP, kScope, false};
constexpr ImpliedClose kCloseHeading = {kHeadings, kNoStops, true};

constexpr ImpliedClose kForLi[] = {{kLi, kListScope, false}, kCloseP};
constexpr ImpliedClose kForDefinition[] = {{kDefinition, kListScope, false}, kCloseP};
constexpr ImpliedClose kForHeading[] = {kCloseP, kCloseHeading};
constexpr ImpliedClose kForTable[] = {kCloseP, {kTable, kNestedTableScope, false}};
constexpr ImpliedClose kForCell[] = {{kCell, kCellScope, false}};
constexpr ImpliedClose kForRow[] = {{kRow, kRowScope, false}};
constexpr ImpliedClose kForTableSection[] = {{kTableSection, kTableScope, false}};
constexpr ImpliedClose kForOption[] = {{kOption, kNoStops, true}};
constexpr ImpliedClose kForOptgroup[] = {{kOption, kNoStops, true}, {kOptgroup, kNoStops, true}};
constexpr ImpliedClose kForBody[] = {{kHead, kHeadScope, false}};
// A title holds text only: a second one ends the first.
constexpr ImpliedClose kForTitle[] = {{kTitle, kHeadScope, false}};
// Links do not nest: a new one ends the open one.
constexpr ImpliedClose kForA[] = {{kA, kScope, false}};
constexpr ImpliedClose kForParagraphCloser[] = {kCloseP};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool InList(const std::string_view* list, std::string_view name) {
  for (; !list->empty(); ++list)
    if (SameName(*list, name)) return true;
  return false;
}

bool IsVoid(std::string_view name) { return InList(kVoid, name); }

bool HasOptionalEnd(std::string_view name) { return InList(kOptionalEnd, name); }

const ImpliedClose* ClosedBy(std::string_view name, int& count) {
  count = 0;
  if (name.empty() || name.size() > 10) return nullptr;
  const auto is = [name](std::string_view n) { return SameName(name, n); };
  const ImpliedClose* found = nullptr;
  if (is("li")) {
    found = kForLi, count = 2;
  } else if (is("dd") || is("dt")) {
    found = kForDefinition, count = 2;
  } else if (InList(kHeadings, name)) {
    found = kForHeading, count = 2;
  } else if (is("table")) {
    found = kForTable, count = 2;
  } else if (is("td") || is("th")) {
    found = kForCell, count = 1;
  } else if (is("tr")) {
    found = kForRow, count = 1;
  } else if (InList(kTableSection, name)) {
    found = kForTableSection, count = 1;
  } else if (is("option")) {
    found = kForOption, count = 1;
  } else if (is("optgroup")) {
    found = kForOptgroup, count = 2;
  } else if (is("body")) {
    found = kForBody, count = 1;
  } else if (is("title")) {
    found = kForTitle, count = 1;
  } else if (is("a")) {
    found = kForA, count = 1;
  } else if (InList(kClosesParagraph, name)) {
    found = kForParagraphCloser, count = 1;
  }
  return found;
}

}  // namespace html_elements
