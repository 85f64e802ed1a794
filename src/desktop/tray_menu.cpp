/*
 * Builds the tray menu from the server settings and passes the chosen commands on. TrayMenuItems
 * decides which lines appear, RebuildMenu turns them into actions each time the menu is about to
 * open, and an action or a double-click ends in the m_run callback. Refresh can be called
 * repeatedly to bring the icon up once a tray exists.
 */
#include "desktop/tray_menu.h"

#include <QAction>
#include <QMenu>

#include "desktop/app_icon.h"
#include "desktop/desktop_texts.h"
#include "support/util/registry.h"

namespace vorn::desktop {

TraySettings ReadTraySettings() {
  TraySettings settings;
  uint32_t value = 0;
  // A value that cannot be read leaves the default in place: service off, quendal on, which gives
  // a menu without Add but with Exit.
  if (GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::SERVICE, value)) settings.service = value != 0;
  if (GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::QUENDAL, value)) settings.quendal = value != 0;
  return settings;
}

std::vector<TrayMenuItem> TrayMenuItems(const TraySettings& settings) {
  std::vector<TrayMenuItem> items;
  items.push_back({false, TrayCommand::kAdministrate, kMenuAdministrate});
  items.push_back({false, TrayCommand::kAbout, kMenuAbout});
  if (!settings.quendal) items.push_back({false, TrayCommand::kAdd, kMenuAdd});
  // A service ends through its service manager, not through the tray.
  if (!settings.service) {
    // The command is only a filler; RebuildMenu skips separators before looking at it.
    items.push_back({true, TrayCommand::kAdministrate, ""});
    items.push_back({false, TrayCommand::kExit, kMenuExit});
  }
  return items;
}

TrayIcon::TrayIcon(std::function<TraySettings()> settings, std::function<void(TrayCommand)> run,
                   std::function<void(const std::string&)> note, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_run(std::move(run)),
      m_note(std::move(note)),
      m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>(AppIcon())) {
  m_icon->setToolTip(kTrayTip);
  m_icon->setContextMenu(m_menu.get());
  connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::RebuildMenu);
  connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
  // Fills the menu once now, so that Menu() has its entries before the first opening.
  RebuildMenu();
}

TrayIcon::~TrayIcon() {
  m_icon->hide();
  // The icon does not own the menu, so it is detached before both are destroyed.
  m_icon->setContextMenu(nullptr);
}

void TrayIcon::RebuildMenu() {
  // Also deletes the old actions and with them their connections, so rebuilding does not pile them
  // up.
  m_menu->clear();
  for (const TrayMenuItem& item : TrayMenuItems(m_settings())) {
    if (item.separator) {
      m_menu->addSeparator();
      continue;
    }
    QAction* action = m_menu->addAction(QString::fromUtf8(item.text));
    // Copied because the action fires long after the item list is gone.
    const TrayCommand command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { m_run(command); });
    if (command == TrayCommand::kAdministrate) m_menu->setDefaultAction(action);
  }
}

bool TrayIcon::Refresh() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!m_toldNoTray) m_note(kNoSystemTray);
    // Never reset, so the note is given once in the life of this object, even if a tray comes and
    // goes.
    m_toldNoTray = true;
    return false;
  }
  if (!m_icon->isVisible()) m_icon->show();
  return true;
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick) m_run(TrayCommand::kAdministrate);
}

}  // namespace vorn::desktop
