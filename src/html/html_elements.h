#pragma once
// What HTML itself says about closing elements, whatever a document type's
// options add: elements that never hold anything (void elements), elements
// whose end tag may be left out, and the open elements that a start tag
// closes by implication ("<p>" ends an open paragraph, "<li>" the list item
// before it, "<td>" the cell before it). Valid HTML leaves these ends out,
// so a parser that does not close them keeps a path that grows with the
// document.
//
// Each name has a class: a set of the bits below, looked up once per
// element (ignoring ASCII case), so that walking the open elements is bit
// tests, not name comparisons.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::html {

enum Class : std::uint32_t {
  kVoid = 1u << 0,         // br, img, hr, meta, link, input, ...
  kOptionalEnd = 1u << 1,  // p, li, dt, dd, td, th, tr, thead, option, ...
  kScope = 1u << 2,        // where looking for a paragraph to end gives up
  kListScope = 1u << 3,    // ... for a list item
  kTableScope = 1u << 4,   // ... for a table section
  kRowScope = 1u << 5,     // ... for a row
  kCellScope = 1u << 6,    // ... for a cell
  kNestedTableScope = 1u << 7,
  kHeadScope = 1u << 8,
  kClosesP = 1u << 9,  // start tags that end an open paragraph
  kP = 1u << 10,
  kLi = 1u << 11,
  kDefinition = 1u << 12,  // dd, dt
  kCell = 1u << 13,        // td, th
  kRow = 1u << 14,
  kTableSection = 1u << 15,  // thead, tbody, tfoot
  kTable = 1u << 16,
  kOption = 1u << 17,
  kOptgroup = 1u << 18,
  kHead = 1u << 19,
  kTitle = 1u << 20,
  kA = 1u << 21,
  kHeading = 1u << 22,  // h1 - h6
  kBody = 1u << 23,
  // Elements whose content is not markup (no tag, comment or other element
  // starts in it) up to their own end tag: script, style, iframe, noembed,
  // xmp, plaintext (to the document's end), title and textarea. (The text
  // of "noframes" is kept from the index by its tag path, in the case the
  // options say.)
  kRawText = 1u << 24,
  // Of those, the ones whose content the page shows as text: title,
  // textarea, xmp, plaintext.
  kLiteralText = 1u << 25,
  // Elements that flow within a line of text (b, i, span, a, code, sub,
  // ...): text on both sides of their tags stays one word where no blank
  // separates it.
  kInline = 1u << 26,
  // A template's content is no text of the page: browsers keep it for
  // scripts and show none of it.
  kTemplate = 1u << 27,
  // The roots of foreign content (svg, math): a "title" inside them is the
  // drawing's or formula's, no title of the page and no text it shows.
  kForeign = 1u << 28,
};

// The class of a name; 0 for names HTML says nothing about.
std::uint32_t ClassOf(std::string_view name);

// The names of the elements of a class (any of its bits), in lower case.
std::vector<std::string_view> NamesOf(std::uint32_t bits);

// The lower-case name of a raw-text element (class kRawText), with static
// storage: the name its end tag is looked for by. Empty for other names.
std::string_view RawTextName(std::string_view name);
// The raw-text elements, by their lower-case names.
const std::string_view* RawTextNames(std::size_t& count);

// One closing that a start tag implies: the nearest open element of a
// class in `targets` is closed (with everything opened inside it), unless
// an element of a class in `stops` is met first, looking from the innermost
// element out. With currentOnly, only the innermost element is looked at.
struct ImpliedClose {
  std::uint32_t targets;
  std::uint32_t stops;
  bool currentOnly;
};

// The closings a start tag of this class implies, in the order they apply;
// `count` receives how many (at most 2).
const ImpliedClose* ClosedBy(std::uint32_t startClass, int& count);

}  // namespace vorn::html
