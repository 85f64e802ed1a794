// Keeps the rule that only src/platform calls the system for files,
// sockets, starting programs and error texts: every source file elsewhere in
// src/ is scanned (comments and literals blanked out) for the calls that
// open, read, write, rename, remove or inspect files and folders, make and
// use sockets, start programs, or turn errno into text.
// GCC 12 at -O1 (the sanitizer build) warns inside its own <regex> about a
// moved std::function it cannot see initialised; the warning is not ours.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;

// Calls that may stay where they are, each with its reason. A line of the
// file that holds `text` is let through.
struct Allowed {
  const char* file;  // relative to src/
  const char* text;
  const char* reason;
};

constexpr Allowed kAllowed[] = {
    {"server/loop/reactor.cpp", "::close(m_", "the event loop's own epoll, eventfd and signalfd descriptors"},
    {"server/loop/reactor.cpp", "::read(m_", "wake-ups and signals read from the event loop's eventfd and signalfd"},
    {"server/loop/reactor.cpp", "::write(m_wake", "the wake-up of the event loop (eventfd)"},
    {"gateway/cgi_params.cpp", "::read(STDIN_FILENO",
     "the CGI interface: the request body on standard input (the gateway links no file layer)"},
};

// System calls on files, folders and sockets.
constexpr const char* kSystemCalls =
    "open|openat|creat|read|pread|pread64|readv|preadv|write|pwrite|pwrite64|writev|pwritev|close|lseek|"
    "fsync|fdatasync|ftruncate|truncate|rename|renameat|renameat2|unlink|unlinkat|remove|stat|lstat|fstat|"
    "fstatat|statvfs|fstatvfs|access|faccessat|mkdir|mkdirat|rmdir|opendir|fdopendir|readdir|closedir|"
    "scandir|realpath|mkstemp|mkstemps|mkdtemp|tmpfile|chmod|fchmod|chown|link|symlink|readlink|fopen|"
    "freopen|fdopen|socket|socketpair|connect|accept|accept4|bind|listen|send|sendto|sendmsg|recv|recvfrom|"
    "recvmsg|shutdown|setsockopt|getaddrinfo|flock|sendfile";
// The same calls written without "::" that cannot be anything else here
// (names like read, write or close are also members and locals).
constexpr const char* kDistinctCalls =
    "open|openat|creat|pread|pwrite|lseek|fsync|fdatasync|ftruncate|unlink|unlinkat|lstat|fstat|fstatat|"
    "statvfs|mkdir|rmdir|opendir|fdopendir|readdir|closedir|scandir|realpath|mkstemp|mkdtemp|tmpfile|fchmod|"
    "fopen|freopen|fdopen|socket|socketpair|accept4|sendto|recvfrom|setsockopt|getaddrinfo";
constexpr const char* kFileSystemLibrary =
    "exists|is_\\w+|create_director\\w*|create_symlink|create_hard_link|remove|remove_all|rename|copy\\w*|"
    "file_size|resize_file|directory_iterator|recursive_directory_iterator|status|symlink_status|"
    "last_write_time|permissions|canonical|weakly_canonical|space|temp_directory_path|read_symlink|"
    "hard_link_count|equivalent|current_path";

const std::vector<std::regex>& ForbiddenPatterns() {
  static const std::vector<std::regex> patterns = {
      std::regex(std::string("(^|[^\\w:])::(") + kSystemCalls + ")\\s*\\("),
      std::regex(std::string("(^|[^\\w:.>])(") + kDistinctCalls + ")\\s*\\("),
      std::regex("std::(fopen|freopen|rename|tmpfile)\\s*\\("),
      // Programs start through the platform; system error texts come from it.
      std::regex("(^|[^\\w.>])(::|std::)?(posix_spawnp?|strerror|strerror_r)\\s*\\("),
      std::regex("std::(basic_)?(i|o)?fstream\\b|std::(basic_)?filebuf\\b"),
      std::regex(std::string("(std::filesystem|\\bfs)::(") + kFileSystemLibrary + ")\\b"),
  };
  return patterns;
}

// The text with comments, string and character literals blanked out (lines
// and columns kept), so that a word in a comment or message never counts.
std::string CodeOnly(const std::string& text) {
  std::string code = text;
  enum class In { kCode, kLine, kBlock, kString, kChar } in = In::kCode;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (in) {
      case In::kCode:
        if (c == '/' && next == '/') in = In::kLine;
        else if (c == '/' && next == '*') in = In::kBlock;
        else if (c == '"') in = In::kString;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) in = In::kChar;
        continue;  // the opening character stays
      case In::kLine:
        if (c == '\n') {
          in = In::kCode;
          continue;
        }
        break;
      case In::kBlock:
        if (c == '*' && next == '/') {
          in = In::kCode;
          code[i + 1] = ' ';
          ++i;
        }
        break;
      case In::kString:
      case In::kChar:
        if (c == '\\') {
          code[i] = ' ';
          if (i + 1 < code.size() && text[i + 1] != '\n') code[++i] = ' ';
          continue;
        }
        if (c == (in == In::kString ? '"' : '\'') || c == '\n') {
          in = In::kCode;
          continue;
        }
        break;
    }
    if (c != '\n') code[i] = ' ';
  }
  return code;
}

bool IsAllowed(const std::string& file, const std::string& line) {
  for (const Allowed& allowed : kAllowed) {
    if (file == allowed.file && line.find(allowed.text) != std::string::npos) return true;
  }
  return false;
}

// "file:line: text" of every forbidden call in the code of one file.
std::vector<std::string> ForbiddenCalls(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  const std::string code = CodeOnly(text);
  size_t start = 0;
  for (int number = 1; start <= code.size(); ++number) {
    size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    const std::string line = code.substr(start, end - start);
    for (const std::regex& pattern : ForbiddenPatterns()) {
      if (std::regex_search(line, pattern) && !IsAllowed(file, line)) {
        found.push_back(file + ":" + std::to_string(number) + ": " + text.substr(start, end - start));
        break;
      }
    }
    start = end + 1;
  }
  return found;
}

TEST(DirectCalls, TheScanFindsEveryKindOfCall) {
  struct Case {
    const char* code;
    bool forbidden;
  };
  const Case cases[] = {
      {"int fd = ::open(path.c_str(), O_RDONLY);", true},
      {"if (rename(a, b) != 0)", false},  // too common a word unqualified
      {"::rename(a.c_str(), b.c_str());", true},
      {"const int s = socket(AF_INET, SOCK_STREAM, 0);", true},
      {"struct stat info; fstat(fd, &info);", true},
      {"std::ifstream in(path);", true},
      {"std::fopen(name, \"r\");", true},
      {"v.erase(std::remove(v.begin(), v.end(), x), v.end());", false},  // the algorithm
      {"namespace fs = std::filesystem; fs::create_directories(p);", true},
      {"std::filesystem::remove_all(folder);", true},
      {"std::filesystem::path(p).lexically_normal();", false},
      {"Files().Open(path, O_RDONLY);", false},
      {"file.open(path);", false},
      {"auto f = std::bind(&A::open, this);", false},
      {"// ::unlink(path) is not called here", false},
      {"Log(\"cannot ::open( the file\");", false},
      {"/* ::close(fd); */ int x = 0;", false},
      {"const char c = '\"'; ::close(fd);", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!ForbiddenCalls("x.cpp", c.code).empty(), c.forbidden) << c.code;
  }
  EXPECT_EQ(ForbiddenCalls("x.cpp", "int a;\n/* x\n */ ::unlink(p);\n"), std::vector<std::string>{"x.cpp:3:  */ ::unlink(p);"});
}

TEST(DirectCalls, NoFileOrSocketCallOutsideThePlatformLayer) {
  const fs::path src = fs::path(VORN_SOURCE_DIR) / "src";
  std::vector<std::string> found;
  int scanned = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string relative = entry.path().lexically_relative(src).generic_string();
    if (relative.rfind("platform/", 0) == 0 || !entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h" && extension != ".c") continue;
    std::string text;
    ASSERT_TRUE(vorn::platform::ReadFile(entry.path().string(), text)) << relative;
    ++scanned;
    for (std::string& call : ForbiddenCalls(relative, text)) found.push_back(std::move(call));
  }
  EXPECT_GT(scanned, 100);
  std::string report;
  for (const std::string& call : found) report += "\n  " + call;
  EXPECT_TRUE(found.empty()) << "File or socket calls outside src/platform (use platform/file_system.h or "
                                "platform/socket.h):"
                             << report;
}

}  // namespace
