/*
 * Asks for two ports, each in a line edit that holds the value, with a spin box that writes its
 * steps into that edit. PortOf turns an edit's text into a port or 0, and both the getters and the
 * check on OK go through it, so what is accepted is what is read back.
 */
#include "admin/windows/ports_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/logic/numbers.h"
#include "admin/windows/help_key.h"
#include "admin/windows/prompts.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

namespace {

// The port's box and its spin buttons in one row; a spin step writes its
// value into the box.
QHBoxLayout* PortRow(int port, QLineEdit*& edit, QSpinBox*& spin) {
  edit = new QLineEdit(QString::number(port));
  // The validator limits the digits, not the value: an empty box or 999999 can be typed and is
  // caught on OK.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), edit));
  spin = new QSpinBox;
  spin->setRange(kLowestPort, kHighestPortSpin);
  // Set before the connection below exists: for port 50000 the spin starts at 32767, and a live
  // connection would write that over the 50000 in the box.
  spin->setValue(PortSpinStart(port));
  spin->setToolTip(QString("Steps the port from 1 to %1").arg(kHighestPortSpin));
  QObject::connect(spin, &QSpinBox::valueChanged, edit, [edit](int value) { edit->setText(QString::number(value)); });
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(spin);
  return row;
}

// 0 stands for no usable port, so 70000 or an empty box gives 0.
int PortOf(const QLineEdit* edit) {
  int64_t port = 0;
  return ParseLeadingNumber(edit->text().toStdString(), port) && ValidDialogPort(port) ? static_cast<int>(port) : 0;
}

}  // namespace

PortsDialog::PortsDialog(int adminPort, int queryPort, QWidget* parent) : QDialog(parent) {
  vorn::desktop::SetFittingTitle(this, "Ports");
  AddHelpKey(this, HelpTopic::kServerInfo);
  auto* form = new QFormLayout;
  form->addRow("Communication with Orvex Administrator", PortRow(adminPort, m_admin, m_adminSpin));
  form->addRow("Internal Server Communication", PortRow(queryPort, m_query, m_querySpin));
  auto* warning = new QLabel(
      "Warning: changing these values may disrupt\ncommunication with the server. Use only when a port \ncollision "
      "is detected");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &PortsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(warning);
  layout->addWidget(buttons);
}

int PortsDialog::AdminPort() const { return PortOf(m_admin); }
int PortsDialog::QueryPort() const { return PortOf(m_query); }

void PortsDialog::accept() {
  // The administration port is checked first, and one bad box is reported at a time.
  for (QLineEdit* edit : {m_admin, m_query}) {
    if (PortOf(edit) != 0) continue;
    Tell(this, QString("Please enter an integer between %1 and %2.").arg(kLowestPort).arg(kHighestDialogPort));
    edit->setFocus();
    edit->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace vorn::brennick
