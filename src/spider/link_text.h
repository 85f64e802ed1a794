#pragma once
// A link's value as a browser reads it: character references decoded
// ("a.html?x=1&amp;y=2" is "a.html?x=1&y=2"), then blanks and control
// bytes around it dropped and tabs and line breaks inside it removed.
#include <string>
#include <string_view>

namespace vorn::spider {

std::string CleanLinkValue(std::string_view raw);

}  // namespace vorn::spider
