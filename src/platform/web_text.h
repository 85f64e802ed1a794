#pragma once
// Making text safe for web pages and links. It lives at the bottom layer
// because the web gateway, which links nothing of the system but the small
// settings library, and the pages the server and the HTML handler write both
// need the same escaping.
#include <string>
#include <string_view>

namespace vorn::platform {

// The text made safe inside a double- or single-quoted HTML attribute value
// or element text: & < > " ' become entities.
std::string EscapeHTML(std::string_view text);

// A URL query value or path segment: every byte but letters, digits and
// "-_.~" as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace vorn::platform
