#pragma once
// The projects window: the server's projects in a four-column list with a
// status icon per row, kept current by a refresh timer and on demand, and
// the menu, toolbar, pop-up menu and keys from which every project and
// server command starts. Each command is one request through the shared
// connection; its reply handler acts on the answer.
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/logic/client_settings.h"
#include "admin/windows/admin_client.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorn::message {
class CDBDefinitionType;
class CVornDBList;
class CVornOutcomeList;
}

namespace vorn::brennick {

class ProjectWizard;
class ScrollStatusBar;

class ProjectsWindow : public QDialog {
  Q_OBJECT

 public:
  // End codes of the window.
  static constexpr int kDisconnectCode = 1;
  static constexpr int kServerClosedCode = 1066;

  enum Command {
    kServerInfo,
    kServerLog,
    kDisconnect,
    kRefresh,
    kRefreshRate,
    kEditProject,
    kAddProject,
    kRemoveProject,
    kStopStart,
    kStatistics,
    kUpdateNow,
    kSearchProject,
    kProjectLog,
    kAbout,
    kHelp,
    kCommandCount,
  };

  ProjectsWindow(AdminClient& client, ClientSettings settings, QWidget* parent = nullptr);
  ~ProjectsWindow() override;

  AdminClient& Client() const { return m_client; }
  QAction* Action(Command command) const { return m_actions[command]; }
  QTreeWidget* List() const { return m_list; }
  QToolBar* ToolBar() const { return m_toolBar; }
  ScrollStatusBar* StatusBar() const { return m_status; }
  // The dialog or wizard this window runs at the moment (null when none).
  QDialog* ModalChild() const { return m_modalChild; }
  uint32_t RefreshRateMs() const { return m_rate; }
  bool RefreshTimerRunning() const { return m_refreshTimer.isActive(); }

  // Asks for the project list (skipped while a request is outstanding).
  void RefreshProjects();
  // Logs in again after the session ended: connects to the same server as
  // the same user, then calls `done` with true, or with false and the reason.
  using ReconnectDone = std::function<void(bool loggedIn, const QString& reason)>;
  using Reconnect = std::function<void(ReconnectDone done)>;
  void SetReconnect(Reconnect reconnect) { m_reconnect = std::move(reconnect); }
  // The server ended the connection: a dialog still open is cancelled, and
  // the window ends with kServerClosedCode. An open wizard is kept with
  // everything typed: its Finish logs in again (SetReconnect) and sends the
  // definition; the window ends when the wizard is cancelled.
  void OnServerClosed();
  bool SessionEnded() const { return m_sessionEnded; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  using Message = AdminClient::Message;
  using Reply = std::unique_ptr<Message>;

  QMenuBar* menuBar();
  void BuildMenuAndToolBar();
  bool SendRequest(const Message& request, std::vector<int32_t> accepted, AdminClient::ReplyHandler onReply,
                   bool silent);
  // What the status bar tells of decides what ends it: a request's wait
  // ends with its reply, a failed refresh with the next good list, and a
  // command's outcome stands until the next command (a refresh keeps it).
  enum class StatusKind { kNone, kWaiting, kListFault, kOutcome };
  void ShowStatus(const QString& text, StatusKind kind);
  void ShowWarning(const Message& reply, StatusKind kind = StatusKind::kOutcome);
  void OnRequestTimeout();
  void OnProjectList(Reply reply);
  // Fills the list; `outcomes` (may be null) gives each row's last update.
  void ShowProjects(const vorn::message::CVornDBList& projects, const vorn::message::CVornOutcomeList* outcomes);
  void OnSelectionChanged();
  // The widest text of a column (its header's too), with the cell's margins.
  int WidestText(int column) const;
  // The status and update-time columns fit their texts.
  void FitColumns();
  void EnableProjectCommands(bool enable);
  // The selected row's project name as the server sent it (empty when
  // none): a name that is no UTF-8 is shown with a replacement character.
  std::string SelectedProject();
  void RunModal(QDialog* dialog, std::function<void(int)> onFinished);
  void OnTimer();

  void OnStopStart();
  void OnUpdateNow();
  void OnRemoveProject();
  void SendOperation(const std::string& project, int32_t operation);
  void OnAddProject();
  void OnEditProject();
  void RunWizard(std::unique_ptr<vorn::message::CDBDefinitionType> definition, bool editMode,
                 std::vector<std::string> existing);
  void SubmitDefinition(ProjectWizard* wizard, bool editMode);
  void ReconnectThenSubmit(ProjectWizard* wizard, bool editMode);
  void OnStatistics(const std::string& project);
  void OnServerInfo();
  void RequestUrl(const std::string& project, int32_t kind);
  void OnRefreshRate();
  void OnAbout();
  void OnContextMenu(const QPoint& at);

  AdminClient& m_client;
  ClientSettings m_settings;
  QTreeWidget* m_list;
  QToolBar* m_toolBar;
  QMenuBar* m_menuBar = nullptr;
  QMenu* m_projectsMenu = nullptr;
  ScrollStatusBar* m_status;
  QAction* m_actions[kCommandCount] = {};
  QTimer m_refreshTimer;
  uint32_t m_rate = 0;
  int m_rememberedRow = -1;
  int m_statusColumnWidth = 0;  // the status column's width at start
  int m_lastColumnWidth = 0;    // the Last Update column's width at start
  int m_neededListWidth = 0;    // the widest the columns needed so far
  StatusKind m_statusKind = StatusKind::kNone;
  bool m_silentPending = false;  // the request out is a refresh
  QPointer<QDialog> m_modalChild;
  QPointer<ProjectWizard> m_submitting;  // the wizard whose definition is out
  Reconnect m_reconnect;
  bool m_sessionEnded = false;  // the server ended the session while a wizard was open
};

}  // namespace vorn::brennick
