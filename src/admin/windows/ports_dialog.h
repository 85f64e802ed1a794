#pragma once
// "Ports": the administration port and the query port of the server. Each
// is typed in its box, 1..65000, with spin buttons beside it that run
// 1..32767 (they start at 32767 for a larger port). OK with a port out of
// range says so and keeps the dialog open.
#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace vorn::brennick {

class PortsDialog : public QDialog {
  Q_OBJECT

 public:
  PortsDialog(int adminPort, int queryPort, QWidget* parent = nullptr);
  int AdminPort() const;
  int QueryPort() const;
  QLineEdit* AdminEdit() const { return m_admin; }
  QLineEdit* QueryEdit() const { return m_query; }
  QSpinBox* AdminSpin() const { return m_adminSpin; }
  QSpinBox* QuerySpin() const { return m_querySpin; }
  void accept() override;

 private:
  QLineEdit* m_admin;
  QLineEdit* m_query;
  QSpinBox* m_adminSpin;
  QSpinBox* m_querySpin;
};

}  // namespace vorn::brennick
