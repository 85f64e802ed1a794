#pragma once
// The tray icon and its menu: Administrate (the default item, also the
// icon's double-click), About, Add, a separator and Exit. While the server
// settings say "Service", the menu has no Exit and no separator; while they
// say "Quendal" it has no Add. The settings are read each time the menu
// opens.
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace vorn::desktop {

enum class TrayCommand { kAdministrate, kAbout, kAdd, kExit };

struct TraySettings {
  bool service = false;  // "Service" (default 0)
  bool quendal = true;   // "Quendal" (default 1)
};
// The two values as the settings store holds them now.
TraySettings ReadTraySettings();

// One line of the menu; a separator has no command.
struct TrayMenuItem {
  bool separator = false;
  TrayCommand command = TrayCommand::kAdministrate;
  const char* text = "";
};
std::vector<TrayMenuItem> TrayMenuItems(const TraySettings& settings);

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // `settings` is asked each time the menu opens; `run` carries out a
  // command; `note` receives a line for the server's log.
  TrayIcon(std::function<TraySettings()> settings, std::function<void(TrayCommand)> run,
           std::function<void(const std::string&)> note, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon when a tray is there and the icon is not shown; without
  // a tray, says so once through `note`. True when the icon is shown.
  bool Refresh();

  // The menu, rebuilt from the settings as it opens.
  QMenu* Menu() const { return m_menu.get(); }
  void RebuildMenu();
  QSystemTrayIcon* Icon() const { return m_icon.get(); }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  std::function<TraySettings()> m_settings;
  std::function<void(TrayCommand)> m_run;
  std::function<void(const std::string&)> m_note;
  std::unique_ptr<QMenu> m_menu;
  std::unique_ptr<QSystemTrayIcon> m_icon;
  bool m_toldNoTray = false;
};

}  // namespace vorn::desktop
