#pragma once
// Small text helpers of the HTML handler.
#include <string>
#include <string_view>

// Fills an anchor format from the project files ("<A NAME=\"HLN%d\"/>")
// with one number. The format is text from a file, never a printf format:
// the first integer conversion ("%d", "%i" or "%u", with an optional "0"
// flag and width) takes the number, "%%" gives "%", and every other "%"
// stays as written. A format without a conversion comes back unchanged.
std::string FormatAnchor(std::string_view format, int number);
void AppendAnchor(std::string& out, std::string_view format, int number);

// The text made safe inside a double- or single-quoted HTML attribute value
// or element text: & < > " ' become entities.
std::string EscapeHTML(std::string_view text);

// A text for the inside of a JavaScript string literal quoted with ' or ":
// backslashes and both quotes get a backslash, line ends become \n and \r,
// and "</" becomes "<\/" so the text can never close the script element.
std::string EscapeScript(std::string_view text);

// A URL query value or path segment: every byte but letters, digits and
// "-_.~" as %XX.
std::string PercentEncode(std::string_view text);
