/*
 * Cleans a raw link value in two steps, decoding its character references in one pass and then
 * trimming and filtering the decoded copy, so that blanks which come out of a reference are
 * dropped too.
 */
#include "spider/link_text.h"

#include "support/text/html_entities.h"

namespace vorn::spider {
namespace {

// The longest entity name looked at; longer runs after "&" stay as written.
constexpr size_t kMaxEntityName = 32;

std::string DecodeReferences(std::string_view text) {
  static const CVornEntity entities;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const size_t end = text.find(';', i + 1);
      if (end != std::string_view::npos && end - i - 1 <= kMaxEntityName && end > i + 1) {
        const std::string decoded = entities.IsEntity(text.substr(i + 1, end - i - 1), true);
        if (!decoded.empty()) {
          // Decoded text is not scanned again, so a reference that decoding itself produces stays
          // as plain text.
          out += decoded;
          i = end;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

// The cast matters where char is signed: a UTF-8 byte of 0x80 or more would compare as negative
// and be trimmed as a blank.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string CleanLinkValue(std::string_view raw) {
  const std::string decoded = DecodeReferences(raw);
  size_t begin = 0;
  size_t end = decoded.size();
  while (begin < end && IsBlankOrControl(decoded[begin])) ++begin;
  while (end > begin && IsBlankOrControl(decoded[end - 1])) --end;
  std::string value;
  value.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (decoded[i] != '\t' && decoded[i] != '\n' && decoded[i] != '\r') value += decoded[i];
  }
  return value;
}

}  // namespace vorn::spider
