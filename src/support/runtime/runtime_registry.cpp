/*
 * Forwards each settings call to the store's own functions and turns their non-zero results into
 * true.
 */
#include "support/runtime/runtime_registry.h"

#include "support/util/registry.h"

namespace vorn::support {

// The limit is narrowed to 32 bits, so max_length must fit in a uint32_t.
bool ReadSetting(const std::string& key, const std::string& name, std::string& value, size_t max_length) {
  return GetVornValue(key, name, value, static_cast<uint32_t>(max_length)) != 0;
}

bool ReadSetting(const std::string& key, const std::string& name, uint32_t& value) {
  return GetVornValue(key, name, value) != 0;
}

bool WriteSetting(const std::string& key, const std::string& name, const std::string& value) {
  return SetVornValue(key, name, std::string_view(value)) != 0;
}

bool WriteSetting(const std::string& key, const std::string& name, uint32_t value) {
  return SetVornValue(key, name, value) != 0;
}

}  // namespace vorn::support
