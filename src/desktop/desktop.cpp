/*
 * Connects the server's core with its tray icon and windows on Qt's event loop. Signals from the
 * core enter through PostSignal and are carried out by Handle; what the user chooses goes back
 * through Send as commands. Dialogs are opened without waiting for their answer, so the loop keeps
 * handling signals, and their results arrive in handlers of the finished signal. Windows delete
 * themselves on closing, which clears the pointers that tell whether one is already open.
 */
#include "desktop/desktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "desktop/about_dialog.h"
#include "desktop/app_icon.h"
#include "desktop/desktop_texts.h"
#include "desktop/port_dialog.h"
#include "desktop/splash_window.h"

namespace vorn::desktop {

Desktop::Desktop(VornDesktopCore* core, VornDesktopOptions options, DesktopHooks hooks)
    : m_core(core), m_options(std::move(options)), m_hooks(std::move(hooks)) {
  // Hooks the caller has set are kept; only empty ones get the real settings reader, launcher and
  // file chooser.
  if (!m_hooks.traySettings) m_hooks.traySettings = ReadTraySettings;
  if (!m_hooks.launch) m_hooks.launch = LaunchAdminClient;
  if (!m_hooks.chooseConfigFile) {
    m_hooks.chooseConfigFile = [] {
      return QFileDialog::getOpenFileName(nullptr, kCaption, QString(), kAddFilter).toStdString();
    };
  }
  QApplication::setWindowIcon(AppIcon());
  // The tray icon must live on with no window open. Otherwise closing the About box, as the last
  // window, would end the event loop and with it the desktop.
  QApplication::setQuitOnLastWindowClosed(false);
  m_tray = std::make_unique<TrayIcon>(
      m_hooks.traySettings, [this](TrayCommand command) { Run(command); },
      [this](const std::string& note) { Send(VornDesktopCommand::kLogWarning, note); });
  m_tray->Refresh();
}

// The windows have no parent that would delete them. Pointers of windows already closed are null,
// and deleting null does nothing.
Desktop::~Desktop() {
  for (QWidget* window : {static_cast<QWidget*>(m_confirm.data()), static_cast<QWidget*>(m_stopping.data()),
                          static_cast<QWidget*>(m_port.data()), static_cast<QWidget*>(m_about.data())})
    delete window;
  for (const QPointer<QMessageBox>& box : m_failures) delete box.data();
}

void Desktop::PostSignal(const VornDesktopSignal& signal) {
  // The queued connection makes Handle run later on this object's own thread, whichever thread
  // posts. The signal is captured by value because the caller's copy may be gone by then.
  QMetaObject::invokeMethod(this, [this, signal] { Handle(signal); }, Qt::QueuedConnection);
}

// Blocks until QApplication::quit, called from Quit or when the last failure box closes after it.
void Desktop::Run() { QApplication::exec(); }

void Desktop::Send(VornDesktopCommand::Kind kind, const std::string& text, int32_t number) {
  m_core->PostCommand(VornDesktopCommand{kind, text, number});
}

void Desktop::Handle(const VornDesktopSignal& signal) {
  switch (signal.kind) {
    case VornDesktopSignal::kShowSplash:
      SplashWindow::Show(signal.text, signal.number);
      break;
    case VornDesktopSignal::kAskQueryPort:
      AskQueryPort(static_cast<uint16_t>(signal.number));
      break;
    case VornDesktopSignal::kConfirmExit:
      ConfirmExit(signal.text);
      break;
    case VornDesktopSignal::kShowStopping:
      ShowStopping(signal.text);
      break;
    case VornDesktopSignal::kHideStopping:
      HideStopping();
      break;
    case VornDesktopSignal::kRefreshTray:
      m_tray->Refresh();
      break;
    case VornDesktopSignal::kQuit:
      Quit();
      break;
    case VornDesktopSignal::kShowFailure:
      ShowServerFailure(signal.text);
      break;
  }
}

void Desktop::Run(TrayCommand command) {
  switch (command) {
    case TrayCommand::kAdministrate:
      Administrate();
      break;
    case TrayCommand::kAbout:
      ShowAbout();
      break;
    case TrayCommand::kAdd:
      AddProject();
      break;
    case TrayCommand::kExit:
      // Nothing closes here: the request goes to the core, and the windows stay until a kQuit
      // signal arrives.
      Send(VornDesktopCommand::kExit);
      break;
  }
}

void Desktop::Administrate() {
  const LaunchResult result = m_hooks.launch(m_options.defaultAdminClient);
  if (!result.started) ReportFailure(result.message);
}

// The text is remembered and sent to the log before the showMessages test, so a failure is
// recorded even when no box may appear.
void Desktop::ReportFailure(const std::string& text) {
  m_lastFailure = text;
  Send(VornDesktopCommand::kLogError, text);
  if (!m_hooks.showMessages) return;
  auto* box = new QMessageBox(QMessageBox::Warning, kCaption, QString::fromStdString(text), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void Desktop::ShowServerFailure(const std::string& text) {
  // The core wrote it to the log already.
  m_lastFailure = text;
  if (!m_hooks.showMessages) return;
  auto* box = new QMessageBox(QMessageBox::Critical, kCaption, QString::fromStdString(text), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Kept in a list, unlike the boxes of ReportFailure, because Quit has to wait for these. Entries
  // are not removed; their pointers turn null once the box is deleted.
  m_failures.emplace_back(box);
  // The finished signal comes after the box is hidden, so FailureBoxes no longer counts it. With
  // two boxes open during Quit, closing the first leaves one and the loop runs on; closing the
  // second ends it.
  connect(box, &QMessageBox::finished, this, [this] {
    // A start-up failure ends the server: its box stays until it is read.
    if (m_quitting && FailureBoxes().empty()) QApplication::quit();
  });
  box->open();
}

std::vector<QMessageBox*> Desktop::FailureBoxes() const {
  std::vector<QMessageBox*> open;
  for (const QPointer<QMessageBox>& box : m_failures)
    if (box && box->isVisible()) open.push_back(box);
  return open;
}

// A second request raises the box that is open instead of making another.
void Desktop::ShowAbout() {
  if (m_about) {
    m_about->raise();
    return;
  }
  m_about = new AboutDialog(m_options.version);
  m_about->setAttribute(Qt::WA_DeleteOnClose);
  m_about->open();
}

void Desktop::AddProject() {
  const std::string path = m_hooks.chooseConfigFile();
  if (!path.empty()) Send(VornDesktopCommand::kAddProject, path);
}

void Desktop::AskQueryPort(uint16_t takenPort) {
  if (m_port) return;
  m_port = new PortDialog(takenPort);
  m_port->setAttribute(Qt::WA_DeleteOnClose);
  PortDialog* dialog = m_port;
  // The finished signal follows every way of closing the dialog, so the core gets a kQueryPort
  // command even when the user cancels. A repeated signal while the dialog is open is ignored
  // above, giving one answer per dialog.
  connect(dialog, &QDialog::finished, this, [this, dialog] { Send(VornDesktopCommand::kQueryPort, {}, dialog->Port()); });
  m_port->open();
}

void Desktop::ConfirmExit(const std::string& question) {
  if (m_confirm) return;
  m_confirm = new QMessageBox(QMessageBox::Warning, kCaption, QString::fromStdString(question),
                              QMessageBox::Yes | QMessageBox::No);
  m_confirm->setDefaultButton(QMessageBox::No);
  m_confirm->setAttribute(Qt::WA_DeleteOnClose);
  QMessageBox* box = m_confirm;
  connect(box, &QMessageBox::finished, this, [this, box] {
    // No, or closing the box, sends nothing, so the server simply goes on running.
    if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) Send(VornDesktopCommand::kExitConfirmed);
  });
  m_confirm->open();
}

void Desktop::ShowStopping(const std::string& text) {
  if (m_stopping) return;
  // The hints leave a title bar without a close button; HideStopping closes the window when the
  // core asks for it.
  m_stopping = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_stopping->setWindowTitle(kCaption);
  m_stopping->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(m_stopping);
  layout->addWidget(new QLabel(QString::fromStdString(text)));
  m_stopping->show();
}

void Desktop::HideStopping() {
  if (m_stopping) m_stopping->close();
}

// Closes the splash, the open dialogs and the stopping notice and hides the tray icon, but leaves
// failure boxes open.
void Desktop::Quit() {
  if (SplashWindow* splash = SplashWindow::Current()) splash->close();
  for (QWidget* window : {static_cast<QWidget*>(m_confirm.data()), static_cast<QWidget*>(m_port.data()),
                          static_cast<QWidget*>(m_about.data())})
    if (window != nullptr) window->close();
  HideStopping();
  m_tray->Icon()->hide();
  // Set before the boxes are counted, since a box closed later reads it in its finished handler to
  // decide whether to end the loop.
  m_quitting = true;
  // The boxes of start-up failures stay until they are closed; the last
  // one ends the loop.
  if (FailureBoxes().empty()) QApplication::quit();
}

}  // namespace vorn::desktop
