#include "support/util/url.h"

#include <vector>

namespace {

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsSchemeChar(char c) { return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits off everything after the first `mark` (the mark itself dropped).
std::string CutAfter(std::string_view& text, char mark) {
  const size_t at = text.find(mark);
  if (at == std::string_view::npos) return {};
  std::string tail(text.substr(at + 1));
  text = text.substr(0, at);
  return tail;
}

// A port is 1 to 65535 written in decimal digits, nothing else.
bool ReadPort(std::string_view text, uint16_t& port) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

std::vector<std::string_view> SplitSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

bool HasDotSegment(std::string_view path) {
  for (std::string_view s : SplitSegments(path))
    if (s == "." || s == "..") return true;
  return false;
}

// Writes the path as "/" + segment for each kept segment: empty and "."
// segments are skipped, ".." drops the last kept one. The result always
// starts at the root, so a ".." with nothing left to drop is dropped too:
// it must never lead above the root. A path whose last segment was empty,
// "." or ".." keeps its trailing "/".
std::string NormalisePath(std::string_view path) {
  std::vector<std::string_view> kept;
  bool endsAsFolder = false;
  for (std::string_view s : SplitSegments(path)) {
    endsAsFolder = s.empty() || s == "." || s == "..";
    if (s == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!endsAsFolder) {
      kept.push_back(s);
    }
  }
  std::string out;
  for (std::string_view s : kept) {
    out += '/';
    out += s;
  }
  if (endsAsFolder || out.empty()) out += '/';
  return out;
}

}  // namespace

void VornURL::CleanPath(std::string& path) {
  if (path.find('%') != std::string::npos) {
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '%' && i + 2 < path.size()) {
        const int hi = HexValue(path[i + 1]), lo = HexValue(path[i + 2]);
        // %00 stays as written: a NUL in a path would cut it short later.
        if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
          decoded += static_cast<char>(hi * 16 + lo);
          i += 2;
          continue;
        }
      }
      decoded += path[i];
    }
    path = std::move(decoded);
  }
  // Dot segments are resolved after decoding, so that "%2E%2E" is a ".."
  // like any other; paths without them are left exactly as written.
  if (!path.empty() && path[0] == '/' && HasDotSegment(path)) path = NormalisePath(path);
}

int VornURL::Parse(std::string_view text) {
  *this = VornURL();

  m_fragment = CutAfter(text, '#');

  const size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    bool isScheme = true;
    for (size_t i = 0; i < colon && isScheme; ++i) isScheme = IsSchemeChar(text[i]);
    if (isScheme) {
      m_scheme.reserve(colon);
      for (size_t i = 0; i < colon; ++i) m_scheme += ToLowerAscii(text[i]);
      text.remove_prefix(colon + 1);
    }
  }

  if (text.substr(0, 2) == "//") {
    // The server part ends where the path or the query begins.
    const size_t end = text.find_first_of("/?", 2);
    std::string_view netloc = text.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);

    // The last "@" splits: a server name never holds one.
    const size_t at = netloc.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view user = netloc.substr(0, at);
      const size_t split = user.find(':');
      m_username = user.substr(0, split);
      if (split != std::string_view::npos) m_password = user.substr(split + 1);
      netloc.remove_prefix(at + 1);
    }
    // The colons of a bracketed IPv6 address are not a port.
    const size_t bracket = netloc.starts_with('[') ? netloc.find(']') : 0;
    const size_t portColon = netloc.find(':', bracket == std::string_view::npos ? netloc.size() : bracket);
    m_serverName = netloc.substr(0, portColon);
    if (portColon != std::string_view::npos && !ReadPort(netloc.substr(portColon + 1), m_port)) return 0;
  }

  m_query = CutAfter(text, '?');
  m_parameters = CutAfter(text, ';');
  m_path = text;
  if (m_path.empty() && !m_scheme.empty()) m_path = "/";
  CleanPath(m_path);
  return 1;
}

int VornURL::ParseAbsolute(std::string_view text) {
  if (Parse(text) != 0 && IsAbsolute() != 0) return 1;
  std::string withScheme = "http://";
  withScheme += text;
  Parse(withScheme);
  return IsAbsolute();
}

void VornURL::MakeAbsolute(const VornURL& base) {
  if (!m_scheme.empty()) return;
  m_scheme = base.m_scheme;
  if (!m_serverName.empty()) {
    // "//server/path": only the scheme comes from the base.
    if (m_path.empty()) m_path = "/";
    return;
  }
  m_serverName = base.m_serverName;
  m_port = base.m_port;
  if (m_path.empty()) {
    m_path = base.m_path;
    if (m_parameters.empty()) {
      m_parameters = base.m_parameters;
      if (m_query.empty()) m_query = base.m_query;
    }
  }
  if (!m_path.empty() && m_path[0] == '/') {
    // Parse has cleaned it already; this keeps the promise for any path.
    if (HasDotSegment(m_path)) m_path = NormalisePath(m_path);
    return;
  }
  const size_t lastSlash = base.m_path.rfind('/');
  const std::string folder = lastSlash == std::string::npos ? "/" : base.m_path.substr(0, lastSlash + 1);
  m_path = NormalisePath(folder + m_path);
}

std::string VornURL::GetObjectA() const {
  std::string object = m_path;
  if (!m_parameters.empty()) object += ';' + m_parameters;
  if (!m_query.empty()) object += '?' + m_query;
  return object;
}

std::string VornURL::GetServerNameWithPort() const {
  if (m_port == 80) return m_serverName;
  return m_serverName + ':' + std::to_string(m_port);
}

std::string VornURL::GetURL() const {
  std::string url;
  if (!m_scheme.empty()) url = m_scheme + ':';
  if (!m_serverName.empty()) url += "//" + GetServerNameWithPort();
  url += GetObjectA();
  return url;
}

std::string LocalFileUrl(std::string_view absolutePath, std::string_view fragment) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  if (!fragment.empty()) {
    url += '#';
    url += fragment;
  }
  return url;
}
