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

// EscapeHTML and PercentEncode come from the platform layer, which the web
// gateway shares.
using vorn::platform::EscapeHTML;
using vorn::platform::PercentEncode;

// A text for the inside of a JavaScript string literal quoted with ' or ":
// backslashes and both quotes get a backslash, line ends become \n and \r,
// and "</" becomes "<\/" so the text can never close the script element.
std::string EscapeScript(std::string_view text);

}  // namespace vorn::html
