#pragma once
// "Ports": the administration port and the query port of the server, each
// 1..65535.
#include <QDialog>

class QSpinBox;

namespace brennick {

class PortsDialog : public QDialog {
  Q_OBJECT

 public:
  PortsDialog(int adminPort, int queryPort, QWidget* parent = nullptr);
  int AdminPort() const;
  int QueryPort() const;
  QSpinBox* AdminBox() const { return m_admin; }
  QSpinBox* QueryBox() const { return m_query; }

 private:
  QSpinBox* m_admin;
  QSpinBox* m_query;
};

}  // namespace brennick
