#include "spider/robots_rules.h"

#include <cctype>

#include "spider/text_bytes.h"
#include "support/util/url.h"

namespace vorn::spider {
namespace {

std::string FieldValue(std::string_view rest) {
  rest = rest.substr(0, rest.find('#'));
  size_t begin = 0;
  size_t end = rest.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(rest[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(rest[end - 1]))) --end;
  return std::string(rest.substr(begin, end - begin));
}

}  // namespace

std::vector<std::string> ParseRobotsTxt(std::string_view text, const std::string& agent) {
  std::vector<std::string> rules;
  bool inGroup = false;
  text = text.substr(0, kRobotsSizeCap);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (StartsWithNoCase(line, "user-agent:")) {
      if (inGroup) break;
      std::string value = FieldValue(line.substr(11));
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inGroup = value == "*" || value.find(agent) != std::string::npos;
    } else if (inGroup && StartsWithNoCase(line, "disallow:")) {
      std::string value = FieldValue(line.substr(9));
      VornURL::CleanPath(value);
      if (!value.empty()) rules.push_back(std::move(value));
    }
  }
  return rules;
}

bool IsPathAllowed(const std::string& path, const std::vector<std::string>& rules) {
  for (const std::string& rule : rules) {
    if (path.compare(0, rule.size(), rule) == 0) return false;
  }
  return true;
}

}  // namespace vorn::spider
