// The wizard editing a project against a scripted stand-in server: a
// definition opened and finished unchanged goes back as it came, byte for
// byte; each edit changes its own field and nothing else; a wizard open when
// the connection drops keeps its input and finishes once the client has
// connected again. And the projects window's status column with the long
// outcome texts.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWizard>
#include <QtTest>
#include <functional>

#include "admin/windows/connect_dialog.h"
#include "admin/windows/project_wizard.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/scroll_status_bar.h"
#include "common/temp_folder.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/tools/definition_file.h"
#include "window_test_util.h"

using namespace vorn::message;
using namespace window_test;
using vorn::brennick::ConnectDialog;
using vorn::brennick::DownloadPage;
using vorn::brennick::ProjectsWindow;
using vorn::brennick::ProjectWizard;

// The file's own namespace keeps its helpers apart from those of the other
// flows built with it in one unit.
namespace wizard_edit {
namespace {

// A definition as the server sends it back (INFR) from the text of a
// definition file, as `vornadmin add` reads it.
CDBDefinitionType FromDefinitionFile(const std::string& text) {
  CDBDefinitionType definition(MSG_ADDB);
  std::string error;
  if (!vorn::vornadmin::ReadDefinitionFile(text, definition, &error)) qWarning("%s", error.c_str());
  definition.Values().updateNow = 0;  // not kept by the server
  definition.SetType(MSG_INFR);
  return definition;
}

// The definition that scripts/demo.sh sends: the first project that
// scripts/vorn-setup.sh writes, with the demo's project and site.
std::string DemoDefinitionFile() {
  const std::string script = vorn_test::ReadFile(std::string(VORN_SOURCE_DIR) + "/scripts/vorn-setup.sh");
  const size_t begin = script.find("<<DEFINITION\n");
  const size_t end = script.find("\nDEFINITION\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  std::string text = script.substr(begin + 13, end + 1 - (begin + 13));
  for (const auto& [line, value] : {std::pair<std::string, std::string>{"DBNM=", "DBNM=site"},
                                    {"URLN=", "URLN=http://127.0.0.1:8930/"}}) {
    const size_t at = text.find("\n" + line);
    if (at == std::string::npos) continue;
    text.replace(at + 1, text.find('\n', at + 1) - (at + 1), value);
  }
  return text;
}

// The definition of the ADDB the stand-in received last (null when none).
const CDBDefinitionType* LastSent(const StandInServer& server) {
  for (auto it = server.received.rbegin(); it != server.received.rend(); ++it) {
    if ((*it)->GetType() == MSG_ADDB) return dynamic_cast<const CDBDefinitionType*>(it->get());
  }
  return nullptr;
}

}  // namespace

class WizardEditFlows : public QObject {
  Q_OBJECT

  std::unique_ptr<Recorder> m_recorder;
  std::unique_ptr<StandInServer> m_server;
  std::unique_ptr<ClientFiles> m_files;
  std::unique_ptr<ConnectDialog> m_dialog;

  // Answers LGIN, EXST with `rows`, INFO with `stored` and ADDB with OKAY.
  void Serve(std::vector<DBList> rows, const CDBDefinitionType& stored) {
    m_server->respond = [rows, stored](const CVornAbstractTypeTransaction& request) -> std::string {
      switch (request.GetType()) {
        case MSG_LGIN: return Bytes(CVornLGINReply(MSG_LIOK));
        case MSG_INFO: return Bytes(stored);
        case MSG_ADDB: return Bytes(CVornOKReply());
        default: return ProjectList(rows);
      }
    };
  }
  ProjectsWindow* LogIn(int rows) {
    m_dialog->UserEdit()->setText("admin");
    m_dialog->PasswordEdit()->setText("s3cret");
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([this, rows] {
          return m_dialog->Projects() != nullptr && m_dialog->Projects()->List()->topLevelItemCount() == rows;
        }, kWaitMs))
      return nullptr;
    return m_dialog->Projects();
  }
  // Edit Project on the listed project: its wizard (null when none opened).
  ProjectWizard* EditWizard(ProjectsWindow* window) {
    // A command waits for the request out (the list asked for after the
    // last Finish) to end.
    if (!QTest::qWaitFor([window] { return !window->Client().Busy(); }, kWaitMs)) return nullptr;
    window->Action(ProjectsWindow::kEditProject)->trigger();
    if (!QTest::qWaitFor([window] { return window->ModalChild() != nullptr; }, kWaitMs)) return nullptr;
    return qobject_cast<ProjectWizard*>(window->ModalChild());
  }
  // Logs in (one project listed) and fills a new project's wizard up to its
  // last page: "Docs", the field Body, http://docs.example/, user "spider".
  // Null when a step failed.
  ProjectWizard* NewProjectOnTheLastPage(ProjectsWindow*& window) {
    Serve({{"Alpha", 3, 0, 0}}, CDBDefinitionType(MSG_INFR));
    window = LogIn(1);
    if (window == nullptr) return nullptr;
    window->Action(ProjectsWindow::kAddProject)->trigger();
    if (!QTest::qWaitFor([window] { return window->ModalChild() != nullptr; }, kWaitMs)) return nullptr;
    auto* wizard = qobject_cast<ProjectWizard*>(window->ModalChild());
    if (wizard == nullptr) return nullptr;
    wizard->NamePage()->NameEdit()->setText("Docs");
    if (!Press(wizard->button(QWizard::NextButton))) return nullptr;
    wizard->Fields()->Predefined()->setCurrentRow(1);
    if (!Press(wizard->Fields()->AddButton()) || !Press(wizard->button(QWizard::NextButton))) return nullptr;
    wizard->Download()->UrlEdit()->setText("http://docs.example/");
    if (!Press(wizard->button(QWizard::NextButton))) return nullptr;
    wizard->Advanced()->UserEdit()->setText("spider");
    if (!Press(wizard->button(QWizard::NextButton))) return nullptr;
    return wizard->currentPage() == wizard->Scheduler() ? wizard : nullptr;
  }

  // Finish on the last page; the definition sent (null when none came).
  const CDBDefinitionType* Finish(ProjectWizard* wizard) {
    const size_t before = m_server->received.size();
    if (!NextTo(wizard, wizard->Scheduler())) return nullptr;
    // Taken, the wizard closes and is deleted.
    const QPointer<ProjectWizard> open(wizard);
    if (!Press(wizard->button(QWizard::FinishButton))) return nullptr;
    if (!QTest::qWaitFor([&] { return m_server->received.size() > before && LastSent(*m_server) != nullptr &&
                                      (open.isNull() || !open->isVisible()); }, kWaitMs))
      return nullptr;
    return LastSent(*m_server);
  }

 private slots:
  void init() {
    m_recorder = std::make_unique<Recorder>();
    m_server = std::make_unique<StandInServer>();
    m_files = std::make_unique<ClientFiles>();
    m_dialog = std::make_unique<ConnectDialog>(m_files->Settings("127.0.0.1", m_server->Port()));
    m_dialog->Client().SetTimeouts(kWaitMs, kWaitMs);
    m_dialog->show();
  }
  void cleanup() {
    m_dialog.reset();
    m_files.reset();
    m_server.reset();
    m_recorder.reset();
  }

  // A value a spin box cannot show (a spider file edited by hand) is
  // shown as the nearest one it takes, and the page says so: Finish sends
  // the shown value, never a value changed without a word.
  void aValueNoBoxCanShowIsSaid() {
    const struct {
      int32_t retries, depth;
      int32_t sentRetries, sentDepth;
      bool retryNote, depthNote;
    } cases[] = {
        {40, 2, 30, 2, true, false},
        {0, 2, 1, 2, true, false},
        {30, -3, 30, 0, false, true},
        {1, 0, 1, 0, false, false},
    };
    for (const auto& c : cases) {
      CDBDefinitionType stored = FromDefinitionFile(DemoDefinitionFile());
      stored.Values().retries = c.retries;
      stored.Values().depth = c.depth;
      Serve({{"site", 3, 0, 0}}, stored);
      ProjectsWindow* window = LogIn(1);
      QVERIFY(window != nullptr);
      ProjectWizard* wizard = EditWizard(window);
      QVERIFY(wizard != nullptr);
      const auto note = [](QWidget* page) { return page->findChild<QLabel*>("shownValueNote"); };
      QCOMPARE(note(wizard->Advanced()) != nullptr, c.retryNote);
      QCOMPARE(note(wizard->Download()) != nullptr, c.depthNote);
      if (c.retryNote) {
        QVERIFY(note(wizard->Advanced())->text().contains(QString::number(c.retries)));
        QVERIFY(NextTo(wizard, wizard->Advanced()));
        Shoot(wizard, "wizard-edit-retries-outside-the-box");
      }
      if (c.depthNote) QVERIFY(note(wizard->Download())->text().contains(QString::number(c.depth)));
      const CDBDefinitionType* sent = Finish(wizard);
      QVERIFY(sent != nullptr);
      QCOMPARE(sent->Values().retries, c.sentRetries);
      QCOMPARE(sent->Values().depth, c.sentDepth);
      cleanup();
      init();
    }
  }

  // The demo's definition and those vornadmin makes, opened and finished
  // unchanged: the definition sent is the one the server gave, byte for
  // byte (depth 0 stays 0, a schedule of NONE stays NONE, a password that
  // is no UTF-8 keeps its bytes).
  void anUnchangedEditSendsTheDefinitionItWasGiven() {
    const std::string demo = DemoDefinitionFile();
    QVERIFY(demo.find("FLRS=20000") != std::string::npos);
    const std::pair<const char*, std::string> files[] = {
        {"the demo's", demo},
        {"vornadmin's least", "[Project]\nDBNM=Least\nURLN=http://127.0.0.1:9/\n"},
        {"vornadmin's every key",
         "[Project]\nDBNM=Every Key\nURLN=http://host.example:8080/a/b.html?x=1\nDPTH=7\nSCHD=MNTH\nTIME=1700000000\n"
         "STIM=2775600\nMASK=4095\nNTQT=2\nNAME=r\xE9\x61\x64\x65r\nPSWD=caf\xE9\nNRTR=*.iso\nORTR=*.html;*.htm\n"
         "STWN=1\nFLRS=2147483647\nMINT=100000\nRTTM=30\nDSPC=5000\nDDPT=0\nFLSN=1\n"
         "[Field1]\nFNAM=Titel \xFC\nFTAG=*<title>\n[Field2]\nFNAM=Body\nFTAG=*<body>*\n"},
        {"a daily time past midnight", "[Project]\nDBNM=Late\nURLN=http://127.0.0.1:9/\nSCHD=DAIL\nSTIM=90000\n"
                                       "MASK=255\nRTTM=1\n"},
    };
    for (const auto& [what, text] : files) {
      const CDBDefinitionType stored = FromDefinitionFile(text);
      QVERIFY2(!stored.Values().name.empty(), what);
      Serve({{stored.Values().name, 3, 0, 0}}, stored);
      ProjectsWindow* window = m_dialog->Projects() != nullptr ? m_dialog->Projects() : LogIn(1);
      QVERIFY2(window != nullptr, what);
      window->RefreshProjects();
      WAIT_COMPARE(window->List()->topLevelItem(0)->text(0), QString::fromStdString(stored.Values().name));
      ProjectWizard* wizard = EditWizard(window);
      QVERIFY2(wizard != nullptr, what);
      if (std::string(what) == "the demo's") {
        QVERIFY(Press(wizard->button(QWizard::NextButton)));
        QVERIFY(Press(wizard->button(QWizard::NextButton)));
        Shoot(wizard, "wizard-edit-demo-download");
      }
      const CDBDefinitionType* sent = Finish(wizard);
      QVERIFY2(sent != nullptr, what);
      QCOMPARE(AsSent(*sent), AsSent(stored));
      QVERIFY2(m_recorder->told.isEmpty(), qPrintable(m_recorder->told.join("; ")));
    }
  }

  // Each edit changes its own field of the demo's definition and nothing
  // else (UPDT follows the fields and the Starting URL).
  void eachEditChangesOnlyItsField() {
    CDBDefinitionType stored = FromDefinitionFile(DemoDefinitionFile());
    stored.Values().password = "caf\xE9";  // bytes no edit may touch
    Serve({{"site", 3, 0, 0}}, stored);
    ProjectsWindow* window = LogIn(1);
    QVERIFY(window != nullptr);
    using Edit = std::function<void(ProjectWizard*)>;
    using Change = std::function<void(CDBDefinitionType&)>;
    const auto limit = [](DownloadPage::Limit which, const char* text) {
      return [which, text](ProjectWizard* w) {
        w->Download()->LimitBox(which)->setChecked(true);
        w->Download()->LimitEdit(which)->setText(text);
      };
    };
    const struct {
      const char* what;
      Edit edit;
      Change change;
    } edits[] = {
        {"the file limit", limit(DownloadPage::kFileCount, "500"), [](auto& d) { d.Values().maxFiles = 500; }},
        {"no file limit", [](ProjectWizard* w) { w->Download()->LimitBox(DownloadPage::kFileCount)->setChecked(false); },
         [](auto& d) { d.Values().maxFiles = 0; }},
        {"the size limit", limit(DownloadPage::kFilesSize, "300"), [](auto& d) { d.Values().maxMegabytes = 300; }},
        {"the disk space", limit(DownloadPage::kDiskSpace, "2000"), [](auto& d) { d.Values().minDiskLeft = 2000; }},
        {"the minutes", limit(DownloadPage::kMinutes, "1441"), [](auto& d) { d.Values().maxMinutes = 1441; }},
        {"the depth", [](ProjectWizard* w) { w->Download()->DepthBox()->setValue(3); },
         [](auto& d) { d.Values().depth = 3; }},
        {"the Starting URL", [](ProjectWizard* w) { w->Download()->UrlEdit()->setText("http://127.0.0.1:8931/"); },
         [](auto& d) {
           d.Values().rootUrl = "http://127.0.0.1:8931/";
           d.Values().updateNow = 1;
         }},
        {"stay within", [](ProjectWizard* w) { w->Download()->StayWithin()->setChecked(false); },
         [](auto& d) { d.Values().subtreeOnly = 0; }},
        {"the user", [](ProjectWizard* w) { w->Advanced()->UserEdit()->setText("reader"); },
         [](auto& d) { d.Values().user = "reader"; }},
        {"the retries", [](ProjectWizard* w) { w->Advanced()->RetriesBox()->setValue(7); },
         [](auto& d) { d.Values().retries = 7; }},
        {"robots", [](ProjectWizard* w) { w->Advanced()->RobotsBox()->setChecked(false); },
         [](auto& d) { d.Values().robots = 0; }},
        {"the exclusions", [](ProjectWizard* w) { w->Advanced()->ExcludeEdit()->setText("*.iso"); },
         [](auto& d) { d.Values().exclude = "*.iso"; }},
        {"the time of the update", [](ProjectWizard* w) { w->Scheduler()->TimeEdit()->setTime(QTime(4, 0, 0)); },
         [](auto& d) { d.Values().span = 4 * 3600; }},
        {"no more updates", [](ProjectWizard* w) { w->Scheduler()->Choice()->setCurrentIndex(0); },
         [](auto& d) {
           d.Values().scheduleUnit = SCHEDULE_UNIT_ONCE;
           d.Values().time = 0;
         }},
        {"a field removed", [](ProjectWizard* w) {
           QVERIFY(NextTo(w, w->Fields()));
           w->Fields()->Selected()->setCurrentRow(1);
           QVERIFY(Press(w->Fields()->DeleteButton()));
         },
         [](auto& d) {
           d.RemoveFields(1, 1);
           d.Values().updateNow = 1;
         }},
    };
    for (const auto& e : edits) {
      ProjectWizard* wizard = EditWizard(window);
      QVERIFY2(wizard != nullptr, e.what);
      e.edit(wizard);
      const CDBDefinitionType* sent = Finish(wizard);
      QVERIFY2(sent != nullptr, e.what);
      CDBDefinitionType expected = stored;
      e.change(expected);
      QVERIFY2(AsSent(*sent) == AsSent(expected), e.what);
    }
  }

  // The connection drops while the wizard is open: what was typed stays;
  // Finish while the server is away says so and keeps it; once the server
  // is back, Finish logs in again and sends it.
  void aWizardOpenWhenTheConnectionDropsFinishesOnceConnectedAgain() {
    ProjectsWindow* window = nullptr;
    ProjectWizard* wizard = NewProjectOnTheLastPage(window);
    QVERIFY(wizard != nullptr);

    const quint16 port = static_cast<quint16>(m_server->Port());
    const size_t loginsBefore = m_server->received.size();
    m_server->GoAway();
    WAIT_VERIFY(window->SessionEnded());
    QVERIFY(wizard->isVisible());
    QVERIFY(window->isVisible());
    Shoot(window, "projects-window-session-ended");
    wizard->button(QWizard::FinishButton)->click();
    WAIT_COMPARE(m_recorder->told.size(), 1);
    QVERIFY2(m_recorder->told.value(0).startsWith("The server cannot be reached again"),
             qPrintable(m_recorder->told.value(0)));
    QVERIFY(wizard->isVisible());
    QVERIFY(!wizard->Waiting());
    QCOMPARE(wizard->Advanced()->UserEdit()->text(), QString("spider"));
    Shoot(wizard, "wizard-kept-while-the-server-is-away");

    QVERIFY(m_server->ComeBack(port));
    const QPointer<ProjectWizard> open(wizard);
    wizard->button(QWizard::FinishButton)->click();
    WAIT_VERIFY(open.isNull() || !open->isVisible());
    WAIT_COMPARE(window->StatusBar()->LastMessage(), QString("New project has been added"));
    QVERIFY(window->isVisible());
    QVERIFY(!window->SessionEnded());
    QVERIFY(m_server->received.size() > loginsBefore + 1);
    const auto* login = dynamic_cast<const CVornLGINTransaction*>(m_server->received[loginsBefore].get());
    QVERIFY(login != nullptr);
    const CDBDefinitionType* sent = LastSent(*m_server);
    QVERIFY(sent != nullptr);
    QCOMPARE(sent->Values().name, std::string("Docs"));
    QCOMPARE(sent->Values().rootUrl, std::string("http://docs.example/"));
    QCOMPARE(sent->Values().user, std::string("spider"));
    QCOMPARE(sent->GetFieldCount(), 1);
  }

  // Cancelled while its new login waits for the server: the window ends,
  // and the next Connect opens a projects window as ever.
  void aWizardCancelledWhileItLogsInAgainLeavesTheNextLoginWhole() {
    ProjectsWindow* window = nullptr;
    ProjectWizard* wizard = NewProjectOnTheLastPage(window);
    QVERIFY(wizard != nullptr);
    const auto respond = m_server->respond;
    m_server->respond = [](const CVornAbstractTypeTransaction&) { return std::string(); };  // no answer
    m_server->Disconnect();
    WAIT_VERIFY(window->SessionEnded());
    const size_t before = m_server->received.size();
    wizard->button(QWizard::FinishButton)->click();
    WAIT_VERIFY(m_server->received.size() > before);  // its LGIN, unanswered
    QCOMPARE(m_server->LastType(), int32_t{MSG_LGIN});
    wizard->reject();
    WAIT_VERIFY(m_dialog->isVisible());
    m_server->respond = respond;
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    WAIT_VERIFY(m_dialog->Projects() != nullptr && m_dialog->Projects()->isVisible());
    WAIT_COMPARE(m_dialog->Projects()->List()->topLevelItemCount(), 1);
  }

  // The status with the last update's outcome fits its column; the tool tip
  // holds the whole text. The update times fit theirs, the Next Update
  // column too, within the list (the window widens for it): each column
  // and its header are shown whole.
  void theColumnsFitTheirTexts() {
    const std::vector<DBList> rows = {
        {"manual", (5 << 1) | 0, 0, 0},
        {"site", (1 << 1) | 1, 1700000000, 1700086400},
        {"docs", (3 << 1) | 1, 1700000000, 1701388800},
    };
    // The outcomes travel in their own list, apart from the rows.
    m_server->outcomes.AddRow({"manual", "failed 1700000000 no page could be downloaded"});
    m_server->outcomes.AddRow({"site", "limit 1700000000 Max Files (20000) reached"});
    Serve(rows, CDBDefinitionType(MSG_INFR));
    ProjectsWindow* window = LogIn(3);
    QVERIFY(window != nullptr);
    QTreeWidget* list = window->List();
    // The outcomes come after the list.
    WAIT_COMPARE(list->topLevelItem(0)->text(1), QString("Not indexed, last update failed"));
    WAIT_VERIFY(list->topLevelItem(1)->toolTip(1).contains("Last update"));
    QVERIFY(list->topLevelItem(1)->text(3) != "Never");
    const auto fits = [list](int column, const QString& text) {
      return list->fontMetrics().horizontalAdvance(text) < list->header()->sectionSize(column);
    };
    for (int column = 0; column < list->columnCount(); ++column) {
      QVERIFY(fits(column, list->headerItem()->text(column)));
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString text = list->topLevelItem(i)->text(column);
        QVERIFY(!text.isEmpty());
        // The window widens once shown: wait for its new size.
        WAIT_VERIFY2(fits(column, text), qPrintable(QString("column %1: %2").arg(column).arg(text)));
      }
    }
    WAIT_VERIFY(list->header()->length() <= list->viewport()->width());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QVERIFY(list->topLevelItem(i)->toolTip(1).contains(i < 2 ? "Last update" : list->topLevelItem(i)->text(1)));
    }
    Shoot(window, "projects-window-outcome-status");

    // Made narrower by the administrator, the window stays so when a
    // refresh brings the same texts.
    const int narrower = window->width() - 120;
    window->resize(narrower, window->height());
    WAIT_COMPARE(window->width(), narrower);
    WAIT_VERIFY(!window->Client().Busy());
    const int listsBefore = m_server->outcomeRequests;
    window->Action(ProjectsWindow::kRefresh)->trigger();
    WAIT_VERIFY(m_server->outcomeRequests > listsBefore && !window->Client().Busy());
    QCOMPARE(window->width(), narrower);
  }
};

static RegisterFlows registerWizardEdit("WizardEditFlows", [] { return new WizardEditFlows; });

}  // namespace wizard_edit

#include "wizard_edit_flow.moc"
