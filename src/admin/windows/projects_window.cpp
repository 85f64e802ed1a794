/*
 * Shows the server's projects in a table and turns menu, toolbar, key and context menu commands
 * into requests over one AdminClient. A request goes through SendRequest, and its answer comes
 * back later in a handler that shows a list, opens a dialog or sets the status line. A refresh
 * runs in two steps, the project list and then the update outcomes, before the rows are rebuilt.
 * The status kind decides which messages a later good list may clear. A wizard outlives a refusal,
 * a timeout and, if a reconnect hook is set, the end of the session, so its input can be sent
 * again.
 */
#include "admin/windows/projects_window.h"

#include <algorithm>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/logic/numbers.h"
#include "admin/logic/project_status.h"
#include "admin/logic/url_launch.h"
#include "admin/logic/wizard_rules.h"
#include "admin/windows/about_dialog.h"
#include "admin/windows/help_key.h"
#include "admin/windows/project_wizard.h"
#include "admin/windows/prompts.h"
#include "admin/windows/refresh_rate_dialog.h"
#include "admin/windows/scroll_status_bar.h"
#include "admin/windows/server_info_sheet.h"
#include "admin/windows/statistics_dialog.h"
#include "admin/windows/status_icons.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/update_outcomes.h"
#include "message/warning_text.h"

namespace vorn::brennick {

using namespace vorn::message;

namespace {

// The order is that of the header labels set in the constructor. FitColumns also counts on
// kNextColumn being the last, as it sums the widths of the columns before it.
enum Column { kNameColumn = 0, kStatusColumn, kLastColumn, kNextColumn };
// The status number of the row, kept beside the text so that Stop/Start can choose its operation
// without reading the words shown.
constexpr int kStatRole = Qt::UserRole;
// The project's name as the server sent it: requests name the project by
// these bytes, not by the text shown.
constexpr int kNameBytesRole = Qt::UserRole + 1;

std::string ProjectOf(const QTreeWidgetItem* item) {
  return item->data(kNameColumn, kNameBytesRole).toByteArray().toStdString();
}

// Shown when the session ends under an open wizard, and again when a later attempt to log in
// fails.
constexpr char kSessionEndedText[] = "The server terminated the session; the wizard keeps its input";

// Gives null when the reply is of another type, which is how the handlers tell a refusal from the
// answer they asked for. The pointer is borrowed: it is good only while the reply lives, so what
// must last longer has to be copied or the reply kept.
template <class T>
const T* As(const std::unique_ptr<AdminClient::Message>& reply) {
  return dynamic_cast<const T*>(reply.get());
}

}  // namespace

// Builds the window, asks for the first list and starts the timer. The project commands start
// disabled, and the first row selected by ShowProjects enables them.
ProjectsWindow::ProjectsWindow(AdminClient& client, ClientSettings settings, QWidget* parent)
    : QDialog(parent), m_client(client), m_settings(std::move(settings)) {
  setWindowTitle(kCaption);
  setWindowIcon(ClientIcon());
  m_list = new QTreeWidget;
  m_list->setHeaderLabels({"Project Name", "Status", "Last Update", "Next Update"});
  // Tool tips: a column's header tells its name, a row its project's name
  // (a long name is cut in the column).
  for (int column = 0; column < m_list->columnCount(); ++column)
    m_list->headerItem()->setToolTip(column, m_list->headerItem()->text(column));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setAllColumnsShowFocus(true);
  // Rows stay in the order the server sent them.
  m_list->setSortingEnabled(false);
  // Without this policy the list would not emit customContextMenuRequested, and OnContextMenu
  // would never run.
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->header()->setDefaultAlignment(Qt::AlignCenter);
  m_status = new ScrollStatusBar;
  BuildMenuAndToolBar();

  auto* layout = new QVBoxLayout(this);
  // A QDialog has no menu bar of its own, so the layout makes room for one above the other
  // widgets.
  layout->setMenuBar(menuBar());
  layout->addWidget(m_toolBar);
  layout->addWidget(m_list);
  layout->addWidget(m_status);
  resize(720, 400);
  const int width = 700;
  m_list->header()->resizeSection(kNameColumn, width / 5);
  // The starting widths are kept as lower bounds for FitColumns: of 700, the status column gets
  // 140 and Last Update 210.
  m_statusColumnWidth = width / 5;
  m_list->header()->resizeSection(kStatusColumn, m_statusColumnWidth);
  m_lastColumnWidth = width * 3 / 10;
  m_list->header()->resizeSection(kLastColumn, m_lastColumnWidth);

  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ProjectsWindow::OnSelectionChanged);
  // The project comes from the row that was clicked, not from the selection.
  connect(m_list, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { OnStatistics(ProjectOf(item)); });
  connect(m_list, &QWidget::customContextMenuRequested, this, &ProjectsWindow::OnContextMenu);
  connect(&m_refreshTimer, &QTimer::timeout, this, &ProjectsWindow::OnTimer);

  EnableProjectCommands(false);
  RefreshProjects();
  m_rate = m_settings.RefreshRate();
  // A rate of 0 means no timed refresh. QTimer takes a signed int, so a stored rate of 3000000000
  // ms is cut to 2147483647 instead of turning negative; m_rate itself keeps the full value, and
  // that is what the destructor saves.
  if (m_rate > 0) m_refreshTimer.start(static_cast<int>(std::min<uint32_t>(m_rate, 0x7FFFFFFF)));
}

ProjectsWindow::~ProjectsWindow() { m_settings.SaveRefreshRate(m_rate); }

// Made on first use, so BuildMenuAndToolBar and the constructor's layout get the same bar
// whichever asks first.
QMenuBar* ProjectsWindow::menuBar() {
  if (m_menuBar == nullptr) m_menuBar = new QMenuBar(this);
  return m_menuBar;
}

// Makes one QAction for each command and shares it between menu and toolbar, so enabling or
// disabling it in EnableProjectCommands shows in both at once. The actions must exist before the
// menus are filled, as m_actions is read by command from there on.
void ProjectsWindow::BuildMenuAndToolBar() {
  struct Entry {
    Command command;
    const char* text;
    QKeySequence key;
  };
  const Entry entries[] = {
      {kServerInfo, "Server &Info", {}},        {kServerLog, "Server &Log", {}},
      {kDisconnect, "&Disconnect from Server", {}}, {kRefresh, "&Refresh", QKeySequence(Qt::Key_F5)},
      {kRefreshRate, "Re&fresh rate...", {}},    {kEditProject, "E&dit Project", {}},
      {kAddProject, "&Add Project", {}},         {kRemoveProject, "&Remove Project", QKeySequence(Qt::Key_Delete)},
      {kStopStart, "S&top/Start", {}},           {kStatistics, "&Statistics", {}},
      {kUpdateNow, "&Update Now", {}},           {kSearchProject, "Search Proj&ect", {}},
      {kProjectLog, "Project &Log", {}},         {kAbout, "&About", {}},
      {kHelp, "&Help", QKeySequence(QKeySequence::HelpContents)},
  };
  for (const Entry& entry : entries) {
    QAction* action = new QAction(entry.text, this);
    if (!entry.key.isEmpty()) {
      action->setShortcut(entry.key);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the action to the window too lets its shortcut work while the menus are closed.
    addAction(action);
    m_actions[entry.command] = action;
  }
  QMenuBar* bar = menuBar();
  QMenu* general = bar->addMenu("&General");
  general->addAction(m_actions[kServerInfo]);
  general->addAction(m_actions[kServerLog]);
  general->addSeparator();
  general->addAction(m_actions[kDisconnect]);
  QMenu* view = bar->addMenu("&View");
  view->addAction(m_actions[kRefresh]);
  view->addAction(m_actions[kRefreshRate]);
  m_projectsMenu = bar->addMenu("&Projects");
  for (Command command : {kEditProject, kAddProject, kRemoveProject}) m_projectsMenu->addAction(m_actions[command]);
  m_projectsMenu->addSeparator();
  for (Command command : {kStopStart, kStatistics, kUpdateNow}) m_projectsMenu->addAction(m_actions[command]);
  m_projectsMenu->addSeparator();
  for (Command command : {kSearchProject, kProjectLog}) m_projectsMenu->addAction(m_actions[command]);
  // Remove Project is greyed in the menu without a selection, yet the
  // Delete key always reaches it.
  connect(m_projectsMenu, &QMenu::aboutToShow, this,
          [this] { m_actions[kRemoveProject]->setEnabled(!m_list->selectedItems().isEmpty()); });
  connect(m_projectsMenu, &QMenu::aboutToHide, this, [this] { m_actions[kRemoveProject]->setEnabled(true); });
  QMenu* help = bar->addMenu("&Help");
  help->addAction(m_actions[kHelp]);
  help->addAction(m_actions[kAbout]);

  // The toolbar: Stop/Start, Add Project, Refresh, Update Now, Edit
  // Project, Search Project, with the menu texts.
  m_toolBar = new QToolBar;
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (Command command : {kStopStart, kAddProject, kRefresh, kUpdateNow, kEditProject, kSearchProject}) {
    QAction* action = m_actions[command];
    QString text = action->text();
    // The button text is the menu text without its mnemonic mark: "S&top/Start" has it at index 1
    // and becomes "Stop/Start".
    text.remove(text.indexOf('&'), 1);
    action->setIconText(text);
    m_toolBar->addAction(action);
  }

  connect(m_actions[kServerInfo], &QAction::triggered, this, &ProjectsWindow::OnServerInfo);
  connect(m_actions[kServerLog], &QAction::triggered, this, [this] { RequestUrl({}, GURL_LOG); });
  connect(m_actions[kDisconnect], &QAction::triggered, this, [this] { done(kDisconnectCode); });
  connect(m_actions[kRefresh], &QAction::triggered, this, &ProjectsWindow::RefreshProjects);
  connect(m_actions[kRefreshRate], &QAction::triggered, this, &ProjectsWindow::OnRefreshRate);
  connect(m_actions[kEditProject], &QAction::triggered, this, &ProjectsWindow::OnEditProject);
  connect(m_actions[kAddProject], &QAction::triggered, this, &ProjectsWindow::OnAddProject);
  connect(m_actions[kRemoveProject], &QAction::triggered, this, &ProjectsWindow::OnRemoveProject);
  connect(m_actions[kStopStart], &QAction::triggered, this, &ProjectsWindow::OnStopStart);
  connect(m_actions[kStatistics], &QAction::triggered, this, [this] { OnStatistics(SelectedProject()); });
  connect(m_actions[kUpdateNow], &QAction::triggered, this, &ProjectsWindow::OnUpdateNow);
  connect(m_actions[kSearchProject], &QAction::triggered, this,
          [this] { RequestUrl(SelectedProject(), GURL_SEARCH_PAGE); });
  connect(m_actions[kProjectLog], &QAction::triggered, this, [this] { RequestUrl(SelectedProject(), GURL_LOG); });
  connect(m_actions[kAbout], &QAction::triggered, this, &ProjectsWindow::OnAbout);
  connect(m_actions[kHelp], &QAction::triggered, this, [this] { ShowHelp(this, HelpTopic::kProjects); });
}

// Returns false when the client did not take the request; then no handler will follow and the
// caller must deal with it. `silent` is for refreshes: they leave the status line alone. The
// handlers still check the reply's type, since a refusal reaches them as well.
bool ProjectsWindow::SendRequest(const Message& request, std::vector<int32_t> accepted,
                                 AdminClient::ReplyHandler onReply, bool silent) {
  const bool sent = m_client.Send(request, this, std::move(accepted), std::move(onReply),
                                  [this] { OnRequestTimeout(); });
  // Set only for a request that went out, so a failed attempt does not change how a timeout of the
  // one still pending is reported.
  if (sent) m_silentPending = silent;
  if (sent && !silent) ShowStatus("Processing request", StatusKind::kWaiting);
  return sent;
}

// An empty text always resets the kind to kNone, whatever the caller passes, so a blank line is
// never taken for a message to keep or clear.
void ProjectsWindow::ShowStatus(const QString& text, StatusKind kind) {
  m_statusKind = text.isEmpty() ? StatusKind::kNone : kind;
  m_status->ShowMessage(text);
}

// A reply that is no WRNG has no code of its own and is looked up as -1.
void ProjectsWindow::ShowWarning(const Message& reply, StatusKind kind) {
  const auto* warning = dynamic_cast<const CVornWRNGReply*>(&reply);
  ShowStatus(QString::fromStdString(WarningCodeToText(warning != nullptr ? warning->GetCode() : -1)), kind);
}

// A refresh that timed out is marked as a list fault, which the next good list clears; a command's
// timeout is an outcome and stays. A wizard waiting for its answer is released with its input
// kept.
void ProjectsWindow::OnRequestTimeout() {
  ShowStatus("Request timed out", m_silentPending ? StatusKind::kListFault : StatusKind::kOutcome);
  if (m_submitting) m_submitting->Refused(-1, "Request timed out: the server did not answer. Nothing typed is lost.");
  m_submitting = nullptr;
}

// Called by the timer, by the Refresh command and after a change was accepted. The request is
// silent, so a message about that change is not replaced by "Processing request".
void ProjectsWindow::RefreshProjects() {
  if (m_client.Busy()) return;  // skipped, not queued
  SendRequest(CVornEXSTTransaction(), {MSG_DBLS}, [this](Reply reply) { OnProjectList(std::move(reply)); }, true);
}

void ProjectsWindow::OnTimer() { RefreshProjects(); }

void ProjectsWindow::OnProjectList(Reply reply) {
  const auto* list = As<CVornDBList>(reply);
  if (list == nullptr) {
    // The old rows stay visible, but their commands are off until a good list arrives or the
    // selection changes.
    ShowWarning(*reply, StatusKind::kListFault);
    EnableProjectCommands(false);
    return;
  }
  // How each project's last update ended is asked for next (OUTC); the
  // list is shown with it, or without it when the server has none to give.
  auto projects = std::make_shared<Reply>(std::move(reply));
  const bool sent = SendRequest(
      CVornOUTCTransaction(), {MSG_OUTL},
      [this, projects](Reply outcomes) {
        // An answer other than OUTL makes the second pointer null, and the list is then shown
        // without outcomes.
        ShowProjects(*As<CVornDBList>(*projects), As<CVornOutcomeList>(outcomes));
      },
      true);
  if (!sent) ShowProjects(*list, nullptr);
}

// Rebuilds all rows and selects the project that was selected before, found by name because its
// row may have moved. With "news" remembered at row 2 and now listed at row 3, row 3 is selected;
// if it is gone, or nothing was remembered, the first row is taken.
void ProjectsWindow::ShowProjects(const CVornDBList& projects, const CVornOutcomeList* outcomes) {
  const CVornDBList* const list = &projects;
  // A good list ends a wait and an earlier refresh's failure; a command's
  // outcome stays.
  if (m_statusKind == StatusKind::kWaiting || m_statusKind == StatusKind::kListFault) ShowStatus("", StatusKind::kNone);
  // Read before clear(), which deletes the rows the name is stored in.
  std::string remembered;
  if (m_rememberedRow >= 0 && m_rememberedRow < m_list->topLevelItemCount()) {
    remembered = ProjectOf(m_list->topLevelItem(m_rememberedRow));
  }
  // clear() would otherwise emit a selection change, and OnSelectionChanged would forget the row
  // and switch the commands off and on during the rebuild. It is called once by hand at the end
  // instead.
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  QTreeWidgetItem* select = nullptr;
  for (int i = 0; i < list->GetRowCount(); ++i) {
    const DBList& row = *list->GetRow(i);
    auto* item = new QTreeWidgetItem;
    const QString name = QString::fromStdString(row.name);
    item->setText(kNameColumn, name);
    item->setToolTip(kNameColumn, name);
    const std::string note = outcomes != nullptr ? outcomes->NoteOf(row.name) : std::string();
    const QString status = QString::fromStdString(StatusWithOutcomeText(row.status, note));
    const QString outcome = QString::fromStdString(OutcomeToolTip(note));
    item->setText(kStatusColumn, status);
    // The whole status in the tool tip, whatever the column cuts.
    item->setToolTip(kStatusColumn, outcome.isEmpty() ? status : outcome);
    item->setText(kLastColumn, QString::fromStdString(UpdateTimeText(row.last)));
    item->setText(kNextColumn, QString::fromStdString(UpdateTimeText(row.next)));
    item->setData(kNameColumn, kStatRole, row.status);
    item->setData(kNameColumn, kNameBytesRole, QByteArray::fromStdString(row.name));
    item->setIcon(kNameColumn, StatusIconPicture(StatusIconOf(row.status), IndexOk(row.status)));
    for (int column = kStatusColumn; column <= kNextColumn; ++column) item->setTextAlignment(column, Qt::AlignCenter);
    m_list->addTopLevelItem(item);
    // The comparison ignores case and the loop does not stop at a match, so of two names that
    // differ only in case the later row is selected.
    if (!remembered.empty() && SameTextIgnoringCase(row.name, remembered)) select = item;
  }
  FitColumns();
  if (select == nullptr && m_list->topLevelItemCount() > 0) select = m_list->topLevelItem(0);
  if (select != nullptr) {
    m_list->setCurrentItem(select);
    select->setSelected(true);
  }
  OnSelectionChanged();
}

// The width in pixels of the widest text in the column. The heading is measured with the header's
// own font, the cells with the list's.
int ProjectsWindow::WidestText(int column) const {
  int widest = m_list->header()->fontMetrics().horizontalAdvance(m_list->headerItem()->text(column));
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(m_list->topLevelItem(i)->text(column)));
  }
  return widest + 2 * m_list->fontMetrics().averageCharWidth() + 8;  // the cell's margins
}

void ProjectsWindow::FitColumns() {
  QHeaderView* header = m_list->header();
  // The status with the last update's outcome ("Not indexed, last update
  // failed") is wider than a fifth of the list: the column grows to its
  // widest text, up to half the list (beyond, the tool tip has it whole),
  // and never shrinks below its width at start.
  const int bound = std::max(m_statusColumnWidth, m_list->viewport()->width() / 2);
  header->resizeSection(kStatusColumn, std::clamp(WidestText(kStatusColumn), m_statusColumnWidth, bound));
  // The update times are shown whole: the Last Update column grows to its
  // widest time, and Next Update, which takes the rest of the list, gets
  // at least its own by a wider window (never a narrower one). Only a list
  // that needs more than before widens it: a window the administrator has
  // made narrower stays so at the next refresh.
  header->resizeSection(kLastColumn, std::max(m_lastColumnWidth, WidestText(kLastColumn)));
  if (!m_list->isVisible()) return;  // the list's width is known once shown
  // Columns of 140, 180 and 250 with a widest Next Update of 190 need 760. In a 700 wide viewport
  // 60 are missing, so the window grows by 60. The next refresh with the same need stops at the
  // comparison with m_neededListWidth.
  int needed = WidestText(kNextColumn);
  for (int column = kNameColumn; column < kNextColumn; ++column) needed += header->sectionSize(column);
  if (needed <= m_neededListWidth) return;
  m_neededListWidth = needed;
  const int missing = needed - m_list->viewport()->width();
  if (missing > 0) resize(width() + missing, height());
}

// Lists that came before the window was visible left FitColumns early, so the widening is made up
// for here.
void ProjectsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitColumns();
}

// Keeps the commands and m_rememberedRow in step with the selection; -1 stands for no row and
// makes the next list select its first.
void ProjectsWindow::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) {
    EnableProjectCommands(false);
    m_rememberedRow = -1;
    return;
  }
  EnableProjectCommands(true);
  m_rememberedRow = m_list->indexOfTopLevelItem(selected.first());
}

void ProjectsWindow::EnableProjectCommands(bool enable) {
  // Remove Project stays enabled for the Delete key; without a selection
  // it does nothing.
  for (Command command : {kEditProject, kStopStart, kStatistics, kUpdateNow, kSearchProject, kProjectLog}) {
    m_actions[command]->setEnabled(enable);
  }
}

// Gives the name as the server's bytes, or an empty string without a selection. It also notes the
// row, so the next refresh returns to the project a command was used on.
std::string ProjectsWindow::SelectedProject() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return {};
  m_rememberedRow = m_list->indexOfTopLevelItem(selected.first());
  return ProjectOf(selected.first());
}

// Opens the dialog without blocking: open() returns at once and the result reaches onFinished
// later. The dialog deletes itself after closing, through the event loop, so onFinished can still
// read from it but must not keep it. m_modalChild lets OnServerClosed find the dialog that is
// open.
void ProjectsWindow::RunModal(QDialog* dialog, std::function<void(int)> onFinished) {
  // The dialog answers what was asked: "Processing request" has ended.
  if (m_statusKind == StatusKind::kWaiting) ShowStatus("", StatusKind::kNone);
  m_modalChild = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog, onFinished = std::move(onFinished)](int result) {
    // Cleared before onFinished runs, and only if no later dialog has taken its place.
    if (m_modalChild == dialog) m_modalChild = nullptr;
    if (onFinished) onFinished(result);
  });
  dialog->open();
}

void ProjectsWindow::OnStopStart() {
  if (m_client.Busy()) return;
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  // The choice between stopping and starting rests on the status from the last list shown.
  const int32_t stat = selected.isEmpty() ? 0 : selected.first()->data(kNameColumn, kStatRole).toInt();
  SendOperation(SelectedProject(), StopStartOperation(stat));
}

void ProjectsWindow::OnUpdateNow() {
  if (m_client.Busy()) return;
  SendOperation(SelectedProject(), CHNG_UPDATE);
}

void ProjectsWindow::OnRemoveProject() {
  if (m_client.Busy()) return;
  // The name is taken before the question and used after it, so the project removed is the one
  // asked about even if the list is rebuilt in between.
  const std::string project = SelectedProject();
  if (project.empty()) return;  // nothing selected: nothing to ask about
  if (!Ask(this, "Are you sure you want to delete the project?")) return;
  SendOperation(project, CHNG_REMOVE);
}

// Stop/Start, Update Now and Remove Project all end here. On OKAY the outcome is shown first and
// the list fetched after; ShowProjects leaves an outcome in place, so the message outlasts the
// refresh.
void ProjectsWindow::SendOperation(const std::string& project, int32_t operation) {
  SendRequest(
      CVornCHNGTransaction(project, operation), {MSG_OKAY},
      [this, operation](Reply reply) {
        if (reply->GetType() != MSG_OKAY) return ShowWarning(*reply);
        ShowStatus(QString::fromStdString(OperationDoneText(operation)), StatusKind::kOutcome);
        RefreshProjects();
      },
      false);
}

void ProjectsWindow::OnAddProject() {
  if (m_client.Busy()) return;
  std::vector<std::string> existing;
  // The names go to the wizard as the server's bytes, for its check of the new project's name.
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    existing.push_back(ProjectOf(m_list->topLevelItem(i)));
  }
  RunWizard(std::make_unique<CDBDefinitionType>(MSG_ADDB), false, std::move(existing));
}

// Opens the wizard for a new or an edited project. The hook may hold the plain wizard pointer
// because the wizard owns the hook; the handlers that wait for the server use a QPointer instead.
void ProjectsWindow::RunWizard(std::unique_ptr<CDBDefinitionType> definition, bool editMode,
                               std::vector<std::string> existing) {
  auto* wizard = new ProjectWizard(std::move(definition), editMode, std::move(existing), this);
  // Finish sends the definition and the wizard waits for the answer: a
  // refusal leaves it open with everything typed, at the page at fault.
  wizard->SetSubmitHook([this, wizard, editMode] {
    if (m_sessionEnded) return ReconnectThenSubmit(wizard, editMode);
    SubmitDefinition(wizard, editMode);
  });
  RunModal(wizard, [this, editMode](int result) {
    // Cancelled after the server ended the session: the window ends now.
    if (m_sessionEnded) return done(kServerClosedCode);
    // An accepted wizard needs no clearing here, as SubmitDefinition sets the final message
    // itself.
    if (result != QDialog::Accepted && editMode) ShowStatus("", StatusKind::kNone);
  });
}

// Sends a copy of the wizard's definition, leaving the wizard to be corrected and sent again. OKAY
// closes it; a refusal, a failed send, a timeout or the end of the session goes to Refused.
// m_submitting is set only while an answer is due, so that OnRequestTimeout and OnServerClosed
// know which wizard to release.
void ProjectsWindow::SubmitDefinition(ProjectWizard* wizard, bool editMode) {
  m_client.Abandon();  // a refresh still out gives way to the definition
  CDBDefinitionType request = wizard->Definition();
  // An edited definition came in as INFR, but new and changed projects are both sent as ADDB.
  request.SetType(MSG_ADDB);
  m_submitting = wizard;
  // The wizard may be gone by the time the answer comes; the pointer is then null and only the
  // status line and list are updated.
  const QPointer<ProjectWizard> waiting(wizard);
  const bool sent = SendRequest(
      request, {MSG_OKAY},
      [this, waiting, editMode](Reply reply) {
        m_submitting = nullptr;
        if (reply->GetType() != MSG_OKAY) {
          const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.get());
          const int32_t code = warning != nullptr ? warning->GetCode() : -1;
          ShowWarning(*reply);
          if (waiting) waiting->Refused(code, QString::fromStdString(WarningCodeToText(code)));
          return;
        }
        const QString done = editMode ? "The changes to the project have been saved" : "New project has been added";
        if (waiting) waiting->Submitted();
        RefreshProjects();
        // Set last, after closing the wizard and asking for the list, so neither of them can
        // replace it.
        ShowStatus(done, StatusKind::kOutcome);
      },
      false);
  if (!sent) {
    m_submitting = nullptr;
    wizard->Refused(-1, "The definition could not be sent: the connection to the server is busy or closed.");
  }
}

// Logs in again through m_reconnect and then submits as usual. If the login fails, m_sessionEnded
// stays true: the next Finish comes back here, and Cancel ends the window.
void ProjectsWindow::ReconnectThenSubmit(ProjectWizard* wizard, bool editMode) {
  ShowStatus("Connecting...", StatusKind::kWaiting);
  const QPointer<ProjectsWindow> self(this);
  const QPointer<ProjectWizard> waiting(wizard);
  m_reconnect([self, waiting, editMode](bool loggedIn, const QString& reason) {
    // Window or wizard may have been closed while the login was under way; then there is nothing
    // left to submit.
    if (!self || !waiting) return;
    if (!loggedIn) {
      self->ShowStatus(kSessionEndedText, StatusKind::kOutcome);
      waiting->Refused(-1, "The server cannot be reached again (" + reason +
                               "). Nothing typed is lost: press Finish to try again.");
      return;
    }
    // Cleared before submitting, so that a Finish after a refusal goes straight to
    // SubmitDefinition. The timer stopped by OnServerClosed is started again as well.
    self->m_sessionEnded = false;
    if (self->m_rate > 0) self->m_refreshTimer.start(static_cast<int>(std::min<uint32_t>(self->m_rate, 0x7FFFFFFF)));
    self->SubmitDefinition(waiting, editMode);
  });
}

void ProjectsWindow::OnEditProject() {
  if (m_client.Busy()) return;
  SendRequest(
      CVornINFOTransaction(SelectedProject()), {MSG_INFR},
      [this](Reply reply) {
        const auto* definition = As<CDBDefinitionType>(reply);
        if (definition == nullptr) return ShowWarning(*reply);
        // The wizard gets its own copy, since it outlives the reply. It needs no list of names, as
        // an edited project's name is not checked.
        RunWizard(std::make_unique<CDBDefinitionType>(*definition), true, {});
      },
      false);
}

// Takes the name as a parameter, because a double click passes the clicked row's project and the
// menu the selected one.
void ProjectsWindow::OnStatistics(const std::string& project) {
  if (m_client.Busy()) return;
  SendRequest(
      CVornINFSTransaction(project), {MSG_DBSC},
      [this](Reply reply) {
        const auto* statistics = As<CVornDBSCTransaction>(reply);
        if (statistics == nullptr) return ShowWarning(*reply);
        RunModal(new StatisticsDialog(m_client, *statistics, this), [this](int) { ShowStatus("", StatusKind::kNone); });
      },
      false);
}

// Fetches the configuration, shows it in a sheet and sends it back only if the sheet was accepted
// and something in it was changed.
void ProjectsWindow::OnServerInfo() {
  if (m_client.Busy()) return;
  SendRequest(
      CVornEXSTTransaction(MSG_GCFG), {MSG_NCFG},
      [this](Reply reply) {
        const auto* config = As<CVornOrvexConfig>(reply);
        if (config == nullptr) return ShowWarning(*reply);
        auto* sheet = new ServerInfoSheet(m_client, *config, this);
        RunModal(sheet, [this, sheet](int result) {
          if (result != QDialog::Accepted || !sheet->Modified()) {
            ShowStatus("", StatusKind::kNone);
            return;
          }
          // A timed refresh may have gone out while the sheet was open; it is dropped in favour of
          // the changed configuration.
          m_client.Abandon();
          SendRequest(
              sheet->Config(), {MSG_OKAY},
              [this](Reply saved) {
                if (saved->GetType() != MSG_OKAY) return ShowWarning(*saved);
                ShowStatus("The changes to the server configuration have been saved", StatusKind::kOutcome);
              },
              false);
        });
      },
      false);
}

// Asks the server for the address of a log or search page and opens it in the browser. An address
// that is not a web address is reported with the same text as the server's own WRNG_INVALID_URL.
void ProjectsWindow::RequestUrl(const std::string& project, int32_t kind) {
  if (m_client.Busy()) return;
  SendRequest(
      CVornGURLTransaction(project, kind), {MSG_URLR},
      [this](Reply reply) {
        const auto* url = As<CVornGURLReply>(reply);
        if (url == nullptr) return ShowWarning(*reply);
        m_client.SetBusy(true);  // while the browser starts
        // Only web addresses are opened: the text came over the network.
        if (IsWebUrl(url->GetUrl())) {
          OpenWebUrl(url->GetUrl());
          ShowStatus("", StatusKind::kNone);
        } else {
          ShowStatus(QString::fromStdString(WarningCodeToText(WRNG_INVALID_URL)), StatusKind::kOutcome);
        }
        m_client.SetBusy(false);
      },
      false);
}

void ProjectsWindow::OnRefreshRate() {
  auto* dialog = new RefreshRateDialog(RefreshSteps(m_rate), this);
  RunModal(dialog, [this, dialog](int result) {
    if (result != QDialog::Accepted) return;
    m_rate = dialog->RateMs();
    // Stopped first, so that a new rate of 0 leaves the timed refresh off.
    m_refreshTimer.stop();
    if (m_rate > 0) m_refreshTimer.start(static_cast<int>(m_rate));
  });
}

void ProjectsWindow::OnAbout() { RunModal(new AboutDialog(this), {}); }

void ProjectsWindow::OnContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = m_list->itemAt(at);
  // A right click on an unselected row selects it first, so the menu acts on the row under the
  // pointer. A click on empty space keeps the selection.
  if (item != nullptr && !item->isSelected()) {
    m_list->setCurrentItem(item);
    item->setSelected(true);
  }
  QMenu menu(this);
  const bool any = !m_list->selectedItems().isEmpty();
  // kCommandCount with a null text marks a separator; the null is tested before m_actions is
  // indexed, so the marker is never used as a command.
  const std::pair<Command, const char*> entries[] = {
      {kEditProject, "Edit Project"}, {kRemoveProject, "Remove Project"}, {kCommandCount, nullptr},
      {kStopStart, "Stop/Start"},     {kStatistics, "Statistics"},        {kUpdateNow, "Update Now"},
      {kCommandCount, nullptr},       {kSearchProject, "Search Projects"}, {kProjectLog, "Project Log"},
  };
  for (const auto& [command, text] : entries) {
    if (text == nullptr) {
      menu.addSeparator();
      continue;
    }
    // Each entry is an action of its own that triggers the shared one. It can thus have another
    // text and be greyed without a selection, while the shared Remove Project stays enabled for
    // the Delete key.
    QAction* entry = menu.addAction(text, m_actions[command], &QAction::trigger);
    entry->setEnabled(any);
  }
  // The position arrives in the viewport's coordinates, as itemAt takes it, so it is mapped from
  // the viewport and not from the list.
  menu.exec(m_list->viewport()->mapToGlobal(at - QPoint(0, 3)));
}

// Without an open wizard, or without a reconnect hook, any open dialog is rejected and the window
// ends with kServerClosedCode. Otherwise the window stays in a waiting state, with timer and
// project commands off, until Finish logs in again or Cancel ends it.
void ProjectsWindow::OnServerClosed() {
  if (qobject_cast<ProjectWizard*>(m_modalChild.data()) != nullptr && m_reconnect) {
    // What the wizard holds was typed by hand: it stays, and its Finish
    // logs in again and sends it.
    m_sessionEnded = true;
    m_refreshTimer.stop();
    EnableProjectCommands(false);
    ShowStatus(kSessionEndedText, StatusKind::kOutcome);
    // Finish was already pressed and its answer can no longer come, so the wizard is released from
    // waiting.
    if (m_submitting) {
      m_submitting->Refused(-1, "The server ended the session before it answered. Nothing typed is lost: press "
                                "Finish to log in again and send it.");
    }
    m_submitting = nullptr;
    return;
  }
  if (m_modalChild) m_modalChild->done(QDialog::Rejected);  // no question asked: the session is over
  done(kServerClosedCode);
}

}  // namespace vorn::brennick
