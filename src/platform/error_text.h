#pragma once
// System error texts, in place of the platform's message formatter.
#include <string>

namespace vorn::platform {

// The text of a system error number (errno value), never empty.
std::string ErrorText(int error_number);

// The text of the calling thread's current errno.
std::string LastErrorText();

}  // namespace vorn::platform
