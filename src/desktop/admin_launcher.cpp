/*
 * Finds the administration client's program and starts it, reporting the outcome as a LaunchResult
 * rather than showing anything itself.
 */
#include "desktop/admin_launcher.h"

#include "desktop/desktop_texts.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "support/util/registry.h"

namespace vorn::desktop {
namespace {

constexpr char kAppPathValue[] = "AppPath";
constexpr uint32_t kMaxPathLength = 260;

}  // namespace

std::string AdminClientPath(const std::string& defaultClient) {
  std::string path;
  // A configured path wins without a check that the file exists, so a wrong one surfaces as a
  // failed start and not as a missing configuration.
  if (GetVornValue(CVornRegistry::ADMIN_CLIENT_KEY, kAppPathValue, path, kMaxPathLength) && !path.empty()) return path;
  if (defaultClient.empty()) return {};
  const std::string beside = vorn::platform::ProgramFolder() + "/" + defaultClient;
  // The default is checked, and a missing file gives the empty path that LaunchAdminClient reports
  // as not configured.
  return vorn::platform::IsRegularFile(beside) ? beside : std::string();
}

LaunchResult LaunchAdminClient(const std::string& defaultClient) {
  LaunchResult result;
  const std::string program = AdminClientPath(defaultClient);
  if (program.empty()) {
    result.message = kAdminClientNotConfigured;
    return result;
  }
  std::string error;
  result.started = vorn::platform::StartProgram(program, {}, &error) > 0;
  if (!result.started) result.message = std::string(kAdminClientFailed) + " (" + error + ")";
  return result;
}

}  // namespace vorn::desktop
