#pragma once
// Small text and file helpers shared by the trace, the log and the access file.
#include <cstdarg>
#include <string>

namespace vorn::support {

// vsnprintf into a string of any length.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The running program's file name without folder and extension.
std::string ProgramStem();

// Opens (creating when missing, keeping contents) a file for appending.
// Returns the descriptor or -1 with errno set.
int OpenForAppend(const std::string& path);
// Writes all of text; false on error.
bool WriteAll(int fd, const std::string& text);

}  // namespace vorn::support
