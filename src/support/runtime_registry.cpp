#include "support/runtime_registry.h"

namespace vorn::support {

// Interim: the settings store is not wired in yet, so every value reads as
// missing and writes fail.
bool ReadSetting(const std::string&, const std::string&, std::string&, size_t) { return false; }
bool ReadSetting(const std::string&, const std::string&, uint32_t&) { return false; }
bool WriteSetting(const std::string&, const std::string&, const std::string&) { return false; }
bool WriteSetting(const std::string&, const std::string&, uint32_t) { return false; }

}  // namespace vorn::support
