#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

namespace vorn::platform {

std::string ErrorText(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(error_number);
  return text;
}

std::string LastErrorText() { return ErrorText(errno); }

}  // namespace vorn::platform
