#pragma once
// "Connect To Orvex Server": the program's first window. The administrator
// picks a known server, types a user name and a password and connects; a
// successful login opens the projects window in its place, and when that
// ends this dialog comes back and the connection is closed.
#include <QDialog>
#include <QPointer>
#include <vector>

#include "admin/logic/client_settings.h"
#include "admin/logic/servers_file.h"
#include "admin/windows/admin_client.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/servers_dialog.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vorn::brennick {

class ScrollStatusBar;

class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConnectDialog(ClientSettings settings, QWidget* parent = nullptr);

  AdminClient& Client() { return m_client; }
  QComboBox* ServerBox() const { return m_server; }
  QLineEdit* UserEdit() const { return m_user; }
  QLineEdit* PasswordEdit() const { return m_password; }
  QPushButton* ConnectButton() const { return m_connect; }
  QPushButton* ServersButton() const { return m_servers; }
  ScrollStatusBar* StatusBar() const { return m_status; }
  ProjectsWindow* Projects() const { return m_projects; }
  ServersListDialog* ServersList() const { return m_serversList; }

  void OnConnect();
  void OnServers();
  // "About Orvex Administrator", from the dialog's context menu.
  void OnAbout();
  QAction* AboutAction() const { return m_about; }
  QDialog* AboutBox() const { return m_aboutDialog; }

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadServers();
  void FillServerBox(int select);
  void OnServerChanged();
  void OnConnectDone(int result);
  void SendLogin();
  void OnLoginReply(std::unique_ptr<AdminClient::Message> reply);
  void OnLoginTimeout();
  void OnServerClosed();
  void OnProjectsEnded(int code);
  // The projects window's new login after the server ended the session:
  // the same server and user, nothing shown here.
  void Relogin(ProjectsWindow::ReconnectDone done);
  void EndRelogin(bool loggedIn, const QString& reason);
  void SaveLastLogin();

  ClientSettings m_settings;
  std::string m_serversFolder;
  std::vector<ServerHandle> m_serverList;
  AdminClient m_client;
  QComboBox* m_server;
  QLineEdit* m_user;
  QLineEdit* m_password;
  QPushButton* m_connect;
  QPushButton* m_servers;
  ScrollStatusBar* m_status;
  QPointer<ProjectsWindow> m_projects;
  ProjectsWindow::ReconnectDone m_relogin;  // set while such a login runs
  QPointer<ServersListDialog> m_serversList;
  QAction* m_about = nullptr;
  QPointer<QDialog> m_aboutDialog;
};

}  // namespace vorn::brennick
