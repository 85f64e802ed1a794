#pragma once
// Small text helpers of the HTML handler.
#include <string>
#include <string_view>

#include "platform/web_text.h"

namespace vorn::html {

// Fills an anchor format from the project files ("<A NAME=\"HLN%d\"/>")
// with one number. The format is text from a file, never a printf format:
// the first integer conversion ("%d", "%i" or "%u", with an optional "0"
// flag and width) takes the number, "%%" gives "%", and every other "%"
// stays as written. A format without a conversion comes back unchanged.
std::string FormatAnchor(std::string_view format, int number);
void AppendAnchor(std::string& out, std::string_view format, int number);

// The anchor of a hit inside a link. An "A" element cannot stand inside
// another: a browser ends the link where the second begins, and the rest of
// the link's text is no link any more. So a format that is one "A" element
// naming its anchor (NAME, else ID), such as "<A NAME=\"HLN%d\"/>" (an end
// tag "</A>" after it is allowed), becomes a SPAN with that name as its ID
// around the marked run: "<SPAN ID=\"HLN%d\">" before the highlight start,
// "</SPAN>" after the highlight end (lower case when the format writes
// "a"). "#HLN<n>" reaches it as it reaches the A element, and shows the
// run itself, even where a line breaks right before the run. Any other
// format stays as it is, with nothing after the run.
struct LinkAnchor {
  std::string open;   // a format with one number, as FormatAnchor fills
  std::string close;
};
LinkAnchor LinkAnchorFormat(std::string_view format);

// EscapeHTML and PercentEncode come from the platform layer, which the web
// gateway shares.
using vorn::platform::EscapeHTML;
using vorn::platform::PercentEncode;

// A text for the inside of a JavaScript string literal quoted with ' or ":
// backslashes and both quotes get a backslash, line ends become \n and \r,
// and "</" becomes "<\/" so the text can never close the script element.
std::string EscapeScript(std::string_view text);

}  // namespace vorn::html
