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
  bool ours = false;      // the group read now is this spider's
  bool found = false;     // this spider's group has begun its rules
  bool agentRun = false;  // the last line that counts named an agent
  text = text.substr(0, kRobotsSizeCap);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Blank lines and comments neither end nor begin a group.
    if (line.empty() || line.front() == '#') continue;
    if (StartsWithNoCase(line, "user-agent:")) {
      // Agent lines in a row name the agents of one group; one after a
      // rule begins the next group, which ends the reading once this
      // spider's group was read.
      if (!agentRun) {
        if (found) break;
        ours = false;
      }
      agentRun = true;
      std::string value = FieldValue(line.substr(11));
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (value == "*" || (!value.empty() && value.find(agent) != std::string::npos)) ours = true;
      continue;
    }
    agentRun = false;
    if (!ours) continue;
    found = true;
    if (StartsWithNoCase(line, "disallow:")) {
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
