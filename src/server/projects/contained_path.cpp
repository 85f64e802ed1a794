/*
 * Passes the containment check on to the platform layer, arguments in the same order.
 */
#include "server/projects/contained_path.h"

#include "platform/file_system.h"

namespace vorn::tarvind {

bool IsInsideFolder(const std::string& folder, const std::string& root) {
  return vorn::platform::IsInsideFolder(folder, root);
}

}  // namespace vorn::tarvind
