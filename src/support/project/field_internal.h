#pragma once
// Shared by the field-definition sources only (not part of the interface).
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::fields {

// A process-wide counter that every change of a field's name, number or
// tag and attribute rules raises, so CVornFileINI can tell whether its
// name map and its tag-path cache still hold without being told by the
// fields themselves.
std::uint64_t Revision();
void Touch();

// Blanks (space, tab) trimmed at both ends.
std::string_view TrimBlanks(std::string_view text);

// "<prefix><n>" and "<prefix> <n>".
std::string Numbered(std::string_view prefix, int n);
std::string NumberedSpaced(std::string_view prefix, int n);

}  // namespace vorn::fields
