#pragma once
// Where the tests find the PostgreSQL manual, a real documentation set of
// about a thousand HTML pages.
#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorn_test {

// True when the folder holds the manual's pages (its index.html).
inline bool HasPgdocPages(const std::string& folder) {
  return !folder.empty() && std::filesystem::exists(folder + "/index.html");
}

// The manual's HTML folder: VORN_PGDOC_DIR when set, else the cache under
// build/pgdoc that scripts/fetch-pgdoc.sh fills (running the script when the
// cache is missing; it prints the folder on its last line). Empty, with why
// in reason, when there is none, so the caller can skip with the reason.
inline std::string FindPgdoc(std::string& reason) {
  if (const char* dir = std::getenv("VORN_PGDOC_DIR"); dir != nullptr && dir[0] != '\0') {
    if (HasPgdocPages(dir)) return dir;
    reason = std::string("VORN_PGDOC_DIR=") + dir + " holds no index.html";
    return std::string();
  }
  const std::string source = VORN_SOURCE_DIR;
  const std::string cached = source + "/build/pgdoc/usr/share/doc/postgresql-doc-15/html";
  if (HasPgdocPages(cached)) return cached;
  const std::string command = "bash '" + source + "/scripts/fetch-pgdoc.sh' 2>&1";
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  const std::size_t lastBreak = output.rfind('\n');
  const std::string last = output.substr(lastBreak == std::string::npos ? 0 : lastBreak + 1);
  if (HasPgdocPages(last)) return last;
  reason = "the PostgreSQL manual could not be fetched (scripts/fetch-pgdoc.sh: " + output + ")";
  return std::string();
}

}  // namespace vorn_test
