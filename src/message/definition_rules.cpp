/*
 * Decides whether a project definition can be taken, through checks that share no state and leave
 * the definition unchanged. BrokenDefinitionRule covers the name, the Starting URL and the
 * numbers; BrokenTextRule covers the login, the patterns and the search fields. Neither calls the
 * other, so a full check needs both. Each returns at the first broken rule, so the order of the
 * tests decides which code the caller sees.
 */
#include "message/definition_rules.h"

#include <algorithm>
#include <string>

#include "message/warning_text.h"
#include "support/util/url.h"

namespace vorn::message {

namespace {

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  return lower;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
    return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t + ('a' - 'A')) : t);
  });
}

// host[:port] of an http URL: a name of letters, digits, "-" and "." or an
// IPv6 address in brackets, and a port of 1-65535 when one is given.
bool IsHostAndPort(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    // A closing bracket at index 1 means "[]", an address with nothing in it.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view address = host.substr(1, close - 1);
    if (address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
      // A colon promises a port, so "[::1]:" is refused here; further down an empty port means
      // that none was given.
      if (port.empty()) return false;
    }
  } else {
    // The first colon ends the name. In "host:80:90" the port becomes "80:90", which the digit
    // test then refuses.
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    if (!std::all_of(host.begin(), host.end(), [](char c) { return IsAsciiLetterOrDigit(c) || c == '-' || c == '.'; }))
      return false;
  }
  if (port.empty()) return true;
  // At most five digits reach std::stoi, so it cannot overflow or throw: "99999" converts and then
  // fails the range, while "000080" is refused for its length.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const int number = std::stoi(std::string(port));
  return number >= 1 && number <= 65535;
}

}  // namespace

bool IsNewProjectName(std::string_view name) {
  if (name.empty() || name.size() > kMaxProjectNameLength) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte above 127 is negative, so it is compared as unsigned.
    return IsAsciiLetterOrDigit(c) || static_cast<unsigned char>(c) > 127 ||
           kProjectNameMarks.find(c) != std::string_view::npos;
  });
}

bool IsCrawlableStartUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!StartsWithIgnoringCase(url, kScheme)) return false;
  const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
  if (!plain) return false;
  const std::string_view rest = url.substr(kScheme.size());
  // Without a path, query or fragment the search gives npos, and the minimum makes the whole rest
  // the authority. For "h:80/docs" pathStart is 4 and the authority is "h:80".
  const size_t pathStart = std::min(rest.size(), rest.find_first_of("/?#"));
  if (!IsHostAndPort(rest.substr(0, pathStart))) return false;
  // A quote or a bracket past the host is a typing slip ("http://h/docs/""),
  // never needed in an address (%22, %5B, %5D).
  if (rest.find_first_of("\"[]", pathStart) != std::string_view::npos) return false;
  // And the spider reads it as the same server.
  VornURL parsed;
  return parsed.ParseAbsolute(url) != 0 && parsed.GetScheme() == "http" && !parsed.GetServerName().empty();
}

bool IsKeepableText(std::string_view text) {
  // The explicit length of 4 keeps the NUL and the "]" in the set; a plain literal would end at
  // the NUL.
  if (text.find_first_of(std::string_view("\r\n\0]", 4)) != std::string_view::npos) return false;
  constexpr std::string_view kEdges = " \t\"";
  return text.empty() || (kEdges.find(text.front()) == std::string_view::npos &&
                          kEdges.find(text.back()) == std::string_view::npos);
}

int32_t BrokenTextRule(const CDBDefinitionType& definition, std::string* detail) {
  const auto broken = [detail](int32_t code, std::string why) {
    if (detail != nullptr) *detail = std::move(why);
    return code;
  };
  // At most 64 bytes of a text are quoted, which bounds the length of the detail.
  const auto shown = [](std::string_view text) { return "\"" + std::string(text.substr(0, 64)) + "\""; };
  const ProjectDefinition& v = definition.Values();
  for (const std::string* text : {&v.user, &v.password, &v.exclude, &v.include}) {
    if (!IsKeepableText(*text)) {
      // The password is never written to the log.
      return broken(WRNG_LOGIN_OR_PATTERN, text == &v.password ? "the password" : shown(*text));
    }
  }
  if (definition.GetFieldCount() > kMaxSearchFields) {
    return broken(WRNG_SEARCH_FIELDS, "more than " + std::to_string(kMaxSearchFields) + " search fields");
  }
  // Starts with the server's own field names in lower case, and each accepted name joins them. A
  // field "References" is therefore refused at once, and "Title" followed by "TITLE" at the
  // second.
  std::vector<std::string> names = {"all fields", "references", "resultlisttitle"};
  for (const CDBDefinitionType::Field& field : definition.Fields()) {
    if (field.name.empty()) return broken(WRNG_SEARCH_FIELDS, "a search field without a name");
    if (!IsKeepableText(field.name)) return broken(WRNG_SEARCH_FIELDS, "the field name " + shown(field.name));
    if (!IsKeepableText(field.tagPath)) return broken(WRNG_SEARCH_FIELDS, "the tag path " + shown(field.tagPath));
    std::string lower = Lower(field.name);
    if (std::find(names.begin(), names.end(), lower) != names.end()) {
      return broken(WRNG_SEARCH_FIELDS, "the field name " + shown(field.name) + " is taken");
    }
    names.push_back(std::move(lower));
  }
  return -1;
}

int32_t BrokenDefinitionRule(const ProjectDefinition& values, bool newProject) {
  if (newProject && !IsNewProjectName(values.name)) return WRNG_PROJECT_NAME;
  if (!IsCrawlableStartUrl(values.rootUrl)) return WRNG_START_URL;
  if (!InRange(kRetriesRule, values.*kRetriesRule.value)) return WRNG_NO_ATTEMPTS;
  // Each rule carries a pointer to its member, so one loop can test five different numbers.
  for (const NumberRule& rule : {kDepthRule, kDiskLeftRule, kMegabytesRule, kMinutesRule, kFilesRule}) {
    if (!InRange(rule, values.*rule.value)) return WRNG_NUMBER_RANGE;
  }
  return -1;
}

}  // namespace vorn::message
