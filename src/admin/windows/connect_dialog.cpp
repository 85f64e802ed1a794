/*
 * Runs the login window and the session behind it. Connect opens a connection unless one stands,
 * the login follows once it does, and an accepted login hides this dialog and opens the projects
 * window, which shares m_client. While m_relogin holds a callback, the same connect and login
 * steps run on behalf of that window, and EndRelogin hands it the outcome. An empty m_relogin
 * means an ordinary login, reported in the status bar and message boxes.
 */
#include "admin/windows/connect_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/windows/about_dialog.h"
#include "admin/windows/help_key.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/prompts.h"
#include "admin/windows/scroll_status_bar.h"
#include "admin/windows/servers_dialog.h"
#include "admin/windows/status_icons.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/warning_text.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

using namespace vorn::message;

ConnectDialog::ConnectDialog(ClientSettings settings, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings)) {
  vorn::desktop::SetFittingTitle(this, "Connect To Orvex Server");
  AddHelpKey(this, HelpTopic::kConnecting);
  setWindowIcon(ClientIcon());
  m_user = new QLineEdit;
  m_password = new QLineEdit;
  m_password->setEchoMode(QLineEdit::Password);
  m_server = new QComboBox;
  m_server->setEditable(false);
  m_server->setMinimumContentsLength(24);
  auto* close = new QPushButton("C&lose");
  m_connect = new QPushButton("&Connect");
  m_servers = new QPushButton("&Servers");
  m_connect->setDefault(true);
  m_status = new ScrollStatusBar;
  // Wide enough for its longest message, which was cut off.
  m_status->setMinimumWidth(
      m_status->fontMetrics().horizontalAdvance("Connection failed. Please verify your connection parameters") + 12);

  auto* form = new QFormLayout;
  form->addRow("&User Name", m_user);
  form->addRow("&Password", m_password);
  form->addRow("S&erver", m_server);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_servers);
  buttons->addStretch();
  buttons->addWidget(m_connect);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(m_status);
  // Tab goes user name, password, server, the reverse of the way Enter takes.
  setTabOrder(m_user, m_password);
  setTabOrder(m_password, m_server);
  // Enter walks server, password, user name, Connect; only Enter on a
  // button (or a click) presses it, so an empty password never logs in.
  for (QWidget* field : {static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_password),
                         static_cast<QWidget*>(m_user)})
    field->installEventFilter(this);
  // What the window's system menu offers elsewhere: About, here in the
  // dialog's context menu.
  m_about = new QAction("&About Orvex Administrator...", this);
  connect(m_about, &QAction::triggered, this, &ConnectDialog::OnAbout);
  addAction(m_about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_connect, &QPushButton::clicked, this, &ConnectDialog::OnConnect);
  connect(m_servers, &QPushButton::clicked, this, &ConnectDialog::OnServers);
  // activated comes only from a choice by the user, so filling the box or setting its index in
  // code does not close the connection.
  connect(m_server, &QComboBox::activated, this, &ConnectDialog::OnServerChanged);
  connect(&m_client, &AdminClient::connectDone, this, &ConnectDialog::OnConnectDone);
  connect(&m_client, &AdminClient::serverClosed, this, &ConnectDialog::OnServerClosed);

  // The order matters: LoadServers reads from this folder, and the first selection needs the
  // number of servers loaded.
  m_serversFolder = m_settings.ServersDirectory();
  LoadServers();
  m_user->setText(QString::fromStdString(m_settings.LastUser()));
  FillServerBox(InitialServerIndex(m_settings.LastServer(), static_cast<int>(m_serverList.size())));
  m_server->setFocus();
}

bool ConnectDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      QWidget* next = nullptr;
      if (watched == m_server) next = m_password;
      if (watched == m_password) next = m_user;
      if (watched == m_user) next = m_connect;
      if (next != nullptr) {
        next->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(next)) edit->selectAll();
        // Consumed here, because an Enter passed on to the dialog would press its default button,
        // Connect.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ConnectDialog::OnAbout() {
  // open() returns at once, so the dialog has to outlive this method: it lives on the heap and
  // deletes itself on closing.
  auto* about = new AboutDialog(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  m_aboutDialog = about;
  about->open();
}

void ConnectDialog::LoadServers() {
  switch (LoadServersFile(m_serversFolder, m_serverList)) {
    case ServersLoad::kLoaded: break;
    case ServersLoad::kEmptyOrShort: Tell(this, "No server definitions found"); break;
    case ServersLoad::kCannotOpen: Tell(this, "There's no previous information about the servers"); break;
  }
}

void ConnectDialog::FillServerBox(int select) {
  m_server->clear();
  for (size_t i = 0; i < m_serverList.size(); ++i) {
    m_server->addItem(QString::fromStdString(ServerLabel(m_serverList, i)));
  }
  m_server->setCurrentIndex(select);
}

void ConnectDialog::OnServerChanged() {
  m_status->ShowMessage("");  // what it said was about the other server
  m_user->setEnabled(true);
  m_password->setEnabled(true);
  // OnConnect logs in over any connection that is open, so one to the former server must not
  // remain.
  m_client.Close();
}

void ConnectDialog::OnServers() {
  if (m_client.Busy()) return;
  m_serversList = new ServersListDialog(m_serverList, m_serversFolder, this);
  m_serversList->setAttribute(Qt::WA_DeleteOnClose);
  // Only an accepted dialog changes anything; after a cancel the list, the selection and the
  // connection stay as they were.
  connect(m_serversList, &QDialog::accepted, this, [this] {
    m_serverList = m_serversList->Servers();
    const int count = static_cast<int>(m_serverList.size());
    const int selected = m_serversList->SelectedIndex();
    // With 3 servers a selection of 0 to 2 is taken; -1 or 3 falls back to InitialServerIndex.
    FillServerBox(selected >= 0 && selected < count ? selected : InitialServerIndex(-1, count));
    m_user->setEnabled(true);
    m_password->setEnabled(true);
    m_password->setFocus();
    m_status->ShowMessage("");
    // The same index may now stand for another server, so the old connection cannot be kept.
    m_client.Close();
  });
  m_serversList->open();
}

void ConnectDialog::OnConnect() {
  if (m_client.Busy()) return;
  const int index = m_server->currentIndex();
  // The index is -1 when the box is empty or nothing is selected.
  if (index < 0 || index >= static_cast<int>(m_serverList.size())) {
    Tell(this, "Please select a server");
    m_server->setFocus();
    return;
  }
  m_status->ShowMessage("Connecting...");
  // A connection can outlast a login that got a warning or timed out; then only the login is sent
  // again.
  if (m_client.IsConnected()) {
    SendLogin();
    return;
  }
  const ServerHandle& server = m_serverList[static_cast<size_t>(index)];
  m_client.ConnectTo(QString::fromStdString(server.address), static_cast<quint16>(server.port));
}

void ConnectDialog::OnConnectDone(int result) {
  if (result == AdminClient::kConnected) {
    // An ordinary login and a relogin both pass here; they part again in OnLoginReply.
    SendLogin();
    return;
  }
  if (m_relogin) return EndRelogin(false, "the connection failed");
  m_status->ShowMessage("Connection failed. Please verify your connection parameters");
}

void ConnectDialog::SendLogin() {
  // The password goes as typed: the protocol carries it in plain text.
  const CVornLGINTransaction login(m_user->text().toStdString(), m_password->text().toStdString());
  // This dialog owns the request even while hidden for a relogin. Hiding a dialog does not emit
  // finished, so the client does not give the request up.
  const bool sent = m_client.Send(
      login, this, {MSG_LIOK, MSG_LIDN, MSG_LIIU},
      [this](std::unique_ptr<AdminClient::Message> reply) { OnLoginReply(std::move(reply)); },
      [this] { OnLoginTimeout(); });
  if (!sent) m_status->ShowMessage("Connection failed. Please verify your connection parameters");
}

void ConnectDialog::OnLoginReply(std::unique_ptr<AdminClient::Message> reply) {
  // Comes before all other handling, because this dialog is hidden then and the outcome belongs to
  // the projects window, not to the status bar here.
  if (m_relogin) {
    const auto* login = dynamic_cast<const CVornLGINReply*>(reply.get());
    if (login != nullptr && login->GetType() == MSG_LIOK) return EndRelogin(true, {});
    const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.get());
    // A warning's own text comes first, then the reply for a login in use; everything else, a
    // denied login included, reads "the login failed".
    QString why = warning != nullptr ? QString::fromStdString(WarningCodeToText(warning->GetCode()))
                  : login != nullptr && login->GetType() == MSG_LIIU ? QString("login is already in use")
                                                                     : QString("the login failed");
    // Closed before the callback runs, so that a new attempt started from it finds the client
    // idle.
    m_client.Close();
    return EndRelogin(false, why);
  }
  if (const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.get())) {
    // The connection stays: the next Connect logs in again at once.
    const QString text = QString::fromStdString(WarningCodeToText(warning->GetCode()));
    m_status->ShowMessage(text);
    Tell(this, text);
    return;
  }
  const auto* login = dynamic_cast<const CVornLGINReply*>(reply.get());
  if (login == nullptr) return;
  const QString text = QString::fromStdString(login->GetText());
  switch (login->GetType()) {
    case MSG_LIOK:
      m_status->ShowMessage("OK");
      if (!text.isEmpty()) Tell(this, text);
      m_projects = new ProjectsWindow(m_client, m_settings, this);
      m_projects->setAttribute(Qt::WA_DeleteOnClose);
      // The window logs in again through this dialog because the user name, password and server
      // are read from its fields.
      m_projects->SetReconnect([this](ProjectsWindow::ReconnectDone done) { Relogin(std::move(done)); });
      connect(m_projects, &QDialog::finished, this, &ConnectDialog::OnProjectsEnded);
      // Hidden rather than closed: reject() would close the connection the projects window is
      // about to use, and its finished signal ends the program.
      hide();
      m_projects->open();
      // Leaves before the Close() at the end, since the session goes on over this connection. A
      // denied login or one in use does reach it, so the next Connect starts with a new
      // connection.
      return;
    case MSG_LIDN:
      if (!text.isEmpty()) Tell(this, text);
      m_status->ShowMessage("The login failed");
      break;
    case MSG_LIIU:
      m_status->ShowMessage("Login is already in use");
      break;
    default:
      break;
  }
  m_client.Close();
}

void ConnectDialog::OnProjectsEnded(int code) {
  m_relogin = nullptr;  // a new login for the window that has ended is no more awaited
  show();
  // The session has ended: the login's "OK" no longer holds.
  const bool serverClosed = code == ProjectsWindow::kServerClosedCode;
  m_status->ShowMessage(serverClosed ? "The server terminated the session" : "");
  m_password->setFocus();
  m_password->selectAll();
  if (serverClosed) Tell(this, "The server terminated the session");
  // The session's connection is not used again: the next Connect opens a new one and logs in with
  // whatever the fields then hold.
  m_client.Close();
}

void ConnectDialog::Relogin(ProjectsWindow::ReconnectDone done) {
  // Stored before anything can fail, because EndRelogin reports through it, even when no server is
  // selected.
  m_relogin = std::move(done);
  const int index = m_server->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_serverList.size())) return EndRelogin(false, "no server is selected");
  const ServerHandle& server = m_serverList[static_cast<size_t>(index)];
  m_client.ConnectTo(QString::fromStdString(server.address), static_cast<quint16>(server.port));
}

void ConnectDialog::EndRelogin(bool loggedIn, const QString& reason) {
  // Taken out first: the window may close, or log in again, from `done`.
  ProjectsWindow::ReconnectDone done = std::move(m_relogin);
  // Moving from a function object does not promise to leave it empty. The explicit null does, and
  // it switches the handlers back to ordinary logins.
  m_relogin = nullptr;
  if (done) done(loggedIn, reason);
}

void ConnectDialog::OnLoginTimeout() {
  if (m_relogin) {
    // Unlike the ordinary login below, a relogin gives up its connection here; the next attempt
    // begins with ConnectTo in any case.
    m_client.Close();
    return EndRelogin(false, "Connection timed out");
  }
  // The connection stays open; the late reply is read and dropped.
  m_status->ShowMessage("Connection timed out");
  Tell(this, "Connection timed out");
}

void ConnectDialog::OnServerClosed() {
  // The waiting window learns of the loss from its callback, so its OnServerClosed is not called
  // as well.
  if (m_relogin) return EndRelogin(false, "the server closed the connection");
  // Without a visible projects window nothing is shown; the next Connect finds no connection and
  // opens one.
  if (m_projects && m_projects->isVisible()) m_projects->OnServerClosed();
}

void ConnectDialog::SaveLastLogin() {
  // The server is remembered by its place in the list, -1 when none is selected. The password is
  // not passed on.
  m_settings.SaveLastLogin(m_user->text().toStdString(), m_server->currentIndex());
}

// The user name and server are saved on every such ending, whether or not a login succeeded.
void ConnectDialog::reject() {
  // Close, Escape and the window's close box all end here.
  SaveLastLogin();
  m_client.Close();
  // Comes last because it emits finished, on which main() quits the application.
  QDialog::reject();
}

}  // namespace vorn::brennick
