// The windows against a scripted stand-in server on loopback: time-outs,
// late replies, replies split and joined, a dialog closed while its request
// is out, the wizard's definition, and the server ending the session.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimeEdit>
#include <QWizard>
#include <QTreeWidget>
#include <QtTest>

#include "admin/windows/connect_dialog.h"
#include "admin/windows/project_wizard.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/scroll_status_bar.h"
#include "admin/windows/server_info_sheet.h"
#include "admin/windows/statistics_dialog.h"
#include "desktop/fitting_title.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/warning_text.h"
#include "message/requests.h"
#include "window_test_util.h"

using namespace vorn::message;
using namespace window_test;
using vorn::brennick::ConnectDialog;
using vorn::brennick::ProjectsWindow;

namespace {

// Reads column 0 from the top row down, so a comparison with an expected list checks the order of
// the projects as well as their names.
QStringList Names(QTreeWidget* list) {
  QStringList names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  return names;
}

}  // namespace

// Each private slot is one flow, run between init() and cleanup() with a fresh server, files and
// dialog. A flow sets m_server->respond to script the answers, drives the widgets, then looks at
// what the server received and at what the recorder holds: messages told, questions asked and
// addresses opened. Replies come through the event loop, so whatever depends on one is awaited
// with a WAIT_ macro, while plain QCOMPARE and QVERIFY serve for what must already hold.
class StandInFlows : public QObject {
  Q_OBJECT

  std::unique_ptr<Recorder> m_recorder;
  // A respond function that returns an empty string leaves the request unanswered. Flows use that
  // to force a time-out, or to send the reply by hand later with Send or SendInPieces.
  std::unique_ptr<StandInServer> m_server;
  std::unique_ptr<ClientFiles> m_files;
  // Declared last, so that even without cleanup() it would be destroyed before the server, files
  // and recorder.
  std::unique_ptr<ConnectDialog> m_dialog;

  // A request's time limit: short for the steps that wait for a time-out,
  // long enough otherwise that a loaded machine never times out an answer.
  static constexpr int kTimesOut = 300;
  static constexpr int kAnswered = kWaitMs;
  // Varies just the second limit and leaves the first at kWaitMs. It applies to the client of the
  // dialog m_dialog holds at that moment.
  void WaitForRequestsUpTo(int limitMs) { m_dialog->Client().SetTimeouts(kWaitMs, limitMs); }

  // Logs in; the stand-in answers LGIN with LIOK and EXST with `rows`.
  void LogIn(std::vector<DBList> rows) {
    // The rows are captured by value because the server keeps this function and calls it after
    // LogIn has returned, for later refreshes too, until a flow sets another.
    m_server->respond = [rows](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_LGIN) return Bytes(CVornLGINReply(MSG_LIOK));
      if (request.GetType() == MSG_EXST) return ProjectList(rows);
      return {};
    };
    m_dialog->UserEdit()->setText("admin");
    m_dialog->PasswordEdit()->setText("s3cret");
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    // Projects() is null until the login has been accepted, so the null test has to come before
    // isVisible(). A failed check leaves LogIn alone, not its caller, which is why callers look at
    // currentTestFailed() before they use the window.
    WAIT_VERIFY(m_dialog->Projects() != nullptr && m_dialog->Projects()->isVisible());
    // The list is a second request, sent after the login, so the window can be visible while it is
    // still empty.
    WAIT_COMPARE(m_dialog->Projects()->List()->topLevelItemCount(), static_cast<int>(rows.size()));
  }

  // Logs in (one project) and opens the wizard of a new project named
  // "Docs"; null when that failed.
  vorn::brennick::ProjectWizard* NewProjectWizard() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return nullptr;
    ProjectsWindow* window = m_dialog->Projects();
    window->Action(ProjectsWindow::kAddProject)->trigger();
    // The QtTest check macros leave with a plain return, which a function with a result cannot do.
    // This one waits with qWaitFor and reports failure as null, which the callers verify.
    if (!QTest::qWaitFor([window] { return window->ModalChild() != nullptr; }, kWaitMs)) return nullptr;
    auto* wizard = qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild());
    // The Next button stays disabled while the name is empty, so the name is filled in here for
    // flows that go on to later pages.
    if (wizard != nullptr) wizard->NamePage()->NameEdit()->setText("Docs");
    return wizard;
  }

 private slots:
  // QtTest calls this before each slot. The server comes before the dialog because its port goes
  // into the settings the dialog is built from.
  void init() {
    m_recorder = std::make_unique<Recorder>();
    m_server = std::make_unique<StandInServer>();
    m_files = std::make_unique<ClientFiles>();
    m_dialog = std::make_unique<ConnectDialog>(m_files->Settings("127.0.0.1", m_server->Port()));
    WaitForRequestsUpTo(kAnswered);
    m_dialog->show();
  }
  // Takes things down in the reverse order of init(), so the dialog and its client go while the
  // server, files and recorder are still there.
  void cleanup() {
    m_dialog.reset();
    m_files.reset();
    m_server.reset();
    m_recorder.reset();
  }

  void loginTimesOutAndItsLateReplyIsDropped() {
    Shoot(m_dialog.get(), "connect-dialog");
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return std::string(); };  // hold
    m_dialog->UserEdit()->setText("admin");
    m_dialog->PasswordEdit()->setText("pass word");
    // The short limit is set just before the click and lifted once the time-out has shown;
    // otherwise the second login could time out on a slow machine.
    WaitForRequestsUpTo(kTimesOut);
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    WAIT_COMPARE(m_dialog->StatusBar()->LastMessage(), QString("Connection timed out"));
    WaitForRequestsUpTo(kAnswered);
    QCOMPARE(m_recorder->told, QStringList{"Connection timed out"});
    // The password went as typed.
    const auto* login = dynamic_cast<const CVornLGINTransaction*>(m_server->Last());
    // The cast gives null when the last request was not a login, so this check must stand before
    // the password is read.
    QVERIFY(login != nullptr);
    QCOMPARE(login->GetPassword(), std::string("pass word"));
    // Connect again: the login goes at once over the same connection; the
    // late LIOK and the answer LIDN arrive joined in one read.
    m_server->respond = [](const CVornAbstractTypeTransaction&) {
      // The first reply belongs to the login that timed out, the second to the login now waiting.
      // If the late LIOK were taken as the answer, the projects window would open; the expected
      // result is the failure that LIDN stands for.
      return Bytes(CVornLGINReply(MSG_LIOK)) + Bytes(CVornLGINReply(MSG_LIDN));
    };
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    WAIT_COMPARE(m_dialog->StatusBar()->LastMessage(), QString("The login failed"));
    // One connection and two requests show that the time-out kept the connection open and that the
    // second login was sent on it once.
    QCOMPARE(m_server->connections, 1);
    QCOMPARE(m_server->received.size(), size_t{2});
    QVERIFY(m_dialog->Projects() == nullptr);
    // A refused login closes the connection, unlike a warning, after which loginInUseAndWarnings
    // finds it still open.
    QVERIFY(!m_dialog->Client().IsConnected());
  }

  // Two servers on one host are listed with their ports, and the one
  // chosen is the one connected to.
  void twoServersOnOneHostAreToldApartByPort() {
    // A neighbouring port that stays in range: 50000 gives 50001, while 65535 steps down to 65534.
    // Nothing has to listen there, since that entry is listed but not chosen.
    const int other = m_server->Port() == 65535 ? 65534 : m_server->Port() + 1;
    vorn::brennick::ClientSettings settings = m_files->Settings("127.0.0.1", m_server->Port());
    const std::vector<vorn::brennick::ServerHandle> known = {
        {"127.0.0.1", other}, {"127.0.0.1", m_server->Port()}, {"localhost", 1050}};
    // Written before the new dialog is made, because its server box is compared right after
    // show(). The dialog from init() was built without these three entries.
    QVERIFY(vorn::brennick::SaveServersFile(settings.ServersDirectory(), known));
    m_dialog = std::make_unique<ConnectDialog>(settings);
    m_dialog->show();
    QComboBox* servers = m_dialog->ServerBox();
    QCOMPARE(servers->count(), 3);
    QCOMPARE(servers->itemText(0), QString("127.0.0.1 (port %1)").arg(other));
    QCOMPARE(servers->itemText(1), QString("127.0.0.1 (port %1)").arg(m_server->Port()));
    // This entry has port 1050, yet it is shown without it, as no other entry has the same
    // address.
    QCOMPARE(servers->itemText(2), QString("localhost"));
    // Entry 1 carries the scripted server's port. Had the dialog gone by address alone and taken
    // entry 0, LogIn would get no answer from this server.
    servers->setCurrentIndex(1);
    Shoot(m_dialog.get(), "connect-dialog-two-servers-on-one-host");
    LogIn({{"Alpha", 3, 0, 0}});
    QCOMPARE(m_server->connections, 1);
  }

  // Both logins here are meant to fail, so the flow clicks Connect itself instead of using LogIn,
  // which waits for the projects window.
  void loginInUseAndWarnings() {
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return Bytes(CVornWRNGReply(11)); };
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    WAIT_COMPARE(m_dialog->StatusBar()->LastMessage(), QString("Unknown query"));
    QVERIFY(m_dialog->Client().IsConnected());  // a WRNG keeps the connection
    // The reply carries the text "x", but the status bar must show the dialog's own sentence. The
    // list of told messages still holds just the earlier warning, so this refusal is said in the
    // status bar alone.
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return Bytes(CVornLGINReply(MSG_LIIU, "x")); };
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    WAIT_COMPARE(m_dialog->StatusBar()->LastMessage(), QString("Login is already in use"));
    QCOMPARE(m_recorder->told, QStringList{"Unknown query"});  // LIIU never shows its text
  }

  void splitRepliesTimeOutsAndLateLists() {
    // The first number of a row is its state: 3 shows as Running, 6 as Stopped and 10 as Not
    // indexed. A row whose other two numbers are 0 shows Never in column 2.
    LogIn({{"Alpha", 3, 1700000000, 0}, {"beta", 6, 0, 0}, {"Gamma", 10, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    QCOMPARE(Names(window->List()), (QStringList{"Alpha", "beta", "Gamma"}));
    QCOMPARE(window->List()->topLevelItem(0)->text(1), QString("Running"));
    QCOMPARE(window->List()->topLevelItem(1)->text(1), QString("Stopped"));
    QCOMPARE(window->List()->topLevelItem(1)->text(2), QString("Never"));
    QCOMPARE(window->List()->topLevelItem(2)->text(1), QString("Not indexed"));
    Shoot(window, "projects-window");

    // A list that arrives in five pieces; the selected project is found
    // again by name at its new row.
    window->List()->setCurrentItem(window->List()->topLevelItem(1));
    // The server holds its answer here, so that the flow can send the list itself, cut into
    // pieces.
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return std::string(); };
    window->Action(ProjectsWindow::kRefresh)->trigger();
    // The request must have reached the server before the list goes out; sent earlier, the list
    // would arrive with no request waiting for it.
    WAIT_COMPARE(m_server->LastType(), int32_t{MSG_EXST});
    m_server->SendInPieces(ProjectList({{"Gamma", 10, 0, 0}, {"BETA", 7, 0, 0}}), 5);
    WAIT_COMPARE(Names(window->List()), (QStringList{"Gamma", "BETA"}));
    // The new list spells the name BETA where beta was selected, and the selection is expected on
    // it all the same.
    QCOMPARE(window->List()->selectedItems().value(0)->text(0), QString("BETA"));

    // A refresh that times out, then its late list joined with the next.
    const size_t before = m_server->received.size();
    WaitForRequestsUpTo(kTimesOut);
    window->Action(ProjectsWindow::kRefresh)->trigger();
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("Request timed out"));
    WaitForRequestsUpTo(kAnswered);
    // The server still holds its answers, so this refresh was received and left open. The count
    // makes sure it has arrived before the script changes; otherwise the new script could answer
    // it.
    WAIT_COMPARE(m_server->received.size(), before + 1);
    m_server->respond = [](const CVornAbstractTypeTransaction&) {
      // As with the login, the first list pays off the refresh that timed out and the second
      // answers the new one. Stale must not be what the window ends up showing.
      return ProjectList({{"Stale", 2, 0, 0}}) + ProjectList({{"Fresh", 4, 0, 0}});
    };
    window->Action(ProjectsWindow::kRefresh)->trigger();
    WAIT_COMPARE(Names(window->List()), QStringList{"Fresh"});
    QCOMPARE(window->List()->topLevelItem(0)->text(1), QString("Running/Updating"));
  }

  void aClosedDialogNeverReceivesItsLateReply() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    m_server->respond = [](const CVornAbstractTypeTransaction& request) -> std::string {
      // The first five numbers are the counters, so CounterText(0) is 12 and CounterText(4) is 3;
      // the sixth, 24, is the number of hours in the period text.
      if (request.GetType() == MSG_INFS) return Bytes(CVornDBSCTransaction("Alpha", {12, 7, 2, 1, 3, 24}));
      return {};
    };
    // The statistics are asked for with INFS, which this script answers. GURL gets nothing back,
    // so the View Log request below stays open until its reply is sent by hand.
    window->Action(ProjectsWindow::kStatistics)->trigger();
    WAIT_VERIFY(window->ModalChild() != nullptr);
    auto* statistics = qobject_cast<vorn::brennick::StatisticsDialog*>(window->ModalChild());
    QVERIFY(statistics != nullptr);
    QCOMPARE(statistics->windowTitle(), QString("Properties for project Alpha"));
    QCOMPARE(statistics->PeriodText(), QString("The statistics gathered in the last 24 hours"));
    QCOMPARE(statistics->CounterText(0), QString("12"));
    QCOMPARE(statistics->CounterText(4), QString("3"));
    Shoot(statistics, "statistics-dialog");
    // View Log twice sends one request; the dialog closes before the answer.
    QTest::mouseClick(statistics->ViewLogButton(), Qt::LeftButton);
    QTest::mouseClick(statistics->ViewLogButton(), Qt::LeftButton);
    WAIT_COMPARE(m_server->LastType(), int32_t{MSG_GURL});
    // Marks the place of the next request. If the second click had sent one of its own, it would
    // stand at this index, where the flow later expects the CHNG.
    const size_t asked = m_server->received.size();
    statistics->reject();
    WAIT_VERIFY(window->ModalChild() == nullptr);
    // The reply is sent after the dialog has gone but before the next command, so the client reads
    // it first. It must be dropped and not taken as the answer to that command.
    m_server->Send(Bytes(CVornGURLReply("http://late.example/log.txt")));
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return Bytes(CVornOKReply()); };
    window->Action(ProjectsWindow::kStopStart)->trigger();
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("Project has been stopped"));
    // CHNG, then the refresh, which goes out after the status shows.
    WAIT_COMPARE(m_server->received.size(), asked + 2);
    const auto* change = dynamic_cast<const CVornCHNGTransaction*>(m_server->received[asked].get());
    QVERIFY(change != nullptr);
    // The same action stops or starts. Alpha came with state 3, shown as Running, so the operation
    // sent has to be a stop.
    QCOMPARE(change->GetOperation(), int32_t{CHNG_STOP});
    // Checked last, after a full command has been answered over the same connection, so the late
    // address has had its chance to be opened.
    QVERIFY(m_recorder->opened.empty());
  }

  void onlyWebUrlsAreOpened() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    // The script gives the same file address whatever is asked. The window must say it is invalid
    // and open nothing, which the later count of one opened address confirms.
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return Bytes(CVornGURLReply("file:///etc/passwd")); };
    window->Action(ProjectsWindow::kProjectLog)->trigger();
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("Invalid URL"));
    m_server->respond = [](const CVornAbstractTypeTransaction&) {
      return Bytes(CVornGURLReply("https://search.example/Alpha/Alpha.html"));
    };
    window->Action(ProjectsWindow::kSearchProject)->trigger();
    WAIT_COMPARE(m_recorder->opened.size(), size_t{1});
    QCOMPARE(m_recorder->opened[0], std::string("https://search.example/Alpha/Alpha.html"));
    const auto* request = dynamic_cast<const CVornGURLTransaction*>(m_server->Last());
    QVERIFY(request != nullptr);
    // The server's answer does not depend on the request here, so the kind and project that were
    // asked for are checked separately.
    QCOMPARE(request->GetUrlKind(), int32_t{GURL_SEARCH_PAGE});
    QCOMPARE(request->GetProjectName(), std::string("Alpha"));
  }

  // Search Project, Project Log, Server Log and View Log each ask the
  // server for their address and open it; an address that is no web URL
  // (a server without its web root's address) or a warning is said, in the
  // window's status bar or in the dialog, never dropped.
  void everyUrlCommandOpensTheAddressTheServerGives() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    // Shared, because respond holds its own copy of the lambda: through the pointer the flow can
    // change the address later without setting a new script. An address captured by value would
    // stay as it was.
    auto root = std::make_shared<std::string>("http://127.0.0.1:8930");
    m_server->respond = [root](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_INFS) return Bytes(CVornDBSCTransaction("Alpha", {1, 1, 1, 1, 1, 24}));
      if (request.GetType() == MSG_GCFG) return Bytes(CVornOrvexConfig());
      const auto* url = dynamic_cast<const CVornGURLTransaction*>(&request);
      if (url == nullptr) return {};
      const std::string name = url->GetProjectName();
      if (url->GetUrlKind() == GURL_SEARCH_PAGE) return Bytes(CVornGURLReply(*root + "/" + name + "/" + name + ".html"));
      // An empty project name asks for the server's own log, so "Alpha" gives /Logs/Alpha.txt and
      // an empty name gives /Logs/tarvind.txt.
      return Bytes(CVornGURLReply(*root + "/Logs/" + (name.empty() ? "tarvind" : name) + ".txt"));
    };
    window->Action(ProjectsWindow::kSearchProject)->trigger();
    // Each command waits for its address before the next is given, which fixes the order of the
    // list compared below.
    WAIT_COMPARE(m_recorder->opened.size(), size_t{1});
    window->Action(ProjectsWindow::kProjectLog)->trigger();
    WAIT_COMPARE(m_recorder->opened.size(), size_t{2});
    window->Action(ProjectsWindow::kServerLog)->trigger();
    WAIT_COMPARE(m_recorder->opened.size(), size_t{3});
    window->Action(ProjectsWindow::kStatistics)->trigger();
    WAIT_VERIFY(qobject_cast<vorn::brennick::StatisticsDialog*>(window->ModalChild()) != nullptr);
    auto* statistics = qobject_cast<vorn::brennick::StatisticsDialog*>(window->ModalChild());
    QCOMPARE(statistics->windowTitle(), QString("Properties for project Alpha"));
    QVERIFY(statistics->width() >= vorn::desktop::FittingTitleWidth(statistics->windowTitle()));
    QTest::mouseClick(statistics->ViewLogButton(), Qt::LeftButton);
    WAIT_COMPARE(m_recorder->opened.size(), size_t{4});
    QCOMPARE(m_recorder->opened, (std::vector<std::string>{
                                     "http://127.0.0.1:8930/Alpha/Alpha.html", "http://127.0.0.1:8930/Logs/Alpha.txt",
                                     "http://127.0.0.1:8930/Logs/tarvind.txt", "http://127.0.0.1:8930/Logs/Alpha.txt"}));
    QVERIFY(m_recorder->told.isEmpty());

    // A server without its web root's address answers root-relative paths.
    root->clear();
    QTest::mouseClick(statistics->ViewLogButton(), Qt::LeftButton);
    // The dialog tells the user in a message, which the recorder keeps. The window puts the same
    // words in its status bar, so its refusal below adds nothing to that list.
    WAIT_COMPARE(m_recorder->told, QStringList{"Invalid URL"});
    // The dialog is closed first, so that the refusal that follows comes from the window's own
    // command.
    statistics->accept();
    WAIT_VERIFY(window->ModalChild() == nullptr);
    window->Action(ProjectsWindow::kSearchProject)->trigger();
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("Invalid URL"));
    QCOMPARE(m_recorder->opened.size(), size_t{4});

    // The server sheet's Server Log asks for the server's own log.
    *root = "http://127.0.0.1:8930";
    // The sheet is the reason the script also answers GCFG, which gives it a default configuration
    // to show.
    window->Action(ProjectsWindow::kServerInfo)->trigger();
    WAIT_VERIFY(qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild()) != nullptr);
    auto* sheet = qobject_cast<vorn::brennick::ServerInfoSheet*>(window->ModalChild());
    QTest::mouseClick(sheet->ServerLogButton(), Qt::LeftButton);
    WAIT_COMPARE(m_recorder->opened.size(), size_t{5});
    QCOMPARE(m_recorder->opened.back(), std::string("http://127.0.0.1:8930/Logs/tarvind.txt"));
    root->clear();
    QTest::mouseClick(sheet->ServerLogButton(), Qt::LeftButton);
    // Two entries: one from the statistics dialog earlier and one from this sheet. The window's
    // refusal between them went to its status bar.
    WAIT_COMPARE(m_recorder->told, (QStringList{"Invalid URL", "Invalid URL"}));
    sheet->reject();
    WAIT_VERIFY(window->ModalChild() == nullptr);
  }

  void theWizardSendsTheDefinition() {
    LogIn({{"Manual", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    window->Action(ProjectsWindow::kAddProject)->trigger();
    WAIT_VERIFY(window->ModalChild() != nullptr);
    auto* wizard = qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild());
    QVERIFY(wizard != nullptr);
    // Name page: a name the server's rule refuses is refused in the words
    // of the server's refusal; an existing name in another case is refused.
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    const QString nameRule = QString::fromStdString(WarningCodeToText(WRNG_PROJECT_NAME));
    for (const QString& name : {QString("a/b"), QString(".."), QString("v1.0"), QString(51, 'n')}) {
      // Emptied on each pass, so the comparison sees the message for this name alone and would
      // also catch a second one.
      m_recorder->told.clear();
      wizard->NamePage()->NameEdit()->setText(name);
      wizard->next();
      QCOMPARE(m_recorder->told, QStringList{nameRule});
      // QCOMPARE needs both sides to have the same type, hence the cast of the page to its base
      // class.
      QCOMPARE(wizard->currentPage(), static_cast<QWizardPage*>(wizard->NamePage()));
    }
    m_recorder->told.clear();
    // The list holds "Manual", so this differs in case alone. The message must speak of an
    // existing project, not of the rule for names.
    wizard->NamePage()->NameEdit()->setText("MANUAL");
    Shoot(wizard, "wizard-1-name");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    QCOMPARE(m_recorder->told.value(0), QString("A project with this name already exists"));
    QCOMPARE(wizard->currentPage(), static_cast<QWizardPage*>(wizard->NamePage()));
    wizard->NamePage()->NameEdit()->setText("Intranet");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    // Fields: Title and Body (twice: kept once), Body moved up, a new field.
    vorn::brennick::FieldsPage* fields = wizard->Fields();
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    // Row 2 of the predefined fields is Title and row 1 is Body. Title goes in first, so Up has
    // something to move Body over, and the definition is expected to hold Body, Title, Author.
    fields->Predefined()->setCurrentRow(2);
    QVERIFY(Press(fields->AddButton()));
    fields->Predefined()->setCurrentRow(1);
    QVERIFY(Press(fields->AddButton()));
    QVERIFY(Press(fields->AddButton()));
    QVERIFY(Press(fields->UpButton()));
    QVERIFY(Press(fields->NewButton()));
    QVERIFY(fields->FieldDialog() != nullptr);
    fields->FieldDialog()->NameEdit()->setText("Author");
    fields->FieldDialog()->TagEdit()->setText("*<META NAME=author>*");
    Shoot(fields->FieldDialog(), "wizard-field-properties");
    fields->FieldDialog()->accept();
    QCOMPARE(fields->Selected()->count(), 3);
    Shoot(wizard, "wizard-2-fields");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    // Download parameters: a limit out of its range stops the page.
    vorn::brennick::DownloadPage* download = wizard->Download();
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    download->UrlEdit()->setText("http://intranet.example/docs/");
    download->DepthBox()->setValue(4);
    download->StayWithin()->setChecked(true);
    download->LimitBox(vorn::brennick::DownloadPage::kFilesSize)->setChecked(true);
    // The page accepts 0 up to 2147483647, the largest 32-bit signed integer, so -1 falls just
    // below the range.
    download->LimitEdit(vorn::brennick::DownloadPage::kFilesSize)->setText("-1");
    Shoot(wizard, "wizard-3-download");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    // Entry 1, because entry 0 is still the message about the existing name; the list was last
    // emptied before that.
    QCOMPARE(m_recorder->told.value(1), QString("Please enter an integer between 0 and 2147483647."));
    download->LimitEdit(vorn::brennick::DownloadPage::kFilesSize)->setText("");  // checked but empty: no limit
    download->LimitEdit(vorn::brennick::DownloadPage::kMinutes)->setText("90");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::AdvancedPage* advanced = wizard->Advanced();
    QCOMPARE(advanced->ExcludeEdit()->text(), QString("*.zip;*.exe;*.pdf"));
    advanced->UserEdit()->setText("spider");
    advanced->PasswordEdit()->setText("pw");
    advanced->RetriesBox()->setValue(3);
    Shoot(wizard, "wizard-4-advanced");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::SchedulerPage* scheduler = wizard->Scheduler();
    Shoot(wizard, "wizard-5-schedule-never");
    scheduler->Choice()->setCurrentIndex(1);  // Monthly
    Shoot(wizard, "wizard-5-schedule-monthly");
    scheduler->Choice()->setCurrentIndex(2);  // Daily
    // Each box is set, so the result does not depend on which days were checked at first. Days 0
    // and 2 set bits 0 and 2, a mask of 1 + 4 = 5.
    for (int day = 0; day < 7; ++day) scheduler->WeekdayBox(day)->setChecked(day == 0 || day == 2);
    scheduler->TimeEdit()->setTime(QTime(8, 30, 0));
    Shoot(wizard, "wizard-5-schedule-daily");
    // A new project is to be updated at once, which the note announces and updateNow = 1 later
    // carries to the server. Editing just the schedule gives the opposite of both.
    QVERIFY(scheduler->UpdateNote()->isVisible());

    // The script changes right before Finish. ADDB is accepted, and any other request gets a list
    // that already holds the new project.
    m_server->respond = [](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_ADDB) return Bytes(CVornOKReply());
      return ProjectList({{"Manual", 3, 0, 0}, {"Intranet", 10, 0, 0}});
    };
    QVERIFY(Press(wizard->button(QWizard::FinishButton)));
    // The second row comes with the refresh that follows the accepted definition, so once it is
    // there the ADDB has surely been received.
    WAIT_COMPARE(window->List()->topLevelItemCount(), 2);
    QCOMPARE(window->StatusBar()->LastMessage(), QString("New project has been added"));
    // Keeps the last ADDB of the session. The pointer refers to a request owned by the server's
    // list, so it can be used as long as that request stays there.
    const CDBDefinitionType* sent = nullptr;
    for (const auto& request : m_server->received)
      if (request->GetType() == MSG_ADDB) sent = dynamic_cast<const CDBDefinitionType*>(request.get());
    QVERIFY(sent != nullptr);
    const ProjectDefinition& values = sent->Values();
    QCOMPARE(values.name, std::string("Intranet"));
    QCOMPARE(values.rootUrl, std::string("http://intranet.example/docs/"));
    QCOMPARE(values.depth, 4);
    QCOMPARE(values.subtreeOnly, 1);
    // This value, like maxFiles and robots below, was not entered in the flow: it is what the
    // pages send when left alone.
    QCOMPARE(values.minDiskLeft, 100);
    // Zero means no limit, the outcome of a box that was checked with nothing typed.
    QCOMPARE(values.maxMegabytes, 0);
    QCOMPARE(values.maxMinutes, 90);
    QCOMPARE(values.maxFiles, 100);
    QCOMPARE(values.user, std::string("spider"));
    QCOMPARE(values.password, std::string("pw"));
    QCOMPARE(values.retries, 3);
    QCOMPARE(values.robots, 1);
    QCOMPARE(values.exclude, std::string("*.zip;*.exe;*.pdf"));
    QCOMPARE(values.include, std::string());
    QCOMPARE(values.scheduleUnit, int32_t{SCHEDULE_UNIT_DAILY});
    QCOMPARE(values.mask, 0x5);
    QCOMPARE(values.span, 30600);
    QCOMPARE(values.updateNow, 1);
    // The fields are joined in the order they were sent, so one comparison covers their number,
    // order, names and tag paths.
    std::string fieldsSent;
    for (const auto& field : sent->Fields()) fieldsSent += field.name + "=" + field.tagPath + ";";
    QCOMPARE(fieldsSent, std::string("Body=*<BODY>*;Title=*<TITLE>*;Author=*<META NAME=author>*;"));
  }

  void editingOnlyTheScheduleSendsNoUpdate() {
    LogIn({{"Manual", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    CDBDefinitionType stored(MSG_INFR);
    ProjectDefinition& values = stored.Values();
    values.name = "Manual";
    values.rootUrl = "http://docs.example/manual/";
    values.depthHint = 77;
    values.scheduleUnit = SCHEDULE_UNIT_MONTHLY;
    values.mask = 1 << 1;  // February
    // Day 31 at 01:00: 31 * 86400 + 3600 = 2682000. February never has that day, so the page has
    // to bring it down.
    values.span = 31 * 86400 + 3600;
    values.depth = 5;
    values.maxMegabytes = 0;
    values.maxMinutes = 30;
    values.retries = 2;
    stored.AddField(0, "Body", "*<BODY>*");
    // A copy of the definition goes into the script. INFO is what the wizard's edit command asks
    // with, and the stored definition is the answer it fills its pages from.
    m_server->respond = [stored](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_INFO) return Bytes(stored);
      if (request.GetType() == MSG_ADDB) return Bytes(CVornOKReply());
      return ProjectList({{"Manual", 3, 0, 0}});
    };
    window->Action(ProjectsWindow::kEditProject)->trigger();
    WAIT_VERIFY(window->ModalChild() != nullptr);
    auto* wizard = qobject_cast<vorn::brennick::ProjectWizard*>(window->ModalChild());
    QVERIFY(wizard != nullptr);
    // The name identifies the stored project, so an edit shows it without letting it be changed.
    // Next can be pressed at once, as the page is already filled.
    QVERIFY(!wizard->NamePage()->NameEdit()->isEnabled());
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    QCOMPARE(wizard->Fields()->Selected()->count(), 1);
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    QCOMPARE(wizard->Download()->DepthBox()->value(), 5);
    // A stored limit of 0 comes back as an unchecked box, while the 30 minutes must survive the
    // edit untouched.
    QVERIFY(!wizard->Download()->LimitBox(vorn::brennick::DownloadPage::kFilesSize)->isChecked());
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    QCOMPARE(wizard->Advanced()->RetriesBox()->value(), 2);
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::SchedulerPage* scheduler = wizard->Scheduler();
    QCOMPARE(scheduler->Choice()->currentIndex(), 1);  // Monthly
    // Only February: the 31st shows as the last day February has.
    QVERIFY(scheduler->DayBox()->value() == 28 || scheduler->DayBox()->value() == 29);
    QVERIFY(!scheduler->UpdateNote()->isVisible());
    // With no month left there is no valid day, so the day box is disabled. Finish must then be
    // refused with a message, and the wizard must stay open for the correction that follows.
    for (int month = 0; month < 12; ++month) scheduler->MonthBox(month)->setChecked(false);
    QVERIFY(!scheduler->DayBox()->isEnabled());
    QVERIFY(Press(wizard->button(QWizard::FinishButton)));
    QCOMPARE(m_recorder->told.value(0), QString("Please, select month"));
    // Month 0 is January and sets bit 0, so the mask is 1. Day 15 at 8:30 gives 15 * 86400 + 30600
    // = 1326600.
    scheduler->MonthBox(0)->setChecked(true);
    scheduler->DayBox()->setValue(15);
    scheduler->TimeEdit()->setTime(QTime(8, 30, 0));
    QVERIFY(Press(wizard->button(QWizard::FinishButton)));
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("The changes to the project have been saved"));
    const CDBDefinitionType* sent = nullptr;
    for (const auto& request : m_server->received)
      if (request->GetType() == MSG_ADDB) sent = dynamic_cast<const CDBDefinitionType*>(request.get());
    QVERIFY(sent != nullptr);
    QCOMPARE(sent->Values().name, std::string("Manual"));
    QCOMPARE(sent->Values().depthHint, 77);  // passed through
    QCOMPARE(sent->Values().mask, 1);
    QCOMPARE(sent->Values().span, 1326600);
    // Nothing but the schedule was changed, so the server is not asked for an update.
    QCOMPARE(sent->Values().updateNow, 0);
    QCOMPARE(sent->Values().maxMinutes, 30);
    QCOMPARE(sent->GetFieldCount(), 1);
  }

  // The session ends while the wizard is open: the wizard stays with what
  // was typed; cancelled, the window ends as the session has.
  void theServerEndingTheSessionKeepsTheWizardUntilItIsCancelled() {
    vorn::brennick::ProjectWizard* wizard = NewProjectWizard();
    QVERIFY(wizard != nullptr);
    ProjectsWindow* window = m_dialog->Projects();
    m_server->Disconnect();
    WAIT_VERIFY(window->SessionEnded());
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->NamePage()->NameEdit()->text(), QString("Docs"));
    // The lost session is not announced while the wizard is open; the message is expected once,
    // after the wizard has been cancelled.
    QVERIFY(m_recorder->told.isEmpty());
    // A QPointer turns null when the dialog is deleted, so the check after reject() works whether
    // the wizard was destroyed or just hidden. A plain pointer could dangle there.
    const QPointer<QDialog> kept = wizard;
    wizard->reject();
    WAIT_VERIFY(m_dialog->isVisible());
    WAIT_VERIFY(kept.isNull() || !kept->isVisible());
    QCOMPARE(m_recorder->told, QStringList{"The server terminated the session"});
    QCOMPARE(m_dialog->StatusBar()->Target(), QString("The server terminated the session"));
    QVERIFY(!m_dialog->Client().IsConnected());
  }

  // Without a wizard the window ends at once.
  void theServerEndingTheSessionEndsTheWindow() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    // The About box is modal as the wizard is, but holds no input worth keeping, so it must not
    // delay the end of the session. It has to close without the user's help.
    window->Action(ProjectsWindow::kAbout)->trigger();
    WAIT_VERIFY(window->ModalChild() != nullptr);
    QPointer<QDialog> about = window->ModalChild();
    m_server->Disconnect();
    WAIT_VERIFY(m_dialog->isVisible());
    WAIT_VERIFY(about.isNull() || !about->isVisible());
    QCOMPARE(m_recorder->told, QStringList{"The server terminated the session"});
  }

  // A Starting URL the server would refuse is refused on its page, in the
  // words the server's refusal is shown in; a definition the server refuses
  // all the same (or does not answer) leaves the wizard open on the page at
  // fault with everything typed, and a second Finish sends it again.
  void aRefusedFinishKeepsTheWizardAndItsInput() {
    vorn::brennick::ProjectWizard* wizard = NewProjectWizard();
    QVERIFY(wizard != nullptr);
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    wizard->Fields()->Predefined()->setCurrentRow(1);
    QVERIFY(Press(wizard->Fields()->AddButton()));
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    vorn::brennick::DownloadPage* download = wizard->Download();
    const QString refusal = QString::fromStdString(WarningCodeToText(WRNG_START_URL));
    // A plain folder, a file URL, a home path and an https address are all refused, so being a web
    // address is not enough for the Starting URL.
    for (const char* folder : {"/srv/www/docs", "file:///srv/www/docs", "~/docs", "https://example.com/"}) {
      m_recorder->told.clear();
      download->UrlEdit()->setText(folder);
      QVERIFY(Press(wizard->button(QWizard::NextButton)));
      QCOMPARE(m_recorder->told, QStringList{refusal});
      QCOMPARE(wizard->currentPage(), static_cast<QWizardPage*>(download));
      // The refused text is left selected, so that typing replaces it at once.
      QCOMPARE(download->UrlEdit()->selectedText(), QString(folder));
    }
    Shoot(wizard, "wizard-3-folder-refused");
    // An IPv6 address the server takes, the page takes.
    download->UrlEdit()->setText("http://[::1]:8080/docs/");
    wizard->next();
    QCOMPARE(wizard->currentPage(), static_cast<QWizardPage*>(wizard->Advanced()));
    wizard->back();
    download->UrlEdit()->setText("http://docs.example/");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    wizard->Advanced()->UserEdit()->setText("spider");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    QCOMPARE(wizard->currentPage(), static_cast<QWizardPage*>(wizard->Scheduler()));

    // Refused by the server: back at the page at fault, nothing lost.
    int32_t answer = WRNG_START_URL;
    int sent = 0;
    m_server->respond = [&answer, &sent](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_ADDB) {
        ++sent;
        return answer < 0 ? std::string() : answer == 100 ? Bytes(CVornOKReply()) : Bytes(CVornWRNGReply(answer));
      }
      return ProjectList({{"Alpha", 3, 0, 0}});
    };
    // Pairs each warning with the page the wizard must return to: the address to Download, the
    // taken web folder to the name page, and the unwritten files to the last page, where Finish
    // was pressed.
    const struct {
      int32_t warning;
      QWizardPage* page;
    } refusals[] = {{WRNG_START_URL, download},
                    {WRNG_WEB_FOLDER_TAKEN, wizard->NamePage()},
                    {WRNG_FILES_NOT_WRITTEN, wizard->Scheduler()}};
    for (const auto& r : refusals) {
      // The refusal before this one may have moved the wizard back, to Download after the first
      // pass and to the name page after the second, so it is led forward to the page that has
      // Finish.
      QVERIFY(NextTo(wizard, wizard->Scheduler()));
      m_recorder->told.clear();
      answer = r.warning;
      QVERIFY(Press(wizard->button(QWizard::FinishButton)));
      // Right after the press the answer may still be out or already handled, and either is
      // correct; a Finish that did nothing would fail here.
      QVERIFY(wizard->Waiting() || !m_recorder->told.isEmpty());
      WAIT_COMPARE(m_recorder->told, QStringList{QString::fromStdString(WarningCodeToText(r.warning))});
      QVERIFY(wizard->isVisible());
      QVERIFY(!wizard->Waiting());
      QCOMPARE(wizard->currentPage(), r.page);
      QCOMPARE(wizard->NamePage()->NameEdit()->text(), QString("Docs"));
      QCOMPARE(download->UrlEdit()->text(), QString("http://docs.example/"));
      QCOMPARE(wizard->Advanced()->UserEdit()->text(), QString("spider"));
      QCOMPARE(wizard->Fields()->Selected()->count(), 1);
      if (r.warning == WRNG_START_URL) Shoot(wizard, "wizard-refused-at-finish");
    }
    // One ADDB for each of the three presses: a refused definition is not sent again until the
    // user presses Finish.
    QCOMPARE(sent, 3);

    // No answer: the same, once the request has timed out. (Taken, the
    // wizard closes: theWizardSendsTheDefinition.)
    WaitForRequestsUpTo(kTimesOut);
    answer = -1;
    m_recorder->told.clear();
    // No walk forward is needed here, because the last refusal in the table left the wizard on the
    // scheduler page.
    QVERIFY(Press(wizard->button(QWizard::FinishButton)));
    WAIT_COMPARE(m_recorder->told.size(), 1);
    // Only the beginning is compared, as the message may go on after it.
    QVERIFY(m_recorder->told.value(0).startsWith("Request timed out"));
    QVERIFY(wizard->isVisible());
    QVERIFY(!wizard->Waiting());
    QCOMPARE(wizard->Advanced()->UserEdit()->text(), QString("spider"));
    QCOMPARE(sent, 4);
    wizard->reject();
  }

  // On every page of the wizard each mnemonic key belongs to one control
  // (the wizard's own buttons included).
  void everyWizardPageHasOneControlPerMnemonic() {
    vorn::brennick::ProjectWizard* wizard = NewProjectWizard();
    QVERIFY(wizard != nullptr);
    const auto checkPage = [wizard](const QString& what) {
      // Maps each mnemonic letter to the text that claimed it, so that a clash can name both. It
      // is made anew for each page, since pages may reuse letters.
      QMap<QChar, QString> owners;
      const auto take = [&](const QString& text) {
        const int at = text.indexOf(QRegularExpression("&[^&]"));
        if (at < 0) return;
        // The search goes on two characters past the first match: a text that marks two letters is
        // an error in itself.
        QVERIFY2(text.indexOf(QRegularExpression("&[^&]"), at + 2) < 0, qPrintable(what + ": " + text));
        // Mnemonics ignore case, so "&Next" and "&name" would both claim n and clash.
        const QChar key = text.at(at + 1).toLower();
        // The macro returns from the innermost lambda, so a clash is recorded as a failure and the
        // walk over the other widgets continues.
        QVERIFY2(!owners.contains(key), qPrintable(what + ": " + owners.value(key) + " and " + text));
        owners.insert(key, text);
      };
      for (QWidget* widget : wizard->findChildren<QWidget*>()) {
        // The wizard holds the widgets of all its pages as children. Those that would not be seen
        // with the wizard shown are passed over, which leaves the current page and the wizard's
        // own buttons.
        if (!widget->isVisibleTo(wizard)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) take(button->text());
        if (auto* label = qobject_cast<QLabel*>(widget)) take(label->text());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) take(group->title());
      }
    };
    checkPage("name");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    // The fields page keeps Next disabled until a field is selected; which one is added does not
    // matter here.
    QVERIFY(Press(wizard->Fields()->AddButton()));
    checkPage("fields");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    wizard->Download()->UrlEdit()->setText("http://docs.example/");
    checkPage("download");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    checkPage("advanced");
    QVERIFY(Press(wizard->button(QWizard::NextButton)));
    // Each choice shows its own set of controls, so the scheduler page is checked once for each of
    // the three.
    for (int choice = 0; choice < 3; ++choice) {
      wizard->Scheduler()->Choice()->setCurrentIndex(choice);
      checkPage("schedule " + QString::number(choice));
    }
    wizard->reject();
  }

  // The status bars tell of the state that holds now: a command's outcome
  // stands through the refreshes after it until the next command, a failed
  // refresh is cleared by the next good list, and the login's "OK" is gone
  // once the session has ended.
  void theStatusBarsTellOnlyTheCurrentState() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    QCOMPARE(m_dialog->StatusBar()->Target(), QString("OK"));
    ProjectsWindow* window = m_dialog->Projects();
    window->List()->setCurrentItem(window->List()->topLevelItem(0));
    // Refreshes succeed while every other request draws a warning, so a command can fail with the
    // list still good.
    const auto list = [](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_EXST) return ProjectList({{"Alpha", 3, 0, 0}});
      return Bytes(CVornWRNGReply(11));
    };
    m_server->respond = list;
    window->Action(ProjectsWindow::kStopStart)->trigger();  // fails
    WAIT_COMPARE(window->StatusBar()->Target(), QString("Unknown query"));
    const size_t before = m_server->received.size();
    window->RefreshProjects();
    WAIT_COMPARE(m_server->received.size(), before + 1);
    // The count shows that the refresh reached the server, and the idle client shows that its
    // reply was handled. Without both waits the next line could pass before the refresh had any
    // effect on the bar.
    WAIT_VERIFY(!m_dialog->Client().Busy());
    QCOMPARE(window->StatusBar()->Target(), QString("Unknown query"));  // the outcome stands

    m_server->respond = [](const CVornAbstractTypeTransaction&) { return Bytes(CVornWRNGReply(11)); };
    window->RefreshProjects();  // a refresh that fails
    // A failed refresh disables Stop/Start. The flow waits for that as the sign that the failure
    // was handled, before the script goes back to good lists.
    WAIT_VERIFY(!window->Action(ProjectsWindow::kStopStart)->isEnabled());
    m_server->respond = list;
    window->RefreshProjects();  // the next good list ends that failure
    WAIT_COMPARE(window->StatusBar()->Target(), QString());
    Shoot(window, "projects-window-status");

    m_server->respond = [](const CVornAbstractTypeTransaction& request) -> std::string {
      // State 7 shows as Stopped, so the text in column 1 tells this refreshed list from the one
      // before it, where Alpha was running.
      if (request.GetType() == MSG_EXST) return ProjectList({{"Alpha", 7, 0, 0}});
      return Bytes(CVornOKReply());
    };
    window->Action(ProjectsWindow::kStopStart)->trigger();
    WAIT_COMPARE(window->StatusBar()->Target(), QString("Project has been stopped"));
    WAIT_COMPARE(window->List()->topLevelItem(0)->text(1), QString("Stopped"));  // the refresh came
    QCOMPARE(window->StatusBar()->Target(), QString("Project has been stopped"));
    // Target() is the message the bar is heading for and text() is what it shows while the message
    // slides in, so text() has to be awaited.
    WAIT_COMPARE(window->StatusBar()->text(), QString("Project has been stopped"));  // slid in whole
    Shoot(window, "projects-window-outcome");

    window->Action(ProjectsWindow::kDisconnect)->trigger();
    WAIT_VERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->StatusBar()->Target(), QString());  // no stale "OK"
    QCOMPARE(m_dialog->StatusBar()->text(), QString());
    Shoot(m_dialog.get(), "connect-dialog-after-session");
  }

  // The outcome list that follows each project list fills the status
  // column: the status with the outcome, and the whole note as its tip.
  void theLastUpdatesOutcomeShowsInTheStatusColumn() {
    // Set before the login, because the outcomes are asked for right after the first list. The
    // note holds the result, a time and the reason; the column shows the result and the tip ends
    // with the reason.
    m_server->outcomes.AddRow({"Beta", "failed 1700000000 the site could not be reached (refused)"});
    LogIn({{"Alpha", 3, 0, 0}, {"Beta", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    QTreeWidget* list = m_dialog->Projects()->List();
    // The list is shown first and the outcome is filled in when its own reply arrives, so this
    // text needs a wait although the rows are already there.
    WAIT_COMPARE(list->topLevelItem(1)->text(1), QString("Running, last update failed"));
    QCOMPARE(list->topLevelItem(0)->text(1), QString("Running"));
    QVERIFY(list->topLevelItem(1)->toolTip(1).endsWith(": the site could not be reached (refused)"));
    QCOMPARE(list->topLevelItem(0)->toolTip(1), QString("Running"));  // the whole status, note or not
    QCOMPARE(m_server->outcomeRequests, 1);
    // A refresh asks again: a note gone is gone from the list.
    m_server->outcomes = CVornOutcomeList();
    m_dialog->Projects()->RefreshProjects();
    // The outcome list is now empty, so the status must fall back to plain Running; an old note
    // must not be carried over to the new rows.
    WAIT_COMPARE(list->topLevelItem(1)->text(1), QString("Running"));
    QCOMPARE(m_server->outcomeRequests, 2);
  }

  // Enter walks server, password, user name and Connect without logging
  // in; only Enter on Connect does. About opens from the context menu.
  void enterKeysWalkTheFieldsAndLogInOnlyFromConnect() {
    // The script is set here without LogIn, which would press Connect with the mouse; the login
    // has to come from the keyboard alone.
    m_server->respond = [](const CVornAbstractTypeTransaction& request) -> std::string {
      if (request.GetType() == MSG_LGIN) return Bytes(CVornLGINReply(MSG_LIOK));
      if (request.GetType() == MSG_EXST) return ProjectList({{"Alpha", 3, 0, 0}});
      return {};
    };
    m_dialog->activateWindow();
    // Keyboard focus is reported only for widgets in the active window, so the hasFocus() checks
    // below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get(), kWaitMs));
    // The longest status text fits the bar.
    QVERIFY(m_dialog->StatusBar()->width() >=
            m_dialog->StatusBar()->fontMetrics().horizontalAdvance(
                "Connection failed. Please verify your connection parameters"));
    m_dialog->ServerBox()->setFocus();
    m_dialog->UserEdit()->setText("admin");
    // Return and Enter are separate key codes in Qt; the walk uses both, so that either moves on.
    QTest::keyClick(m_dialog->ServerBox(), Qt::Key_Return);
    QVERIFY(m_dialog->PasswordEdit()->hasFocus());
    QTest::keyClicks(m_dialog->PasswordEdit(), "s3cret");
    QTest::keyClick(m_dialog->PasswordEdit(), Qt::Key_Enter);
    QVERIFY(m_dialog->UserEdit()->hasFocus());
    QTest::keyClick(m_dialog->UserEdit(), Qt::Key_Return);
    QVERIFY(m_dialog->ConnectButton()->hasFocus());
    // Three key presses have passed and no connection was made: the fields must not trigger
    // Connect as a default button.
    QCOMPARE(m_server->connections, 0);
    QVERIFY(m_dialog->Projects() == nullptr);

    m_dialog->AboutAction()->trigger();
    WAIT_VERIFY(m_dialog->AboutBox() != nullptr && m_dialog->AboutBox()->isVisible());
    Shoot(m_dialog->AboutBox(), "connect-dialog-about");
    m_dialog->AboutBox()->accept();
    // The box is gone once closed; the flow waits for that so the key press below goes to the
    // dialog and not to a modal child.
    WAIT_VERIFY(m_dialog->AboutBox() == nullptr);

    m_dialog->ConnectButton()->setFocus();
    QTest::keyClick(m_dialog->ConnectButton(), Qt::Key_Return);
    WAIT_VERIFY(m_dialog->Projects() != nullptr && m_dialog->Projects()->isVisible());
    // The login is the first request on the connection, and requests for the lists follow it, so
    // the front of the list is read here and not the last.
    const auto* login = dynamic_cast<const CVornLGINTransaction*>(m_server->received.front().get());
    QVERIFY(login != nullptr);
    QCOMPARE(login->GetPassword(), std::string("s3cret"));
  }

  // Delete without a selected project asks nothing and sends nothing.
  void deleteWithoutASelectionDoesNothing() {
    LogIn({{"Alpha", 3, 0, 0}});
    if (QTest::currentTestFailed()) return;
    ProjectsWindow* window = m_dialog->Projects();
    window->List()->clearSelection();
    const size_t before = m_server->received.size();
    window->Action(ProjectsWindow::kRemoveProject)->trigger();
    QVERIFY(m_recorder->asked.isEmpty());
    // A refresh after it: a request the command sent would come first.
    window->RefreshProjects();
    WAIT_VERIFY(m_server->received.size() > before);
    // The request at this index is the first one after the delete command. Since it is the
    // refresh, the command sent nothing.
    QCOMPARE(m_server->received[before]->GetType(), int32_t{MSG_EXST});
    WAIT_VERIFY(!m_dialog->Client().Busy());
    window->List()->setCurrentItem(window->List()->topLevelItem(0));
    // The recorder answers the question with no. With a row selected the question must be asked,
    // and it must be asked once.
    m_recorder->answer = false;
    window->Action(ProjectsWindow::kRemoveProject)->trigger();
    QCOMPARE(m_recorder->asked, QStringList{"Are you sure you want to delete the project?"});
  }

  // Enter in Field Properties' name moves to the tag path; Enter there
  // closes with both.
  void fieldPropertiesEnterMovesFromNameToTagPath() {
    // The dialog stands alone here, with a name but no tag path, so that Enter in the name has a
    // reason to move on and not to accept.
    vorn::brennick::FieldPropertiesDialog dialog("Title", "");
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, kWaitMs));
    dialog.NameEdit()->setFocus();
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    // Moving to the empty tag path is not an error yet, so no message may appear at this point.
    QVERIFY(m_recorder->told.isEmpty());
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.TagEdit()->hasFocus());
    QTest::keyClicks(dialog.TagEdit(), "/html/head/title");
    QTest::keyClick(dialog.TagEdit(), Qt::Key_Return);
    QVERIFY(m_recorder->told.isEmpty());
    // An accepted result with nothing told shows that the second Enter closed the dialog with its
    // input taken.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.TagPath(), QString("/html/head/title"));
  }
};

// Registered while static objects are set up. Passing a function and not an object means that no
// StandInFlows exists until the function is called.
static RegisterFlows registerStandIn("StandInFlows", [] { return new StandInFlows; });

#include "stand_in_flow.moc"
