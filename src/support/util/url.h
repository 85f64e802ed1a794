#pragma once
// URLs split into their parts, resolved against a base and written back.
// The spider parses every link it follows with this class.
//
// The path is held with its %-escapes decoded; query, parameters and
// fragment are held as written. An absolute path ("/...") never holds "."
// or ".." segments: they are resolved after decoding, and ".." at the root
// stays at the root, so neither "/../" nor "%2E%2E" can climb above it.
//
// An object is used by one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>

class VornURL {
 public:
  // Every part empty, port 80.
  VornURL() = default;
  // Parses the text (see Parse; a failed parse keeps what was read).
  explicit VornURL(std::string_view text) { Parse(text); }

  // Splits the text into its parts, after emptying them (port 80):
  //   [scheme ":"] ["//" [user [":" password] "@"] server [":" port]] path
  //   [";" parameters] ["?" query] ["#" fragment]
  // The scheme is the text before the first ":" when that is at least one
  // character of letters, digits, "+", "-" and "." (kept lowercase). The
  // server part runs to the next "/" or "?". An empty path after a scheme
  // becomes "/". Non-zero on success; 0 when the port is not a number from
  // 1 to 65535, in which case the parts read before it stay set.
  int Parse(std::string_view text);
  // Parses the text; when that fails or gives no absolute path, parses
  // "http://" + text instead. Non-zero when the result has an absolute path.
  int ParseAbsolute(std::string_view text);
  // Resolves this URL against `base` when this one has no scheme: takes the
  // base's scheme, and its server and port when this URL names no server;
  // an empty path takes the base's path (then its parameters and query,
  // each only while this URL's own are empty); a relative path is put
  // after the base's folder and its dot segments resolved. User name,
  // password and fragment never come from the base.
  void MakeAbsolute(const VornURL& base);

  // scheme ":" (when there is one), "//" + server with port (when there is
  // a server), then the object. Fragment, user name and password are left out.
  std::string GetURL() const;
  // The path, then ";" + parameters and "?" + query when present.
  std::string GetObjectA() const;
  // The server name alone for port 80, else "name:port".
  std::string GetServerNameWithPort() const;

  const std::string& GetScheme() const { return m_scheme; }
  const std::string& GetServerName() const { return m_serverName; }
  const std::string& GetPath() const { return m_path; }
  const std::string& GetParameters() const { return m_parameters; }
  const std::string& GetQuery() const { return m_query; }
  const std::string& GetFragment() const { return m_fragment; }
  uint16_t GetPort() const { return m_port; }
  const std::string& GetUsername() const { return m_username; }
  void SetUsername(std::string_view name) { m_username = name; }
  const std::string& GetPassword() const { return m_password; }
  void SetPassword(std::string_view password) { m_password = password; }
  // Non-zero when the path begins with "/".
  int IsAbsolute() const { return !m_path.empty() && m_path[0] == '/' ? 1 : 0; }

  // Decodes the %-escapes of a path in place: "%" and two hexadecimal
  // digits of a value from 1 to 255 become that byte; any other "%" stays;
  // decoding goes on after each replacement (no byte is decoded twice).
  // Then, when the path is absolute, resolves its dot segments (see above).
  static void CleanPath(std::string& path);

 private:
  std::string m_scheme;
  std::string m_serverName;
  std::string m_path;
  std::string m_query;
  std::string m_parameters;
  std::string m_fragment;
  uint16_t m_port = 80;
  std::string m_username;
  std::string m_password;
};

// A file:// URL of an absolute local path, with every byte outside the
// unreserved characters and "/" percent-encoded, and "#fragment" when
// given: what a desktop program hands the user's browser (xdg-open) to
// show an installed page.
std::string LocalFileUrl(std::string_view absolutePath, std::string_view fragment = {});
