/*
 * Shows the server's running tasks on one page and its editable settings on another, both from a
 * private copy of the configuration. Edits live in the widgets until OK writes them into that
 * copy; the sheet itself does not send them to the server. Refresh replaces the tasks but keeps
 * the settings. A modified flag, raised by the inputs and by the ports dialog, makes Cancel ask
 * first.
 */
#include "admin/windows/server_info_sheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/logic/numbers.h"
#include "admin/windows/admin_client.h"
#include "admin/windows/help_key.h"
#include "admin/windows/ports_dialog.h"
#include "admin/windows/prompts.h"
#include "message/replies.h"
#include "message/requests.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

using namespace vorn::message;

ServerInfoSheet::ServerInfoSheet(AdminClient& client, const CVornOrvexConfig& config, QWidget* parent)
    : QDialog(parent), m_client(client), m_config(config) {
  vorn::desktop::SetFittingTitle(this, "Server Information");
  AddHelpKey(this, HelpTopic::kServerInfo);
  m_tabs = new QTabWidget;
  m_tabs->addTab(BuildActivityPage(), "Activity");
  m_tabs->addTab(BuildConfigurationPage(), "Configuration");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &ServerInfoSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ServerInfoSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
  resize(480, 360);
  // Both fill functions write into widgets the two Build functions create, so they must run after
  // the pages exist.
  FillTasks();
  ShowConfiguration();
}

QWidget* ServerInfoSheet::BuildActivityPage() {
  auto* page = new QWidget;
  m_tasks = new QTreeWidget;
  m_tasks->setHeaderLabels({"Activity", "Project", "Time"});
  m_tasks->setRootIsDecorated(false);
  m_tasks->setSelectionMode(QAbstractItemView::NoSelection);
  m_tasks->header()->setDefaultAlignment(Qt::AlignCenter);
  m_tasks->header()->resizeSection(0, 150);
  m_tasks->header()->resizeSection(1, 150);
  m_refresh = new QPushButton("Re&fresh");
  m_serverLog = new QPushButton("Server &Log");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_refresh);
  buttons->addWidget(m_serverLog);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(m_tasks);
  layout->addLayout(buttons);
  connect(m_refresh, &QPushButton::clicked, this, &ServerInfoSheet::OnRefresh);
  connect(m_serverLog, &QPushButton::clicked, this, &ServerInfoSheet::OnServerLog);
  return page;
}

QWidget* ServerInfoSheet::BuildConfigurationPage() {
  auto* page = new QWidget;
  m_spider = new QSpinBox;
  m_spider->setRange(0, kMostThreads);
  m_search = new QSpinBox;
  m_search->setRange(0, kMostThreads);
  m_dump = new QSpinBox;
  m_dump->setRange(kFewestDumpHours, kMostDumpHours);
  m_dump->setSuffix(" hours");
  m_severity = new QComboBox;
  // The order is part of the logic: SeverityIndex and LogLevelFromIndex convert between a log
  // level and a position here, with Warning at index 2. Adding or moving an entry means changing
  // both.
  m_severity->addItems({"Fatal", "Error", "Warning", "Information"});
  m_adminPort = new QLineEdit;
  m_adminPort->setReadOnly(true);
  m_queryPort = new QLineEdit;
  m_queryPort->setReadOnly(true);
  m_editPorts = new QPushButton("&Edit Ports");
  auto* form = new QFormLayout(page);
  // The form layout makes each label the buddy of its field, so the letter after the ampersand
  // moves the focus there.
  form->addRow("&Downloading a Web Site", m_spider);
  form->addRow("&Responding To Queries", m_search);
  form->addRow("&Write statistics to the Server Log every", m_dump);
  form->addRow("&Log events with severity", m_severity);
  form->addRow("&Communication with Orvex Administrator", m_adminPort);
  form->addRow("&Internal Server Communication", m_queryPort);
  form->addRow("", m_editPorts);
  connect(m_editPorts, &QPushButton::clicked, this, &ServerInfoSheet::OnEditPorts);
  for (QSpinBox* box : {m_spider, m_search, m_dump}) {
    connect(box, &QSpinBox::valueChanged, this, &ServerInfoSheet::MarkModified);
  }
  connect(m_severity, &QComboBox::currentIndexChanged, this, &ServerInfoSheet::MarkModified);
  return page;
}

// Runs at construction and again after each refresh, so it clears the old rows first; otherwise
// tasks would pile up.
void ServerInfoSheet::FillTasks() {
  m_tasks->clear();
  for (const CVornOrvexConfig::DBCnfg& task : m_config.Tasks()) {
    auto* item = new QTreeWidgetItem({QString::fromStdString(task.activity), QString::fromStdString(task.name),
                                      QString::fromStdString(FormatDuration(task.time))});
    for (int column = 0; column < 3; ++column) {
      item->setTextAlignment(column, Qt::AlignCenter);
      // The tooltip gives the full text where a narrow column cuts it off.
      item->setToolTip(column, item->text(column));
    }
    m_tasks->addTopLevelItem(item);
  }
}

void ServerInfoSheet::ShowConfiguration() {
  const OrvexConfigValues& values = m_config.Values();
  // Filling the boxes would otherwise emit their change signals and mark the sheet modified, so
  // that Cancel asked about changes nobody made. The port fields have no such connection and need
  // no blocker.
  const QSignalBlocker a(m_spider), b(m_search), c(m_dump), d(m_severity);
  m_spider->setValue(values.spiderThreads);
  m_search->setValue(values.queryThreads);
  // Out of the range the page checks: shown at its nearest end.
  m_dump->setValue(values.dumpHours);
  m_severity->setCurrentIndex(SeverityIndex(values.logLevel));
  m_adminPort->setText(QString::number(values.adminPort));
  m_queryPort->setText(QString::number(values.queryPort));
}

void ServerInfoSheet::StoreConfiguration() {
  OrvexConfigValues& values = m_config.Values();
  values.spiderThreads = m_spider->value();
  values.queryThreads = m_search->value();
  values.dumpHours = m_dump->value();
  values.logLevel = LogLevelFromIndex(m_severity->currentIndex());
  // The port fields are read-only and filled only from numbers, so toInt always finds a number to
  // parse.
  values.adminPort = m_adminPort->text().toInt();
  values.queryPort = m_queryPort->text().toInt();
}

// Fetches the configuration again for its task list. While the shared client is busy the click is
// dropped without a message; a timeout is reported and leaves the page as it was.
void ServerInfoSheet::OnRefresh() {
  if (m_client.Busy()) return;
  m_client.Send(
      CVornEXSTTransaction(MSG_GCFG), this, {MSG_NCFG},
      [this](std::unique_ptr<AdminClient::Message> reply) {
        const auto* config = dynamic_cast<const CVornOrvexConfig*>(reply.get());
        if (config == nullptr) return;  // a WRNG leaves the page as it was
        // Only the running tasks: the Configuration page keeps its edits.
        CVornOrvexConfig fresh = *config;
        // Carries over the values held before the refresh, not the ones typed since, which stay in
        // the widgets. Say 5 threads were loaded, the user typed 8 and the server now reports 6:
        // the copy keeps 5, the box still shows 8, and OK stores 8.
        fresh.Values() = m_config.Values();
        m_config = fresh;
        FillTasks();
      },
      [this] { Tell(this, "Request timed out"); });
}

void ServerInfoSheet::OnServerLog() { OpenLogUrl(m_client, this, ""); }

void ServerInfoSheet::OnEditPorts() {
  // Starts from the ports on display, so a second edit continues from the first. open() returns at
  // once, which is why the result is taken in the accepted handler; a cancelled dialog changes
  // nothing.
  auto* ports = new PortsDialog(m_adminPort->text().toInt(), m_queryPort->text().toInt(), this);
  ports->setAttribute(Qt::WA_DeleteOnClose);
  connect(ports, &QDialog::accepted, this, [this, ports] {
    m_adminPort->setText(QString::number(ports->AdminPort()));
    m_queryPort->setText(QString::number(ports->QueryPort()));
    // Setting the text of the port fields triggers no change handler here, so the flag is raised
    // by hand.
    m_modified = true;
  });
  ports->open();
}

void ServerInfoSheet::accept() {
  // Must come before QDialog::accept, which emits accepted and finished: whoever handles those
  // signals then finds the new values already in the configuration.
  StoreConfiguration();
  QDialog::accept();
}

// Escape and the window's close button end up here as well as Cancel. Returning early skips the
// base call, so the sheet stays open with its edits.
void ServerInfoSheet::reject() {
  if (m_modified && !Ask(this, "Are you sure you want to discard all changes?")) return;
  QDialog::reject();
}

}  // namespace vorn::brennick
