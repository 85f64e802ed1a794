/*
 * Formats printf-style text, derives the program's short name, and opens and writes files for
 * appending through the platform layer.
 */
#include "support/runtime/runtime_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/program_path.h"
#include "platform/file_system.h"

namespace vorn::support {

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  char small[512];
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return std::string();
  // needed leaves out the closing zero: 511 characters fit in small, 512 take the second pass.
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::vector<char> big(static_cast<size_t>(needed) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<size_t>(needed));
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

std::string ProgramStem() {
  std::string name = vorn::platform::ProgramPath();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  // A leading dot is no extension: ".tool" stays whole, while "server.v2.exe" becomes "server.v2".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

int OpenForAppend(const std::string& path) {
  return vorn::platform::Files().Open(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
}

bool WriteAll(int fd, const std::string& text) { return vorn::platform::WriteAll(fd, text); }

}  // namespace vorn::support
