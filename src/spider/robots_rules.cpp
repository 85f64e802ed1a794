#include "spider/robots_rules.h"

#include <cctype>
#include <optional>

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

// The text after the colon when the line is the field `name` (any case):
// the name, blanks or tabs, then ":". A longer word ("User-agents:") is
// another field.
std::optional<std::string_view> FieldRest(std::string_view line, std::string_view name) {
  if (!StartsWithNoCase(line, name)) return std::nullopt;
  size_t at = name.size();
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size() || line[at] != ':') return std::nullopt;
  return line.substr(at + 1);
}

bool IsTokenChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Whether a lower-cased agent value names this spider.
bool NamesAgent(const std::string& value, const RobotsAgent& agent) {
  if (value == "*") return true;
  if (!agent.name.empty() && value.find(agent.name) != std::string::npos) return true;
  // The product token as the convention's readers take it: the value's
  // first word of letters, "_" and "-", whatever version follows it.
  return !agent.token.empty() && value.starts_with(agent.token) &&
         (value.size() == agent.token.size() || !IsTokenChar(value[agent.token.size()]));
}

}  // namespace

RobotsAgent RobotsAgentOf(std::string_view userAgent) {
  RobotsAgent agent;
  for (const char c : userAgent) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    agent.name += lower;
    if (IsTokenChar(c)) agent.token += lower;
  }
  return agent;
}

std::vector<std::string> ParseRobotsTxt(std::string_view text, const RobotsAgent& agent) {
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
    if (const auto agentValue = FieldRest(line, "user-agent")) {
      // Agent lines in a row name the agents of one group; one after a
      // rule begins the next group, which ends the reading once this
      // spider's group was read.
      if (!agentRun) {
        if (found) break;
        ours = false;
      }
      agentRun = true;
      std::string value = FieldValue(*agentValue);
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (NamesAgent(value, agent)) ours = true;
      continue;
    }
    agentRun = false;
    if (!ours) continue;
    found = true;
    if (const auto path = FieldRest(line, "disallow")) {
      std::string value = FieldValue(*path);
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
