#pragma once
// The desktop side of the search server on the GUI thread: the tray icon
// and its commands, the splash window, the About box, the port dialog and
// the questions of Exit. It receives the core's signals queued to its
// thread and answers with commands to the core (interfaces/desktop.h); it
// never waits for the core. Dialogs are opened without blocking the event
// loop, and each is shown at most once at a time.
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <vector>
#include <functional>
#include <memory>
#include <string>

#include "desktop/admin_launcher.h"
#include "desktop/tray_menu.h"
#include "interfaces/desktop.h"


#include "desktop/about_dialog.h"
#include "desktop/port_dialog.h"

namespace vorn::desktop {

// What the desktop takes from its surroundings; tests put their own in.
struct DesktopHooks {
  std::function<TraySettings()> traySettings;                 // default: the settings store
  std::function<LaunchResult(const std::string&)> launch;      // default: LaunchAdminClient
  std::function<std::string()> chooseConfigFile;               // default: an open-file dialog
  bool showMessages = true;                                    // message boxes for failures
};

class Desktop : public QObject, public VornDesktop {
  Q_OBJECT

 public:
  // Needs a QApplication on this thread; `core` must outlive the desktop.
  Desktop(VornDesktopCore* core, VornDesktopOptions options, DesktopHooks hooks = {});
  ~Desktop() override;

  // ---- VornDesktop
  void PostSignal(const VornDesktopSignal& signal) override;
  void Run() override;

  // ---- The tray's commands
  void Run(TrayCommand command);

  TrayIcon& Tray() { return *m_tray; }
  // The windows open now (null when not).
  QMessageBox* ConfirmExitBox() const { return m_confirm; }
  QDialog* StoppingBox() const { return m_stopping; }
  PortDialog* PortQuestion() const { return m_port; }
  AboutDialog* About() const { return m_about; }
  // The boxes of the server's start-up failures that are still open.
  std::vector<QMessageBox*> FailureBoxes() const;
  // The last failure the desktop reported (for tests).
  const std::string& LastFailure() const { return m_lastFailure; }

 private:
  void Handle(const VornDesktopSignal& signal);
  void Administrate();
  void ShowAbout();
  void AddProject();
  void AskQueryPort(uint16_t takenPort);
  void ConfirmExit(const std::string& question);
  void ShowStopping(const std::string& text);
  void HideStopping();
  void Quit();
  void ShowServerFailure(const std::string& text);
  void ReportFailure(const std::string& text);
  void Send(VornDesktopCommand::Kind kind, const std::string& text = {}, int32_t number = 0);

  VornDesktopCore* m_core;
  VornDesktopOptions m_options;
  DesktopHooks m_hooks;
  std::unique_ptr<TrayIcon> m_tray;
  QPointer<QMessageBox> m_confirm;
  QPointer<QDialog> m_stopping;
  QPointer<PortDialog> m_port;
  QPointer<AboutDialog> m_about;
  std::vector<QPointer<QMessageBox>> m_failures;
  bool m_quitting = false;  // the core has ended; Run returns when no failure box is open
  std::string m_lastFailure;
};

}  // namespace vorn::desktop
