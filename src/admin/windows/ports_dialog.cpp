#include "admin/windows/ports_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/logic/numbers.h"

namespace brennick {

namespace {
QSpinBox* PortBox(int port) {
  auto* box = new QSpinBox;
  // Only ports a socket can have can be typed.
  box->setRange(kLowestPort, kHighestPort);
  box->setValue(ValidPort(port) ? port : kLowestPort);
  return box;
}
}  // namespace

PortsDialog::PortsDialog(int adminPort, int queryPort, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Ports");
  m_admin = PortBox(adminPort);
  m_query = PortBox(queryPort);
  auto* form = new QFormLayout;
  form->addRow("Communication with Orvex Administrator", m_admin);
  form->addRow("Internal Server Communication", m_query);
  auto* warning = new QLabel(
      "Warning: changing these values may disrupt\ncommunication with the server. Use only when a port \ncollision "
      "is detected");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(warning);
  layout->addWidget(buttons);
}

int PortsDialog::AdminPort() const { return m_admin->value(); }
int PortsDialog::QueryPort() const { return m_query->value(); }

}  // namespace brennick
