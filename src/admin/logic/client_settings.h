#pragma once
// The administration client's own settings, kept in a per-user settings
// store (a user cannot write the machine's): the folder of the servers
// file, the last login (user name and server) and the refresh rate.
//
// The store file is $BRENNICK_SETTINGS when set, else
// $XDG_CONFIG_HOME/vorn/brennick.reg, else ~/.config/vorn/brennick.reg.
#include <cstdint>
#include <string>

#include "platform/settings_store.h"

namespace vorn::brennick {

// Keys under the store's root.
inline constexpr char kServersKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\VORN\\Brennick\\Servers";
inline constexpr char kLastLogKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\VORN\\Brennick\\Last Log";
inline constexpr char kRefreshRateKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\VORN\\Brennick\\Refresh Rate";

class ClientSettings {
 public:
  // The store named by the environment.
  ClientSettings();
  explicit ClientSettings(std::string path) : m_store(std::move(path)) {}

  static std::string DefaultPath();
  const std::string& Path() const { return m_store.Path(); }

  // The folder of the servers file: "Directory" of the servers key when it
  // names a folder, else the folder of the settings file (created).
  std::string ServersDirectory() const;

  std::string LastUser() const;
  // The stored combo index; -1 when missing.
  int32_t LastServer() const;
  void SaveLastLogin(const std::string& user, int32_t server) const;

  // Milliseconds between automatic refreshes; 10000 when not stored.
  uint32_t RefreshRate() const;
  void SaveRefreshRate(uint32_t rateMs) const;

 private:
  vorn::platform::SettingsStore m_store;
};

// The combo entry to select at start: the stored index when it lies within
// the servers, else the first entry; -1 when there are none.
int InitialServerIndex(int32_t stored, int serverCount);

}  // namespace vorn::brennick
