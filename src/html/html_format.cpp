#include "html/html_format.h"

#include <charconv>
#include <cstddef>

namespace vorn::html {

void AppendAnchor(std::string& out, std::string_view format, int number) {
  bool filled = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      ++i;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[0][width](d|i|u): anything else is copied as written.
    std::size_t j = i + 1;
    bool zero = false;
    if (j < format.size() && format[j] == '0') {
      zero = true;
      ++j;
    }
    int width = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100) {
      width = width * 10 + (format[j] - '0');
      ++j;
    }
    if (filled || j >= format.size() || (format[j] != 'd' && format[j] != 'i' && format[j] != 'u')) {
      out += c;
      ++i;
      continue;
    }
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    const int length = static_cast<int>(result.ptr - digits);
    const bool negative = number < 0;
    if (negative && zero) out += '-';
    for (int pad = length; pad < width; ++pad) out += zero ? '0' : ' ';
    out.append(negative && zero ? digits + 1 : digits, result.ptr);
    filled = true;
    i = j + 1;
  }
}

std::string FormatAnchor(std::string_view format, int number) {
  std::string out;
  out.reserve(format.size() + 8);
  AppendAnchor(out, format, number);
  return out;
}

std::string EscapeScript(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<':
        out += c;
        if (i + 1 < text.size() && text[i + 1] == '/') out += '\\';
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace vorn::html
