#include "server/page_text.h"

#include "html/html_format.h"

namespace tarvind {

std::string EscapeForHTML(std::string_view text) { return EscapeHTML(text); }

std::string EscapeForScript(std::string_view text) {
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

std::string EscapeForScriptHTML(std::string_view text) { return EscapeForScript(EscapeForHTML(text)); }

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace tarvind
