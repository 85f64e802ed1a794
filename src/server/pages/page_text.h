#pragma once
// Making texts safe for the places the answer pages put them: HTML text
// and attribute values, JavaScript string literals, and URL query values.
#include <string>
#include <string_view>

namespace vorn::tarvind {

// & < > " and ' as entities: for element text and quoted attribute values.
std::string EscapeForHTML(std::string_view text);

// A text for the inside of a JavaScript string literal quoted with ' or ":
// backslashes and both quotes get a backslash, line ends become \n and \r,
// and "</" becomes "<\/" so the text can never close the script element.
std::string EscapeForScript(std::string_view text);

// Text for HTML inside a JavaScript string: EscapeForScript(EscapeForHTML).
std::string EscapeForScriptHTML(std::string_view text);

// A URL query value: every byte but letters, digits and "-_.~" as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace vorn::tarvind
