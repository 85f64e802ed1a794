#pragma once
// "Server Information": the Activity page (the tasks the server runs now,
// Refresh and Server Log) and the Configuration page (thread counts,
// statistics period, log threshold, ports), on a copy of the server's
// configuration. The projects window sends the copy back when the sheet
// closes with OK after a change.
#include <QDialog>

#include "message/orvex_config_message.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace vorn::brennick {

class AdminClient;

class ServerInfoSheet : public QDialog {
  Q_OBJECT

 public:
  ServerInfoSheet(AdminClient& client, const vorn::message::CVornOrvexConfig& config, QWidget* parent = nullptr);

  // The record with the Configuration page's values (after OK).
  const vorn::message::CVornOrvexConfig& Config() const { return m_config; }
  bool Modified() const { return m_modified; }

  QTabWidget* Tabs() const { return m_tabs; }
  QTreeWidget* TaskList() const { return m_tasks; }
  QPushButton* RefreshButton() const { return m_refresh; }
  QPushButton* ServerLogButton() const { return m_serverLog; }
  QPushButton* EditPortsButton() const { return m_editPorts; }
  QSpinBox* SpiderThreads() const { return m_spider; }
  QSpinBox* QueryThreads() const { return m_search; }
  QSpinBox* DumpHours() const { return m_dump; }
  QComboBox* Severity() const { return m_severity; }
  QLineEdit* AdminPortText() const { return m_adminPort; }
  QLineEdit* QueryPortText() const { return m_queryPort; }

  void accept() override;
  void reject() override;

 private:
  QWidget* BuildActivityPage();
  QWidget* BuildConfigurationPage();
  void FillTasks();
  void ShowConfiguration();
  void StoreConfiguration();
  void OnRefresh();
  void OnServerLog();
  void OnEditPorts();
  void MarkModified() { m_modified = true; }

  AdminClient& m_client;
  vorn::message::CVornOrvexConfig m_config;
  bool m_modified = false;
  QTabWidget* m_tabs;
  QTreeWidget* m_tasks;
  QPushButton* m_refresh;
  QPushButton* m_serverLog;
  QSpinBox* m_spider;
  QSpinBox* m_search;
  QSpinBox* m_dump;
  QComboBox* m_severity;
  QLineEdit* m_adminPort;
  QLineEdit* m_queryPort;
  QPushButton* m_editPorts;
};

}  // namespace vorn::brennick
