#pragma once
// "List of Servers": the known servers in a list that is edited in place
// (address and port by a double click or the pop-up menu, rows reordered by
// dragging), with "Add Server" beside it. OK writes the servers file.
#include <QDialog>
#include <vector>

#include "admin/logic/servers_file.h"

class QTreeWidget;
class QPushButton;
class QRadioButton;
class QLineEdit;
class QSpinBox;

namespace vorn::brennick {

class ServersListDialog;

// "Add Server": a name or a dotted address, and a port.
class AddServerDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AddServerDialog(ServersListDialog* list);
  void Reset();

  QRadioButton* NameMode() const { return m_nameMode; }
  QRadioButton* AddressMode() const { return m_addressMode; }
  QLineEdit* NameEdit() const { return m_name; }
  QSpinBox* AddressPart(int i) const { return m_address[i]; }
  QSpinBox* PortBox() const { return m_port; }
  QPushButton* AddButton() const { return m_add; }

 private:
  void OnAdd();
  void OnModeChanged();
  QString ServerText() const;

  ServersListDialog* m_list;
  QRadioButton* m_nameMode;
  QRadioButton* m_addressMode;
  QLineEdit* m_name;
  QSpinBox* m_address[4];
  QSpinBox* m_port;
  QPushButton* m_add;
};

class ServersListDialog : public QDialog {
  Q_OBJECT

 public:
  ServersListDialog(std::vector<ServerHandle> servers, std::string folder, QWidget* parent = nullptr);

  // After OK: the list and the row that was selected (-1 when none).
  const std::vector<ServerHandle>& Servers() const { return m_servers; }
  int SelectedIndex() const { return m_selected; }

  // Used by the add dialog.
  bool Listed(const QString& address) const;
  void AppendRow(const QString& address, int port);

  QTreeWidget* List() const { return m_list; }
  QPushButton* RemoveButton() const { return m_remove; }
  QPushButton* AddButton() const { return m_addButton; }
  AddServerDialog* AddDialog() const { return m_addDialog; }

  void accept() override;
  void reject() override;
  // The rows as they stand (address and port of each).
  std::vector<ServerHandle> Rows() const;
  // The side "Add Server" stands on: 0 right, 1 left, -1 not placed yet.
  int AddDialogSide() const { return m_addSide; }

 protected:
  // "Add Server" follows the list while it is shown.
  void moveEvent(QMoveEvent* event) override;

 private:
  void PlaceAddDialog();
  void OnRemove();
  void OnAdd();
  void OnContextMenu(const QPoint& at);

  QTreeWidget* m_list;
  QPushButton* m_remove;
  QPushButton* m_addButton;
  AddServerDialog* m_addDialog = nullptr;
  std::vector<ServerHandle> m_servers;
  std::vector<ServerHandle> m_backup;
  std::string m_folder;
  int m_selected = -1;
  int m_addSide = -1;
};

}  // namespace vorn::brennick
