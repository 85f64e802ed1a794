#pragma once
// Byte-text helpers of the spider: "%XX" escapes (upper-case hexadecimal),
// for request lines and for local file names that read back as URL paths,
// and the ASCII case-blind prefix test of HTTP and robots.txt field names.
#include <cctype>
#include <string>
#include <string_view>

namespace vorn::spider {

inline void AppendPercentEscape(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The text with every byte for which `mustEscape` holds written as "%XX".
template <typename Predicate>
std::string PercentEscape(std::string_view text, Predicate mustEscape) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (mustEscape(byte)) {
      AppendPercentEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

// Whether `text` begins with `prefix`, ASCII letters compared without case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace vorn::spider
