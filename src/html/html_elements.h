#pragma once
// What HTML itself says about closing elements, whatever a document type's
// options add: elements that never hold anything (void elements), elements
// whose end tag may be left out, and the open elements that a start tag
// closes by implication ("<p>" ends an open paragraph, "<li>" the list item
// before it, "<td>" the cell before it). Valid HTML leaves these ends out,
// so a parser that does not close them keeps a path that grows with the
// document.
//
// Names are compared ignoring ASCII case.
#include <string_view>

namespace html_elements {

// br, img, hr, meta, link, input and the other elements without contents.
bool IsVoid(std::string_view name);
// p, li, dt, dd, td, th, tr, thead, tbody, tfoot, option, optgroup, ...:
// their end is implied by what follows, or by the end of their parent.
bool HasOptionalEnd(std::string_view name);

// One closing that a start tag implies: the nearest open element named in
// `targets` is closed (with everything opened inside it), unless an element
// named in `stops` is met first, looking from the innermost element out.
// With currentOnly, only the innermost element is looked at.
struct ImpliedClose {
  const std::string_view* targets;
  const std::string_view* stops;  // null-terminated by an empty name
  bool currentOnly;
};

// The closings the start tag `name` implies, in the order they apply;
// `count` receives how many (at most 2).
const ImpliedClose* ClosedBy(std::string_view name, int& count);

// Case-blind comparison of a name with an entry of the lists above.
bool SameName(std::string_view a, std::string_view b);
// The name is one of the list's (ended by an empty name).
bool InList(const std::string_view* list, std::string_view name);

}  // namespace html_elements
