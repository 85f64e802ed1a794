// The wizard editing projects of the real tarvind through the buttons a
// user presses: a project made without search fields opens, finishes
// unchanged and goes back as it came; a field list edited next to a field
// name that is no UTF-8 keeps that name's bytes; Properties left unchanged
// changes nothing. A relay in front of the administration port keeps what
// the client sent; `vornadmin info` shows what the server stored.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QWizard>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <sstream>

#include "admin/windows/connect_dialog.h"
#include "admin/windows/project_wizard.h"
#include "admin/windows/projects_window.h"
#include "admin/windows/scroll_status_bar.h"
#include "message/db_definition.h"
#include "message/tools/admin_tool.h"
#include "message/tools/definition_file.h"
#include "real_admin_world.h"

using namespace vorn::message;
using namespace window_test;
using vorn::brennick::ConnectDialog;
using vorn::brennick::FieldsPage;
using vorn::brennick::ProjectsWindow;
using vorn::brennick::ProjectWizard;

namespace wizard_real {
namespace {

// Clicks a row of a list, as a user selects it.
void ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  QVERIFY(item != nullptr);
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  QCOMPARE(list->currentRow(), row);
}

// Properties on a row of the selected fields; `change` edits the dialog,
// then its OK is pressed.
void Properties(FieldsPage* page, int row, const std::function<void(vorn::brennick::FieldPropertiesDialog*)>& change) {
  ClickRow(page->Selected(), row);
  QVERIFY(Press(page->PropertiesButton()));
  vorn::brennick::FieldPropertiesDialog* dialog = page->FieldDialog();
  QVERIFY(dialog != nullptr);
  WAIT_VERIFY(dialog->isVisible());
  change(dialog);
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QVERIFY(buttons != nullptr);
  QVERIFY(Press(buttons->button(QDialogButtonBox::Ok)));
  WAIT_VERIFY(page->FieldDialog() == nullptr);
}

}  // namespace

class WizardRealServerFlows : public QObject {
  Q_OBJECT

  std::string m_dir;
  std::unique_ptr<server_test::ServerWorld> m_world;
  std::unique_ptr<RecordingRelay> m_relay;
  std::unique_ptr<Recorder> m_recorder;
  std::unique_ptr<ClientFiles> m_files;
  std::unique_ptr<ConnectDialog> m_dialog;

  // vornadmin against the server: its output; the exit status must be 0.
  std::string Vornadmin(std::vector<std::string> command) {
    std::vector<std::string> args = {"-p", std::to_string(m_world->AdminPort()), "-u", kAdminUser, "-w",
                                     kAdminPassword};
    args.insert(args.end(), command.begin(), command.end());
    std::ostringstream out, err;
    int code = vorn::vornadmin::RunAdminTool(args, out, err);
    // The client's session ends when the server has read its connection's
    // end: until then the login is in use.
    QElapsedTimer waited;
    waited.start();
    while (code == vorn::vornadmin::kExitLoginInUse && waited.elapsed() < kWaitMs) {
      QTest::qWait(20);
      out.str({});
      err.str({});
      code = vorn::vornadmin::RunAdminTool(args, out, err);
    }
    if (code != 0) qWarning("vornadmin %s: %d %s", command.front().c_str(), code, err.str().c_str());
    return code == 0 ? out.str() : std::string();
  }
  // `vornadmin add` of a definition file; false when refused.
  bool Add(const std::string& text) {
    const std::string file = m_dir + "/definition.ini";
    vorn_test::WriteFile(file, text);
    return !Vornadmin({"add", file}).empty();
  }
  // What the server stores for the project, as `vornadmin info` gives it
  // (without the note on its last update).
  std::string Info(const std::string& project) {
    CDBDefinitionType definition;
    std::string error;
    if (!vorn::vornadmin::ReadDefinitionFile(Vornadmin({"info", project}), definition, &error)) return error;
    return AsSent(definition);
  }

  ProjectsWindow* LogIn() {
    if (m_dialog->Projects() != nullptr && m_dialog->Projects()->isVisible()) return m_dialog->Projects();
    m_dialog->UserEdit()->setText(kAdminUser);
    m_dialog->PasswordEdit()->setText(kAdminPassword);
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return m_dialog->Projects() != nullptr && m_dialog->Projects()->isVisible(); },
                         kWaitMs))
      return nullptr;
    return m_dialog->Projects();
  }
  // Disconnect: one administrator at a time, so vornadmin can log in.
  bool LogOut(ProjectsWindow* window) {
    if (!QTest::qWaitFor([window] { return !window->Client().Busy(); }, kWaitMs)) return false;
    window->Action(ProjectsWindow::kDisconnect)->trigger();
    return QTest::qWaitFor([this] { return m_dialog->isVisible() && !m_dialog->Client().IsConnected(); }, kWaitMs);
  }
  // Refreshes until the project is listed, selects its row and opens its
  // wizard (null when a step failed).
  ProjectWizard* Edit(ProjectsWindow* window, const QString& project) {
    QTreeWidget* list = window->List();
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < 100 && row == nullptr; ++i) {
      if (!QTest::qWaitFor([window] { return !window->Client().Busy(); }, kWaitMs)) return nullptr;
      const QList<QTreeWidgetItem*> found = list->findItems(project, Qt::MatchExactly);
      if (!found.isEmpty()) {
        row = found.first();
        break;
      }
      window->Action(ProjectsWindow::kRefresh)->trigger();
      QTest::qWait(50);
    }
    if (row == nullptr) return nullptr;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    if (!row->isSelected()) return nullptr;
    if (!QTest::qWaitFor([window] { return !window->Client().Busy(); }, kWaitMs)) return nullptr;
    window->Action(ProjectsWindow::kEditProject)->trigger();
    if (!QTest::qWaitFor([window] { return qobject_cast<ProjectWizard*>(window->ModalChild()) != nullptr; }, kWaitMs))
      return nullptr;
    return qobject_cast<ProjectWizard*>(window->ModalChild());
  }
  // Next to the last page and Finish; the definition the server was sent
  // (null when none was, or the server did not take it).
  const CDBDefinitionType* Finish(ProjectsWindow* window, ProjectWizard* wizard) {
    if (!NextTo(wizard, wizard->Scheduler())) return nullptr;
    const size_t before = m_relay->sent.size();
    if (!Press(wizard->button(QWizard::FinishButton))) return nullptr;
    if (!QTest::qWaitFor([&] { return window->StatusBar()->LastMessage() ==
                                      "The changes to the project have been saved"; }, kWaitMs))
      return nullptr;
    window->StatusBar()->ShowMessage("");
    const auto* sent = dynamic_cast<const CDBDefinitionType*>(m_relay->Last(MSG_ADDB));
    return m_relay->sent.size() > before ? sent : nullptr;
  }

 private slots:
  void initTestCase() {
    m_dir = server_test::MakeTempFolder("brennick-wizard-real");
    QVERIFY(!m_dir.empty());
    m_world = std::make_unique<server_test::ServerWorld>(m_dir);
    ConfigureAdminWorld(*m_world, m_dir);
    QVERIFY(m_world->Start());
    m_relay = std::make_unique<RecordingRelay>(m_world->AdminPort());
  }
  void cleanupTestCase() {
    m_relay.reset();
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }
  void init() {
    m_recorder = std::make_unique<Recorder>();
    m_files = std::make_unique<ClientFiles>();
    m_dialog = std::make_unique<ConnectDialog>(m_files->Settings("127.0.0.1", m_relay->Port()));
    m_dialog->show();
  }
  void cleanup() {
    m_dialog.reset();
    m_files.reset();
    m_recorder.reset();
  }

  // vornadmin makes a project without search fields; the wizard opens it,
  // Next is on at Search Fields, and Finish sends the definition the
  // server gave, byte for byte, with no update queued. A new project still
  // needs a field before Next.
  void aProjectWithoutFieldsIsEditedThroughTheButtons() {
    QVERIFY(Add("[Project]\nDBNM=Bare\nURLN=http://127.0.0.1:9/\n"));
    const std::string stored = Info("Bare");
    QVERIFY(stored.find("Bare") != std::string::npos);
    QVERIFY(stored.find("FNAM") == std::string::npos);
    ProjectsWindow* window = LogIn();
    QVERIFY(window != nullptr);

    for (const bool addAndDelete : {false, true}) {
      ProjectWizard* wizard = Edit(window, "Bare");
      QVERIFY(wizard != nullptr);
      const CDBDefinitionType opened = wizard->Definition();
      QCOMPARE(opened.GetFieldCount(), 0);
      QVERIFY(NextTo(wizard, wizard->Fields()));
      QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
      if (addAndDelete) {  // back to no field: no change
        ClickRow(wizard->Fields()->Predefined(), 1);
        QVERIFY(Press(wizard->Fields()->AddButton()));
        QCOMPARE(wizard->Fields()->Selected()->count(), 1);
        QVERIFY(Press(wizard->Fields()->DeleteButton()));
        QCOMPARE(wizard->Fields()->Selected()->count(), 0);
        QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
      } else {
        Shoot(wizard, "wizard-fields-page-without-fields");
      }
      QVERIFY(NextTo(wizard, wizard->Scheduler()));
      QVERIFY(!wizard->Scheduler()->UpdateNote()->isVisible());
      const CDBDefinitionType* sent = Finish(window, wizard);
      QVERIFY(sent != nullptr);
      QCOMPARE(sent->Values().updateNow, 0);
      QCOMPARE(AsSent(*sent), AsSent(opened));
    }

    // A new project: Next waits for a search field.
    QVERIFY(QTest::qWaitFor([window] { return !window->Client().Busy(); }, kWaitMs));
    window->Action(ProjectsWindow::kAddProject)->trigger();
    WAIT_VERIFY(qobject_cast<ProjectWizard*>(window->ModalChild()) != nullptr);
    auto* wizard = qobject_cast<ProjectWizard*>(window->ModalChild());
    QTest::keyClicks(wizard->NamePage()->NameEdit(), "Fresh");
    QVERIFY(NextTo(wizard, wizard->Fields()));
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    ClickRow(wizard->Fields()->Predefined(), 1);
    QVERIFY(Press(wizard->Fields()->AddButton()));
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    QVERIFY(Press(wizard->Fields()->DeleteButton()));
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    QVERIFY(Press(wizard->button(QWizard::CancelButton)));
    WAIT_VERIFY(window->ModalChild() == nullptr);
    QVERIFY2(m_recorder->told.isEmpty(), qPrintable(m_recorder->told.join("; ")));
    QVERIFY(LogOut(window));
    QCOMPARE(Info("Bare"), stored);
  }

  // Field list edits next to the name "Titel \xFC" (Latin-1): every field
  // the edit did not touch goes back with its bytes, and the server stores
  // them so (in a project whose name is no UTF-8 either); Properties with OK and nothing changed, or an Add undone by
  // Delete, send the definition as it came with no update.
  void aFieldListEditKeepsTheOtherFieldsBytes() {
    const std::string latin = "Titel \xFC";
    // The project's own name is no UTF-8 either: the projects window asks
    // for it by its bytes.
    const std::string project = "Caf\xE9";
    const std::string file = "[Project]\nDBNM=" + project + "\nURLN=http://127.0.0.1:9/\n[Field1]\nFNAM=" + latin +
                             "\nFTAG=*<title>*\n[Field2]\nFNAM=Body\nFTAG=*<BODY>*\n";
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Step = std::function<void(FieldsPage*)>;
    const auto noChange = [](vorn::brennick::FieldPropertiesDialog*) {};
    const struct {
      const char* what;
      Step step;
      Fields fields;  // what the server stores after
      int32_t update;
    } edits[] = {
        {"a field added",
         [](FieldsPage* page) {
           ClickRow(page->Predefined(), 2);  // Title
           QVERIFY(Press(page->AddButton()));
         },
         {{latin, "*<title>*"}, {"Body", "*<BODY>*"}, {"Title", "*<TITLE>*"}}, 1},
        {"the other field moved up",
         [](FieldsPage* page) {
           ClickRow(page->Selected(), 1);
           QVERIFY(Press(page->UpButton()));
         },
         {{"Body", "*<BODY>*"}, {latin, "*<title>*"}}, 1},
        {"the other field's tag path changed",
         [](FieldsPage* page) {
           Properties(page, 1, [](auto* dialog) { dialog->TagEdit()->setText("*<BODY>"); });
         },
         {{latin, "*<title>*"}, {"Body", "*<BODY>"}}, 1},
        {"its own tag path changed",
         [](FieldsPage* page) { Properties(page, 0, [](auto* dialog) { dialog->TagEdit()->setText("*<h1>*"); }); },
         {{latin, "*<h1>*"}, {"Body", "*<BODY>*"}}, 1},
        {"the other field deleted",
         [](FieldsPage* page) {
           ClickRow(page->Selected(), 1);
           QVERIFY(Press(page->DeleteButton()));
         },
         {{latin, "*<title>*"}}, 1},
        {"Properties, OK unchanged", [noChange](FieldsPage* page) { Properties(page, 0, noChange); },
         {{latin, "*<title>*"}, {"Body", "*<BODY>*"}}, 0},
        {"Properties of the other, OK unchanged", [noChange](FieldsPage* page) { Properties(page, 1, noChange); },
         {{latin, "*<title>*"}, {"Body", "*<BODY>*"}}, 0},
        {"a field added and deleted",
         [](FieldsPage* page) {
           ClickRow(page->Predefined(), 3);
           QVERIFY(Press(page->AddButton()));
           QVERIFY(Press(page->DeleteButton()));
         },
         {{latin, "*<title>*"}, {"Body", "*<BODY>*"}}, 0},
    };
    for (const auto& e : edits) {
      QVERIFY2(Add(file), e.what);  // the project as at first
      const std::string stored = Info(project);
      QVERIFY2(stored.find(latin) != std::string::npos, e.what);
      ProjectsWindow* window = LogIn();
      QVERIFY2(window != nullptr, e.what);
      ProjectWizard* wizard = Edit(window, QString::fromStdString(project));
      QVERIFY2(wizard != nullptr, e.what);
      const CDBDefinitionType opened = wizard->Definition();
      QVERIFY2(NextTo(wizard, wizard->Fields()), e.what);
      e.step(wizard->Fields());
      if (QTest::currentTestFailed()) QFAIL(e.what);
      if (std::string(e.what) == "a field added") Shoot(wizard, "wizard-fields-page-latin-1-name");
      const CDBDefinitionType* sent = Finish(window, wizard);
      QVERIFY2(sent != nullptr, e.what);
      QVERIFY2(sent->Values().updateNow == e.update, e.what);
      Fields sentFields;
      for (const CDBDefinitionType::Field& field : sent->Fields()) sentFields.emplace_back(field.name, field.tagPath);
      QVERIFY2(sentFields == e.fields, e.what);
      CDBDefinitionType expected = opened;
      expected.RemoveFields(0, expected.GetFieldCount());
      for (const auto& [name, tag] : e.fields) expected.AddField(expected.GetFieldCount(), name, tag);
      expected.Values().updateNow = e.update;
      QVERIFY2(AsSent(*sent) == AsSent(expected), e.what);
      QVERIFY2(LogOut(window), e.what);
      // The server stores what was sent.
      expected.Values().updateNow = 0;
      QVERIFY2(Info(project) == AsSent(expected), e.what);
    }
    QVERIFY2(m_recorder->told.isEmpty(), qPrintable(m_recorder->told.join("; ")));
  }
};

static RegisterFlows registerWizardReal("WizardRealServerFlows", [] { return new WizardRealServerFlows; });

}  // namespace wizard_real

#include "wizard_real_flow.moc"
