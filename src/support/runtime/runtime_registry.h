#pragma once
// The runtime services' one door to the settings store: trace, log and
// server settings read and write their values through these four calls.
// Key names are relative to the settings root; each call opens and closes
// the key, and none throws.
#include <cstdint>
#include <string>

namespace vorn::support {

// Reads a string of at most max_length characters; false when the key or
// value is missing or longer (value then unchanged).
bool ReadSetting(const std::string& key, const std::string& name, std::string& value, size_t max_length);

// Reads a 32-bit number; false when missing (value then unchanged).
bool ReadSetting(const std::string& key, const std::string& name, uint32_t& value);

// Stores a string or a number, creating the key when needed; false on failure.
bool WriteSetting(const std::string& key, const std::string& name, const std::string& value);
bool WriteSetting(const std::string& key, const std::string& name, uint32_t value);

}  // namespace vorn::support
