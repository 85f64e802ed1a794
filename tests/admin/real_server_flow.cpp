// The windows against the real tarvind on loopback: connect, login, the
// project list, start, stop, update now, statistics, server information
// and ports, remove, and a project added through the wizard.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QWizard>
#include <QListWidget>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "admin/windows/about_dialog.h"
#include "admin/windows/connect_dialog.h"
#include "admin/windows/ports_dialog.h"
#include "admin/windows/project_wizard.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/refresh_rate_dialog.h"
#include "admin/windows/scroll_status_bar.h"
#include "admin/windows/server_info_sheet.h"
#include "admin/windows/servers_dialog.h"
#include "admin/windows/statistics_dialog.h"
#include "html_project.h"
#include "server_process.h"
#include "support/project/ini_worker.h"
#include "support/util/signature.h"
#include "real_admin_world.h"
#include "window_test_util.h"

using namespace window_test;
using vorn::brennick::ConnectDialog;
using vorn::brennick::ProjectsWindow;

namespace {
// Name given to the project written in initTestCase and expected back in the first row of the
// client's list.
constexpr char kProject[] = "Admin Manual";
}

// The flows share one server and one temporary folder, and Qt Test runs the private slots in the
// order they are declared, between initTestCase and cleanupTestCase. State therefore carries over
// on the server: the first flow removes the project the server started with, and the second leaves
// "Intranet" behind. The dialog, the recorder and the client's files are made anew inside each
// flow.
class RealServerFlows : public QObject {
  Q_OBJECT

  std::string m_dir;
  // Held by pointer because it needs the temporary folder's name, which initTestCase finds out
  // first.
  std::unique_ptr<server_test::ServerWorld> m_world;

  // Looks at the first row alone, so it suits a list with one project. An empty list gives an
  // empty text, which lets callers poll before the rows have come.
  QString RowStatus(ProjectsWindow* window) {
    QTreeWidget* list = window->List();
    return list->topLevelItemCount() > 0 ? list->topLevelItem(0)->text(1) : QString();
  }
  // Refreshes until the project shows the status.
  void WaitForStatus(ProjectsWindow* window, const QString& status) {
    // Up to 1200 rounds of 100 ms, about two minutes. The refresh is triggered without waiting for
    // the client to be idle: one that is skipped is made up for by the next round.
    for (int i = 0; i < 1200 && RowStatus(window) != status; ++i) {
      window->Action(ProjectsWindow::kRefresh)->trigger();
      QTest::qWait(100);
    }
    // Tells a reached status from a loop that ran out, and prints the status last seen. A failure
    // here returns from this helper only, while the calling flow goes on.
    QCOMPARE(RowStatus(window), status);
  }
  // Triggers a command once no request is outstanding (it would be skipped).
  void Trigger(ProjectsWindow* window, ProjectsWindow::Command command) {
    // The wait also lets the events of the request before this one be handled, so commands can
    // follow each other directly in a flow.
    WAIT_VERIFY(!window->Client().Busy());
    window->Action(command)->trigger();
  }
  // Runs a command and waits for the status bar's answer.
  void Command(ProjectsWindow* window, ProjectsWindow::Command command, const QString& answer) {
    // The status bar keeps its last message, so the expected answer must differ from the one
    // already shown. Otherwise the wait would end on the old text before the server has replied.
    Trigger(window, command);
    WAIT_COMPARE(window->StatusBar()->LastMessage(), answer);
  }

 private slots:
  // Settings, project files and startup list are all put in place before Start, the last step. A
  // failed check here keeps the flows from running without a server.
  void initTestCase() {
    m_dir = server_test::MakeTempFolder("brennick-real");
    // With an empty name the paths below would begin at the root of the file system, such as
    // "/project".
    QVERIFY(!m_dir.empty());
    m_world = std::make_unique<server_test::ServerWorld>(m_dir);
    ConfigureAdminWorld(*m_world, m_dir);
    const std::string folder = m_dir + "/project";
    const std::string cfg = server_test::WriteHtmlProject(folder, kProject);
    // Gives the project a page to index, so that it can reach the status "Running".
    server_test::WriteDoc(folder, "a.html", "Alpha report", "The quick brown fox.");
    m_world->SetStartupList({"*" + cfg});
    QVERIFY(m_world->Start());
  }
  void cleanupTestCase() {
    // The world goes before its folder, because its settings point to the database and page
    // folders inside it.
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }

  // One long session in which each step builds on the one before: the project has to run before it
  // can be stopped, and it is removed near the end because the earlier steps need its row.
  void administerTheServerThroughTheWindows() {
    // Collects the questions and messages the windows would put to the user and supplies the
    // answer to a question. It has to live as long as the windows do.
    Recorder recorder;
    ClientFiles files;
    ConnectDialog dialog(files.Settings("127.0.0.1", m_world->AdminPort()));
    dialog.show();
    QCOMPARE(dialog.ServerBox()->currentText(), QString("127.0.0.1"));

    // A wrong password, then the right one.
    dialog.UserEdit()->setText("admin");
    // The refused login comes first to show that the same dialog can be used again: the user name
    // stays and only the password is replaced.
    dialog.PasswordEdit()->setText("wrong");
    QTest::mouseClick(dialog.ConnectButton(), Qt::LeftButton);
    WAIT_COMPARE(dialog.StatusBar()->LastMessage(), QString("The login failed"));
    dialog.PasswordEdit()->setText("s3cret");
    QTest::mouseClick(dialog.ConnectButton(), Qt::LeftButton);
    // Projects() may still be null while the login is under way, so the null test has to stand
    // before isVisible().
    WAIT_VERIFY(dialog.Projects() != nullptr && dialog.Projects()->isVisible());
    ProjectsWindow* window = dialog.Projects();
    // The window can be visible before the server has sent the list, hence a wait and not a plain
    // comparison.
    WAIT_COMPARE(window->List()->topLevelItemCount(), 1);
    QCOMPARE(window->List()->topLevelItem(0)->text(0), QString(kProject));
    // The project is indexed at the first tick; wait until it runs.
    WaitForStatus(window, "Running");
    Shoot(window, "real-projects-window");

    // Stop/Start is a single command whose direction follows from the row's status: "Running" asks
    // for a stop, "Stopped" for a start. That is why the row is awaited after each answer, before
    // the command is used again.
    Command(window, ProjectsWindow::kStopStart, "Project has been stopped");
    WAIT_COMPARE(RowStatus(window), QString("Stopped"));
    Command(window, ProjectsWindow::kStopStart, "Project status was changed to running");
    WAIT_COMPARE(RowStatus(window), QString("Running"));
    // Column 2 shows the last update as text. It is kept to recognize the moment when the queued
    // update has finished.
    const QString lastUpdate = window->List()->topLevelItem(0)->text(2);
    // The last-update time counts whole seconds: let the first update's second pass.
    QTest::qWait(1100);
    Command(window, ProjectsWindow::kUpdateNow, "Project has been queued for an update");
    // Until the update has run: a new last-update time, and running again.
    for (int i = 0; i < 1200 && window->List()->topLevelItem(0)->text(2) == lastUpdate; ++i) {
      // Going through Trigger makes each round wait for an idle client, so its refresh is really
      // sent. With 1200 pauses of 100 ms the loop allows at least two minutes.
      Trigger(window, ProjectsWindow::kRefresh);
      QTest::qWait(100);
    }
    // Fails when the loop ended by its count and not by a new time.
    QVERIFY(window->List()->topLevelItem(0)->text(2) != lastUpdate);
    WaitForStatus(window, "Running");

    // Statistics.
    Trigger(window, ProjectsWindow::kStatistics);
    // The dialog opens some time after the command. The cast gives null both for no dialog and for
    // one of another type, so one wait covers both.
    WAIT_VERIFY(qobject_cast<vorn::brennick::StatisticsDialog*>(window->ModalChild()) != nullptr);
    auto* statistics = qobject_cast<vorn::brennick::StatisticsDialog*>(window->ModalChild());
    QCOMPARE(statistics->windowTitle(), QString("Properties for project ") + kProject);
    Shoot(statistics, "real-statistics-dialog");
    statistics->accept();
    // Waits until the dialog is gone, as the next step looks at ModalChild again and must not meet
    // the old one.
    WAIT_VERIFY(window->ModalChild() == nullptr);

    // Server information, its two pages and the ports dialog; a change of
    // the query threads goes back to the server.
    Trigger(window, ProjectsWindow::kServerInfo);
    WAIT_VERIFY(qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild()) != nullptr);
    auto* sheet = qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild());
    // The ports are chosen by the test world, so matching texts show that the sheet holds this
    // server's values.
    QCOMPARE(sheet->AdminPortText()->text(), QString::number(m_world->AdminPort()));
    QCOMPARE(sheet->QueryPortText()->text(), QString::number(m_world->QueryPort()));
    Shoot(sheet, "real-server-info-activity");
    sheet->Tabs()->setCurrentIndex(1);
    Shoot(sheet, "real-server-info-configuration");
    sheet->EditPortsButton()->click();
    // Looked up right after the click with no wait: the button has to create the dialog as a child
    // of the sheet and return while it is still open.
    auto* ports = sheet->findChild<vorn::brennick::PortsDialog*>();
    QVERIFY(ports != nullptr);
    QCOMPARE(ports->AdminPort(), int(m_world->AdminPort()));
    Shoot(ports, "real-ports-dialog");
    // Rejected on purpose, since the later flows still connect to the same administration port.
    ports->reject();
    // Picks a number that differs from the current one, so that there is a change to save: 4
    // becomes 7, while 7 becomes 8.
    const int threads = sheet->QueryThreads()->value() == 7 ? 8 : 7;
    sheet->QueryThreads()->setValue(threads);
    sheet->accept();
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("The changes to the server configuration have been saved"));
    // Opens the sheet a second time, so that the number compared comes from a new sheet and not
    // from the box that was just set.
    Trigger(window, ProjectsWindow::kServerInfo);
    WAIT_VERIFY(qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild()) != nullptr);
    sheet = qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild());
    QCOMPARE(sheet->QueryThreads()->value(), threads);
    sheet->reject();  // nothing changed: closes without asking
    WAIT_VERIFY(window->ModalChild() == nullptr);
    // Covers the whole session so far: neither saving the change nor closing the unchanged sheet
    // may have asked anything.
    QVERIFY(recorder.asked.isEmpty());

    // Refresh rate and about.
    Trigger(window, ProjectsWindow::kRefreshRate);
    WAIT_VERIFY(window->ModalChild() != nullptr);
    auto* rate = qobject_cast<vorn::brennick::RefreshRateDialog*>(window->ModalChild());
    QVERIFY(rate != nullptr);
    QVERIFY(rate->DisableBox()->isChecked());  // the tests start without timer refreshes
    // The box has to be cleared as well, because a disabled refresh gives 0 whatever the slider
    // says. One slider step is 10 seconds, so 6 steps make the 60000 ms expected below.
    rate->DisableBox()->setChecked(false);
    rate->Slider()->setValue(6);
    Shoot(rate, "real-refresh-rate-dialog");
    rate->accept();
    WAIT_COMPARE(window->RefreshRateMs(), 60000u);
    Trigger(window, ProjectsWindow::kAbout);
    WAIT_VERIFY(qobject_cast<vorn::brennick::AboutDialog*>(window->ModalChild()) != nullptr);
    Shoot(window->ModalChild(), "real-about-dialog");
    window->ModalChild()->accept();
    WAIT_VERIFY(window->ModalChild() == nullptr);

    // Remove, after the question; the list empties.
    recorder.answer = false;
    Trigger(window, ProjectsWindow::kRemoveProject);
    // Compared without a wait, so the question has to be asked while the command is being
    // triggered. The recorder's answer is no, and nothing may be removed.
    QCOMPARE(recorder.asked, QStringList{"Are you sure you want to delete the project?"});
    recorder.answer = true;
    // The answer "stopped" also shows that the refused removal left the project in place and
    // running.
    Command(window, ProjectsWindow::kStopStart, "Project has been stopped");
    Command(window, ProjectsWindow::kRemoveProject, "Project has been removed");
    WAIT_COMPARE(window->List()->topLevelItemCount(), 0);
    // With no row left there is no project the command could act on.
    QVERIFY(!window->Action(ProjectsWindow::kStopStart)->isEnabled());

    // Disconnect: back in the connect dialog, not connected, the refresh
    // rate kept for the next run.
    Trigger(window, ProjectsWindow::kDisconnect);
    WAIT_VERIFY(dialog.isVisible());
    QVERIFY(!dialog.Client().IsConnected());
    // Asks for the settings anew instead of reading the dialog's copy, so the rate must have been
    // stored by the client.
    WAIT_COMPARE(files.Settings("127.0.0.1", m_world->AdminPort()).RefreshRate(), 60000u);
  }

  // Fills in the wizard page by page, then checks the result in three places: the client's list,
  // the files the server wrote, and the definition that Edit Project loads.
  void addAProjectThroughTheWizard() {
    Recorder recorder;
    ClientFiles files;
    ConnectDialog dialog(files.Settings("127.0.0.1", m_world->AdminPort()));
    dialog.show();
    dialog.UserEdit()->setText("admin");
    dialog.PasswordEdit()->setText("s3cret");
    QTest::mouseClick(dialog.ConnectButton(), Qt::LeftButton);
    WAIT_VERIFY(dialog.Projects() != nullptr && dialog.Projects()->isVisible());
    ProjectsWindow* window = dialog.Projects();
    Trigger(window, ProjectsWindow::kAddProject);
    WAIT_VERIFY(qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild()) != nullptr);
    auto* wizard = qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild());
    wizard->NamePage()->NameEdit()->setText("Intranet");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::FieldsPage* fields = wizard->Fields();
    // Rows count from 0 in the order of the predefined fields: Head, Body, Title. Title is added
    // before Body, against that order, so Field1 and Field2 below prove that the order of adding
    // is kept.
    fields->Predefined()->setCurrentRow(2);  // Title
    QVERIFY(Press(fields->AddButton()));
    fields->Predefined()->setCurrentRow(1);  // Body
    QVERIFY(Press(fields->AddButton()));
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::DownloadPage* download = wizard->Download();
    // The address needs the right form only: the checks below concern the stored definition, not
    // any page fetched from it.
    download->UrlEdit()->setText("http://127.0.0.1:9/docs/index.html");
    download->DepthBox()->setValue(4);
    download->StayWithin()->setChecked(true);
    // The one limit this flow changes. The 600 minutes, 100 files and 100 Mb expected below are
    // the values the wizard offers by itself.
    download->LimitBox(vorn::brennick::DownloadPage::kFilesSize)->setChecked(true);
    download->LimitEdit(vorn::brennick::DownloadPage::kFilesSize)->setText("64");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    wizard->Advanced()->RetriesBox()->setValue(2);
    wizard->Advanced()->IncludeEdit()->setText("*.html");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::SchedulerPage* scheduler = wizard->Scheduler();
    scheduler->Choice()->setCurrentIndex(2);  // Daily, Monday to Friday at 03:15
    // Sets all seven boxes, so their initial state does not matter. Days 0 to 4 give the bits 1 +
    // 2 + 4 + 8 + 16, the mask 31 checked below.
    for (int day = 0; day < 7; ++day) scheduler->WeekdayBox(day)->setChecked(day < 5);
    scheduler->TimeEdit()->setTime(QTime(3, 15, 0));
    QVERIFY(Press(wizard->button(QWizard::FinishButton)));
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("New project has been added"));
    WAIT_VERIFY(window->List()->findItems("Intranet", Qt::MatchExactly).size() == 1);

    // The server's files hold exactly what the wizard sent.
    const std::string stem = m_dir + "/db/Intranet/Intranet";
    // The project has a folder of its own name under the DBRoot that ConfigureAdminWorld set. The
    // files are opened after the client has reported success, when the server has written them.
    INIWorker spd(stem + ".spd", 0);
    INIWorker wzd(stem + ".wzd", 0);
    auto text = [](INIWorker& file, const char* section, const char* key) {
      std::string value;
      file.GetString(section, key, value);
      return value;
    };
    QCOMPARE(text(spd, "Target1", "Root URL"), std::string("http://127.0.0.1:9/docs/index.html"));
    QCOMPARE(text(spd, "Target1", "Depth"), std::string("4"));
    QCOMPARE(text(spd, "Target1", "Subtree Only"), std::string("YES"));
    // Not entered in this flow: the pattern list is the wizard's own default.
    QCOMPARE(text(spd, "Target1", "Exclude"), std::string("*.zip;*.exe;*.pdf"));
    QCOMPARE(text(spd, "Target1", "Include"), std::string("*.html"));
    QCOMPARE(text(spd, "Target1", "Username"), std::string());
    QCOMPARE(text(spd, "Netiquette", "Robots.txt"), std::string("YES"));
    QCOMPARE(text(spd, "Internet Options", "Retries"), std::string("2"));
    QCOMPARE(text(spd, "Limitations", "Max Disk (Mb)"), std::string("64"));
    QCOMPARE(text(spd, "Limitations", "Max Time (minutes)"), std::string("600"));
    QCOMPARE(text(spd, "Limitations", "Max Files"), std::string("100"));
    QCOMPARE(text(spd, "Limitations", "Min Disk Left (Mb)"), std::string("100"));
    QCOMPARE(text(wzd, "DataBase", "DBaseName"), std::string("Intranet"));
    // The count has to agree with the two fields added. Their sections are numbered from 1.
    QCOMPARE(text(wzd, "Global", "Fields"), std::string("2"));
    QCOMPARE(text(wzd, "Scheduling", "Schedule"), std::string("1"));
    QCOMPARE(text(wzd, "Scheduling", "Mask"), std::string("31"));
    QCOMPARE(text(wzd, "Field1", "FieldName"), std::string("Title"));
    QCOMPARE(text(wzd, "Field1", "TagPath"), std::string("*<TITLE>*"));
    QCOMPARE(text(wzd, "Field2", "FieldName"), std::string("Body"));

    // Edit Project reads the definition back from the server.
    QList<QTreeWidgetItem*> rows = window->List()->findItems("Intranet", Qt::MatchExactly);
    // value(0) gives null for an empty result, where an index would reach outside the list. The
    // current row decides which project is edited.
    window->List()->setCurrentItem(rows.value(0));
    Trigger(window, ProjectsWindow::kEditProject);
    WAIT_VERIFY(qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild()) != nullptr);
    wizard = qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild());
    // A reference into the wizard's own definition, so every comparison has to come before the
    // wizard is rejected.
    const vorn::message::ProjectDefinition& back = wizard->Definition().Values();
    QCOMPARE(back.name, std::string("Intranet"));
    QCOMPARE(back.rootUrl, std::string("http://127.0.0.1:9/docs/index.html"));
    QCOMPARE(back.scheduleUnit, int32_t{vorn::message::SCHEDULE_UNIT_DAILY});
    // The time of day in seconds: 03:15 is 10800 + 900 = 11700.
    QCOMPARE(back.span, 3 * 3600 + 15 * 60);
    QCOMPARE(back.mask, 0x1F);
    QCOMPARE(back.maxMegabytes, 64);
    QCOMPARE(wizard->Definition().GetFieldCount(), 2);
    Shoot(wizard, "real-wizard-edit");
    // Leaves without saving, so the definition on the server stays as it was.
    wizard->reject();
    WAIT_VERIFY(window->ModalChild() == nullptr);
    Trigger(window, ProjectsWindow::kDisconnect);
    WAIT_VERIFY(dialog.isVisible());
  }

  // Edits the client's own list of servers without logging in. The test server's port merely fills
  // the first entry.
  void listOfServers() {
    Recorder recorder;
    ClientFiles files;
    ConnectDialog dialog(files.Settings("127.0.0.1", m_world->AdminPort()));
    dialog.show();
    dialog.ServersButton()->click();
    WAIT_VERIFY(dialog.ServersList() != nullptr);
    vorn::brennick::ServersListDialog* list = dialog.ServersList();
    list->AddButton()->click();
    vorn::brennick::AddServerDialog* add = list->AddDialog();
    QVERIFY(add != nullptr);
    add->NameEdit()->setText("127.0.0.1");
    add->AddButton()->click();
    // The name is already there from the settings. The refusal leaves the add dialog open, and the
    // next entry is made in the same one.
    QCOMPARE(recorder.told, QStringList{"The server name is already in the list"});
    add->NameEdit()->setText("search.example");
    add->PortBox()->setValue(8932);
    add->AddButton()->click();
    Shoot(add, "add-server-dialog");
    Shoot(list, "list-of-servers");
    // The first entry and the new one; the refused duplicate added no row.
    QCOMPARE(list->List()->topLevelItemCount(), 2);
    list->List()->setCurrentItem(list->List()->topLevelItem(1));
    QCOMPARE(list->List()->selectedItems().size(), 1);
    list->accept();
    // Read after accept(), so the choice has to outlast the closing of the dialog. Index 1 is the
    // second row.
    QCOMPARE(list->SelectedIndex(), 1);
    WAIT_COMPARE(dialog.ServerBox()->count(), 2);
    QCOMPARE(dialog.ServerBox()->currentText(), QString("search.example"));
    std::vector<vorn::brennick::ServerHandle> stored;
    // Reads the file back from the client's folder, to show that the new server was stored and not
    // just displayed.
    vorn::brennick::LoadServersFile(files.folder.Path(), stored);
    // Has to come before stored[1]: a mismatch leaves the function here, so a short list is not
    // read past its end.
    QCOMPARE(stored.size(), size_t{2});
    QCOMPARE(stored[1].port, 8932);
  }
};

// Hands over a function that makes the object, not the object itself, because this line runs
// during static initialization, before main has set up Qt.
static RegisterFlows registerRealServer("RealServerFlows", [] { return new RealServerFlows; });

#include "real_server_flow.moc"
