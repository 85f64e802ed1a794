/*
 * Keeps the client's own choices in a single settings store: the server folder, the last login and
 * the refresh rate. The constructor fixes the store's path from the environment, and the methods
 * then read or write through that store. InitialServerIndex needs no store; it fits a remembered
 * index, such as LastServer returns, to the length of a server list.
 */
#include "admin/logic/client_settings.h"

#include <cstdlib>

#include "admin/logic/numbers.h"
#include "platform/file_system.h"
#include "platform/program_path.h"

namespace vorn::brennick {

ClientSettings::ClientSettings() : m_store(DefaultPath()) {}

// The first usable variable wins. BRENNICK_SETTINGS names the file itself, the others only a
// folder above it; a relative XDG_CONFIG_HOME is passed over.
std::string ClientSettings::DefaultPath() {
  const char* own = std::getenv("BRENNICK_SETTINGS");
  if (own != nullptr && own[0] != '\0') return own;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vorn/brennick.reg";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/.config/vorn/brennick.reg";
}

// A configured folder counts only if it exists; otherwise the settings file's own folder is used
// and created, so this getter can change the disk.
std::string ClientSettings::ServersDirectory() const {
  std::string folder;
  if (m_store.GetString(kServersKey, "Directory", folder) && !folder.empty() &&
      vorn::platform::IsFolder(folder)) {
    return folder;
  }
  // A settings file named without a folder lies in the current one.
  const std::string parent = vorn::platform::FolderOf(m_store.Path());
  folder = parent.empty() ? std::string(".") : parent;
  vorn::platform::MakeFolders(folder);
  return folder;
}

std::string ClientSettings::LastUser() const {
  std::string user;
  m_store.GetString(kLastLogKey, "User name", user);
  return user;
}

int32_t ClientSettings::LastServer() const {
  uint32_t index = 0;
  if (!m_store.GetDword(kLastLogKey, "Server", index)) return -1;
  // Reverses the cast in SaveLastLogin: -1 is stored as 4294967295 and comes back as -1, the same
  // result as no stored value.
  return static_cast<int32_t>(index);
}

void ClientSettings::SaveLastLogin(const std::string& user, int32_t server) const {
  m_store.Update([&](vorn::platform::SettingsTree& tree) {
    tree.SetValue(kLastLogKey, "User name", vorn::platform::SettingsValue::String(user));
    tree.SetValue(kLastLogKey, "Server", vorn::platform::SettingsValue::Dword(static_cast<uint32_t>(server)));
    return true;
  });
}

uint32_t ClientSettings::RefreshRate() const {
  uint32_t rate = 0;
  // Only a failed read gives the default; a stored 0 is returned as 0.
  if (!m_store.GetDword(kRefreshRateKey, "RefreshRate", rate)) return kDefaultRefreshMs;
  return rate;
}

void ClientSettings::SaveRefreshRate(uint32_t rateMs) const {
  m_store.SetValue(kRefreshRateKey, "RefreshRate", vorn::platform::SettingsValue::Dword(rateMs));
}

// With 3 servers, stored 2 stays 2, while 5 or -1 becomes 0; an empty list gives -1.
int InitialServerIndex(int32_t stored, int serverCount) {
  if (serverCount <= 0) return -1;
  if (stored >= 0 && stored < serverCount) return stored;
  return 0;
}

}  // namespace vorn::brennick
